// A till killed at each moment of a card-reader payment, then started again on the same
// folder: a payment whose checkout may exist but whose id never came back is never sent
// again and keeps its bill locked; one whose accepted checkout was journalled is recovered.
#include "uSalesStore.h"
#include "uSumUpFake.h"
#include "uSumUpPaymentService.h"
#include "uTestSupport.h"

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The same key is given to FFake in SetUp and to CrashAccount, so the child, the restarted till
// and FFake all agree on it.
const char CRASH_API_KEY[] = "sup_sk_LIVEKEY0123456789";
// The child, the restarted till and the assertions all use this one reference; the recovery test
// expects it back as the record's ForeignTransactionId.
const char REFERENCE[] = "ZLKW-42-0123456789ABCDEF0123456789ABCDEF";
constexpr int32_t BILL_ID = 7;

TSumUpCloudSettings CrashAccount()
{
    TSumUpCloudSettings Settings;
    Settings.Enabled = true;
    Settings.ApiKey = CRASH_API_KEY;
    Settings.MerchantCode = "MC123";
    Settings.ReaderId = "rdr_00000000000000000000000042";
    Settings.AffiliateKey = "sup_afk_AFFILIATE987654";
    return Settings;
}

// kpAfterBegin stops once the journal row exists, kpWhileHeld stops while FFake is holding the
// checkout answer, and kpAfterAccepted stops after StartPayment has returned.
enum TKillPoint { kpAfterBegin, kpWhileHeld, kpAfterAccepted };

class TSumUpPaymentCrashTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        FFake.SetApiKey(CRASH_API_KEY);
    }
    // A child till on the same folder runs the payment up to the point and is killed there.
    void RunChildUntil(TKillPoint APoint)
    {
        // The parent's store is closed before forking, so only the child has the folder open while
        // it runs; Restart reopens it once the child is dead.
        FStore.reset();
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            TStore Store(FDir->Path());
            Store.InitAll();
            TSumUpCloudClient Client(std::make_shared<TSumUpCurlTransport>(FFake.Route()));
            TSumUpDbPaymentStore Journal(&Store);
            TSumUpCloudPaymentService Service(&Client, &Journal);
            TSumUpPaymentRecord Record;
            std::string Error;
            // This point calls the journal directly and never contacts FFake, so the row is left
            // with no checkout id.
            if (APoint == kpAfterBegin) {
                bool Created = false;
                Journal.BeginPayment(BILL_ID, 42, 1000, "GBP", 2, REFERENCE, Record, Created,
                                     Error);
            } else {
                Service.StartPayment(CrashAccount(), BILL_ID, 42, 1000, REFERENCE, "Bill 42",
                                     Record, Error);
            }
            // SIGKILL ends the child with no destructors or flushing, as a sudden power loss
            // would; _exit(3) runs only if raise returns, and the parent's WIFSIGNALED check would
            // then fail.
            raise(SIGKILL);
            _exit(3);
        }
        // At this point the child is blocked inside StartPayment, so the parent waits until FFake
        // has seen the request and then kills the child itself.
        if (APoint == kpWhileHeld) {
            // The fake has the checkout in hand and holds its answer: the till dies now.
            WaitUntil([this] { return !FFake.Requests().empty(); },
                      "the stand-in to hold the checkout");
            kill(Child, SIGKILL);
        }
        int Status = 0;
        // The child is reaped before Restart, so it can no longer touch the folder when the parent
        // reopens it.
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFSIGNALED(Status));
        EXPECT_EQ(WTERMSIG(Status), SIGKILL);
        Restart();
    }
    // Does what a restarted till does for the bill: load its unfinished row, poll it by reference
    // and ask whether the bill may close. It returns false with AError set when the bill has no
    // unfinished row.
    bool StartAgain(TSumUpPaymentRecord &ARecord, std::string &AError)
    {
        TSumUpCloudClient Client(std::make_shared<TSumUpCurlTransport>(FFake.Route()));
        TSumUpDbPaymentStore Journal(&Store());
        TSumUpCloudPaymentService Service(&Client, &Journal);
        if (!Journal.LoadUnfinishedForBill(BILL_ID, ARecord)) {
            AError = "nothing unfinished";
            return false;
        }
        return Service.RefreshPayment(CrashAccount(), ARecord.ForeignTransactionId, ARecord,
                                      AError) &&
               Service.CanFinalizeBill(ARecord);
    }

    TSumUpFakeService FFake;
};

TEST_F(TSumUpPaymentCrashTest, AKilledStartWithoutACheckoutIdStaysLockedAndIsNeverResent)
{
    for (const TKillPoint Point : {kpAfterBegin, kpWhileHeld}) {
        SCOPED_TRACE(Point == kpAfterBegin ? "after the row" : "while the answer is held");
        if (Point == kpWhileHeld) {
            TFakeAnswer Held;
            Held.Hold = true;
            // The held answer keeps the checkout request open, which gives RunChildUntil a moment
            // when the request has gone out but no id has come back.
            FFake.QueueAnswer(Held);
        }
        RunChildUntil(Point);
        // The count is taken after the restart, so the check below proves that none of the later
        // calls reached FFake.
        const size_t Requests = FFake.Requests().size();
        TSumUpPaymentRecord Record;
        std::string Error;
        EXPECT_FALSE(StartAgain(Record, Error));
        EXPECT_EQ(Record.State, supsUnknown);
        EXPECT_EQ(Error, "This SumUp payment has no checkout id. Check the SumUp dashboard "
                         "before taking another payment.");

        TSumUpCloudClient Client(std::make_shared<TSumUpCurlTransport>(FFake.Route()));
        TSumUpDbPaymentStore Journal(&Store());
        TSumUpCloudPaymentService Service(&Client, &Journal);
        EXPECT_FALSE(
            Service.StartPayment(CrashAccount(), BILL_ID, 42, 1000, REFERENCE, "", Record, Error));
        EXPECT_FALSE(Service.StartPayment(CrashAccount(), BILL_ID, 42, 1000, "ZLKW-42-NEW", "",
                                          Record, Error));
        EXPECT_EQ(FFake.Requests().size(), Requests);
        EXPECT_TRUE(Store().Sales().BillHasUnresolvedSumUpPayment(BILL_ID));
        // Clearing the rows lets the next pass start on a bill with no open payment; otherwise
        // that pass would meet this pass's unknown row on the same bill and reference.
        Store().Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM sumup_cloud_transactions;");
    }
}

TEST_F(TSumUpPaymentCrashTest, AKilledPaymentWithItsCheckoutJournalledIsRecovered)
{
    // The first status poll is answered SUCCESSFUL, which StartAgain needs before CanFinalizeBill
    // can hold.
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    RunChildUntil(kpAfterAccepted);
    TSumUpPaymentRecord Record;
    std::string Error;
    EXPECT_TRUE(StartAgain(Record, Error)) << Error;
    EXPECT_EQ(Record.ForeignTransactionId, REFERENCE);
    // One checkout for the reference shows that recovery polled the journalled checkout and did
    // not create a second one.
    EXPECT_EQ(FFake.CheckoutsFor(REFERENCE), 1);
}

} // namespace
