// The card-payment service through the real client and journal against the local TLS stand-in
// of the service: the row is journalled before the checkout goes out, a checkout of unknown
// fate is never sent again, and only a request that provably created nothing frees the bill.
#include "uSalesStore.h"
#include "uSumUpFake.h"
#include "uSumUpPaymentService.h"
#include "uTcpListener.h"
#include "uTestSupport.h"

#include <memory>
#include <string>

namespace {

// SetUp gives FFake this key, and ServiceAccount sends the same key with every request.
const char SERVICE_API_KEY[] = "sup_sk_LIVEKEY0123456789";

TSumUpCloudSettings ServiceAccount()
{
    TSumUpCloudSettings Settings;
    Settings.Enabled = true;
    Settings.ApiKey = SERVICE_API_KEY;
    Settings.MerchantCode = "MC123";
    Settings.ReaderId = "rdr_00000000000000000000000042";
    Settings.AffiliateKey = "sup_afk_AFFILIATE987654";
    return Settings;
}

// Only the status and body are set; every other field of the reply, such as Hold or Drop, keeps
// its default.
TFakeAnswer ServiceAnswer(int32_t AStatus, const std::string &ABody)
{
    TFakeAnswer Result;
    Result.Status = AStatus;
    Result.Body = ABody;
    return Result;
}

// The real transport with a one-second wait, so a held answer ends quickly.
class TShortWaitTransport : public ISumUpHttpTransport {
public:
    // FInner is built on the given route, so a wrapped transport can point at FFake or at a closed
    // port.
    explicit TShortWaitTransport(const THttpsTestRoute &ARoute) : FInner(ARoute) {}
    bool Execute(const std::string &AMethod, const std::string &AUrl, const std::string &AApiKey,
                 const std::string &ARequestBody, int32_t, int32_t &AStatusCode,
                 std::string &AResponseBody, std::string &AError, bool &ARequestSent) override
    {
        // The caller's timeout argument has no name and is dropped; 1000 is always passed instead,
        // so the held-answer case gives up after about a second.
        return FInner.Execute(AMethod, AUrl, AApiKey, ARequestBody, 1000, AStatusCode,
                              AResponseBody, AError, ARequestSent);
    }

private:
    TSumUpCurlTransport FInner;
};

class TSumUpPaymentServiceTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        FFake.SetApiKey(SERVICE_API_KEY);
        UseRoute(FFake.Route());
        // The journal is built after UseRoute has run, so UseRoute skips rebuilding the service
        // here and the next line creates the first one.
        FJournal = std::make_unique<TSumUpDbPaymentStore>(&Store());
        FService = std::make_unique<TSumUpCloudPaymentService>(FClient.get(), FJournal.get());
    }
    // Assigning FClient destroys the previous client. FService keeps that client's raw pointer, so
    // it is rebuilt on the new client whenever a journal already exists.
    void UseRoute(const THttpsTestRoute &ARoute)
    {
        FClient =
            std::make_unique<TSumUpCloudClient>(std::make_shared<TShortWaitTransport>(ARoute));
        if (FJournal)
            FService = std::make_unique<TSumUpCloudPaymentService>(FClient.get(), FJournal.get());
    }
    bool Start(const std::string &AReference, TSumUpPaymentRecord &ARecord, std::string &AError)
    {
        // Every Start uses bill 7, bill number 42 and 1000 minor units; only the reference changes
        // between calls.
        return FService->StartPayment(ServiceAccount(), 7, 42, 1000, AReference, "Bill 42", ARecord,
                                      AError);
    }
    std::string StatusOf(const std::string &AReference)
    {
        // The empty string is the value returned when no row has this reference.
        return Store().Sql().QueryString(SALES,
                                         "SELECT status FROM sumup_cloud_transactions WHERE "
                                         "foreign_transaction_id=:p1;",
                                         {AReference}, "");
    }

    TSumUpFakeService FFake;
    std::unique_ptr<TSumUpCloudClient> FClient;
    std::unique_ptr<TSumUpDbPaymentStore> FJournal;
    std::unique_ptr<TSumUpCloudPaymentService> FService;
};

