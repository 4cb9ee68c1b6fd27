// The eight report builders on a real store: their lines for the figures and edge cases that
// matter, with stored UTC times read as local days.
#include "uReportBuilders.h"
#include "uSaleTestSupport.h"
#include "uStockMovements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Matches a whole line exactly, so an expected row must carry the same padding and spacing as the
// built one. A prefix or partial match never counts.
bool Has(const TReportLines &ALines, const std::string &ALine)
{
    return std::find(ALines.begin(), ALines.end(), ALine) != ALines.end();
}

// Each test runs on a fresh store from the clocked base fixture. The helpers below write rows
// straight into the tables through SQL, so each builder reads data shaped exactly as the test
// needs, without going through the selling code.
class TReportBuilderTest : public TClockedSaleStoreTest {
protected:
    void SetUp() override
    {
        TClockedSaleStoreTest::SetUp();
        // Every "Generated: 20/06/2024 17:05" line is read from this fixed clock. So is the
        // stock-requirement history window, which starts one month back on 20/05/2024. Changing
        // the clock changes those expected lines.
        FClock.Now = {2024, 6, 20, 17, 5, 0, 0, 4};
    }
    // Adds one sale whose subtotal is the total minus 1 and whose tax is 1, so a total of 10 lists
    // a subtotal of 9. The time is stored as UTC text, and the status defaults to PAID.
    int64_t Sale(int32_t ASaleNo, const std::string &AUtcTime, double ATotal,
                 const std::string &AStatus = "PAID")
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO sales (sale_no, sale_datetime, user_id, subtotal, tax, total, "
            "status) VALUES (:p1,:p2,7,:p3,:p4,:p5,:p6);",
            {ASaleNo, AUtcTime, ATotal - 1, 1.0, ATotal, AStatus});
        // MAX(id) is the row just inserted only while no earlier row holds a higher id. The test
        // that inserts id 100000 adds no sale through this helper afterwards.
        return Store().Sql().QueryInteger(SALES, "SELECT MAX(id) FROM sales;", {}, 0);
    }
    // Adds a sale line whose line_total is qty times unit price, so 1.5 at 2 stores 3. The product
    // id is bound as text, and the stock multiplier defaults to 1.
    int64_t Line(int64_t ASaleId, int32_t AProductId, const std::string &AName, double AQty,
                 double APrice, double AMultiplier = 1)
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO sale_lines (sale_id, product_id, product_name, qty, "
            "unit_price, stock_multiplier, line_total) VALUES "
            "(:p1,:p2,:p3,:p4,:p5,:p6,:p7);",
            {ASaleId, std::to_string(AProductId), AName, AQty, APrice, AMultiplier, AQty * APrice});
        return Store().Sql().QueryInteger(SALES, "SELECT MAX(id) FROM sale_lines;", {}, 0);
    }
    // Adds a modifier to a sale line. Its line_total is taken as passed, not derived from its qty.
    void Modifier(int64_t ALineId, int32_t AModifierId, const std::string &AName, double AQty,
                  double ATotal)
    {
        Store().Sql().ExecSQL(SALES,
                              "INSERT INTO sale_line_modifiers (sale_line_id, modifier_id, "
                              "modifier_name, qty, line_total) VALUES (:p1,:p2,:p3,:p4,:p5);",
                              {ALineId, AModifierId, AName, AQty, ATotal});
    }
    // Adds an attendance row. :p1 is bound twice, so user_id and user_number are always equal. The
    // times go in as raw text, which lets a test store an empty clock-out or an unparsable
    // clock-in.
    void Shift(int32_t AUser, const std::string &AName, const std::string &AIn,
               const std::string &AOut, int32_t AGroup = 1)
    {
        Store().Sql().ExecSQL(TDbKind::dbAttendance,
                              "INSERT INTO attendance_entries (user_id, user_number, user_name, "
                              "clock_in_at, clock_out_at, till_group_number) VALUES "
                              "(:p1,:p1,:p2,:p3,:p4,:p5);",
                              {AUser, AName, AIn, AOut, AGroup});
    }
};

// An empty catalogue still prints both sections, each with its heading, its rule and its own "none
// found" line.
TEST_F(TReportBuilderTest, CurrentStockListsProductsThenAddOns)
{
    TReportLines Lines;
    TReportBuilders(Store()).BuildCurrentStockReport(Lines);
    EXPECT_EQ(Lines,
              (TReportLines{"Current Stock", "Generated: 20/06/2024 17:05", "", "PLUs",
                            "PLU         Product                           Group               "
                            "Department       Price  Stock",
                            std::string(100, '-'), "No active PLUs were found.", "", "Modifiers",
                            "No.         Modifier                                         Price  "
                            "Stock",
                            std::string(74, '-'), "No active modifiers were found."}));

    // A 40-character name checks truncation: the stock row keeps only its first 32 characters.
    const int32_t Id = AddProduct(Counted(std::string(40, 'N'), 2.5));
    Store().Sql().ExecSQL(TDbKind::dbCatalog,
                          "UPDATE products SET sales_department='BAR', price=2.5 WHERE id=:p1;",
                          {Id});
    // The vector is cleared so that only the rebuilt report's lines are compared.
    Lines.clear();
    TReportBuilders(Store()).BuildCurrentStockReport(Lines);
    // Index 6 is the first data row, after the title, stamp, blank, section name, heading and
    // rule. The product has no group, so it shows "Unassigned".
    EXPECT_EQ(Lines[6], "PLU1        " + std::string(32, 'N') + "  Unassigned          " +
                            ReportPadRight("BAR", 10) + "  " +
                            ReportPadLeft(Money(Amount(2.5), "GBP"), 10) + "  2.5");
}

