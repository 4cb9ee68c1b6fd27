// The card-reader client against the local TLS stand-in of the service: pairing and saving
// the reader, checkouts with their request body and scripted outcomes, the reader's status,
// the provider's refusals as one sentence, and both keys kept out of every message.
#include "uConfigFolder.h"
#include "uSumUpCloud.h"
#include "uSumUpFake.h"
#include "uTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests TSumUpCloudClient against TSumUpFakeService, which answers on its Route and records every
// request, its connections and the checkouts per foreign transaction id. The fixture's SetUp hands
// the fake API_KEY and builds the client over a TSumUpCurlTransport aimed at that route, so each
// test starts with nothing recorded. Tests either take the fake's default replies or queue a
// TFakeAnswer for the next request. They then check the returned bool, the Error sentence, the
// filled result and the recorded method, target and body. Input checks must fail before any
// request is sent, and text taken from replies or transport errors must show [redacted] wherever a
// key appeared.
const char API_KEY[] = "sup_sk_LIVEKEY0123456789";
const char AFFILIATE_KEY[] = "sup_afk_AFFILIATE987654";
const char READER_ID[] = "rdr_00000000000000000000000042";

// Returns an enabled, complete set of settings. ReturnUrl is padded so the checkout body can show
// it trimmed. The currency settings are left at their defaults, which the checkout body expects as
// GBP with minor unit 2.
TSumUpCloudSettings Account()
{
    TSumUpCloudSettings Settings;
    Settings.Enabled = true;
    Settings.ApiKey = API_KEY;
    Settings.MerchantCode = "MC123";
    Settings.ReaderId = READER_ID;
    Settings.AffiliateKey = AFFILIATE_KEY;
    Settings.ReturnUrl = " https://shop.example/done ";
    return Settings;
}

// Builds a scripted reply holding only a status and a body. The 302 case adds headers to the
// result separately.
TFakeAnswer Answer(int32_t AStatus, const std::string &ABody)
{
    TFakeAnswer Result;
    Result.Status = AStatus;
    Result.Body = ABody;
    return Result;
}

// No piece of a key of six characters or more is left in the text.
void ExpectNoKeyPiece(const std::string &AText)
{
    // Checks every six-character window of each key, starting at each offset. A key of n
    // characters gives n - 5 windows, so a 24-character key gives 19. Each key is taken as a
    // std::string so that substr can be used.
    for (const std::string Key : {API_KEY, AFFILIATE_KEY})
        for (size_t Start = 0; Start + 6 <= Key.size(); ++Start)
            EXPECT_EQ(AText.find(Key.substr(Start, 6)), std::string::npos)
                << "'" << Key.substr(Start, 6) << "' in: " << AText;
}

class TSumUpCloudTest : public TStoreTest {
protected:
    // The base SetUp runs first so that Store() is ready. The fake is given the key before the
    // client is built over its route.
    void SetUp() override
    {
        TStoreTest::SetUp();
        FFake.SetApiKey(API_KEY);
        FClient = std::make_unique<TSumUpCloudClient>(
            std::make_shared<TSumUpCurlTransport>(FFake.Route()));
    }

    TConfigFolder FConfig;
    TSumUpFakeService FFake;
    std::unique_ptr<TSumUpCloudClient> FClient;
};

// ---------------------------------------------------------------------------------------------
// Pairing

