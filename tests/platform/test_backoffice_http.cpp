// The back-office transport against a scripted HTTPS server on the test authority: the bytes
// it sends, the answers it takes whatever their status, and the failures it reports.
#include "uBackOfficeHttp.h"
#include "uSumUpFake.h"
#include "uTcpListener.h"
#include "uTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The request target every test posts to; the first test checks that it reaches the server
// unchanged as the request line's target.
const char PATH[] = "/api/backoffice-sync.php";
// The one message the clerk sees for every transport failure here: an untrusted certificate, a
// refused connection, a stalled answer or a dropped one. The cause goes to the log instead.
const char NO_ANSWER[] = "The Back Office service did not respond.";

class TBackOfficeHttpTest : public testing::Test {
protected:
    // Replaces the transport with one aimed at the fake server's route. AStallMs bounds how long a
    // silent answer is awaited, so the held-answer tests pass 300 to fail quickly instead of
    // waiting the default 12000.
    void RouteTo(const TSumUpFakeService &AServer, int32_t AStallMs = 12000)
    {
        FPost = BackOfficeRoutePost(AServer.Route(), AStallMs);
    }

    bool Post(const std::string &ABody)
    {
        // Both outputs start non-empty so that each test proves the transport overwrote them:
        // FError must become "" on success, and FResponse "" on failure.
        FResponse = "left over";
        FError = "left over";
        return FPost(PATH, ABody, FResponse, FError);
    }

    // The transport as the till makes it, sent to the test's server.
    TBackOfficePost FPost;
    std::string FResponse;
    std::string FError;
};

TEST_F(TBackOfficeHttpTest, SendsOnePostWithTheTwoHeadersInOrderAndNothingElse)
{
    TSumUpFakeService Server(TFakeCertificate::fcServiceHost, BACKOFFICE_HOST);
    RouteTo(Server);
    TFakeAnswer Answer;
    Answer.Body = R"({"ok":true})";
    Server.QueueAnswer(Answer);
    // The body holds a two-byte UTF-8 letter, so Content-Length must count bytes. Body.size()
    // gives that byte count, one more than the number of letters.
    const std::string Body = "{\"action\":\"sync\",\"location_name\":\"Caf\xC3\xA9\"}";

    ASSERT_TRUE(Post(Body)) << FError;
    EXPECT_EQ(FResponse, R"({"ok":true})");
    EXPECT_EQ(FError, "");
    const std::vector<TFakeRequest> Requests = Server.Requests();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Method, "POST");
    EXPECT_EQ(Requests[0].Target, PATH);
    EXPECT_EQ(Requests[0].Version, "HTTP/1.1");
    // The headers are compared as an ordered list, so an extra header, a missing one or a changed
    // order each fails the test.
    const std::vector<std::pair<std::string, std::string>> Expected = {
        {"Host", BACKOFFICE_HOST},
        {"User-Agent", "Zelko EPOS"},
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"Content-Length", std::to_string(Body.size())},
    };
    EXPECT_EQ(Requests[0].Headers, Expected);
    EXPECT_EQ(Requests[0].Body, Body);
}

TEST_F(TBackOfficeHttpTest, AnyAnswerThatArrivesIsReturnedWholeWhateverItsStatus)
{
    std::string Long;
    // 1000 rounds of ten digits give a 10,000-byte body, more than two 4096-byte blocks.
    for (int Index = 0; Index < 1000; ++Index)
        Long += "0123456789";
    // A two-byte letter whose bytes fall either side of the 4096th byte.
    const std::string Across = std::string(4095, 'x') + "\xC3\xA9" + "tail";
    // Each case sets the status, body, extra headers and the point where the fake server splits
    // its answer. Success here means any answer that arrives, so a 500 page or a 302 must come
    // back as the response text with no error.
    const struct {
        const char *Name;
        int32_t Status;
        std::string Body;
        size_t SplitAt;
        std::vector<std::string> ExtraHeaders;
    } Cases[] = {
        {"10,000 bytes", 200, Long, 4096, {}},
        {"empty", 200, "", 0, {}},
        {"letter across a block", 200, Across, 4096, {}},
        {"server error page", 500, "<html><body>Internal error</body></html>", 0, {}},
        {"redirect not followed", 302, "moved", 0, {"Location: https://example.com/elsewhere"}},
    };
    for (const auto &Case : Cases) {
        TSumUpFakeService Server(TFakeCertificate::fcServiceHost, BACKOFFICE_HOST);
        RouteTo(Server);
        TFakeAnswer Answer;
        Answer.Status = Case.Status;
        Answer.Body = Case.Body;
        Answer.SplitAt = Case.SplitAt;
        Answer.ExtraHeaders = Case.ExtraHeaders;
        // Answers other than 200 are labelled text/html, which shows the transport returns the
        // body without checking its content type.
        Answer.ContentType = Case.Status == 200 ? "application/json" : "text/html";
        Server.QueueAnswer(Answer);
        EXPECT_TRUE(Post("{}")) << Case.Name << ": " << FError;
        EXPECT_EQ(FResponse, Case.Body) << Case.Name;
        EXPECT_EQ(FError, "") << Case.Name;
        // Exactly one request per case also shows that the 302's Location was not followed.
        EXPECT_EQ(Server.Requests().size(), 1u) << Case.Name;
    }
}

