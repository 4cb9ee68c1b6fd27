// The LAN exchange's HTTP layer: the request and response parsers (whole and one byte at a
// time), the exact bytes built, a real server on 127.0.0.1 and the client POST.
#include "uLanSyncProtocol.h"
#include "uTcpClient.h"
#include "uTcpListener.h"
#include "uTestSupport.h"

#include "uClock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The one request line the parser accepts. It is 45 bytes with its CRLF, which is why the "header
// without end" case pads with 16385 - 45 bytes to reach 16385 bytes in all.
const char REQUEST_LINE[] = "POST /zelko-lan/v1/events/exchange HTTP/1.1\r\n";
// The test's own waits on the server: the ceiling, free when the server is quick.
const int WAIT_MS = static_cast<int>(TEST_WAIT_CEILING.count());

// Joins the fixed request line, the header lines (each already ending in CRLF), the CRLF of the
// blank line and the body. The default body {"a":1} is 7 bytes, which matches the default length
// that Headers declares.
std::string Request(const std::string &AHeaders, const std::string &ABody = "{\"a\":1}")
{
    return REQUEST_LINE + AHeaders + "\r\n" + ABody;
}

// Writes ALength into Content-Length as it is, without comparing it to any body. Callers can
// therefore declare lengths that disagree with the body or fall outside the accepted range.
std::string Headers(size_t ALength = 7)
{
    return "Host: 10.0.0.2:47778\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(ALength) + "\r\n";
}

// One expectation for LanSyncParseHttpRequest. It is checked on the whole text and, unless Split
// is false, again on the text fed in one byte at a time.
struct TRequestCase {
    std::string Name;
    std::string Text;
    TLanHttpParseResult Result;
    int32_t Status; // the reject status, or the consumed length when complete
    std::string Error;
    bool Split = true; // also fed one byte at a time
};