TEST_F(TSumUpCloudTest, PairingSendsTheCodeAsTypedAndSavesTheNewReader)
{
    // Pairing goes ahead even with payments disabled and no reader id. The merchant code contains
    // a slash, which must arrive percent-encoded in the target.
    TSumUpCloudSettings Settings = Account();
    Settings.Enabled = false;
    Settings.ReaderId = "";
    Settings.MerchantCode = "MC/1";
    TSumUpReader Reader;
    std::string Error;
    // The code and the name are padded. The body below shows both trimmed, with the code's lower
    // case kept as typed.
    ASSERT_TRUE(FClient->PairReaderAndSaveSettings(&Store(), Settings, " abcd12345 ",
                                                   " Front Till ", Reader, Error))
        << Error;
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Reader.Id, FFake.LastReaderId());
    EXPECT_EQ(Reader.Name, "Front Till");
    EXPECT_EQ(Reader.Status, "paired");
    EXPECT_EQ(Reader.DeviceIdentifier, "DEV-0001");
    EXPECT_EQ(Reader.DeviceModel, "solo");
    // The reader id is written into the Settings passed in and into the store, while the stored
    // API key is kept.
    EXPECT_EQ(Settings.ReaderId, Reader.Id);
    EXPECT_EQ(LoadSumUpCloudSettings(&Store()).ReaderId, Reader.Id);
    EXPECT_EQ(LoadSumUpCloudSettings(&Store()).ApiKey, API_KEY);

    const TFakeRequest Request = FFake.Requests().at(0);
    EXPECT_EQ(Request.Method, "POST");
    EXPECT_EQ(Request.Target, "/v0.1/merchants/MC%2F1/readers");
    EXPECT_EQ(Request.Body, R"({"pairing_code":"abcd12345","name":"Front Till"})");
}

TEST_F(TSumUpCloudTest, PairingInputIsRefusedBeforeAnyRequest)
{
    // Each case changes one input and names the sentence expected back. The long name is 500
    // characters, but 501 bytes because the accented letter takes two, and it is still refused.
    const struct {
        const char *Name;
        std::function<void(TSumUpCloudSettings &)> Change;
        std::string Code;
        std::string ReaderName;
        const char *Error;
    } Cases[] = {
        {"seven characters", [](auto &) {}, "ABC1234", "Till",
         "The SumUp pairing code must contain 8 or 9 letters and numbers."},
        {"ten characters", [](auto &) {}, "ABCDE12345", "Till",
         "The SumUp pairing code must contain 8 or 9 letters and numbers."},
        {"a hyphen", [](auto &) {}, "ABCD-123", "Till",
         "The SumUp pairing code must contain 8 or 9 letters and numbers."},
        {"no name", [](auto &) {}, "ABCD1234", "  ", "A name is required for the SumUp reader."},
        {"a long name", [](auto &) {}, "ABCD1234",
         std::string(250, 'x') + "\xC3\xA9" + std::string(249, 'x'),
         "The SumUp reader name must be 500 characters or fewer."},
        {"no key", [](auto &S) { S.ApiKey = " "; }, "ABCD1234", "Till",
         "The SumUp API key is not set."},
        {"no merchant", [](auto &S) { S.MerchantCode = ""; }, "ABCD1234", "Till",
         "The SumUp merchant code is not set."},
        {"minor unit", [](auto &S) { S.MinorUnit = 9; }, "ABCD1234", "Till",
         "The SumUp currency minor unit must be between 0 and 4."},
    };
    for (const auto &Case : Cases) {
        TSumUpCloudSettings Settings = Account();
        Case.Change(Settings);
        TSumUpReader Reader;
        // Preset so the check below proves that a refused call clears the reader id.
        Reader.Id = "left over";
        std::string Error;
        EXPECT_FALSE(FClient->CreateReader(Settings, Case.Code, Case.ReaderName, Reader, Error))
            << Case.Name;
        EXPECT_EQ(Error, Case.Error) << Case.Name;
        EXPECT_EQ(Reader.Id, "") << Case.Name;
    }
    // No request and no connection at all: every input check runs before the network is touched.
    EXPECT_TRUE(FFake.Requests().empty());
    EXPECT_EQ(FFake.Connections(), 0u);
}