TEST_F(TReportBuilderTest, MovementReportsGroupLinesByBatch)
{
    TReportLines Lines;
    TReportBuilders(Store()).BuildStockInReport(CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 30),
                                                Lines);
    // An empty range gives only the title, the range line, a blank and the "none found" line.
    EXPECT_EQ(Lines, (TReportLines{"Stock In", "From 01/06/2024 to 30/06/2024", "",
                                   "No stock in entries found for this date range."}));

    // Three batches are added, and the third never gets any lines.
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO stock_in_batches (stock_in_datetime, user_id, user_name, "
                          "notes) VALUES ('2024-06-02 09:00:00', 9, 'Mia', 'Stock in'), "
                          "('2024-06-03 09:00:00', 9, 'Sam', 'Stock in'), "
                          "('2024-06-04 09:00:00', 9, 'Sam', 'Stock in');");
    // Batch 1 gets a product line and a modifier line, and batch 2 gets one product line. The
    // received quantities add up to 2 + 1.5 + 4 = 7.5.
    Store().Sql().ExecSQL(
        SALES, "INSERT INTO stock_in_lines (batch_id, item_kind, item_id, item_code, "
               "item_name, qty_received, stock_before, stock_after) VALUES "
               "(1,'PRODUCT',1,'LAT','Latte',2,1,3), (1,'MODIFIER',2,'OAT','Oat',1.5,0,1.5), "
               "(2,'PRODUCT',1,'LAT','Latte',4,3,7);");
    Lines.clear();
    TReportBuilders(Store()).BuildStockInReport(CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 30),
                                                Lines);
    const std::string Heading = "Type        Code        Item                                  "
                                "Before  Received     After";
    // Batch 3 has no lines, so it has no heading here. Within batch 1 the modifier row comes
    // first, though it was inserted second. The footer counts 3 lines and 7.5 received.
    EXPECT_EQ(Lines,
              (TReportLines{
                  "Stock In", "From 01/06/2024 to 30/06/2024", "",
                  "Stock In #1  |  2024-06-02 09:00:00  |  Mia", Heading, std::string(88, '-'),
                  "MODIFIER    OAT         Oat                                        0       "
                  "1.5       1.5",
                  "PRODUCT     LAT         Latte                                      1       "
                  "  2         3",
                  "", "Stock In #2  |  2024-06-03 09:00:00  |  Sam", Heading, std::string(88, '-'),
                  "PRODUCT     LAT         Latte                                      3       "
                  "  4         7",
                  "", "Lines         : 3", "Total Received: 7.5"}));

    // The batch without lines counts in the period summary but lists no item.
    Lines.clear();
    TReportBuilders(Store()).BuildPeriodSummaryReport(CalendarDate(2024, 6, 1),
                                                      CalendarDate(2024, 6, 30), Lines);
    EXPECT_TRUE(Has(Lines, "Stock In                   3 batches         3 lines       7.5 "
                           "items"));
    EXPECT_TRUE(Has(Lines, "Wastage                    0 batches         0 lines         0 "
                           "items"));
    // The two Latte lines from different batches are combined into one summary row of 2 + 4 = 6.
    EXPECT_TRUE(Has(Lines, "PRODUCT     LAT         " + ReportPadRight("Latte", 38) + "  " +
                               ReportPadLeft("6", 10)));
    // The summary still prints its transfer section, with a "none found" line, when no transfer
    // exists.
    EXPECT_TRUE(Has(Lines, "No transfers found."));
}

TEST_F(TReportBuilderTest, TransfersNameTheClerkAndTheDestination)
{
    // The transfer goes through the store's own movement commit rather than raw SQL, so its batch
    // and line rows are written the way the store writes them.
    TStockMovementBatch Batch;
    Batch.Kind = smTransfer;
    Batch.UserName = "Mia";
    Batch.TransferLocationName = "Harbour";
    const int32_t Latte = AddProduct(Counted("Latte", 5));
    TStockInLine Entry;
    Entry.ItemId = Latte;
    Entry.Code = "LAT";
    Entry.Name = "Latte";
    Entry.QtyReceived = 2;
    ASSERT_TRUE(TStockMovements(Store()).CommitStockMovement(Batch, {Entry}));
    // Overwriting the stored time puts the batch on 5 June, so the one-day range below finds it
    // whatever time the commit gave it.
    Store().Sql().ExecSQL(SALES, "UPDATE stock_transfer_batches SET transfer_datetime='2024-06-05 "
                                 "10:00:00';");
    TReportLines Lines;
    TReportBuilders(Store()).BuildTransferStockReport(CalendarDate(2024, 6, 5),
                                                      CalendarDate(2024, 6, 5), Lines);
    // Index 3 is the first batch heading, after the title, range and blank. It names both the
    // clerk and the destination.
    EXPECT_EQ(Lines[3], "Transfer #1  |  2024-06-05 10:00:00  |  Clerk Mia  |  To Harbour");
    EXPECT_EQ(Lines.back(), "Total Transferred: 2");
    Lines.clear();
    TReportBuilders(Store()).BuildPeriodSummaryReport(CalendarDate(2024, 6, 5),
                                                      CalendarDate(2024, 6, 5), Lines);
    // The destination row shows 1, 1 and 2, which matches the one batch, its one line and its 2
    // units.
    EXPECT_TRUE(Has(Lines, "Harbour                                      1         1           "
                           "2"));
}

