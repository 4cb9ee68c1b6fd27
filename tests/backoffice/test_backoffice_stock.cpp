// Stock movements after their cursors and the daily archive poll.
#include "uBackOfficeRequest.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uTestSupport.h"

#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// Where each kind's rows are staged.
struct TStockTables {
    const char *BatchTable;
    const char *LineTable;
    const char *DateColumn;
    const char *QuantityColumn;
    bool Transfer;
};

// Maps a movement kind to the tables and columns its rows are staged in; any table value other
// than waste or transfer falls back to the stock-in tables.
TStockTables TablesOf(const TBackOfficeStockKind &AKind)
{
    switch (AKind.Table) {
    case TStockMovementTable::smtWaste:
        return {"waste_batches", "waste_lines", "waste_datetime", "qty_wasted", false};
    case TStockMovementTable::smtTransfer:
        return {"stock_transfer_batches", "stock_transfer_lines", "transfer_datetime",
                "qty_transferred", true};
    case TStockMovementTable::smtStockIn:
    default:
        return {"stock_in_batches", "stock_in_lines", "stock_in_datetime", "qty_received", false};
    }
}

// Fixture on a clocked store. Every Prepare, Append and Complete builds a fresh helper over the
// same store, so all poll and cursor state these tests see must live in the store's settings and
// tables.
class TBackOfficeStockTest : public TClockedStoreTest {
protected:
    void SetUp() override
    {
        TClockedStoreTest::SetUp();
        // A fixed noon on 2026-03-14 is why a completion below records "2026-03-14 12:00:00".
        SetLocalTime(2026, 3, 14, 12, 0);
    }

    void SetLocalTime(int AYear, int AMonth, int ADay, int AHour, int AMinute)
    {
        FClock.Now = TDateTimeParts{AYear, AMonth, ADay, AHour, AMinute, 0, 0, 0};
    }

    // One batch of the kind with one line of the given id.
    void AddLine(const TBackOfficeStockKind &AMovement, int64_t ALineId,
                 const std::string &AItemKind, int64_t ABatchId = 1)
    {
        // Only transfer batches get location columns, filled with location 7 "Bar". The batch time
        // carries milliseconds, which the expected JSON drops.
        const TStockTables AKind = TablesOf(AMovement);
        // INSERT OR IGNORE lets many lines share batch 1 without failing on the repeated id.
        const std::string Batch = AKind.Transfer
                                      ? std::string("INSERT OR IGNORE INTO ") + AKind.BatchTable +
                                            " (id, " + AKind.DateColumn +
                                            ", user_id, user_name, transfer_location_id, "
                                            "transfer_location_name, notes) VALUES (:p1, "
                                            "'2026-03-14 09:15:30.250', 4, 'Ann', 7, 'Bar', 'n')"
                                      : std::string("INSERT OR IGNORE INTO ") + AKind.BatchTable +
                                            " (id, " + AKind.DateColumn +
                                            ", user_id, user_name, notes) VALUES (:p1, "
                                            "'2026-03-14 09:15:30.250', 4, 'Ann', 'n')";
        Store().Sql().ExecSQL(TDbKind::dbSales, Batch, {ABatchId});
        // Every line has item 12 "C12" "Cola", quantity 2, stock 5 before and 7 after; the first
        // test expects these back as 2.0, 5.0 and 7.0.
        Store().Sql().ExecSQL(TDbKind::dbSales,
                              std::string("INSERT INTO ") + AKind.LineTable + " (id, batch_id, " +
                                  "item_kind, item_id, item_code, item_name, " +
                                  AKind.QuantityColumn +
                                  ", stock_before, stock_after) VALUES (:p1, :p2, :p3, 12, 'C12', "
                                  "'Cola', 2, 5, 7)",
                              {ALineId, ABatchId, AItemKind});
    }

    // The builder appends to the array and writes the number of movements it added into ACount.
    TJson Append(const TBackOfficeStockKind &AKind, int64_t ACursor, int32_t &ACount)
    {
        TJson Movements = TJson::array();
        TBackOfficeRequestBuilder(Store()).AppendStockMovements(Movements, AKind, ACursor, ACount);
        return Movements;
    }

    void QueueSales(const std::vector<int64_t> &AIds)
    {
        for (const int64_t Id : AIds)
            Store().Sql().ExecSQL(TDbKind::dbSales,
                                  "INSERT INTO backoffice_upload_queue (sale_id) VALUES (:p1)",
                                  {Id});
    }

    // The sale ids come back as text in ascending order, which is how the queue expectations
    // compare them.
    std::vector<std::string> Queue()
    {
        return QueryRows(Store(), TDbKind::dbSales,
                         "SELECT sale_id FROM backoffice_upload_queue ORDER BY sale_id");
    }