TEST_F(TSumUpCloudTest, APairingAnswerMustNameTheReader)
{
    // A reader reply may sit at the top level or under "data". The first id is one character
    // shorter than the others, and a status of only a space counts as missing.
    const struct {
        const char *Body;
        const char *Error;
    } Cases[] = {
        {R"({"id":"rdr_0000000000000000000000001","name":"T","status":"paired"})",
         "SumUp did not return a valid reader id."},
        {R"({"data":{"id":"rdr_00000000000000000000000001","status":"paired"}})",
         "SumUp did not return the reader name."},
        {R"({"id":"rdr_00000000000000000000000001","name":"T","status":" "})",
         "SumUp did not return the reader pairing status."},
        {"not json", "SumUp returned invalid JSON."},
        {"[]", "SumUp returned JSON in an unexpected format."},
    };
    for (const auto &Case : Cases) {
        // The queued 201 answers the next request in place of the fake's normal pairing reply.
        FFake.QueueAnswer(Answer(201, Case.Body));
        TSumUpReader Reader;
        std::string Error;
        EXPECT_FALSE(FClient->CreateReader(Account(), "ABCD1234", "Till", Reader, Error))
            << Case.Body;
        EXPECT_EQ(Error, Case.Error) << Case.Body;
    }
}

TEST_F(TSumUpCloudTest, AReaderPairedButNotSavedIsReportedWithItsId)
{
    // This trigger aborts only the insert of the reader id, with a message containing the API key.
    // The reader is therefore created by the service, but saving it fails.
    Store().Sql().ExecDirect(TDbKind::dbCore,
                             "CREATE TRIGGER refuse_reader BEFORE INSERT ON app_settings WHEN "
                             "NEW.k = 'sumup_reader_id' BEGIN SELECT RAISE(ABORT, 'disk full "
                             "sup_sk_LIVEKEY0123456789'); END;");
    TSumUpCloudSettings Settings = Account();
    TSumUpReader Reader;
    std::string Error;
    EXPECT_FALSE(
        FClient->PairReaderAndSaveSettings(&Store(), Settings, "ABCD1234", "Till", Reader, Error));
    // The error gives the new reader's id and advice first, then the database's text with the key
    // replaced by [redacted]. The in-memory Settings still receive the id.
    const std::string Prefix = "SumUp created reader " + FFake.LastReaderId() +
                               ", but the till could not save its id. Record this reader id and "
                               "do not pair it again: ";
    EXPECT_EQ(Error.substr(0, Prefix.size()), Prefix);
    EXPECT_NE(Error.find("disk full [redacted]"), std::string::npos) << Error;
    EXPECT_EQ(Settings.ReaderId, FFake.LastReaderId());

    // A null store is refused with a fixed sentence.
    EXPECT_FALSE(
        FClient->PairReaderAndSaveSettings(nullptr, Settings, "ABCD1234", "Till", Reader, Error));
    EXPECT_EQ(Error, "The settings database is unavailable.");
}

// ---------------------------------------------------------------------------------------------
// Checkouts