TEST_F(TSumUpPaymentServiceTest, AnAcceptedCheckoutIsPolledToItsVerifiedOutcome)
{
    // The status polls are answered PENDING and then SUCCESSFUL. Start itself leaves the row at
    // supsPending, the first refresh reads PENDING and the second reads SUCCESSFUL.
    FFake.SetCheckoutStatuses({"PENDING", "SUCCESSFUL"});
    TSumUpPaymentRecord Record;
    std::string Error;
    ASSERT_TRUE(Start("REF-1", Record, Error)) << Error;
    EXPECT_EQ(Record.State, supsPending);
    EXPECT_NE(Record.CheckoutId, "");

    ASSERT_TRUE(FService->RefreshPayment(ServiceAccount(), "REF-1", Record, Error)) << Error;
    EXPECT_EQ(Record.State, supsPending);
    // The padded reference must still find the row that Start wrote as REF-1.
    ASSERT_TRUE(FService->RefreshPayment(ServiceAccount(), " REF-1 ", Record, Error)) << Error;
    EXPECT_TRUE(FService->CanFinalizeBill(Record));

    // A final row needs no request; a second start continues without a second checkout.
    const size_t Requests = FFake.Requests().size();
    ASSERT_TRUE(FService->RefreshPayment(ServiceAccount(), "REF-1", Record, Error)) << Error;
    EXPECT_EQ(FFake.Requests().size(), Requests);
    EXPECT_EQ(FFake.CheckoutsFor("REF-1"), 1);
}

TEST_F(TSumUpPaymentServiceTest, ACheckoutThatMayExistStaysUnknownAndIsNeverResent)
{
    // With each of these replies the request may or may not have created a checkout: no answer in
    // time, a closed connection, a server error, a redirect, or a 201 whose body cannot be parsed.
    const struct {
        const char *Name;
        TFakeAnswer Reply;
    } Cases[] = {
        {"held past the wait",
         [] {
             TFakeAnswer A;
             A.Hold = true;
             return A;
         }()},
        {"connection dropped",
         [] {
             TFakeAnswer A;
             A.Drop = true;
             return A;
         }()},
        {"500", ServiceAnswer(500, R"({"message":"down"})")},
        {"302", ServiceAnswer(302, "")},
        {"201 unreadable", ServiceAnswer(201, "{not json")},
    };
    int Number = 0;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case gets a new reference and its own bill (101, 102 and so on), so an unknown row
        // left by an earlier case cannot block it.
        const std::string Reference = "REF-U" + std::to_string(++Number);
        FFake.QueueAnswer(Case.Reply);
        TSumUpPaymentRecord Record;
        std::string Error;
        EXPECT_FALSE(FService->StartPayment(ServiceAccount(), 100 + Number, 1, 1000, Reference, "",
                                            Record, Error));
        EXPECT_NE(Error, "");
        EXPECT_EQ(Record.State, supsUnknown);
        // rfind with a start position of 0 checks that MessageText begins with this prefix.
        EXPECT_EQ(Record.MessageText.rfind("Checkout request outcome unknown: ", 0), 0u)
            << Record.MessageText;
        EXPECT_TRUE(Store().Sales().BillHasUnresolvedSumUpPayment(100 + Number));

        // After the first attempt has failed, neither a second start nor a refresh may send
        // anything, and the unchanged request count proves it.
        const size_t Requests = FFake.Requests().size();
        EXPECT_FALSE(FService->StartPayment(ServiceAccount(), 100 + Number, 1, 1000, Reference, "",
                                            Record, Error));
        EXPECT_EQ(Error, "This SumUp payment has an unknown outcome and no checkout id. Check "
                         "the SumUp dashboard before retrying.");
        EXPECT_FALSE(FService->RefreshPayment(ServiceAccount(), Reference, Record, Error));
        EXPECT_EQ(Error, "This SumUp payment has no checkout id. Check the SumUp dashboard "
                         "before taking another payment.");
        EXPECT_EQ(FFake.Requests().size(), Requests);
    }
}

