// The HTTPS transport of the card reader against a local TLS stand-in of the service: the
// bytes sent, statuses passed through unjudged, no redirect followed, addresses refused before
// connecting, certificates checked before a byte goes out, a held answer given up, and each
// time whether the request left the till.
#include "uSumUpFake.h"
#include "uSumUpTransport.h"
#include "uTcpListener.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const char KEY[] = "sup_sk_0123456789";
// Requests to this address reach the local fake through the transport's route, and the fake logs
// each one for the checks.
const char READERS_URL[] = "https://api.sumup.com/v0.1/merchants/MC123/readers";

// Everything one call reports: whether an HTTP answer came, its status and body, the error text,
// and whether the request may have left the till.
struct TOutcome {
    bool Answered = false;
    int32_t Status = 0;
    std::string Body;
    std::string Error;
    bool Sent = false;
};

TOutcome Execute(ISumUpHttpTransport &ATransport, const std::string &AMethod,
                 const std::string &AUrl, const std::string &ABody = "",
                 const std::string &AKey = KEY, int32_t ATimeoutMs = 15000)
{
    // Status is seeded with -1 and Sent with true, values a refused request must overwrite.
    // Checking for 0 and false later therefore proves the transport set them rather than leaving
    // them.
    TOutcome Outcome;
    Outcome.Status = -1;
    Outcome.Sent = true;
    Outcome.Answered = ATransport.Execute(AMethod, AUrl, AKey, ABody, ATimeoutMs, Outcome.Status,
                                          Outcome.Body, Outcome.Error, Outcome.Sent);
    return Outcome;
}

// Names are kept in arrival order, so comparing the vector also checks the order of the headers.
std::vector<std::string> HeaderNames(const TFakeRequest &ARequest)
{
    std::vector<std::string> Names;
    for (const auto &Header : ARequest.Headers)
        Names.push_back(Header.first);
    return Names;
}

// FFake is declared before FTransport and so is built first; the transport's initializer reads
// FFake.Route(). Each test gets a fresh fake with an empty request log.
class TSumUpTransportTest : public ::testing::Test {
protected:
    TSumUpFakeService FFake;
    TSumUpCurlTransport FTransport{FFake.Route()};
};