TEST_F(TSumUpCloudTest, ACheckoutGoesToThePairedReaderAndIsPolledToItsOutcome)
{
    TSumUpCheckout Checkout;
    std::string Error;
    // The amount is in minor units, so 1250 at minor unit 2 is 12.50 GBP. The reference is trimmed
    // before it is sent and stored on the checkout.
    ASSERT_TRUE(FClient->CreateCheckout(Account(), 1250, " ZELKO-1-7 ", "Bill 7", Checkout, Error))
        << Error;
    EXPECT_EQ(Checkout.State, supsPending);
    EXPECT_EQ(Checkout.ForeignTransactionId, "ZELKO-1-7");
    EXPECT_FALSE(Checkout.CheckoutId.empty());
    EXPECT_FALSE(Checkout.ClientTransactionId.empty());
    EXPECT_EQ(FFake.CheckoutsFor("ZELKO-1-7"), 1);

    const TFakeRequest Request = FFake.Requests().at(0);
    EXPECT_EQ(Request.Target,
              std::string("/v0.1/merchants/MC123/readers/") + READER_ID + "/checkout");
    // The body's field order is fixed. return_url arrives trimmed, and the affiliate key is sent
    // in the body even though it is kept out of every message.
    EXPECT_EQ(Request.Body,
              std::string(R"({"total_amount":{"value":1250,"currency":"GBP","minor_unit":2},)"
                          R"("description":"Bill 7","return_url":"https://shop.example/done",)"
                          R"("affiliate":{"app_id":"com.zelko.epos","key":")") +
                  AFFILIATE_KEY + R"(","foreign_transaction_id":"ZELKO-1-7"}})");

    // Four polls against three scripted statuses: the fourth repeats the last, SUCCESSFUL. The
    // padded, lower-case status still reads as pending.
    FFake.SetCheckoutStatuses({"PENDING", " in_progress ", "SUCCESSFUL"});
    const TSumUpPaymentState Expected[] = {supsPending, supsPending, supsSuccessful,
                                           supsSuccessful};
    for (const TSumUpPaymentState State : Expected) {
        TSumUpCheckout Polled;
        ASSERT_TRUE(
            FClient->GetCheckout(Account(), Checkout.CheckoutId, "ZELKO-1-7", Polled, Error))
            << Error;
        EXPECT_EQ(Polled.State, State);
        EXPECT_EQ(Polled.CheckoutId, Checkout.CheckoutId);
    }
    // A poll addresses the checkout by appending its id to the checkout target.
    EXPECT_EQ(FFake.Requests().back().Target, std::string("/v0.1/merchants/MC123/readers/") +
                                                  READER_ID + "/checkout/" + Checkout.CheckoutId);
    // A second payment of the same bill counts separately from another bill's.
    ASSERT_TRUE(FClient->CreateCheckout(Account(), 100, "ZELKO-1-7", "", Checkout, Error));
    // An empty description is replaced by a default text, checked in the last request's body
    // below.
    ASSERT_TRUE(FClient->CreateCheckout(Account(), 100, "ZELKO-1-8", "", Checkout, Error));
    EXPECT_EQ(FFake.CheckoutsFor("ZELKO-1-7"), 2);
    EXPECT_EQ(FFake.CheckoutsFor("ZELKO-1-8"), 1);
    EXPECT_NE(FFake.Requests().back().Body.find(R"("description":"Zelko EPOS")"),
              std::string::npos);
}

