// Online orders after import: the kitchen ticket's print states, the outcomes owed to the
// back office, and the questions the till asks about an online bill.
#include "uOnlineOrderFixture.h"
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

class TOnlineOrderPrintTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        OpenTillForOnlineOrders(Store());
    }
    // Imports the order and returns its bill id.
    int64_t Stored(const std::string &AKey, const std::string &AExternal = "")
    {
        TJson Order = OnlineOrder(AKey);
        if (!AExternal.empty())
            Order["external_order_number"] = AExternal;
        EXPECT_EQ(Store().Sales().ImportOnlineOrders(TJson::array({Order})), 1);
        return Store().Sql().QueryInteger(SALES,
                                          "SELECT local_bill_id FROM online_order_receipts "
                                          "WHERE order_key=:p1;",
                                          {AKey}, 0);
    }
    std::string State(const std::string &AKey)
    {
        return Store().Sql().QueryString(
            SALES,
            "SELECT print_state || '|' || ack_pending || '|' || message "
            "FROM online_order_receipts WHERE order_key=:p1;",
            {AKey}, "");
    }
    std::string Claim()
    {
        int64_t BillId = -1;
        std::string Key = "stale";
        const bool Claimed = Store().Sales().ClaimPendingOnlineOrderPrint(BillId, Key);
        return (Claimed ? "" : "no:") + Key + "@" + std::to_string(BillId);
    }
    void AcknowledgeAll()
    {
        Store().Sql().ExecSQL(SALES, "UPDATE online_order_receipts SET ack_pending=0;");
    }
};

// B is imported before A, so A's bill id is the higher one. A being claimed first shows that when
// two receipts share a received_at time the key decides the order, not the bill id or the import
// order.
TEST_F(TOnlineOrderPrintTest, OrdersAreClaimedOldestFirstAndByKeyWithinOneSecond)
{
    const int64_t Later = Stored("B");
    const int64_t Earlier = Stored("A");
    Stored("C");
    // Gives every receipt the same received time so that A and B tie. The next statement then
    // moves only C one second later.
    Store().Sql().ExecSQL(SALES,
                          "UPDATE online_order_receipts SET received_at='2026-01-01 10:00:00';");
    Store().Sql().ExecSQL(SALES,
                          "UPDATE online_order_receipts SET received_at='2026-01-01 10:00:01' "
                          "WHERE order_key='C';");
    // Clearing ack_pending here lets the State check at the end show that a claim leaves it at 0.
    AcknowledgeAll();
    EXPECT_EQ(Claim(), "A@" + std::to_string(Earlier));
    EXPECT_EQ(Claim(), "B@" + std::to_string(Later));
    // C was the third order imported, so its bill id is 3.
    EXPECT_EQ(Claim(), "C@3");
    // With nothing left to claim, the call returns false and resets both outputs: the key becomes
    // empty and the bill id becomes 0.
    EXPECT_EQ(Claim(), "no:@0");
    // A claim asks the back office nothing.
    EXPECT_EQ(State("A"), "ATTEMPTING|0|Stored as bill 2.");
}

TEST_F(TOnlineOrderPrintTest, AFailedTicketReprintedByHandTellsTheWholeStory)
{
    const int64_t BillId = Stored("K");
    // While the order is still waiting for its automatic print there is no warning to show, and a
    // manual print cannot begin.
    EXPECT_EQ(Store().Sales().ManualOnlineOrderPrintWarning(BillId), "");
    std::string Key;
    EXPECT_FALSE(Store().Sales().BeginManualOnlineOrderPrint(BillId, Key));
    // The claim moves K into ATTEMPTING, and only a receipt in that state accepts an outcome.
    ASSERT_EQ(Claim(), "K@" + std::to_string(BillId));
    // Only an attempt takes an outcome, and only once.
    Store().Sales().FinishOnlineOrderPrint("K", false, "Printer offline.\r\n");
    Store().Sales().FinishOnlineOrderPrint("K", true, "ignored");
    Store().Sales().FinishOnlineOrderPrint("  ", true, "ignored");
    // A recorded outcome sets ack_pending back to 1, so the failure is reported upward.
    EXPECT_EQ(State("K"), "FAILED|1|Stored as bill 1. Printer offline.");
    // For a failed ticket the warning is the print text alone. Bill 0 matches no receipt and gets
    // no warning.
    EXPECT_EQ(Store().Sales().ManualOnlineOrderPrintWarning(BillId), "Printer offline.");
    EXPECT_EQ(Store().Sales().ManualOnlineOrderPrintWarning(0), "");

    // Only a FAILED ticket can begin a manual reprint. Beginning one hands back the order key and
    // clears the warning.
    ASSERT_TRUE(Store().Sales().BeginManualOnlineOrderPrint(BillId, Key));
    EXPECT_EQ(Key, "K");
    EXPECT_EQ(Store().Sales().ManualOnlineOrderPrintWarning(BillId), "");
    // Beginning the reprint appended the not-yet-confirmed note to the message. The outcome text
    // then follows it, and the state becomes PRINTED.
    Store().Sales().FinishOnlineOrderPrint(Key, true, "Reprinted by Ann.");
    EXPECT_EQ(State("K"), "PRINTED|1|Stored as bill 1. Printer offline. Manual kitchen ticket "
                          "reprint started; outcome is not yet confirmed. Reprinted by Ann.");
    // A PRINTED ticket cannot be reprinted by hand again, and the key output is cleared to empty.
    EXPECT_FALSE(Store().Sales().BeginManualOnlineOrderPrint(BillId, Key));
    EXPECT_EQ(Key, "");

    // With no print text, the warning is the outcome message.
    Store().Sql().ExecSQL(SALES, "UPDATE online_order_receipts SET print_state='FAILED_UNKNOWN', "
                                 "print_message='';");
    // With FAILED_UNKNOWN and an empty print_message, the warning falls back to the whole message
    // column.
    EXPECT_EQ(Store().Sales().ManualOnlineOrderPrintWarning(BillId),
              "Stored as bill 1. Printer offline. Manual kitchen ticket reprint started; outcome "
              "is not yet confirmed. Reprinted by Ann.");
}