TEST_F(TSumUpTransportTest, APostSendsExactlyTheRequestOfTheService)
{
    const std::string Body = R"({"pairing_code":"abcd1234","name":"Caf\u00e9 é"})";
    // The method " post " is trimmed and upper-cased and the key's leading blanks are dropped. The
    // body, with an escaped and a raw é, must arrive byte for byte, and Content-Length counts
    // bytes, not characters.
    const TOutcome Outcome =
        Execute(FTransport, " post ", READERS_URL, Body, "  " + std::string(KEY));
    ASSERT_TRUE(Outcome.Answered) << Outcome.Error;
    EXPECT_EQ(Outcome.Status, 201);
    EXPECT_TRUE(Outcome.Sent);
    EXPECT_EQ(Outcome.Error, "");

    const std::vector<TFakeRequest> Requests = FFake.Requests();
    ASSERT_EQ(Requests.size(), 1u);
    const TFakeRequest &Request = Requests[0];
    EXPECT_EQ(Request.Method, "POST");
    EXPECT_EQ(Request.Target, "/v0.1/merchants/MC123/readers");
    EXPECT_EQ(Request.Version, "HTTP/1.1");
    EXPECT_EQ(Request.Body, Body);
    // The order of the headers is checked, not only their presence.
    EXPECT_EQ(HeaderNames(Request),
              (std::vector<std::string>{"Host", "User-Agent", "Authorization", "Accept",
                                        "Content-Type", "Content-Length"}));
    EXPECT_EQ(Request.Header("Host"), "api.sumup.com");
    EXPECT_EQ(Request.Header("User-Agent"), "Zelko EPOS SumUp");
    EXPECT_EQ(Request.Header("Authorization"), std::string("Bearer ") + KEY);
    EXPECT_EQ(Request.Header("Accept"), "application/json");
    EXPECT_EQ(Request.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(Request.Header("Content-Length"), std::to_string(Body.size()));
}

TEST_F(TSumUpTransportTest, AGetCarriesNoBody)
{
    // A body handed to a GET is not sent, and Content-Type and Content-Length are left out with
    // it.
    const TOutcome Outcome =
        Execute(FTransport, "get", std::string(READERS_URL) + "/rdr_1/status", "ignored");
    ASSERT_TRUE(Outcome.Answered) << Outcome.Error;
    EXPECT_EQ(Outcome.Status, 200);
    const TFakeRequest Request = FFake.Requests().at(0);
    EXPECT_EQ(Request.Method, "GET");
    EXPECT_EQ(Request.Body, "");
    EXPECT_EQ(HeaderNames(Request),
              (std::vector<std::string>{"Host", "User-Agent", "Authorization", "Accept"}));
}

// Answered stays true for 302, 401 and 500 alike: the transport reports what came and leaves
// judging the status to its caller.
TEST_F(TSumUpTransportTest, EveryStatusIsPassedOnAndNoRedirectIsFollowed)
{
    const struct {
        int32_t Status;
        const char *Body;
        std::vector<std::string> Headers;
    } Cases[] = {
        {201, R"({"id":"x"})", {}},
        {302, "", {"Location: https://api.sumup.com/v0.1/elsewhere"}},
        {401, R"({"error_message":"Unauthorized"})", {}},
        {500, "<html><body>Down</body></html>", {}},
    };
    for (const auto &Case : Cases) {
        // Each answer is queued just before its request, so the fake serves them in step.
        TFakeAnswer Answer;
        Answer.Status = Case.Status;
        Answer.Body = Case.Body;
        Answer.ExtraHeaders = Case.Headers;
        FFake.QueueAnswer(Answer);
        const TOutcome Outcome = Execute(FTransport, "POST", READERS_URL, "{}");
        EXPECT_TRUE(Outcome.Answered) << Case.Status << ": " << Outcome.Error;
        EXPECT_EQ(Outcome.Status, Case.Status);
        EXPECT_EQ(Outcome.Body, Case.Body);
        EXPECT_TRUE(Outcome.Sent);
    }
    // One request each: nothing went to the redirect's Location.
    EXPECT_EQ(FFake.Requests().size(), 4u);
}

TEST_F(TSumUpTransportTest, ALetterSplitBetweenReadsArrivesWhole)
{
    TFakeAnswer Answer;
    // The prefix {"name":" is 9 bytes and the a's 4086 more, so é takes bytes 4095 and 4096 and a
    // split at 4096 falls between them; the assertion guards that sum.
    Answer.Body = "{\"name\":\"" + std::string(4086, 'a') + "\xC3\xA9" + "\"}";
    // The two bytes of the accented letter come in separate writes, across the 4096 mark.
    Answer.SplitAt = 4096;
    ASSERT_EQ(Answer.Body.substr(4095, 2), "\xC3\xA9");
    FFake.QueueAnswer(Answer);
    const TOutcome Outcome = Execute(FTransport, "GET", READERS_URL);
    ASSERT_TRUE(Outcome.Answered) << Outcome.Error;
    EXPECT_EQ(Outcome.Body, Answer.Body);
}

TEST_F(TSumUpTransportTest, RefusedRequestsNeverConnect)
{
    // Every refusal must leave Answered false, Status 0 and Sent false. The zero connection count
    // afterwards shows that each check runs before any socket opens. The refused cases include a
    // host that only begins with the allowed one, a non-default port, blanks or line breaks in the
    // path or key, PUT and DELETE, and a blank key.
    const struct {
        const char *Name;
        std::string Method;
        std::string Url;
        std::string Key;
        const char *Error;
    } Cases[] = {
        {"plain HTTP", "GET", "http://api.sumup.com/v0.1/merchants/MC123/readers", KEY,
         "The SumUp request address was rejected."},
        {"another host", "GET", "https://api.sumup.com.example.net/v0.1/merchants", KEY,
         "The SumUp request address was rejected."},
        {"another port", "GET", "https://api.sumup.com:8443/v0.1/merchants", KEY,
         "The SumUp request address was rejected."},
        {"a line break in the path", "GET", std::string(READERS_URL) + "\r\nX-Injected: 1", KEY,
         "The SumUp request address was rejected."},
        {"a blank in the path", "GET", std::string(READERS_URL) + "/a b", KEY,
         "The SumUp request address was rejected."},
        {"PUT", "PUT", READERS_URL, KEY, "The SumUp HTTP method was rejected."},
        {"delete", "delete", READERS_URL, KEY, "The SumUp HTTP method was rejected."},
        {"no key", "GET", READERS_URL, "   ", "The SumUp API key is not set."},
        {"a line break in the key", "GET", READERS_URL, "sk\r\nX-Injected: 1",
         "The SumUp API key was rejected."},
    };
    for (const auto &Case : Cases) {
        const TOutcome Outcome = Execute(FTransport, Case.Method, Case.Url, "", Case.Key);
        EXPECT_FALSE(Outcome.Answered) << Case.Name;
        EXPECT_EQ(Outcome.Error, Case.Error) << Case.Name;
        EXPECT_EQ(Outcome.Status, 0) << Case.Name;
        EXPECT_FALSE(Outcome.Sent) << Case.Name;
    }
    EXPECT_EQ(FFake.Connections(), 0u);
    // The base is compared without regard to letter case.
    EXPECT_TRUE(
        Execute(FTransport, "GET", "HTTPS://API.SUMUP.COM/v0.1/merchants/MC123/readers").Answered);
}

TEST(SumUpTransportTrustTest, AnUntrustedCertificateFailsBeforeTheServiceReadsAByte)
{
    // One fake uses a certificate from another authority and the other a certificate for another
    // host. Both must fail the handshake: one connection is made, yet no HTTP byte is read and
    // Sent stays false.
    for (const TFakeCertificate Certificate :
         {TFakeCertificate::fcOtherAuthority, TFakeCertificate::fcOtherHost}) {
        TSumUpFakeService Fake(Certificate);
        TSumUpCurlTransport Transport(Fake.Route());
        const TOutcome Outcome = Execute(Transport, "POST", READERS_URL, "{}");
        EXPECT_FALSE(Outcome.Answered);
        EXPECT_EQ(Outcome.Error, "Unable to connect securely to SumUp.");
        EXPECT_FALSE(Outcome.Sent);
        // Waiting for the connection to end lets the fake finish with it before its counters are
        // read.
        ASSERT_TRUE(Fake.WaitForConnectionsEnded(1));
        EXPECT_EQ(Fake.Connections(), 1u);
        EXPECT_EQ(Fake.HttpBytesRead(), 0u);
        EXPECT_TRUE(Fake.Requests().empty());
    }
}

TEST(SumUpTransportTrustTest, NoListenerMeansNothingLeftTheTill)
{
    // A closed local port paired with a CA file that does not exist still yields the plain
    // secure-connection error, and Sent is false because nothing went out.
    THttpsTestRoute Route;
    Route.Address = "127.0.0.1";
    Route.Port = ClosedLocalPort();
    Route.CaFile = "/nonexistent.pem";
    TSumUpCurlTransport Transport(Route);
    const TOutcome Outcome = Execute(Transport, "GET", READERS_URL);
    EXPECT_FALSE(Outcome.Answered);
    EXPECT_EQ(Outcome.Error, "Unable to connect securely to SumUp.");
    EXPECT_FALSE(Outcome.Sent);
}

// A held answer and a dropped connection both end as a timeout. Sent stays true because the
// request did reach the fake, so the caller must treat it as possibly delivered.
TEST_F(TSumUpTransportTest, AnAnswerThatNeverComesOrBreaksOffMayHaveBeenSent)
{
    const struct {
        const char *Name;
        TFakeAnswer Answer;
        const char *Error;
    } Cases[] = {
        {"held",
         [] {
             TFakeAnswer A;
             A.Hold = true;
             return A;
         }(),
         "SumUp did not respond before the secure request timed out."},
        {"dropped",
         [] {
             TFakeAnswer A;
             A.Drop = true;
             return A;
         }(),
         "SumUp did not respond before the secure request timed out."},
    };
    for (const auto &Case : Cases) {
        FFake.QueueAnswer(Case.Answer);
        // The shortest wait the transport allows.
        const TOutcome Outcome = Execute(FTransport, "POST", READERS_URL, "{}", KEY, 1000);
        EXPECT_FALSE(Outcome.Answered) << Case.Name;
        EXPECT_EQ(Outcome.Error, Case.Error) << Case.Name;
        EXPECT_TRUE(Outcome.Sent) << Case.Name;
    }
    // Two logged requests confirm that both bodies reached the service.
    EXPECT_EQ(FFake.Requests().size(), 2u);
}

} // namespace