TEST_F(TReportBuilderTest, SalesCountOnlyPaidSalesAndKeepPricesApart)
{
    TReportLines Lines;
    TReportBuilders(Store()).BuildSalesReport(CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 1),
                                              Lines);
    // Money of a default Currency is the zero amount that every empty total prints.
    const std::string Zero = Money(Currency(), "GBP");
    // With no sales, the listing, the totals block, Items Sold and Modifiers Sold are all still
    // present, each with its own headings and "none found" line.
    EXPECT_EQ(Lines, (TReportLines{"Sales Report",
                                   "From: 01/06/2024   To: 01/06/2024",
                                   "",
                                   "Date/Time           Sale            Subtotal         Total",
                                   std::string(60, '-'),
                                   "No paid sales found for this date range.",
                                   "",
                                   "Transactions : 0",
                                   "Subtotal     : " + Zero,
                                   "Tax          : " + Zero,
                                   "Total Sales  : " + Zero,
                                   "",
                                   "Items Sold",
                                   "Product                           Unit price         Qty    "
                                   "Base Sales",
                                   std::string(70, '-'),
                                   "No items sold for this date range.",
                                   "",
                                   "Modifiers Sold",
                                   "Modifier                                       Qty         "
                                   "Sales",
                                   std::string(64, '-'),
                                   "No modifiers sold for this date range."}));

    // One paid sale of total 10 gets two Latte lines at different prices plus a modifier. The
    // refund of 99 below must not count anywhere.
    const int64_t First = Sale(1, "2024-06-01 10:00:00", 10);
    Line(First, 1, "Latte", 1.5, 2);
    const int64_t Oat = Line(First, 1, "Latte", 2, 2.5);
    // A modifier qty of 0.3333 is listed as 0.333.
    Modifier(Oat, 4, "Oat milk", 0.3333, 0.5);
    Line(Sale(2, "2024-06-01 11:00:00", 99, "REFUND"), 1, "Latte", 7, 2);
    Lines.clear();
    TReportBuilders(Store()).BuildSalesReport(CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 1),
                                              Lines);
    // The listing row cuts the stored time to minutes and lays out its four fields at widths 18,
    // 10, 12 and 12.
    EXPECT_TRUE(Has(Lines, ReportLine("2024-06-01 10:00", "1", Money(Amount(9), "GBP"),
                                      Money(Amount(10), "GBP"), 18, 10, 12, 12)));
    EXPECT_TRUE(Has(Lines, "Transactions : 1"));
    // The same product at two unit prices stays on two rows: 1.5 at 2.00 makes 3.00, and 2 at 2.50
    // makes 5.00.
    EXPECT_TRUE(Has(Lines, "Latte                           " +
                               ReportPadLeft(Money(Amount(2), "GBP"), 12) + "         1.5  " +
                               ReportPadLeft(Money(Amount(3), "GBP"), 12)));
    EXPECT_TRUE(Has(Lines, "Latte                           " +
                               ReportPadLeft(Money(Amount(2.5), "GBP"), 12) + "           2  " +
                               ReportPadLeft(Money(Amount(5), "GBP"), 12)));
    EXPECT_TRUE(Has(Lines, ReportPadRight("Oat milk", 38) + "       0.333  " +
                               ReportPadLeft(Money(Amount(0.5), "GBP"), 12)));
    Lines.clear();
    // The summary counts the same single paid sale and its total of 10, leaving out the refund's
    // 99.
    TReportBuilders(Store()).BuildPeriodSummaryReport(CalendarDate(2024, 6, 1),
                                                      CalendarDate(2024, 6, 1), Lines);
    EXPECT_TRUE(Has(Lines, "Transactions : 1"));
    EXPECT_TRUE(Has(Lines, "Total Sales  : " + Money(Amount(10), "GBP")));
}