TEST_F(TSumUpCloudTest, CheckoutAnswersAndRefusals)
{
    // Builds an HTML error page with a line break and 600 filler characters. Its expected error is
    // the single-line cleaned text cut to 300 characters.
    const std::string Html = "<html>\r\n<body>" + std::string(600, 'e') + "</body></html>";
    // A reply under "data" that uses "id" is accepted, and the new checkout is pending even though
    // the reply says SUCCESSFUL. Without the data object or either id, the reply is refused. A 302
    // is not followed.
    const struct {
        const char *Name;
        TFakeAnswer Reply;
        bool Accepted;
        std::string Error;
        std::string CheckoutId;
    } Cases[] = {
        {"201 with id only",
         Answer(201, R"({"data":{"id":"co_9","client_transaction_id":"ct_9",)"
                     R"("status":"SUCCESSFUL"}})"),
         true, "", "co_9"},
        {"no data object", Answer(201, R"({"checkout_id":"co_9","client_transaction_id":"x"})"),
         false, "SumUp did not return checkout details in the response data.", ""},
        {"no checkout id", Answer(201, R"({"data":{"client_transaction_id":"x"}})"), false,
         "SumUp did not return a checkout id.", ""},
        {"no client transaction id", Answer(201, R"({"data":{"checkout_id":"co_9"}})"), false,
         "SumUp did not return a client transaction id.", ""},
        {"302",
         [] {
             TFakeAnswer A = Answer(302, "");
             A.ExtraHeaders = {"Location: https://api.sumup.com/v0.1/other"};
             return A;
         }(),
         false, "SumUp HTTP 302: Request rejected.", ""},
        {"500 page", Answer(500, Html), false,
         "SumUp HTTP 500: " + CleanSingleLine(Html, 0).substr(0, 300), ""},
        {"401 with code",
         Answer(401, R"({"error_message":"Invalid token","error_code":"TOP",)"
                     R"("errors":[{"code":"INVALID_ACCESS_TOKEN"}]})"),
         false, "SumUp HTTP 401: Invalid token (INVALID_ACCESS_TOKEN)", ""},
    };
    for (const auto &Case : Cases) {
        FFake.QueueAnswer(Case.Reply);
        const size_t Before = FFake.Requests().size();
        TSumUpCheckout Checkout;
        std::string Error;
        EXPECT_EQ(FClient->CreateCheckout(Account(), 500, "ZELKO-2-1", "", Checkout, Error),
                  Case.Accepted)
            << Case.Name;
        EXPECT_EQ(Error, Case.Error) << Case.Name;
        EXPECT_EQ(Checkout.CheckoutId, Case.CheckoutId) << Case.Name;
        if (Case.Accepted) {
            EXPECT_EQ(Checkout.State, supsPending) << Case.Name;
        }
        // Each case, accepted or refused, costs exactly one request: no retry and no redirect is
        // followed.
        EXPECT_EQ(FFake.Requests().size(), Before + 1) << Case.Name;
    }

    // These refusals come from the settings, amount and reference alone. Before is taken so the
    // final check can prove none of them, nor the blank-id poll, sent anything.
    const struct {
        const char *Name;
        TSumUpCloudSettings Settings;
        int64_t Amount;
        const char *Reference;
        const char *Error;
    } Refusals[] = {
        {"disabled",
         [] {
             auto S = Account();
             S.Enabled = false;
             return S;
         }(),
         100, "R", "SumUp Cloud payments are not enabled."},
        {"no reader",
         [] {
             auto S = Account();
             S.ReaderId = "";
             return S;
         }(),
         100, "R", "The SumUp reader id is not set."},
        {"nothing to pay", Account(), 0, "R",
         "The SumUp payment amount must be greater than zero."},
        {"no reference", Account(), 100, "  ", "The SumUp foreign transaction id is missing."},
    };
    const size_t Before = FFake.Requests().size();
    for (const auto &Refusal : Refusals) {
        TSumUpCheckout Checkout;
        std::string Error;
        EXPECT_FALSE(FClient->CreateCheckout(Refusal.Settings, Refusal.Amount, Refusal.Reference,
                                             "", Checkout, Error))
            << Refusal.Name;
        EXPECT_EQ(Error, Refusal.Error) << Refusal.Name;
    }
    TSumUpCheckout Checkout;
    std::string Error;
    EXPECT_FALSE(FClient->GetCheckout(Account(), " ", "R", Checkout, Error));
    EXPECT_EQ(Error, "The SumUp checkout id is missing.");
    EXPECT_EQ(FFake.Requests().size(), Before);
}