// Cases sit on both sides of each bound: 64 versus 65 header lines, 4096 versus 4097 bytes in a
// line, and lengths from 1 to 524288 versus 0 and 524289.
std::vector<TRequestCase> RequestCases()
{
    // 45 bytes of request line, then the headers, 2 bytes of blank line and 7 of body. Its size is
    // the consumed count the parser must report.
    const std::string Valid = Request(Headers());
    // 61 filler lines plus the three lines from Headers make the 64 lines that are accepted. The
    // "65 header lines" case adds one more line, and that line is refused.
    const std::string ManyHeaders = [] {
        std::string Text;
        for (int Index = 0; Index < 61; ++Index)
            Text += "X-Filler-" + std::to_string(Index) + ": x\r\n";
        return Text;
    }();
    // The same message covers a missing Host, a last Host that holds only blanks, and a
    // Content-Type that is not application/json. A wrong type is therefore reported as a missing
    // header.
    const std::string Missing = "Required HTTP headers are missing.";
    // All Content-Length faults answer 413 with this text, whether the value is zero, too large,
    // not decimal, negative or empty.
    const std::string BadLength = "Content-Length is invalid.";
    // Completed cases written with a status of 0 skip the consumed-length check. "bytes beyond are
    // left" shows that bytes after the body are not counted. "last host empty" shows that a later
    // Host line overrides an earlier good one. "message above bound" declares an allowed 524288
    // bytes but sends 540673, and it is checked only as whole text.
    return {
        {"valid", Valid, lhprComplete, static_cast<int32_t>(Valid.size()), ""},
        {"bytes beyond are left", Valid + "GET /", lhprComplete, static_cast<int32_t>(Valid.size()),
         ""},
        {"charset parameter",
         Request("Host: h\r\nContent-Type: application/json; charset=utf-8\r\n"
                 "Content-Length: 7\r\n"),
         lhprComplete, 0, ""},
        {"upper-case type and names, blanks around",
         Request("HOST:  h \r\ncontent-type:APPLICATION/JSON\r\ncOnTeNt-LeNgTh:\t7 \r\n"),
         lhprComplete, 0, ""},
        {"64 header lines", Request(ManyHeaders + Headers()), lhprComplete, 0, ""},
        {"line of 4096 bytes", Request("X: " + std::string(4093, 'y') + "\r\n" + Headers()),
         lhprComplete, 0, ""},
        {"length 0", Request(Headers(0), ""), lhprRejected, 413, BadLength},
        {"length above bound", Request(Headers(524289), ""), lhprRejected, 413, BadLength},
        {"length not decimal",
         Request("Host: h\r\nContent-Type: application/json\r\nContent-Length: 7x\r\n"),
         lhprRejected, 413, BadLength},
        {"length negative",
         Request("Host: h\r\nContent-Type: application/json\r\nContent-Length: -7\r\n"),
         lhprRejected, 413, BadLength},
        {"length empty",
         Request("Host: h\r\nContent-Type: application/json\r\nContent-Length:\r\n"), lhprRejected,
         413, BadLength},
        {"duplicate length", Request(Headers() + "Content-Length: 7\r\n"), lhprRejected, 400,
         "Duplicate Content-Length."},
        {"transfer encoding", Request(Headers() + "Transfer-Encoding: identity\r\n"), lhprRejected,
         400, "Transfer-Encoding is not accepted."},
        {"GET", "GET /zelko-lan/v1/events/exchange HTTP/1.1\r\n" + Headers() + "\r\n{\"a\":1}",
         lhprRejected, 404, "Only the LAN exchange endpoint is accepted."},
        {"other path", "POST /zelko-lan/v1/events HTTP/1.1\r\n" + Headers() + "\r\n{\"a\":1}",
         lhprRejected, 404, "Only the LAN exchange endpoint is accepted."},
        {"HTTP/1.0", "POST /zelko-lan/v1/events/exchange HTTP/1.0\r\n" + Headers() + "\r\n",
         lhprRejected, 404, "Only the LAN exchange endpoint is accepted."},
        {"request line too long", std::string(4097, 'P') + "\r\n\r\n", lhprRejected, 400,
         "HTTP request line is invalid."},
        {"no host", Request("Content-Type: application/json\r\nContent-Length: 7\r\n"),
         lhprRejected, 400, Missing},
        {"last host empty", Request(Headers() + "Host:  \r\n"), lhprRejected, 400, Missing},
        {"plain text", Request("Host: h\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n"),
         lhprRejected, 400, Missing},
        {"short type", Request("Host: h\r\nContent-Type: application/js\r\nContent-Length: 7\r\n"),
         lhprRejected, 400, Missing},
        {"no colon", Request(Headers() + "Broken\r\n"), lhprRejected, 400,
         "HTTP header is malformed."},
        {"empty name", Request(": x\r\n" + Headers()), lhprRejected, 400,
         "HTTP header is malformed."},
        {"continuation", Request(Headers() + " folded\r\n"), lhprRejected, 400,
         "HTTP headers are invalid."},
        {"65 header lines", Request(ManyHeaders + "X-One-More: x\r\n" + Headers()), lhprRejected,
         400, "HTTP headers are invalid."},
        {"line of 4097 bytes", Request("X: " + std::string(4094, 'y') + "\r\n" + Headers()),
         lhprRejected, 400, "HTTP header line is invalid."},
        {"header without end", REQUEST_LINE + std::string(16385 - 45, 'h'), lhprRejected, 431,
         "HTTP header exceeds the LAN bound."},
        {"message above bound", Request(Headers(524288), std::string(540673, 'b')), lhprRejected,
         413, "HTTP request exceeds the LAN bound.", false},
    };
}