TEST_F(TReportBuilderTest, SoldItemsGroupAsTheStoresOwnGroupingWould)
{
    // Two names differ only by case, one adds a trailing space, one is empty and one starts with
    // escaped non-ASCII bytes. Each must keep its own row, placed where the database's ordering
    // puts it.
    const char *const Names[] = {"latte",
                                 "Latte",
                                 "\xC3\x89"
                                 "clair",
                                 "Zest",
                                 "",
                                 "Latte "};
    int32_t SaleNo = 0;
    // Two paid sales and one refund carry identical lines, so every paid figure is doubled and the
    // refund adds nothing.
    for (const char *Status : {"PAID", "REFUND", "PAID"}) {
        const int64_t SaleId = Sale(++SaleNo, "2024-06-01 10:00:00", 10, Status);
        int Step = 0;
        for (const char *Name : Names) {
            ++Step;
            // Odd steps price the first line at 2.5, the same as the second line, so the two merge
            // into one row. For step 1 that is qty (0.5 + 1) × 2 sales = 3 and a total of 7.5.
            // Even steps use 1.1 and give two rows per name.
            const int64_t LineId = Line(SaleId, Step, Name, 0.5 * Step, Step % 2 ? 2.5 : 1.1);
            Line(SaleId, Step, Name, 1, 2.5);
            // Each name's modifier has qty 0.25 × step and total 0.1 × step, counted once per paid
            // sale.
            Modifier(LineId, Step, Name, 0.25 * Step, 0.1 * Step);
        }
    }
    TReportLines Lines;
    TReportBuilders(Store()).BuildPeriodSummaryReport(CalendarDate(2024, 6, 1),
                                                      CalendarDate(2024, 6, 1), Lines);
    // The slice from "Sales By PLU" runs to the end of the report, so the modifier section must be
    // the summary's last.
    const auto From = std::find(Lines.begin(), Lines.end(), "Sales By PLU");
    ASSERT_NE(From, Lines.end());

    // The lines the grouped queries give.
    TReportLines Expected = {"Sales By PLU", *(From + 1), *(From + 2)};
    // The half-open range [1 June 00:00, 2 June 00:00) covers the one day as stored stamps, and
    // every sale here is at 10:00.
    const TDbParams Range = {std::string("2024-06-01 00:00:00"),
                             std::string("2024-06-02 00:00:00")};
    auto Items = Store().Sql().OpenQuery(
        SALES,
        "SELECT sl.product_name, sl.unit_price, SUM(sl.qty) AS qty, SUM(sl.qty * sl.unit_price) "
        "AS total FROM sale_lines sl JOIN sales s ON s.id = sl.sale_id WHERE s.status='PAID' AND "
        "s.sale_datetime >= :p1 AND s.sale_datetime < :p2 GROUP BY sl.product_name, "
        "sl.unit_price ORDER BY sl.product_name, sl.unit_price;",
        Range);
    // The summary's PLU rows use a 32-wide name, a 12-wide price, a 10-wide quantity from
    // ReportSoldQuantityText and a 12-wide total.
    for (; !Items->Eof(); Items->Next())
        Expected.push_back(ReportPadRight(Items->AsString("product_name"), 32) + "  " +
                           ReportPadLeft(Money(FieldCurrency(*Items, "unit_price"), "GBP"), 12) +
                           "  " + ReportPadLeft(ReportSoldQuantityText(Items->AsFloat("qty")), 10) +
                           "  " + ReportPadLeft(Money(FieldCurrency(*Items, "total"), "GBP"), 12));
    // The search starts at "Sales By PLU", so it finds the modifier heading of that same part of
    // the summary.
    const auto ModifiersFrom = std::find(From, Lines.end(), "Sales Modifiers");
    ASSERT_NE(ModifiersFrom, Lines.end());
    Expected.insert(Expected.end(),
                    {"", "Sales Modifiers", *(ModifiersFrom + 1), *(ModifiersFrom + 2)});
    auto Modifiers = Store().Sql().OpenQuery(
        SALES,
        "SELECT slm.modifier_name, SUM(slm.qty) AS qty, SUM(slm.line_total) AS total FROM "
        "sale_line_modifiers slm JOIN sale_lines sl ON sl.id = slm.sale_line_id JOIN sales s ON "
        "s.id = sl.sale_id WHERE s.status='PAID' AND s.sale_datetime >= :p1 AND "
        "s.sale_datetime < :p2 GROUP BY slm.modifier_name ORDER BY slm.modifier_name;",
        Range);
    // The summary's modifier rows use a 42-wide name, then quantity and total as the PLU rows do.
    for (; !Modifiers->Eof(); Modifiers->Next())
        Expected.push_back(ReportPadRight(Modifiers->AsString("modifier_name"), 42) + "  " +
                           ReportPadLeft(ReportSoldQuantityText(Modifiers->AsFloat("qty")), 10) +
                           "  " +
                           ReportPadLeft(Money(FieldCurrency(*Modifiers, "total"), "GBP"), 12));
    EXPECT_EQ(TReportLines(From, Lines.end()), Expected);
}