TEST_F(TSumUpCloudTest, APollReadsAnyStatusItIsGiven)
{
    // An unrecognised status still succeeds, but as supsUnknown. A checkout_id in the reply wins
    // over the asked id; otherwise the asked id is used, trimmed. The reference is echoed back on
    // the checkout.
    const struct {
        const char *Body;
        TSumUpPaymentState State;
        const char *CheckoutId;
    } Cases[] = {
        {R"({"data":{"status":"on_hold"}})", supsUnknown, "co_asked"},
        {R"({"status":"pending","checkout_id":"co_other"})", supsPending, "co_other"},
        {R"({"data":{"status":"CANCELLED","message":"Cancelled\r\non reader"}})", supsCancelled,
         "co_asked"},
        {R"({"data":{"status":"failed"}})", supsFailed, "co_asked"},
    };
    for (const auto &Case : Cases) {
        FFake.QueueAnswer(Answer(200, Case.Body));
        TSumUpCheckout Checkout;
        std::string Error;
        ASSERT_TRUE(FClient->GetCheckout(Account(), " co_asked ", "R1", Checkout, Error)) << Error;
        EXPECT_EQ(Checkout.State, Case.State) << Case.Body;
        EXPECT_EQ(Checkout.CheckoutId, Case.CheckoutId) << Case.Body;
        EXPECT_EQ(Checkout.ForeignTransactionId, "R1");
    }
    TSumUpCheckout Last;
    std::string Error;
    FFake.QueueAnswer(Answer(200, Cases[2].Body));
    ASSERT_TRUE(FClient->GetCheckout(Account(), "co_asked", "R1", Last, Error));
    // The line break inside the reply's message is flattened into a single space.
    EXPECT_EQ(Last.MessageText, "Cancelled on reader");
}

// ---------------------------------------------------------------------------------------------
// Reader status

TEST_F(TSumUpCloudTest, ReaderStatus)
{
    TSumUpReaderStatus Status;
    std::string Error;
    // Reads the fake's default status reply from the status target of the configured reader.
    ASSERT_TRUE(FClient->GetReaderStatus(Account(), Status, Error)) << Error;
    EXPECT_EQ(Status.Status, "ONLINE");
    EXPECT_EQ(Status.State, "IDLE");
    EXPECT_EQ(Status.ConnectionType, "wifi");
    EXPECT_EQ(Status.FirmwareVersion, "3.3.12.0");
    EXPECT_DOUBLE_EQ(Status.BatteryLevel, 87.5);
    EXPECT_EQ(FFake.Requests().at(0).Target,
              std::string("/v0.1/merchants/MC123/readers/") + READER_ID + "/status");

    // A null battery level reads as -1.
    FFake.SetReaderStatusBody(R"({"status":"OFFLINE","battery_level":null})");
    ASSERT_TRUE(FClient->GetReaderStatus(Account(), Status, Error)) << Error;
    EXPECT_EQ(Status.Status, "OFFLINE");
    EXPECT_DOUBLE_EQ(Status.BatteryLevel, -1);

    // A reply without a status is refused even though it carries other reader fields.
    FFake.SetReaderStatusBody(R"({"data":{"connection_type":"wifi"}})");
    EXPECT_FALSE(FClient->GetReaderStatus(Account(), Status, Error));
    EXPECT_EQ(Error, "SumUp did not return reader status.");

    TSumUpCloudSettings Disabled = Account();
    Disabled.Enabled = false;
    EXPECT_FALSE(FClient->GetReaderStatus(Disabled, Status, Error));
    EXPECT_EQ(Error, "SumUp Cloud payments are not enabled.");

    // The fake answers the wrong key with 401. The error takes the form "HTTP status: message
    // (code)", the format also seen for checkout refusals, where the code comes from the errors
    // list rather than error_code.
    TSumUpCloudSettings WrongKey = Account();
    WrongKey.ApiKey = "sup_sk_other";
    EXPECT_FALSE(FClient->GetReaderStatus(WrongKey, Status, Error));
    EXPECT_EQ(Error, "SumUp HTTP 401: Unauthorized (INVALID_ACCESS_TOKEN)");
}

// ---------------------------------------------------------------------------------------------
// Secrets