TEST_F(TOnlineOrderPrintTest, AStopWhilePrintingWarnsOnceAtTheNextStart)
{
    // K1 gets an external order number. For K2 the next two statements clear both its external
    // number and its confirmation code, so its warning can only name it by its key.
    Stored("K1", "W-7");
    Stored("K2");
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET external_order_number='' WHERE id=2;");
    Store().Sql().ExecSQL(SALES, "UPDATE online_order_receipts SET confirmation_code='' "
                                 "WHERE order_key='K2';");
    // Both tickets are left in ATTEMPTING, and the restart below stands for the till stopping
    // mid-print.
    ASSERT_EQ(Claim(), "K1@1");
    ASSERT_EQ(Claim(), "K2@2");
    AcknowledgeAll();
    Restart();
    // At start-up an interrupted attempt becomes FAILED_UNKNOWN. The unknown-outcome note is
    // appended to its message, and its acknowledgement is pending again.
    EXPECT_EQ(State("K1"), "FAILED_UNKNOWN|1|Stored as bill 1. Automatic print outcome unknown.");
    // One sentence is produced per order, joined by CR LF. Each order is named by its external
    // number if it has one, otherwise by its key.
    EXPECT_EQ(Store().Sales().ConsumeUnknownOnlinePrintWarnings(),
              "Online order W-7: the previous automatic print outcome is unknown. The order "
              "remains in Open Bills and will not be printed again automatically.\r\n"
              "Online order K2: the previous automatic print outcome is unknown. The order "
              "remains in Open Bills and will not be printed again automatically.");
    // Consuming the warnings moves the orders to FAILED. That is why they are neither claimed
    // again nor warned about after the second restart.
    EXPECT_EQ(State("K1").substr(0, 7), "FAILED|");
    EXPECT_EQ(Claim(), "no:@0");
    Restart();
    EXPECT_EQ(Store().Sales().ConsumeUnknownOnlinePrintWarnings(), "");
}

TEST_F(TOnlineOrderPrintTest, AcknowledgementsGoUpAHundredAtATimeUntilAccepted)
{
    // Every odd-indexed order has no lines and so is rejected. The batch therefore mixes RECEIVED
    // and REJECTED acknowledgements.
    TJson Orders = TJson::array();
    for (int Index = 0; Index < 150; ++Index) {
        TJson Order = OnlineOrder("K" + std::to_string(1000 + Index));
        if (Index % 2)
            Order["lines"] = TJson::array();
        Orders.push_back(Order);
    }
    ASSERT_EQ(Store().Sales().ImportOnlineOrders(Orders), 150);
    // Gives every receipt the same updated_at, so the batches below do not depend on how fast the
    // import ran.
    Store().Sql().ExecSQL(SALES,
                          "UPDATE online_order_receipts SET updated_at='2026-01-01 10:00:00';");

    // One build returns at most 100 acknowledgements, leaving 50 of the 150 for the next call.
    const TJson First = Store().Sales().BuildOnlineOrderAcknowledgements();
    ASSERT_EQ(First.size(), 100u);
    // A received order carries its bill id. A rejected one carries bill 0 and its refusal message.
    EXPECT_EQ(First[0].dump(), R"({"order_key":"K1000","status":"RECEIVED","local_bill_id":1,)"
                               R"("message":"Stored as bill 1."})");
    EXPECT_EQ(First[1].dump(), R"({"order_key":"K1001","status":"REJECTED","local_bill_id":0,)"
                               R"("message":"The online order has no lines."})");
    TJson Keys = TJson::array();
    for (const TJson &Element : First)
        Keys.push_back(Element["order_key"]);
    // A number and an object in the accepted list are skipped without stopping the string keys
    // from being cleared.
    Keys.push_back(42);
    Keys.push_back(TJson::object());
    Store().Sales().MarkOnlineOrderAcknowledgementsAccepted(Keys, First);

    const TJson Second = Store().Sales().BuildOnlineOrderAcknowledgements();
    ASSERT_EQ(Second.size(), 50u);
    EXPECT_EQ(Second[0]["order_key"], "K1100");
    // The key is trimmed before matching, so " K1100 " clears K1100 and 49 remain.
    Store().Sales().MarkOnlineOrderAcknowledgementsAccepted(TJson::array({" K1100 "}), Second);
    EXPECT_EQ(Store().Sales().BuildOnlineOrderAcknowledgements().size(), 49u);
    // Without what was sent nothing is cleared.
    Store().Sales().MarkOnlineOrderAcknowledgementsAccepted(TJson::array({"K1101"}), TJson());
    Store().Sales().MarkOnlineOrderAcknowledgementsAccepted(TJson::object(), Second);
    EXPECT_EQ(Store().Sales().BuildOnlineOrderAcknowledgements().size(), 49u);
}