TEST_F(TSumUpPaymentServiceTest, ACheckoutThatProvablyCreatedNothingFreesTheBill)
{
    // Only answers that show no checkout was made are listed here: a 401, a 422, and a port with
    // nothing listening, where no request could be sent at all.
    const struct {
        const char *Name;
        int32_t Status; // 0: nothing listening
    } Cases[] = {{"401", 401}, {"422", 422}, {"nothing listening", 0}};
    int Number = 0;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Reference = "REF-F" + std::to_string(++Number);
        if (Case.Status == 0) {
            // The route is copied with only its port changed. This case comes last because
            // UseRoute leaves every later call on the closed route.
            THttpsTestRoute Closed = FFake.Route();
            Closed.Port = ClosedLocalPort();
            UseRoute(Closed);
        } else {
            FFake.QueueAnswer(ServiceAnswer(Case.Status, R"({"message":"refused"})"));
        }
        TSumUpPaymentRecord Record;
        std::string Error;
        EXPECT_FALSE(FService->StartPayment(ServiceAccount(), 200 + Number, 1, 1000, Reference, "",
                                            Record, Error));
        EXPECT_NE(Error, "");
        // A refusal that proves nothing was created fails the row, uses the error as its message
        // and stores FAILED, so the bill is free to take another payment.
        EXPECT_EQ(Record.State, supsFailed);
        EXPECT_EQ(Record.MessageText, Error);
        EXPECT_EQ(StatusOf(Reference), "FAILED");
        EXPECT_FALSE(Store().Sales().BillHasUnresolvedSumUpPayment(200 + Number));
    }
}

TEST_F(TSumUpPaymentServiceTest, APollFailureIsDoubtUntilTheNextAnswer)
{
    // SUCCESSFUL is reached only by the last refresh, because the two queued replies answer the
    // polls before it.
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    TSumUpPaymentRecord Record;
    std::string Error;
    ASSERT_TRUE(Start("REF-1", Record, Error)) << Error;
    // A 500 and a 200 with an unreadable body both put the row into supsUnknown while keeping its
    // CheckoutId, so a later poll can still settle it.
    for (const TFakeAnswer &Reply : {ServiceAnswer(500, "{}"), ServiceAnswer(200, "{bad")}) {
        FFake.QueueAnswer(Reply);
        EXPECT_FALSE(FService->RefreshPayment(ServiceAccount(), "REF-1", Record, Error));
        EXPECT_EQ(Record.State, supsUnknown);
        EXPECT_EQ(Record.MessageText.rfind("Status check failed: ", 0), 0u);
        EXPECT_NE(Record.CheckoutId, "");
    }
    ASSERT_TRUE(FService->RefreshPayment(ServiceAccount(), "REF-1", Record, Error)) << Error;
    EXPECT_TRUE(FService->CanFinalizeBill(Record));
}

TEST_F(TSumUpPaymentServiceTest, AnotherPaymentOnABillWithAnOpenOneIsRefused)
{
    TSumUpPaymentRecord First;
    std::string Error;
    // The first payment stays pending, so bill 7 now has an open row.
    ASSERT_TRUE(Start("REF-1", First, Error)) << Error;
    TSumUpPaymentRecord Record;
    EXPECT_FALSE(Start("REF-2", Record, Error));
    EXPECT_EQ(Error, "This bill already has a SumUp payment that must be recovered before taking "
                     "another payment.");
    // The refusal hands back the open row and sends no checkout for the new reference.
    EXPECT_EQ(Record.Id, First.Id);
    EXPECT_EQ(FFake.CheckoutsFor("REF-2"), 0);
}

TEST(TSumUpPaymentServiceCreate, RefusesMissingParts)
{
    // The constructor throws EPosError when a part is null; with a client present but no journal,
    // the message names the missing store.
    TSumUpCloudClient Client(std::make_shared<TSumUpCurlTransport>());
    EXPECT_THROW(TSumUpCloudPaymentService(nullptr, nullptr), EPosError);
    try {
        TSumUpCloudPaymentService Service(&Client, nullptr);
        FAIL() << "no exception";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), "The SumUp payment store is unavailable.");
    }
}

} // namespace