TEST_F(TSumUpCloudTest, KeysQuotedAcrossTheCutsLeaveNoPiece)
{
    // Both keys are joined by a space and quoted in three reply shapes: a raw body, a JSON message
    // and a detail inside "errors".
    const std::string Keys = std::string(API_KEY) + " " + AFFILIATE_KEY;
    // Keys straddling the 300-character cut of a raw body and the 500 of a provider message.
    const std::string RawBody = std::string(290, 'x') + Keys;
    const std::string Message = std::string(490, 'y') + Keys;
    const std::string JsonBody = R"({"message":")" + Message + R"("})";
    const std::string Escaped = R"({"errors":{"detail":"key sup_sk_LIVEKEY0123456789 and )"
                                R"(sup\u005fafk_AFFILIATE987654"}})";

    // Each body comes back as a 400 refusal of a checkout. The error must contain [redacted] and
    // no six-character piece of either key.
    for (const std::string &Body : {RawBody, JsonBody, Escaped}) {
        FFake.QueueAnswer(Answer(400, Body));
        TSumUpCheckout Checkout;
        std::string Error;
        EXPECT_FALSE(FClient->CreateCheckout(Account(), 100, "R", "", Checkout, Error));
        EXPECT_NE(Error.find("[redacted]"), std::string::npos) << Error;
        ExpectNoKeyPiece(Error);
    }

    // A checkout's own message, and a failing transport's text.
    FFake.QueueAnswer(
        Answer(200, R"({"data":{"status":"PENDING","message":")" + Message + R"("}})"));
    TSumUpCheckout Checkout;
    std::string Error;
    ASSERT_TRUE(FClient->GetCheckout(Account(), "co_1", "R", Checkout, Error)) << Error;
    EXPECT_NE(Checkout.MessageText.find("[redacted]"), std::string::npos);
    ExpectNoKeyPiece(Checkout.MessageText);

    // A transport that fails before sending and quotes both keys across a CRLF. The client's error
    // must redact both keys and flatten the line break into a space.
    class TQuotingTransport : public ISumUpHttpTransport {
    public:
        bool Execute(const std::string &, const std::string &, const std::string &AApiKey,
                     const std::string &, int32_t, int32_t &, std::string &, std::string &AError,
                     bool &ASent) override
        {
            AError = "Refused " + AApiKey + "\r\n" + AFFILIATE_KEY;
            ASent = false;
            return false;
        }
    };
    TSumUpCloudClient Quoting(std::make_shared<TQuotingTransport>());
    TSumUpReaderStatus Status;
    EXPECT_FALSE(Quoting.GetReaderStatus(Account(), Status, Error));
    EXPECT_EQ(Error, "Refused [redacted] [redacted]");
}

// Status texts are read trimmed and without regard to case. Several in-flight texts all mean
// pending, while empty, UNKNOWN and any unlisted text such as REFUNDED fall to supsUnknown.
// DbTextToState must agree on every text.
TEST(SumUpStateTest, StatusTextsMapOntoStates)
{
    const struct {
        const char *Text;
        TSumUpPaymentState State;
    } Cases[] = {
        {"SUCCESSFUL", supsSuccessful}, {" failed ", supsFailed},
        {"Cancelled", supsCancelled},   {"PENDING", supsPending},
        {"processing", supsPending},    {"ACCEPTED", supsPending},
        {"IN_PROGRESS", supsPending},   {"AWAITING_PAYMENT", supsPending},
        {"UNKNOWN", supsUnknown},       {"", supsUnknown},
        {"REFUNDED", supsUnknown},
    };
    for (const auto &Case : Cases) {
        EXPECT_EQ(ClassifySumUpPaymentState(Case.Text), Case.State) << Case.Text;
        EXPECT_EQ(DbTextToState(Case.Text), Case.State) << Case.Text;
    }
    // Each state's text must read back as the same state.
    for (const TSumUpPaymentState State :
         {supsPending, supsSuccessful, supsFailed, supsCancelled, supsUnknown})
        EXPECT_EQ(DbTextToState(SumUpPaymentStateText(State)), State);
    // A bill may be finalised only when the state is successful and the second argument is true.
    EXPECT_TRUE(SumUpStateAllowsBillFinalization(supsSuccessful, true));
    EXPECT_FALSE(SumUpStateAllowsBillFinalization(supsSuccessful, false));
    EXPECT_FALSE(SumUpStateAllowsBillFinalization(supsPending, true));
}

} // namespace