TEST_F(TOnlineOrderPrintTest, AnOutcomeRecordedWhileTheRequestIsOutGoesUpNext)
{
    Stored("K");
    ASSERT_EQ(Claim(), "K@1");
    // This batch is built while K is still ATTEMPTING, before the print outcome changes its
    // message.
    const TJson Sent = Store().Sales().BuildOnlineOrderAcknowledgements();
    ASSERT_EQ(Sent.size(), 1u);
    Store().Sales().FinishOnlineOrderPrint("K", true, "Kitchen/order ticket printed.");
    // Accepting K against the older Sent does not clear it, because the receipt's message no
    // longer matches what was sent. The new outcome therefore goes up in the next batch.
    Store().Sales().MarkOnlineOrderAcknowledgementsAccepted(TJson::array({"K"}), Sent);

    const TJson Next = Store().Sales().BuildOnlineOrderAcknowledgements();
    ASSERT_EQ(Next.size(), 1u);
    EXPECT_EQ(Next[0]["message"], "Stored as bill 1. Kitchen/order ticket printed.");
    // Accepted against the batch that carried the current message, the receipt is cleared.
    Store().Sales().MarkOnlineOrderAcknowledgementsAccepted(TJson::array({"K"}), Next);
    EXPECT_TRUE(Store().Sales().BuildOnlineOrderAcknowledgements().empty());
}

TEST_F(TOnlineOrderPrintTest, AMessageThatIsNotUtf8StillGoesUpAndIsCleared)
{
    Stored("K");
    // Stores a message whose bytes are not valid UTF-8.
    Store().Sql().ExecSQL(SALES,
                          "UPDATE online_order_receipts SET message=CAST(X'41FF42' AS TEXT);");
    const TJson Sent = Store().Sales().BuildOnlineOrderAcknowledgements();
    ASSERT_EQ(Sent.size(), 1u);
    // With nlohmann's default error handler, dump throws on invalid UTF-8. This comparison passing
    // shows the built message is already valid UTF-8 text.
    EXPECT_EQ(Sent.dump(), R"([{"order_key":"K","status":"RECEIVED","local_bill_id":1,)"
                           "\"message\":\"A\xEF\xBF\xBD"
                           "B\"}]");
    // Even though the sent text differs from the stored bytes, accepting it still clears the
    // receipt.
    Store().Sales().MarkOnlineOrderAcknowledgementsAccepted(TJson::array({"K"}), Sent);
    EXPECT_TRUE(Store().Sales().BuildOnlineOrderAcknowledgements().empty());
}

TEST_F(TOnlineOrderPrintTest, APrepaidBillNeedsAPositiveOnlineTender)
{
    struct TCase {
        const char *Code;
        double Amount;
        bool Prepaid;
    };
    // An online tender with a zero amount does not make a bill prepaid. A positive one coded
    // tender_online does, and a positive CASH tender does not.
    const std::vector<TCase> Cases = {
        {"ONLINE", 0.0, false},
        {"tender_online", 5.0, true},
        {"CASH", 5.0, false},
    };
    for (const TCase &Case : Cases) {
        // The order key comes from the tender code, so each case has its own order and bill.
        const int64_t BillId = Stored(std::string("K") + Case.Code);
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO bill_tenders (bill_id,tender_code,tender_caption,amount) "
            "VALUES (:p1,:p2,' ',:p3);",
            {BillId, Case.Code, Case.Amount});
        EXPECT_EQ(Store().Sales().IsPrepaidOnlineBill(static_cast<int32_t>(BillId)), Case.Prepaid)
            << Case.Code;
        // The inserted tender's caption is only a blank, and the caption returned is the default
        // text in every case.
        EXPECT_EQ(Store().Sales().OnlinePaymentCaption(static_cast<int32_t>(BillId)),
                  "Online payment");
    }
    // A bill rung up at the till is no online bill, whatever its tenders.
    const int32_t TillBill = Store().Sales().CreateBill(7, "Ann", false);
    Store().Sales().AddBillTender(TillBill, "ONLINE", "Online", Amount(3));
    EXPECT_FALSE(Store().Sales().IsPrepaidOnlineBill(TillBill));
}

} // namespace