TEST_F(TBackOfficeHttpTest, AServiceThatCannotBeReachedOrTrustedDidNotRespond)
{
    // Two certificates the till must refuse: one from an authority it does not trust, and one
    // issued for another host name.
    for (const TFakeCertificate Certificate :
         {TFakeCertificate::fcOtherAuthority, TFakeCertificate::fcOtherHost}) {
        TSumUpFakeService Server(Certificate, BACKOFFICE_HOST);
        RouteTo(Server);
        EXPECT_FALSE(Post("{\"secret\":1}"));
        EXPECT_EQ(FError, NO_ANSWER);
        EXPECT_EQ(FResponse, "");
        // No HTTP bytes reached the server, so the request and its body were never sent over a
        // connection that failed verification.
        EXPECT_EQ(Server.HttpBytesRead(), 0u);
        EXPECT_TRUE(Server.Requests().empty());
    }

    TSumUpFakeService Stopped(TFakeCertificate::fcServiceHost, BACKOFFICE_HOST);
    // The route keeps the fake server's host but takes the port of a listener that is then
    // stopped, so the connection is refused.
    THttpsTestRoute Route = Stopped.Route();
    TTcpListener Closed;
    Route.Port = Closed.Port();
    Closed.StopAndCountConnections();
    FPost = BackOfficeRoutePost(Route);
    EXPECT_FALSE(Post("{}"));
    EXPECT_EQ(FError, NO_ANSWER);
}

// The clerk keeps the short reason; the log and whoever asks for the cause learn what to
// mend: the authority missing from the store, a certificate for another name, a service down.
TEST_F(TBackOfficeHttpTest, EachTransportFailureLogsItsCause)
{
    const struct {
        const char *Name;
        TFakeCertificate Certificate;
        bool Closed;
        const char *Cause;
    } Cases[] = {
        {"untrusted authority", TFakeCertificate::fcOtherAuthority, false,
         "the certificate of backoffice.zelko-epos.com is not trusted by this till"},
        {"another name", TFakeCertificate::fcOtherHost, false,
         "the certificate presented for backoffice.zelko-epos.com is for another name"},
        {"nothing listening", TFakeCertificate::fcServiceHost, true,
         "the connection to backoffice.zelko-epos.com was refused"},
    };
    for (const auto &Case : Cases) {
        TSumUpFakeService Server(Case.Certificate, BACKOFFICE_HOST);
        THttpsTestRoute Route = Server.Route();
        TTcpListener Closed;
        if (Case.Closed) {
            Route.Port = Closed.Port();
            Closed.StopAndCountConnections();
        }
        FPost = BackOfficeRoutePost(Route);
        TStandardErrorCapture Log;
        EXPECT_FALSE(Post("{}")) << Case.Name;
        EXPECT_EQ(FError, NO_ANSWER) << Case.Name;
        // rfind(Cause, 0) returns 0 only when the text starts with Cause, so the recorded cause
        // may carry more detail after the expected words.
        EXPECT_EQ(LastBackOfficePostCause().rfind(Case.Cause, 0), 0u)
            << Case.Name << ": " << LastBackOfficePostCause();
        const std::string Logged = Log.Text();
        EXPECT_EQ(Logged.rfind(
                      std::string("Zelko EPOS warning: ") + NO_ANSWER + " Cause: " + Case.Cause, 0),
                  0u)
            << Case.Name << ": " << Logged;
    }

    // A held answer under a 300 ms limit ends in a timeout. The next successful post then clears
    // the recorded cause back to "".
    TSumUpFakeService Server(TFakeCertificate::fcServiceHost, BACKOFFICE_HOST);
    RouteTo(Server, 300);
    TFakeAnswer Held;
    Held.Hold = true;
    Server.QueueAnswer(Held);
    EXPECT_FALSE(Post("{}"));
    EXPECT_EQ(LastBackOfficePostCause(), "the connection to backoffice.zelko-epos.com timed out");
    TFakeAnswer Answer;
    Answer.Body = "{}";
    Server.QueueAnswer(Answer);
    EXPECT_TRUE(Post("{}")) << FError;
    EXPECT_EQ(LastBackOfficePostCause(), "");
}

TEST_F(TBackOfficeHttpTest, AnAnswerThatStallsOrBreaksOffEndsTheCall)
{
    TSumUpFakeService Server(TFakeCertificate::fcServiceHost, BACKOFFICE_HOST);
    RouteTo(Server, 300);
    TFakeAnswer Held;
    Held.Hold = true;
    Server.QueueAnswer(Held);
    // The held answer outlasts the 300 ms limit, so the call fails rather than waiting.
    EXPECT_FALSE(Post("{}"));
    EXPECT_EQ(FError, NO_ANSWER);

    TFakeAnswer Dropped;
    Dropped.Drop = true;
    // The dropped answer ends the connection without a full response. Two recorded requests show
    // that both calls reached the server before failing.
    Server.QueueAnswer(Dropped);
    EXPECT_FALSE(Post("{}"));
    EXPECT_EQ(FError, NO_ANSWER);
    EXPECT_EQ(Server.Requests().size(), 2u);
}

} // namespace