// Day 1 holds two paid sales and a refund, day 2 twenty paid sales, and day 3 two paid sales.
// Every sale number is 1, so numbers cannot tell them apart.
TEST_F(TReportBuilderTest, SoldItemsCountTheRangesPaidSalesWhereverTheirIdsLie)
{
    // Each sale: one tea at 2.00 with milk at 0.50.
    const auto AddSale = [this](const std::string &AUtcTime, const std::string &AStatus) {
        const int64_t LineId = Line(Sale(1, AUtcTime, 2.5, AStatus), 1, "Tea", 1, 2);
        Modifier(LineId, 1, "Milk", 1, 0.5);
    };
    AddSale("2024-06-01 10:00:00", "PAID");
    AddSale("2024-06-01 10:05:00", "REFUND");
    AddSale("2024-06-01 10:10:00", "PAID");
    // Starting at minute 10 keeps to_string at two digits, so every stamp stays a well-formed
    // time.
    for (int Minute = 10; Minute < 30; ++Minute)
        AddSale("2024-06-02 10:" + std::to_string(Minute) + ":00", "PAID");
    AddSale("2024-06-03 10:00:00", "PAID");
    AddSale("2024-06-03 10:01:00", "PAID");
    // The sales report prints Tea at width 30 and Milk at width 38. A count of 2 expects Tea at
    // 4.00 and Milk at 1.00.
    const auto Check = [this](int ADay, int AToDay, int ACount) {
        TReportLines Lines;
        TReportBuilders(Store()).BuildSalesReport(CalendarDate(2024, 6, ADay),
                                                  CalendarDate(2024, 6, AToDay), Lines);
        const std::string Count = std::to_string(ACount);
        EXPECT_TRUE(Has(Lines, ReportPadRight("Tea", 30) + "  " +
                                   ReportPadLeft(Money(Amount(2), "GBP"), 12) + "  " +
                                   ReportPadLeft(Count, 10) + "  " +
                                   ReportPadLeft(Money(Amount(2.0 * ACount), "GBP"), 12)))
            << ADay << "-" << AToDay;
        EXPECT_TRUE(Has(Lines, ReportPadRight("Milk", 38) + "  " + ReportPadLeft(Count, 10) + "  " +
                                   ReportPadLeft(Money(Amount(0.5 * ACount), "GBP"), 12)))
            << ADay << "-" << AToDay;
    };
    // A few sales among many or most of them; a refund among them or none.
    const struct {
        int FromDay;
        int ToDay;
        int Count;
    } Cases[] = {{1, 1, 2}, {2, 2, 20}, {3, 3, 2}, {1, 3, 24}};
    for (const auto &Case : Cases)
        Check(Case.FromDay, Case.ToDay, Case.Count);
    // A sale whose id lies far beyond the others.
    Store().Sql().ExecSQL(
        SALES, "INSERT INTO sales (id, sale_no, sale_datetime, user_id, subtotal, tax, total) "
               "VALUES (100000, 9, '2024-06-01 11:00:00', 7, 2, 0.5, 2.5);");
    // The line and modifier attach to id 100000 directly, since Sale's MAX(id) lookup is not
    // involved.
    Modifier(Line(100000, 1, "Tea", 1, 2), 1, "Milk", 1, 0.5);
    for (const auto &Case : {Cases[0], Cases[3]})
        Check(Case.FromDay, Case.ToDay, Case.Count + 1);
}