    void SetPollTime(const std::string &AText)
    {
        TBackOfficeSettings(Store()).Put("backoffice_poll_time", AText);
    }

    bool Prepare(int64_t &AThrough, std::string &ADate)
    {
        return TBackOfficeArchivePoll(Store()).Prepare(AThrough, ADate);
    }
};

// The tests pick kinds by position and expect index 0 to read as STOCK_IN, 1 as WASTE and 2 as
// TRANSFER.
const TBackOfficeStockKind &StockIn = STOCK_MOVEMENT_KINDS[0];
const TBackOfficeStockKind &Waste = STOCK_MOVEMENT_KINDS[1];
const TBackOfficeStockKind &Transfer = STOCK_MOVEMENT_KINDS[2];

// Ids 9, 3 and 7 go in out of order. Cursor 5 leaves 7 and 9, which must come back ascending. "
// plu " is trimmed and sent as PRODUCT.
TEST_F(TBackOfficeStockTest, LinesAfterTheCursorComeInLineOrderWithEveryKey)
{
    for (const int64_t Id : {9, 3, 7})
        AddLine(StockIn, Id, " plu ");
    // Starts at -1 so the assertion proves Append wrote the count.
    int32_t Count = -1;
    const TJson Movements = Append(StockIn, 5, Count);
    ASSERT_EQ(Count, 2);
    // Non-transfer kinds still send location_id 0 and an empty location_name, so every key is
    // present.
    EXPECT_EQ(Movements[0].dump(),
              R"({"movement_type":"STOCK_IN","local_line_id":7,"local_batch_id":1,)"
              R"("movement_datetime":"2026-03-14T09:15:30Z","user_id":4,"user_name":"Ann",)"
              R"("item_kind":"PRODUCT","item_id":12,"item_code":"C12","item_name":"Cola",)"
              R"("quantity":2.0,"stock_before":5.0,"stock_after":7.0,"location_id":0,)"
              R"("location_name":"","notes":"n"})");
    EXPECT_EQ(Movements[1]["local_line_id"], 9);
}

// Waste and transfer each hold a line with id 1 in batch 1 of their own tables. Stock-in has none,
// so its run returns an empty array and a count of 0.
TEST_F(TBackOfficeStockTest, EachKindReadsItsOwnTablesAndOnlyTransfersCarryALocation)
{
    AddLine(Waste, 1, "addon");
    AddLine(Transfer, 1, "option_item");
    int32_t Count = 0;
    const TJson Wasted = Append(Waste, 0, Count);
    ASSERT_EQ(Count, 1);
    EXPECT_EQ(Wasted[0]["movement_type"], "WASTE");
    EXPECT_EQ(Wasted[0]["item_kind"], "ADDON");
    EXPECT_EQ(Wasted[0]["location_id"], 0);
    const TJson Moved = Append(Transfer, 0, Count);
    ASSERT_EQ(Count, 1);
    EXPECT_EQ(Moved[0]["movement_type"], "TRANSFER");
    EXPECT_EQ(Moved[0]["item_kind"], "OPTION_ITEM");
    EXPECT_EQ(Moved[0]["location_id"], 7);
    EXPECT_EQ(Moved[0]["location_name"], "Bar");
    EXPECT_EQ(Append(StockIn, 0, Count), TJson::array());
    EXPECT_EQ(Count, 0);
}

// With 51 lines after cursor 0, one run takes ids 1 to 50 and leaves 51 for the next.
TEST_F(TBackOfficeStockTest, ARunStopsAtFiftyLines)
{
    for (int64_t Id = 1; Id <= 51; ++Id)
        AddLine(StockIn, Id, "PLU");
    int32_t Count = 0;
    const TJson Movements = Append(StockIn, 0, Count);
    EXPECT_EQ(Count, 50);
    EXPECT_EQ(Movements.back()["local_line_id"], 50);
}