TEST(LanSyncHttpParseTest, RequestsWholeAndByteByByte)
{
    for (const TRequestCase &Case : RequestCases()) {
        TLanSyncHttpRequest Parsed;
        // The -1 starting values show that the parser writes Consumed and Status on every outcome:
        // Consumed is 0 after a rejection.
        int32_t Consumed = -1;
        int32_t Status = -1;
        std::string Error;
        const TLanHttpParseResult Result =
            LanSyncParseHttpRequest(Case.Text, Parsed, Consumed, Status, Error);
        EXPECT_EQ(Result, Case.Result) << Case.Name << ": " << Error;
        EXPECT_EQ(Error, Case.Error) << Case.Name;
        if (Case.Result == lhprComplete) {
            EXPECT_EQ(Parsed.Method, "POST");
            EXPECT_EQ(Parsed.Path, "/zelko-lan/v1/events/exchange");
            EXPECT_EQ(Parsed.Body, "{\"a\":1}") << Case.Name;
            // Only cases that give a positive count check it. For "bytes beyond are left" the
            // count excludes the trailing "GET /".
            if (Case.Status > 0) {
                EXPECT_EQ(Consumed, Case.Status) << Case.Name;
            }
        } else {
            // On rejection, Status carries the HTTP status to answer with, and no body or consumed
            // bytes are reported.
            EXPECT_EQ(Status, Case.Status) << Case.Name;
            EXPECT_TRUE(Parsed.Body.empty());
            EXPECT_EQ(Consumed, 0);
        }
        if (!Case.Split)
            continue;
        // One byte at a time: incomplete until the outcome above, which comes no later.
        std::string Buffer;
        TLanHttpParseResult Step = lhprIncomplete;
        // The whole growing buffer is parsed again after each byte, reusing Parsed, Consumed,
        // Status and Error. The loop ends at the first result that is not incomplete.
        for (size_t Index = 0; Index < Case.Text.size() && Step == lhprIncomplete; ++Index) {
            Buffer += Case.Text[Index];
            Step = LanSyncParseHttpRequest(Buffer, Parsed, Consumed, Status, Error);
        }
        EXPECT_EQ(Step, Case.Result) << Case.Name << " split";
        // The split run must give the same error text as the whole run, so no prefix may be
        // rejected for a different reason.
        EXPECT_EQ(Error, Case.Error) << Case.Name << " split";
    }
}