TEST_F(TReportBuilderTest, TheSalesReportInPagesIsTheWholeReport)
{
    // Sales sharing a second, and a second and a number; a refund among them; a line added to
    // an early sale after a later one's, and lines of a sale outside the range between them.
    const int64_t Early = Sale(3, "2024-06-01 10:00:00", 4);
    const int64_t EarlyTea = Line(Early, 1, "Tea", 1, 2);
    Modifier(EarlyTea, 1, "Milk", 1, 0.5);
    // Outside's nine teas and nine milks must appear only in a 2 June report.
    const int64_t Outside = Sale(1, "2024-06-02 09:00:00", 50);
    Modifier(Line(Outside, 1, "Tea", 9, 2), 1, "Milk", 9, 4.5);
    // Four sales share one second, and two of them also share the number 1. Each has a Latte at
    // 2.5 and a total of 3, so the listing shows a subtotal of 2.
    for (int32_t SaleNo : {2, 1, 1, 5})
        Line(Sale(SaleNo, "2024-06-01 11:00:00", 3), 2, "Latte", 1, 2.5);
    // The refund sits one second later and is left out, so paid sales are 1 early + 4 + 10 scones
    // = 15.
    Line(Sale(4, "2024-06-01 11:00:01", 99, "REFUND"), 2, "Latte", 7, 2.5);
    for (int Minute = 10; Minute < 20; ++Minute)
        Line(Sale(6 + Minute, "2024-06-01 12:" + std::to_string(Minute) + ":00", 2), 3, "Scone", 1,
             1.75);
    // Added last, this line has the highest sale_lines id yet belongs to the earliest sale. Latte
    // then totals 4 + 2 = 6 units for 15.00, with 2 oat milks for 0.80.
    Modifier(Line(Early, 2, "Latte", 2, 2.5), 2, "Oat milk", 2, 0.8);

    TReportLines Whole;
    TReportBuilders(Store()).BuildSalesReport(CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 1),
                                              Whole);
    EXPECT_TRUE(Has(Whole, "Transactions : 15"));
    EXPECT_TRUE(Has(Whole, ReportPadRight("Tea", 30) + "  " +
                               ReportPadLeft(Money(Amount(2), "GBP"), 12) + "  " +
                               ReportPadLeft("1", 10) + "  " +
                               ReportPadLeft(Money(Amount(2), "GBP"), 12)));
    EXPECT_TRUE(Has(Whole, ReportPadRight("Latte", 30) + "  " +
                               ReportPadLeft(Money(Amount(2.5), "GBP"), 12) + "  " +
                               ReportPadLeft("6", 10) + "  " +
                               ReportPadLeft(Money(Amount(15), "GBP"), 12)));
    EXPECT_TRUE(Has(Whole, ReportPadRight("Milk", 38) + "  " + ReportPadLeft("1", 10) + "  " +
                               ReportPadLeft(Money(Amount(0.5), "GBP"), 12)));
    EXPECT_TRUE(Has(Whole, ReportPadRight("Oat milk", 38) + "  " + ReportPadLeft("2", 10) + "  " +
                               ReportPadLeft(Money(Amount(0.8), "GBP"), 12)));
    // The sales of one second by number.
    const auto Listed = [&](int32_t ASaleNo) {
        return std::find(Whole.begin(), Whole.end(),
                         ReportLine("2024-06-01 11:00", std::to_string(ASaleNo),
                                    Money(Amount(2), "GBP"), Money(Amount(3), "GBP"), 18, 10, 12,
                                    12));
    };
    EXPECT_LT(Listed(1), Listed(2));
    EXPECT_LT(Listed(2), Listed(5));

    // AppendNext returns true after a full page and false once a call reads fewer sales. Calls
    // counts that last call too. At 7 per page the pages are 7, 7 and 1, giving 15/7 + 1 = 3
    // calls. At 15 a full page is followed by an empty call, giving 2 calls. At 16 there is a
    // single call.
    for (const int64_t PageSales : {1, 2, 3, 7, 14, 15, 16}) {
        SCOPED_TRACE(PageSales);
        TSalesReportPages Pages(Store(), CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 1));
        TReportLines Paged;
        int Calls = 1;
        while (Pages.AppendNext(Paged, PageSales))
            ++Calls;
        // The pages joined together must equal the whole report, including the totals and both
        // sold-item sections.
        EXPECT_EQ(Paged, Whole);
        EXPECT_EQ(Calls, 15 / PageSales + 1);
    }

    // The period summary counts the same sales, read once when their ids run unbroken or not.
    TReportLines Summary;
    TReportBuilders(Store()).BuildPeriodSummaryReport(CalendarDate(2024, 6, 1),
                                                      CalendarDate(2024, 6, 1), Summary);
    // Adding 3 skips the section title and its two heading lines.
    const auto SoldFrom = [](const TReportLines &ALines, const char *ATitle) {
        return TReportLines(std::find(ALines.begin(), ALines.end(), ATitle) + 3, ALines.end());
    };
    EXPECT_TRUE(Has(Summary, "Transactions : 15"));
    // On 1 June only the early sale's one milk counts. Outside's nine milks stay out.
    EXPECT_TRUE(Has(Summary, ReportPadRight("Milk", 42) + "  " + ReportPadLeft("1", 10) + "  " +
                                 ReportPadLeft(Money(Amount(0.5), "GBP"), 12)));
    Summary.clear();
    TReportBuilders(Store()).BuildPeriodSummaryReport(CalendarDate(2024, 6, 2),
                                                      CalendarDate(2024, 6, 2), Summary);
    // On 2 June only Outside counts: 9 teas at 2.00 make 18.00 on the first PLU row, 9 milks make
    // 4.50, and there is no oat milk row.
    EXPECT_TRUE(Has(Summary, "Transactions : 1"));
    const TReportLines Sold = SoldFrom(Summary, "Sales By PLU");
    EXPECT_EQ(Sold.front(),
              ReportPadRight("Tea", 32) + "  " + ReportPadLeft(Money(Amount(2), "GBP"), 12) + "  " +
                  ReportPadLeft("9", 10) + "  " + ReportPadLeft(Money(Amount(18), "GBP"), 12));
    EXPECT_TRUE(Has(Summary, ReportPadRight("Milk", 42) + "  " + ReportPadLeft("9", 10) + "  " +
                                 ReportPadLeft(Money(Amount(4.5), "GBP"), 12)));
    EXPECT_FALSE(Has(Summary, ReportPadRight("Oat milk", 42) + "  " + ReportPadLeft("2", 10) +
                                  "  " + ReportPadLeft(Money(Amount(0.8), "GBP"), 12)));
}