// With poll time 23:30, 23:29 is too early. At 23:30 the target is the highest queued sale id, 9,
// and the date is today. While pending, the same target and date are given back. After Fail
// nothing is prepared that day and the queue keeps all three sales. The next day the target
// becomes 12.
TEST_F(TBackOfficeStockTest, ThePollIsScheduledOncePerDayFromThePollTime)
{
    SetPollTime("23:30");
    QueueSales({4, 9});
    int64_t Through = -1;
    std::string Date;
    SetLocalTime(2026, 3, 14, 23, 29);
    EXPECT_FALSE(Prepare(Through, Date));

    SetLocalTime(2026, 3, 14, 23, 30);
    ASSERT_TRUE(Prepare(Through, Date));
    EXPECT_EQ(Through, 9);
    EXPECT_EQ(Date, "2026-03-14");

    // Pending: sent again with every request, even after more sales were queued.
    QueueSales({12});
    ASSERT_TRUE(Prepare(Through, Date));
    EXPECT_EQ(Through, 9);

    TBackOfficeArchivePoll(Store()).Fail();
    EXPECT_FALSE(Prepare(Through, Date));
    EXPECT_EQ(Queue(), (std::vector<std::string>{"4", "9", "12"}));

    SetLocalTime(2026, 3, 15, 23, 45);
    ASSERT_TRUE(Prepare(Through, Date));
    EXPECT_EQ(Through, 12);
    EXPECT_EQ(Date, "2026-03-15");
}

// "25:00", "3pm" and the empty text all fall back to 03:00. Each pass first clears the attempt
// date and ends any pending poll, then expects 02:59 to be too early and 03:00 to prepare.
TEST_F(TBackOfficeStockTest, AStoredPollTimeThatIsNoTimeSchedulesFromThree)
{
    int64_t Through = 0;
    std::string Date;
    for (const char *Text : {"25:00", "3pm", ""}) {
        SCOPED_TRACE(Text);
        TBackOfficeSettings(Store()).Put("backoffice_archive_attempt_date", "");
        TBackOfficeArchivePoll(Store()).Fail();
        SetPollTime(Text);
        SetLocalTime(2026, 3, 14, 2, 59);
        EXPECT_FALSE(Prepare(Through, Date));
        SetLocalTime(2026, 3, 14, 3, 0);
        EXPECT_TRUE(Prepare(Through, Date));
    }
}

// The queue is trimmed through the smallest of the poll's target, the accepted last sale id and
// the answered id. For example, target 20, last 30 and answer 25 give 20, which leaves only sale
// 30. Answer 0 removes nothing. Every case clears the pending flag, target and scheduled date, and
// stamps the completion with the clock's time.
TEST_F(TBackOfficeStockTest, ACompletionEmptiesTheQueueOnlyAsFarAsWasSentAndAccepted)
{
    const struct {
        const char *Name;
        int64_t Target;
        int64_t LastSaleId;
        int64_t Through;
        std::vector<std::string> Left;
    } Cases[] = {
        {"all confirmed", 20, 20, 20, {"30"}},
        {"answer above the poll's target", 20, 30, 25, {"30"}},
        {"answer above the accepted sales", 30, 10, 30, {"20", "30"}},
        {"answer below both", 30, 30, 10, {"20", "30"}},
        {"no id", 30, 30, 0, {"10", "20", "30"}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Emptied each pass because rows left by the previous case would change what remains.
        Store().Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM backoffice_upload_queue");
        QueueSales({10, 20, 30});
        TBackOfficeSettings(Store()).Put("backoffice_archive_pending", "1");
        TBackOfficeSettings(Store()).Put("backoffice_archive_target_sale_id",
                                         std::to_string(Case.Target));
        TBackOfficeSettings(Store()).Put("backoffice_archive_scheduled_date", "2026-03-14");
        TBackOfficeSettings(Store()).Put("backoffice_last_sale_id",
                                         std::to_string(Case.LastSaleId));
        TBackOfficeArchivePoll(Store()).Complete(Case.Through);
        EXPECT_EQ(Queue(), Case.Left);
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_archive_pending", ""), "0");
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_archive_target_sale_id", ""), "0");
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_archive_scheduled_date", "x"), "");
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_archive_last_completed_at", ""),
                  "2026-03-14 12:00:00");
    }
}

// Item kinds are trimmed and uppercased, and "plu" in any case becomes PRODUCT, while "pluS" only
// becomes PLUS. Dates with a time become UTC ISO text with the fraction dropped. A bare date and
// an empty string pass through unchanged.
TEST(BackOfficeText, StockKindsAndTimesAsTheBackOfficeReadsThem)
{
    EXPECT_EQ(BackOfficeStockItemKind(" plu "), "PRODUCT");
    EXPECT_EQ(BackOfficeStockItemKind("addon"), "ADDON");
    EXPECT_EQ(BackOfficeStockItemKind("pluS"), "PLUS");
    EXPECT_EQ(BackOfficeUtcDate(" 2024-05-01 13:45:10.123 "), "2024-05-01T13:45:10Z");
    EXPECT_EQ(BackOfficeUtcDate("2024-05-01"), "2024-05-01");
    EXPECT_EQ(BackOfficeUtcDate(""), "");
}

} // namespace