TEST(LanSyncHttpParseTest, Responses)
{
    // Head has no Content-Length, so each case supplies its own framing, or deliberately leaves it
    // out.
    const std::string Head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    struct TCase {
        std::string Text;
        TLanHttpParseResult Result;
        int32_t Status;
        std::string Body;
    };
    // Bytes after the body are ignored ("extra"), and a lower-case header name is accepted. A
    // declared length that is longer than the bytes received stays incomplete. A missing,
    // duplicated or unparsable length, any Transfer-Encoding, HTTP/1.0, a non-numeric or short
    // status, a malformed header line and an over-long head are all rejected.
    const std::vector<TCase> Cases = {
        {Head + "Content-Length: 2\r\n\r\n{}", lhprComplete, 200, "{}"},
        {"HTTP/1.1 422 Whatever\r\ncontent-length:0\r\n\r\nextra", lhprComplete, 422, ""},
        {Head + "Content-Length: 4\r\n\r\n{}", lhprIncomplete, 0, ""},
        {Head + "Content-Length: 2", lhprIncomplete, 0, ""},
        {Head + "\r\n{}", lhprRejected, 0, ""},
        {Head + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", lhprRejected, 0, ""},
        {Head + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}", lhprRejected, 0, ""},
        {Head + "Content-Length: 524289\r\n\r\n", lhprRejected, 0, ""},
        {Head + "Content-Length: x\r\n\r\n", lhprRejected, 0, ""},
        {Head + "Broken\r\nContent-Length: 0\r\n\r\n", lhprRejected, 0, ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", lhprRejected, 0, ""},
        {"HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", lhprRejected, 0, ""},
        {"HTTP/1.1 20\r\nContent-Length: 0\r\n\r\n", lhprRejected, 0, ""},
        {Head + std::string(16385, 'h'), lhprRejected, 0, ""},
    };
    for (const TCase &Case : Cases) {
        int32_t Status = -1;
        // "left" shows that Body is cleared whenever the result is not complete. Status likewise
        // reads 0 on incomplete and rejected results.
        std::string Body = "left";
        EXPECT_EQ(LanSyncParseHttpResponse(Case.Text, Status, Body), Case.Result)
            << Case.Text.substr(0, 80);
        EXPECT_EQ(Status, Case.Status);
        EXPECT_EQ(Body, Case.Body);
    }
}

TEST(LanSyncHttpParseTest, BuiltBytesAndStatusTexts)
{
    // The request builder always adds Connection: close and Cache-Control: no-store.
    // Content-Length 2 is the size of "{}".
    EXPECT_EQ(LanSyncBuildHttpRequest("10.0.0.2:47778", "{}"),
              "POST /zelko-lan/v1/events/exchange HTTP/1.1\r\nHost: 10.0.0.2:47778\r\n"
              "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n"
              "Cache-Control: no-store\r\n\r\n{}");
    // The response also carries X-Content-Type-Options: nosniff. Its 12 is the byte count of
    // {"ok":false}.
    EXPECT_EQ(LanSyncBuildHttpResponse(422, "{\"ok\":false}"),
              "HTTP/1.1 422 Unprocessable Content\r\nContent-Type: application/json\r\n"
              "Content-Length: 12\r\nConnection: close\r\nCache-Control: no-store\r\n"
              "X-Content-Type-Options: nosniff\r\n\r\n{\"ok\":false}");
    // Unlike a request, a response may have an empty body.
    EXPECT_EQ(LanSyncBuildHttpResponse(200, "").substr(0, 17), "HTTP/1.1 200 OK\r\n");
    // The last pair shows that a code missing from the table, here 201, gets the text "Internal
    // Server Error".
    const std::vector<std::pair<int32_t, std::string>> Texts = {
        {200, "OK"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {404, "Not Found"},
        {409, "Conflict"},
        {413, "Payload Too Large"},
        {422, "Unprocessable Content"},
        {431, "Request Header Fields Too Large"},
        {503, "Service Unavailable"},
        {500, "Internal Server Error"},
        {201, "Internal Server Error"}};
    for (const auto &[Code, Text] : Texts)
        EXPECT_EQ(HttpStatusText(Code), Text);
    // Returns the EPosError message, or "(none)" when nothing is thrown. Exceptions of other types
    // are not caught here.
    auto Message = [](auto AAction) {
        try {
            AAction();
        } catch (const EPosError &Error) {
            return std::string(Error.what());
        }
        return std::string("(none)");
    };
    // A request body must hold 1 to 524288 bytes: both the empty body and one of 524289 bytes
    // throw.
    EXPECT_EQ(Message([] { LanSyncBuildHttpRequest("h", ""); }),
              "LAN HTTP request body is outside bounds.");
    EXPECT_EQ(Message([] { LanSyncBuildHttpRequest("h", std::string(524289, 'x')); }),
              "LAN HTTP request body is outside bounds.");
    EXPECT_EQ(Message([] { LanSyncBuildHttpResponse(200, std::string(524289, 'x')); }),
              "LAN HTTP response body exceeds bounds.");
}

// ---- The server and the client on 127.0.0.1 ----

class TRecordingHandler : public ILanSyncHttpHandler {
public:
    // hmAnswer fills the outputs and returns true. hmRaise throws before touching the outputs.
    // hmRefuse fills the outputs but returns false.
    enum TMode { hmAnswer, hmRaise, hmRefuse };
    TMode Mode = hmAnswer;
    int32_t Status = 200;
    std::string Answer = "{\"ok\":true}";
    // Kept atomic because the test thread reads it while the server may be calling the handler.
    std::atomic<int> Calls{0};
    std::string LastBody;

    bool HandleLanSyncExchange(const std::string &ARequestBody, int32_t &AStatusCode,
                               std::string &AResponseBody) override
    {
        ++Calls;
        // Stored before any mode is applied, so even a throwing call records what it was sent.
        LastBody = ARequestBody;
        if (Mode == hmRaise)
            throw EPosError("The store is closed.");
        AStatusCode = Status;
        AResponseBody = Answer;
        return Mode != hmRefuse;
    }
};

// Sends AText in one piece, then, when asked, says it sends no more; reads the answer to its
// end.
std::string Exchange(int32_t APort, const std::string &AText, bool ACloseAfterSending = false)
{
    TTcpClient Client;
    std::string Error;
    // EXPECT rather than ASSERT lets a failed connect or send fall through, and the function still
    // returns whatever was read.
    EXPECT_TRUE(Client.Connect("127.0.0.1", static_cast<uint16_t>(APort), WAIT_MS, Error)) << Error;
    EXPECT_TRUE(Client.SendAll(reinterpret_cast<const uint8_t *>(AText.data()), AText.size(),
                               WAIT_MS, Error))
        << Error;
    // Half-closing tells the server that no more bytes will come, while leaving the answer
    // readable.
    if (ACloseAfterSending)
        Client.ShutdownSending();
    std::string Answer;
    uint8_t Chunk[4096];
    size_t Read = 0;
    // Reads until the peer closes (a read of 0 bytes), or until a receive fails or waits past
    // WAIT_MS.
    while (Client.IsConnected() && Client.Receive(Chunk, sizeof Chunk, WAIT_MS, -1, Read, Error) &&
           Read > 0)
        Answer.append(reinterpret_cast<const char *>(Chunk), Read);
    return Answer;
}

class LanSyncHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the listener take any free port, and BoundPort reports the one it took.
        FServer = std::make_unique<TLanSyncHttpServer>(FHandler, 0);
        FServer->Start();
        ASSERT_TRUE(FServer->WaitUntilReady(WAIT_MS));
        ASSERT_GT(FServer->BoundPort(), 0);
    }

    // Shared, so the test can change Mode, Status and Answer between requests to a server that is
    // already running.
    std::shared_ptr<TRecordingHandler> FHandler = std::make_shared<TRecordingHandler>();
    std::unique_ptr<TLanSyncHttpServer> FServer;
};

TEST_F(LanSyncHttpServerTest, AnswersWithExactBytes)
{
    // The Host header names port 1, not the real port, and the server still answers, so the Host
    // value is not matched against the listening address.
    const std::string Answer =
        Exchange(FServer->BoundPort(), LanSyncBuildHttpRequest("127.0.0.1:1", "{\"x\":2}"));
    EXPECT_EQ(Answer, LanSyncBuildHttpResponse(200, "{\"ok\":true}"));
    EXPECT_EQ(FHandler->LastBody, "{\"x\":2}");

    int32_t Status = 0;
    std::string Body;
    std::string Error;
    // The blanks around the address are accepted: LanSyncHttpPost trims them.
    ASSERT_TRUE(
        LanSyncHttpPost(" 127.0.0.1 ", FServer->BoundPort(), "{\"y\":3}", Status, Body, Error))
        << Error;
    EXPECT_EQ(Status, 200);
    EXPECT_EQ(Body, "{\"ok\":true}");
    EXPECT_EQ(FHandler->LastBody, "{\"y\":3}");
    // Two connections have been served, and the server is still listening for more.
    EXPECT_EQ(FServer->State(), lshsListening);
}

TEST_F(LanSyncHttpServerTest, HandlerOutcomes)
{
    struct TCase {
        TRecordingHandler::TMode Mode;
        int32_t Status;
        std::string Answer;
        int32_t SentStatus;
        std::string SentBody;
    };
    const std::string Failure = "{\"ok\":false}";
    // A throw becomes 500 with the generic failure body. A status of 99 becomes 500 but keeps the
    // handler's body. A refusal passes its own status and body through. Any answer over 524288
    // bytes becomes 500 with the failure body, whether or not the handler refused.
    const std::vector<TCase> Cases = {
        {TRecordingHandler::hmRaise, 200, "", 500, Failure},
        {TRecordingHandler::hmAnswer, 99, "{}", 500, "{}"},
        {TRecordingHandler::hmAnswer, 409, "{}", 409, "{}"},
        {TRecordingHandler::hmAnswer, 200, std::string(524289, 'x'), 500, Failure},
        {TRecordingHandler::hmRefuse, 401, "{\"no\":1}", 401, "{\"no\":1}"},
        {TRecordingHandler::hmRefuse, 200, std::string(524289, 'x'), 500, Failure},
    };
    for (const TCase &Case : Cases) {
        FHandler->Mode = Case.Mode;
        FHandler->Status = Case.Status;
        FHandler->Answer = Case.Answer;
        int32_t Status = 0;
        std::string Body;
        std::string Error;
        // The POST succeeds for any well-framed answer, 500 included. Only the status tells the
        // outcomes apart.
        ASSERT_TRUE(LanSyncHttpPost("127.0.0.1", FServer->BoundPort(), "{}", Status, Body, Error))
            << Error;
        EXPECT_EQ(Status, Case.SentStatus);
        EXPECT_EQ(Body, Case.SentBody);
    }
}

TEST_F(LanSyncHttpServerTest, BadRequestsAreAnsweredWithoutTheHandler)
{
    const std::string Failure = "{\"ok\":false}";
    // A GET with no body is answered 404 before any body is looked for.
    EXPECT_EQ(Exchange(FServer->BoundPort(),
                       "GET /zelko-lan/v1/events/exchange HTTP/1.1\r\nHost: h\r\n\r\n"),
              LanSyncBuildHttpResponse(404, Failure));
    // Half a body, then the client stops sending.
    EXPECT_EQ(Exchange(FServer->BoundPort(), Request(Headers(10), "{\"a\""), true),
              LanSyncBuildHttpResponse(400, Failure));
    // A header block that never ends is refused before the rest arrives.
    EXPECT_EQ(Exchange(FServer->BoundPort(), REQUEST_LINE + std::string(20000, 'h')),
              LanSyncBuildHttpResponse(431, Failure));
    // None of the three requests reached the handler.
    EXPECT_EQ(FHandler->Calls.load(), 0);
}

TEST(LanSyncHttpServerLifeTest, NoHandlerAnswers503)
{
    // With no handler, every well-formed exchange is answered 503 with the generic failure body.
    TLanSyncHttpServer Server(nullptr, 0);
    Server.Start();
    ASSERT_TRUE(Server.WaitUntilReady(WAIT_MS));
    int32_t Status = 0;
    std::string Body;
    std::string Error;
    ASSERT_TRUE(LanSyncHttpPost("127.0.0.1", Server.BoundPort(), "{}", Status, Body, Error));
    EXPECT_EQ(Status, 503);
    EXPECT_EQ(Body, "{\"ok\":false}");
    Server.Stop();
    EXPECT_EQ(Server.State(), lshsStopped);
}

TEST(LanSyncHttpServerLifeTest, AHeldPortIsASocketError)
{
    uint16_t Port = 0;
    // Holder keeps a loopback port listening, so the server cannot take the same port.
    const int Holder = ListenOnLoopback(8, 0, Port);
    ASSERT_GE(Holder, 0);
    TLanSyncHttpServer Server(nullptr, Port);
    // A server that has not started reports stopped.
    EXPECT_EQ(Server.State(), lshsStopped);
    Server.Start();
    // WaitUntilReady returns false when listening fails. The state and the start error then say
    // which port could not be used.
    EXPECT_FALSE(Server.WaitUntilReady(WAIT_MS));
    EXPECT_EQ(Server.State(), lshsSocketError);
    EXPECT_EQ(Server.StartError(),
              "LAN server could not listen on port " + std::to_string(Port) + ".");
    close(Holder);
}

TEST(LanSyncHttpServerLifeTest, StopEndsAWaitingAcceptAndATricklingClient)
{
    // The accept waits without a time limit: a Stop that did not wake it would hang here.
    TLanSyncHttpServer Idle(nullptr, 0);
    Idle.Start();
    ASSERT_TRUE(Idle.WaitUntilReady(WAIT_MS));
    // Gives the server time to be waiting inside accept before Stop is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Idle.Stop();
    EXPECT_EQ(Idle.State(), lshsStopped);

    // A byte every 100 ms, each well inside the read limit, of a request that would take the
    // client longer than the wait ceiling: the server must stop without waiting for it.
    auto Handler = std::make_shared<TRecordingHandler>();
    TLanSyncHttpServer Busy(Handler, 0);
    Busy.Start();
    ASSERT_TRUE(Busy.WaitUntilReady(WAIT_MS));
    std::atomic<bool> Stopped{false};
    std::atomic<bool> Outlasted{false};
    std::atomic<size_t> Sent{0};
    std::thread Trickle([&] {
        TTcpClient Client;
        std::string Error;
        if (!Client.Connect("127.0.0.1", static_cast<uint16_t>(Busy.BoundPort()), WAIT_MS, Error))
            return;
        // Well over 4096 bytes at one byte per 100 ms would take more than 400 seconds to send.
        const std::string Text = Request(Headers(4096), std::string(4096, 'x'));
        // If the client is still sending at the wait ceiling, it records that Stop did not end the
        // exchange.
        const auto Until = std::chrono::steady_clock::now() + TEST_WAIT_CEILING;
        for (size_t Index = 0; Index < Text.size() && !Stopped.load(); ++Index) {
            if (std::chrono::steady_clock::now() >= Until) {
                Outlasted.store(true);
                return;
            }
            // A failed send, such as after the server drops the connection, ends the client
            // thread.
            if (!Client.SendAll(reinterpret_cast<const uint8_t *>(&Text[Index]), 1, WAIT_MS, Error))
                return;
            ++Sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Waiting for two bytes makes sure the server holds this connection mid-request when Stop is
    // called.
    WaitUntil([&] { return Sent.load() >= 2; }, "the client to start sending");
    Busy.Stop();
    // Set only after Stop returns. A Stop that waited for the client would leave the client
    // running until Until.
    Stopped.store(true);
    Trickle.join();
    EXPECT_FALSE(Outlasted.load()) << "Stop waited for the trickling client.";
    EXPECT_EQ(Busy.State(), lshsStopped);
    // The request never completed, so the handler was never reached.
    EXPECT_EQ(Handler->Calls.load(), 0);
}

// A peer that answers with fixed bytes, whatever it is sent.
class TCannedPeer {
public:
    // Listens on a free loopback port at construction and serves at most one connection on its own
    // thread.
    explicit TCannedPeer(std::string AAnswer) : FAnswer(std::move(AAnswer))
    {
        FSocket = ListenOnLoopback(8, 0, FPort);
        FThread = std::thread([this] {
            // Fails once the destructor shuts the listening socket down, which ends the thread
            // when no client came.
            const int Connection = accept(FSocket, nullptr, nullptr);
            if (Connection < 0)
                return;
            char Chunk[4096];
            std::string Received;
            // Reads only up to the blank line that ends the head. The canned answer goes out
            // whatever body follows.
            while (Received.find("\r\n\r\n") == std::string::npos) {
                const ssize_t Read = recv(Connection, Chunk, sizeof Chunk, 0);
                if (Read <= 0)
                    break;
                Received.append(Chunk, static_cast<size_t>(Read));
            }
            // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE in the test
            // process.
            send(Connection, FAnswer.data(), FAnswer.size(), MSG_NOSIGNAL);
            // Half-closing marks the end of the answer, so the client reads to end of file.
            shutdown(Connection, SHUT_WR);
            // Holds the connection until the client closes its side.
            while (recv(Connection, Chunk, sizeof Chunk, 0) > 0) {
            }
            close(Connection);
        });
    }
    ~TCannedPeer()
    {
        shutdown(FSocket, SHUT_RDWR);
        // Joined before the listening socket is closed, so the thread never uses a closed
        // descriptor.
        FThread.join();
        close(FSocket);
    }
    uint16_t Port() const { return FPort; }

private:
    std::string FAnswer;
    int FSocket = -1;
    uint16_t FPort = 0;
    std::thread FThread;
};

TEST(LanSyncHttpPostTest, ClientFailures)
{
    struct TCase {
        std::string Answer;
        std::string Error;
    };
    // An answer with no Content-Length is a framing error. A length of 10 with only 2 bytes, or no
    // bytes at all, counts as incomplete.
    const std::vector<TCase> Cases = {
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}",
         "LAN response framing is invalid."},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}", "LAN response was incomplete."},
        {"", "LAN response was incomplete."},
    };
    for (const TCase &Case : Cases) {
        TCannedPeer Peer(Case.Answer);
        int32_t Status = -1;
        std::string Body = "left";
        std::string Error;
        // On each failure Status is reset to 0 and the "left" body is cleared.
        EXPECT_FALSE(LanSyncHttpPost("127.0.0.1", Peer.Port(), "{}", Status, Body, Error));
        EXPECT_EQ(Error, Case.Error);
        EXPECT_EQ(Status, 0);
        EXPECT_TRUE(Body.empty());
    }
    {
        TCannedPeer Peer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        int32_t Status = 0;
        std::string Body;
        std::string Error;
        // A well-framed 404 is a success: the caller judges the status.
        EXPECT_TRUE(LanSyncHttpPost("127.0.0.1", Peer.Port(), "{}", Status, Body, Error));
        EXPECT_EQ(Status, 404);
    }

    int32_t Status = 0;
    std::string Body;
    std::string Error;
    // Port 0, port 65536 and an address of blanks are refused before any connection is tried.
    for (const auto &[Address, Port] : std::vector<std::pair<std::string, int32_t>>{
             {"127.0.0.1", 0}, {"127.0.0.1", 65536}, {" \t", 47778}}) {
        EXPECT_FALSE(LanSyncHttpPost(Address, Port, "{}", Status, Body, Error));
        EXPECT_EQ(Error, "LAN peer address is invalid.");
    }
    // A host name, a five-part dotted address and IPv6 loopback get the reach error, not the
    // address error.
    for (const std::string Address : {"localhost", "127.0.0.1.5", "::1"}) {
        EXPECT_FALSE(LanSyncHttpPost(Address, 47778, "{}", Status, Body, Error)) << Address;
        EXPECT_EQ(Error, "LAN peer could not be reached.");
    }
    EXPECT_FALSE(LanSyncHttpPost("127.0.0.1", ClosedLocalPort(), "{}", Status, Body, Error));
    EXPECT_EQ(Error, "LAN peer could not be reached.");
    // An empty body throws EPosError, as the request builder does, rather than returning false.
    EXPECT_THROW(LanSyncHttpPost("127.0.0.1", 47778, "", Status, Body, Error), EPosError);
}

TEST(LanSyncHttpPostTest, AVanishedPeerHoldsTheClientForThreeSeconds)
{
    TUnansweredPort Peer;
    int32_t Status = 0;
    std::string Body;
    std::string Error;
    const int64_t Started = SystemTickMs();
    EXPECT_FALSE(LanSyncHttpPost("127.0.0.1", Peer.Port(), "{}", Status, Body, Error));
    const int64_t Waited = SystemTickMs() - Started;
    EXPECT_EQ(Error, "LAN peer could not be reached.");
    // The lower limit allows 100 ms below three seconds.
    EXPECT_GE(Waited, 2900);
    // Its own limit once, not twice: a busy machine may add to the one, never a whole second.
    EXPECT_LT(Waited, 2 * LAN_SYNC_SOCKET_TIMEOUT_MS);
}

} // namespace