TEST_F(TReportBuilderTest, TheSalesListingLaysOutEveryFigureAsItsColumnsDo)
{
    // Numbers and amounts too long for their columns, below zero, rounded, and many amounts
    // met once and again, each as the listing's own columns lay it out.
    const struct {
        int64_t SaleNo;
        double Total;
    } Cases[] = {{-5, -1.5},
                 {1, 10},
                 {9, 0.00005},
                 {10, 1.23456789},
                 {11, 1e11},
                 {12, 10},
                 {12345678901234, 123456789.99}};
    // Every case stores a subtotal of total minus 1 and a tax of 1, all at the same 10:00 second.
    for (const auto &Case : Cases)
        Store().Sql().ExecSQL(SALES,
                              "INSERT INTO sales (sale_no, sale_datetime, user_id, subtotal, tax, "
                              "total) VALUES (:p1, '2024-06-01 10:00:00', 7, :p2, 1, :p3);",
                              {Case.SaleNo, Case.Total - 1, Case.Total});
    // Amounts enough to outgrow where the listing keeps them.
    Store().Sql().ExecSQL(
        SALES, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
               "INSERT INTO sales (sale_no, sale_datetime, user_id, subtotal, tax, total) "
               "SELECT 100 + i, '2024-06-01 11:00:00', 7, i * 0.37 - 1, 1, i * 0.37 FROM n;");
    // Each expected row formats Currency::FromDouble of the stored double at the listing's widths.
    // So the builder must agree with that for every amount, including repeated totals such as 10.
    const auto Listed = [](int64_t ASaleNo, const std::string &ATime, double ATotal) {
        return ReportLine(ATime, std::to_string(ASaleNo),
                          Money(Currency::FromDouble(ATotal - 1), "GBP"),
                          Money(Currency::FromDouble(ATotal), "GBP"), 18, 10, 12, 12);
    };
    TReportLines Expected = {"Sales Report", "From: 01/06/2024   To: 01/06/2024", "",
                             "Date/Time           Sale            Subtotal         Total",
                             std::string(60, '-')};
    // Expected order is the 10:00 sales by ascending number, from -5 up to 12345678901234, then
    // the 11:00 sales, whose insertion order is also ascending number.
    for (const auto &Case : Cases)
        Expected.push_back(Listed(Case.SaleNo, "2024-06-01 10:00", Case.Total));
    for (int Index = 1; Index <= 5000; ++Index)
        Expected.push_back(Listed(100 + Index, "2024-06-01 11:00", Index * 0.37));

    TReportLines Lines;
    TReportBuilders(Store()).BuildSalesReport(CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 1),
                                              Lines);
    // Asserting first keeps the sub-range copy below from reading past the end.
    ASSERT_GT(Lines.size(), Expected.size());
    EXPECT_EQ(TReportLines(Lines.begin(), Lines.begin() + static_cast<ptrdiff_t>(Expected.size())),
              Expected);
    // A blank line follows the last listed sale.
    EXPECT_EQ(Lines[Expected.size()], "");
}

TEST_F(TReportBuilderTest, ASummerSaleAfterMidnightBelongsToItsLocalDay)
{
    // The POSIX TZ rule is GMT with summer time from the last Sunday of March at 01:00 to the last
    // Sunday of October. In June, local time is UTC+1 for as long as the scope lives.
    TTimeZoneScope Zone("GMT0BST,M3.5.0/1,M10.5.0");
    // 23:30 UTC on 1 June is 00:30 local time on 2 June.
    Sale(5, "2024-06-01 23:30:00", 10);
    TReportLines Lines;
    TReportBuilders(Store()).BuildSalesReport(CalendarDate(2024, 6, 2), CalendarDate(2024, 6, 2),
                                              Lines);
    // Index 5 is the first listing row, after the title, range, blank, heading and rule. It shows
    // the local time.
    EXPECT_EQ(Lines[5].substr(0, 16), "2024-06-02 00:30");
    EXPECT_TRUE(Has(Lines, "Transactions : 1"));
    Lines.clear();
    TReportBuilders(Store()).BuildSalesReport(CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 1),
                                              Lines);
    EXPECT_TRUE(Has(Lines, "Transactions : 0"));
}

TEST_F(TReportBuilderTest, StockRequirementsForecastLastMonthsSales)
{
    const int32_t Latte = AddProduct(Counted("Latte", 4));
    const int32_t Scone = AddProduct(Counted("Scone", 20));
    // Cake starts with stock below zero, while Water is made with Item rather than Counted.
    AddProduct(Counted("Cake", -2));
    AddProduct(Item("Water"));
    const int32_t Oat = AddModifier(Counted("Oat milk", 1));
    // The update touches only products. The modifier row expects a minimum of 0.
    Store().Sql().ExecSQL(TDbKind::dbCatalog, "UPDATE products SET minimum_stock_level=5;");
    // Latte: twice one unit, once a pack of six and once two units; two more before the window.
    const int64_t Inside = Sale(1, "2024-06-10 12:00:00", 10);
    Line(Inside, Latte, "Latte", 1, 2);
    Line(Inside, Latte, "Latte", 1, 2);
    Line(Inside, Latte, "Latte", 1, 2, 6);
    Line(Inside, Latte, "Latte", 2, 2);
    // The modifier's 1.5 on a line of 2 Scones gives 3 oat milks. Scone itself totals 2 + 10 = 12.
    Modifier(Line(Inside, Scone, "Scone", 2, 2), Oat, "Oat milk", 1.5, 1);
    // 19 May falls before the history start of 20 May, and the refund's negative line is left out.
    Line(Sale(2, "2024-05-19 12:00:00", 4), Latte, "Latte", 2, 2);
    Line(Sale(3, "2024-06-11 12:00:00", 4, "REFUND"), Latte, "Latte", -1, 2);
    Line(Sale(4, "2024-06-11 12:00:00", 4), Scone, "Scone", 10, 2);

    TReportLines Lines;
    TReportBuilders(Store()).BuildStockRequirementReport(Lines);
    EXPECT_EQ(Lines[1], "Sales history: 20/05/2024 to 20/06/2024");
    const auto Requirement = [](const std::string &ACode, const std::string &AName,
                                const char *ALast, const char *AStock, const char *AForecast,
                                const char *ANeed, const char *AMin, const char *ATotal) {
        // Row widths are 9 for the code, 28 for the name, then 8, 7, 9, 8, 7 and 9 for the six
        // figures.
        return ReportPadRight(ACode, 9) + "  " + ReportPadRight(AName, 28) + "  " +
               ReportPadLeft(ALast, 8) + "  " + ReportPadLeft(AStock, 7) + "  " +
               ReportPadLeft(AForecast, 9) + "  " + ReportPadLeft(ANeed, 8) + "  " +
               ReportPadLeft(AMin, 7) + "  " + ReportPadLeft(ATotal, 9);
    };
    // Need is forecast minus stock, but never below 0: 10 − 4 = 6. Total is forecast plus minimum
    // minus stock, also never below 0: 10 + 5 − 4 = 11. The same gives Scone 12 + 5 − 20 → 0, Cake
    // 0 + 5 + 2 = 7, and Oat milk 3 + 0 − 1 = 2.
    EXPECT_TRUE(Has(Lines, Requirement("PLU1", "Latte", "10", "4", "10", "6", "5", "11")));
    EXPECT_TRUE(Has(Lines, Requirement("PLU2", "Scone", "12", "20", "12", "0", "5", "0")));
    EXPECT_TRUE(Has(Lines, Requirement("PLU3", "Cake", "0", "-2", "0", "2", "5", "7")));
    // A modifier's code column shows its numeric id rather than a PLU code.
    EXPECT_TRUE(
        Has(Lines, Requirement(std::to_string(Oat), "Oat milk", "3", "1", "3", "2", "0", "2")));
    EXPECT_FALSE(Has(Lines, "No active stock-tracked PLUs were found."));
    // Never below zero.
    Store().Sql().ExecSQL(TDbKind::dbCatalog, "UPDATE products SET current_stock=20 WHERE id=:p1;",
                          {Latte});
    Lines.clear();
    TReportBuilders(Store()).BuildStockRequirementReport(Lines);
    // At stock 20, need becomes 10 − 20 → 0 and total becomes 10 + 5 − 20 → 0.
    EXPECT_TRUE(Has(Lines, Requirement("PLU1", "Latte", "10", "20", "10", "0", "5", "0")));
}

TEST_F(TReportBuilderTest, StockRequirementsWithNothingCounted)
{
    TReportLines Lines;
    TReportBuilders(Store()).BuildStockRequirementReport(Lines);
    // Skips the six preamble lines. Both sections remain, each with its 96-wide rule and its own
    // "none found" line.
    EXPECT_EQ(TReportLines(Lines.begin() + 6, Lines.end()),
              (TReportLines{
                  "PLUs",
                  "PLU        Product                           Last    Stock   "
                  "Forecast      Need      Min  Total Req",
                  std::string(96, '-'), "No active stock-tracked PLUs were found.", "", "Modifiers",
                  "No.        Modifier                          Last    Stock   "
                  "Forecast      Need      Min  Total Req",
                  std::string(96, '-'), "No active stock-tracked modifiers were found."}));
}

TEST_F(TReportBuilderTest, AttendanceTotalsEachClerksShifts)
{
    TReportLines Lines;
    TReportBuilders(Store()).BuildAttendanceReport(Lines);
    // Group 1 is named as the group of all synchronised tills.
    EXPECT_EQ(Lines, (TReportLines{"Time & Attendance", "Till group: 1 (all synchronised tills)",
                                   "Generated: 20/06/2024 17:05", "",
                                   "No time and attendance entries were found."}));

    // Sam's day shift is 8.50 hours and his overnight shift across midnight is 8.00, for a total
    // of 16.50.
    Shift(2, "Sam", "2024-06-18 09:00:00", "2024-06-18 17:30:00");
    Shift(2, "Sam", "2024-06-18 22:00:00", "2024-06-19 06:00:00");
    // An empty clock-out shows OPEN and counts up to the fixed clock, so 15:05 to 17:05 gives 2.00
    // hours.
    Shift(3, "Ann", "2024-06-20 15:05:00", "");
    // A clock-out before the clock-in counts 0.00 hours, not a negative figure.
    Shift(3, "Ann", "2024-06-19 12:00:00", "2024-06-19 11:00:00");
    // A clock-in that cannot be read as a time produces no row at all.
    Shift(3, "Ann", "not a time", "2024-06-19 11:00:00");
    // This shift is in till group 2, so the group 1 report leaves it and its clerk out.
    Shift(4, "Other", "2024-06-20 09:00:00", "2024-06-20 10:00:00", 2);
    Lines.clear();
    TReportBuilders(Store()).BuildAttendanceReport(Lines);
    const std::string Heading = "Date          Clock In    Clock Out      Hours";
    // Skips the four preamble lines. Ann's shifts are listed by date even though her 20 June shift
    // was inserted first, and each clerk's block ends with a blank line.
    EXPECT_EQ(TReportLines(Lines.begin() + 4, Lines.end()),
              (TReportLines{"Clerk 2 - Sam", Heading, std::string(48, '-'),
                            "18/06/2024    09:00       17:30           8.50",
                            "18/06/2024    22:00       06:00           8.00",
                            "Total hours worked: 16.50", "", "Clerk 3 - Ann", Heading,
                            std::string(48, '-'), "19/06/2024    12:00       11:00           0.00",
                            "20/06/2024    15:05       OPEN            2.00",
                            "Total hours worked: 2.00", ""}));
}

} // namespace
