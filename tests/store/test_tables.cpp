// Tables, parked bills and kitchen messages: the table plan, parking a bill under a customer
// name, another clerk taking it over, the open-bill list and the kitchen texts of a bill.
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <string>
#include <vector>

namespace {

// Fixture that builds four tables and writes bill rows straight into the bills table, so each test
// can pick status, table, notes, total and display number without going through the bill
// operations. Three of the tables are active and "Old" is inactive.
class TTablesTest : public TStoreTest {
protected:
    void SetUp() override
    {
        // The base setup must run first, because AddTable writes through the store that it
        // provides.
        TStoreTest::SetUp();
        FWindow = AddTable("Window", 2, true);
        FBar = AddTable("Bar", 1, true);
        FPatio = AddTable("Patio", 1, true);
        // "Old" is inactive and has the lowest sort order, so if the plan listed inactive tables
        // it would come first. The plan test expects it to be absent.
        FOld = AddTable("Old", 0, false);
    }

    // Every table gets area 'Terrace' and 6 seats, which the plan test checks. The id is read back
    // by name, so names must be unique within a test; the query returns 0 when no row is found.
    int32_t AddTable(const std::string &AName, int32_t ASortOrder, bool AActive)
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO restaurant_tables (table_name, area_name, seats, sort_order, "
            "is_active) VALUES (:p1,'Terrace',6,:p2,:p3);",
            {AName, ASortOrder, AActive});
        return Store().Sql().QueryInteger(
            SALES, "SELECT id FROM restaurant_tables WHERE table_name=:p1;", {AName}, 0);
    }

    // A bill row as the bill operations leave it; the display number is the internal one
    // plus 100 unless ADisplayNo says otherwise.
    int32_t AddBill(const std::string &AStatus, int32_t ATableId = 0, Currency ATotal = {},
                    const std::string &ANotes = "", int32_t ADisplayNo = -1)
    {
        // The counter goes up before the insert, so the first bill of a test is number 1 and is
        // named "Guest 1". The third bill added is "Guest 3", which the storing test relies on.
        ++FLastBillNo;
        // A table id of 0 or less is written as an empty parameter instead of 0. Every bill
        // belongs to user 1, "Ann", which the claim tests compare against. With the default
        // ADisplayNo of -1, bill 2 shows 102; passing 0 stores 0, which the plan test uses as "no
        // display number".
        Store().Sql().ExecSQL(SALES,
                              "INSERT INTO bills (bill_no, display_bill_no, table_id, user_id, "
                              "user_name, status, notes, total, customer_name) "
                              "VALUES (:p1,:p2,:p3,1,'Ann',:p4,:p5,:p6,:p7);",
                              {FLastBillNo, ADisplayNo < 0 ? FLastBillNo + 100 : ADisplayNo,
                               ATableId > 0 ? TDbParam(ATableId) : TDbParam(), AStatus, ANotes,
                               ATotal, "Guest " + std::to_string(FLastBillNo)});
        // The id is looked up by bill_no, which FLastBillNo keeps unique within a test.
        return Store().Sql().QueryInteger(SALES, "SELECT id FROM bills WHERE bill_no=:p1;",
                                          {FLastBillNo}, 0);
    }

    // Loads a bill's summary. A failed load is recorded as a non-fatal failure, and a default
    // summary is returned so the caller's own checks still run.
    TPosBillSummary Bill(int32_t ABillId)
    {
        TPosBillSummary Result;
        EXPECT_TRUE(Store().Sales().LoadBillSummary(ABillId, Result));
        return Result;
    }

    int32_t FWindow = 0;
    int32_t FBar = 0;
    int32_t FPatio = 0;
    int32_t FOld = 0;
    // The last bill number handed out by AddBill. Each test starts again at 0 with a fresh
    // fixture.
    int32_t FLastBillNo = 0;
};

// --- parking and taking over ---

TEST_F(TTablesTest, StoredBillIsClaimedByAnotherClerk)
{
    // This bill is created through the store rather than by a raw insert, so storing and claiming
    // act on a bill as the store itself makes it.
    const int32_t BillId = Store().Sales().CreateBill(3, "Ann", false);
    ASSERT_GT(BillId, 0);
    // A partial cash tender of 4, so the test can later check that claiming keeps the bill's
    // payments (PaidAmount stays 4).
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(4));

    // The customer name has spaces around it and is expected back trimmed. Parking also clears the
    // owning clerk's id and name.
    ASSERT_TRUE(Store().Sales().StoreBillAtTable(BillId, FWindow, "  Mr Smith  "));
    TPosBillSummary Stored = Bill(BillId);
    EXPECT_EQ(Stored.Status, "STORED");
    EXPECT_EQ(Stored.UserId, 0);
    EXPECT_EQ(Stored.UserName, "");
    EXPECT_EQ(Stored.TableId, FWindow);
    EXPECT_EQ(Stored.TableName, "Window");
    EXPECT_EQ(Stored.CustomerName, "Mr Smith");
    EXPECT_EQ(Store().Sales().LoadOpenBillByTable(FWindow), BillId);
    EXPECT_TRUE(Store().Sales().HasOpenBills());

    // Claiming a parked bill reopens it and gives it to the clerk with the name trimmed. Its
    // table, customer and tenders stay as they were.
    Store().Sales().ClaimBillForClerk(BillId, 9, "  Bob ");
    const TPosBillSummary Claimed = Bill(BillId);
    EXPECT_EQ(Claimed.Status, "OPEN");
    EXPECT_EQ(Claimed.UserId, 9);
    EXPECT_EQ(Claimed.UserName, "Bob");
    EXPECT_EQ(Claimed.TableId, FWindow);
    EXPECT_EQ(Claimed.CustomerName, "Mr Smith");
    EXPECT_EQ(Claimed.PaidAmount, Amount(4));
    EXPECT_EQ(Store().Sales().LoadOpenBillByTable(FWindow), BillId);

    // An open bill simply changes owner.
    Store().Sales().ClaimBillForClerk(BillId, 11, "Cy");
    EXPECT_EQ(Bill(BillId).UserName, "Cy");
    EXPECT_EQ(Bill(BillId).Status, "OPEN");
}

// Each case makes a bill owned by Ann (user 1) that a claim must leave untouched. These are
// settled statuses, and training bills (notes TRAINING_BILL_NOTES) in either the open or the
// stored state.
TEST_F(TTablesTest, ClaimLeavesSettledClosedAndTrainingBillsAlone)
{
    struct TCase {
        const char *Status;
        const char *Notes;
    };
    const std::vector<TCase> Cases = {{"PAID", ""},
                                      {"REFUND", ""},
                                      {"CLOSED", ""},
                                      {"OPEN", TRAINING_BILL_NOTES},
                                      {"STORED", TRAINING_BILL_NOTES}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Status) + " " + Case.Notes);
        const int32_t BillId = AddBill(Case.Status, FBar, {}, Case.Notes);
        Store().Sales().ClaimBillForClerk(BillId, 9, "Bob");
        const TPosBillSummary After = Bill(BillId);
        EXPECT_EQ(After.Status, Case.Status);
        EXPECT_EQ(After.UserId, 1);
        EXPECT_EQ(After.UserName, "Ann");
    }
    // After the loop, a clerk id of 0 and a bill id of 0 are each refused; the parked bill stays
    // STORED.
    const int32_t BillId = AddBill("STORED", FPatio);
    Store().Sales().ClaimBillForClerk(BillId, 0, "Bob");
    Store().Sales().ClaimBillForClerk(0, 9, "Bob");
    EXPECT_EQ(Bill(BillId).Status, "STORED");
}

// The cases run in order on shared bills. Fresh is refused in every case where it is used, so it
// is still unparked and without a table each time.
TEST_F(TTablesTest, StoringABillFollowsTheTableAndNameRules)
{
    const int32_t OnWindow = AddBill("OPEN", FWindow);
    const int32_t TrainingOnPatio = AddBill("OPEN", FPatio, {}, TRAINING_BILL_NOTES);
    const int32_t StoredAtBar = AddBill("STORED", FBar);
    const int32_t PaidBill = AddBill("PAID");

    struct TCase {
        const char *Name;
        int32_t BillId;
        int32_t TableId;
        std::string Customer;
        bool Expected;
        int32_t TableAfter;
        const char *StatusAfter;
    };
    const int32_t Fresh = AddBill("OPEN");
    // "Already stored at the same table" returns true but changes nothing, so StoredAtBar keeps
    // the name "Guest 3". Moving it to another table is refused, so it stays at Bar. The settled
    // bill is refused even for the free inactive table.
    const std::vector<TCase> Cases = {
        {"blank name", Fresh, FBar, "   ", false, 0, "OPEN"},
        {"no table", Fresh, 0, "Jo", false, 0, "OPEN"},
        {"table with another open bill", Fresh, FWindow, "Jo", false, 0, "OPEN"},
        {"table with an open training bill", Fresh, FPatio, "Jo", false, 0, "OPEN"},
        {"already stored at the same table", StoredAtBar, FBar, "Jo", true, FBar, "STORED"},
        {"stored bill moved to another table", StoredAtBar, FOld, "Jo", false, FBar, "STORED"},
        {"settled bill", PaidBill, FOld, "Jo", false, 0, "PAID"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Store().Sales().StoreBillAtTable(Case.BillId, Case.TableId, Case.Customer),
                  Case.Expected);
        const TPosBillSummary After = Bill(Case.BillId);
        EXPECT_EQ(After.TableId, Case.TableAfter);
        EXPECT_EQ(After.Status, Case.StatusAfter);
    }
    // The occupants are untouched.
    EXPECT_EQ(Bill(OnWindow).Status, "OPEN");
    // The refused attempt on Window did not take the bill over; its owner is still Ann.
    EXPECT_EQ(Bill(OnWindow).UserName, "Ann");
    // The training bill that blocked Patio keeps its table.
    EXPECT_EQ(Bill(TrainingOnPatio).TableId, FPatio);
    // The already-parked bill kept its customer: the update only parks open bills.
    EXPECT_EQ(Bill(StoredAtBar).CustomerName, "Guest 3");
}

// The limit is 160 bytes: 200 ASCII letters are cut to 160.
TEST_F(TTablesTest, CustomerNameIsCutToWholeCharactersWithin160Bytes)
{
    const int32_t Plain = AddBill("OPEN");
    ASSERT_TRUE(Store().Sales().StoreBillAtTable(Plain, FBar, std::string(200, 'a')));
    EXPECT_EQ(Bill(Plain).CustomerName, std::string(160, 'a'));

    // After a leading "x" the 80th two-byte "é" would straddle the limit, so it goes whole.
    std::string Accented = "x";
    // Builds 201 bytes: "x" plus 100 two-byte sequences. The 80th sequence fills bytes 160 and
    // 161, so the 160-byte cut would split it. It is dropped, leaving 1 + 79 × 2 = 159 bytes.
    for (int Index = 0; Index < 100; ++Index)
        Accented += "\xC3\xA9";
    const int32_t WithAccents = AddBill("OPEN");
    ASSERT_TRUE(Store().Sales().StoreBillAtTable(WithAccents, FWindow, Accented));
    EXPECT_EQ(Bill(WithAccents).CustomerName, Accented.substr(0, 159));
}

// A parked real bill and an open training bill both block the table. A paid bill does not.
TEST_F(TTablesTest, AssignToTableRefusesAnOccupiedTableEvenByATrainingBill)
{
    const int32_t BillId = AddBill("OPEN");
    AddBill("STORED", FWindow);
    AddBill("OPEN", FPatio, {}, TRAINING_BILL_NOTES);
    AddBill("PAID", FBar);

    // Both tables are refused, and the bill is left with no table (TableId 0).
    EXPECT_FALSE(Store().Sales().AssignBillToTable(BillId, FWindow));
    EXPECT_FALSE(Store().Sales().AssignBillToTable(BillId, FPatio));
    EXPECT_EQ(Bill(BillId).TableId, 0);
    // A settled bill no longer holds its table.
    EXPECT_TRUE(Store().Sales().AssignBillToTable(BillId, FBar));
    EXPECT_EQ(Bill(BillId).TableId, FBar);
    // The bill's own place does not count against it.
    EXPECT_TRUE(Store().Sales().AssignBillToTable(BillId, FBar));
}

// --- the table plan and open-bill lists ---

TEST_F(TTablesTest, TablePlanShowsActiveTablesWithTheirOpenBillAndBalance)
{
    // Display number 0 makes the plan fall back to the internal number. A total of 30 minus
    // tenders of 10 and 2.50 gives the balance of 17.50 checked below.
    const int32_t OnWindow = AddBill("STORED", FWindow, Amount(30), "", 0);
    // The location is set by SQL because AddBill has no location parameter.
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET location_name='Garden' WHERE id=:p1;",
                          {OnWindow});
    Store().Sales().AddBillTender(OnWindow, "TENDER_CASH", "Cash", Amount(10));
    Store().Sales().AddBillTender(OnWindow, "TENDER_CASH", "Cash", Amount(2.50));
    AddBill("OPEN", FPatio, Amount(12), TRAINING_BILL_NOTES);
    AddBill("PAID", FBar, Amount(8));
    // An open bill on the inactive table, which must not make that table appear in the plan.
    AddBill("OPEN", FOld, Amount(5));

    const TPosTableSummaryArray Tables = Store().Sales().LoadRestaurantTables();
    // Three tables are expected, so "Old" is left out even though it has an open bill. Bar and
    // Patio share sort order 1 and are expected in that order.
    ASSERT_EQ(Tables.size(), 3u);
    EXPECT_EQ(Tables[0].TableName, "Bar");
    EXPECT_EQ(Tables[1].TableName, "Patio");
    EXPECT_EQ(Tables[2].TableName, "Window");
    for (const TPosTableSummary &Table : Tables) {
        EXPECT_EQ(Table.AreaName, "Terrace");
        EXPECT_EQ(Table.Seats, 6);
    }
    // A settled bill and a training bill leave their tables free.
    for (size_t Index : {0u, 1u}) {
        SCOPED_TRACE(Tables[Index].TableName);
        EXPECT_EQ(Tables[Index].ActiveBillId, 0);
        EXPECT_EQ(Tables[Index].ActiveBillNo, 0);
        EXPECT_EQ(Tables[Index].CustomerName, "");
        EXPECT_EQ(Tables[Index].Balance, Currency());
    }
    const TPosTableSummary &Window = Tables[2];
    EXPECT_EQ(Window.Id, FWindow);
    EXPECT_EQ(Window.ActiveBillId, OnWindow);
    // Without a display number the internal number is shown.
    EXPECT_EQ(Window.ActiveBillNo, Bill(OnWindow).BillNo);
    // "Guest 1", because OnWindow is the first bill added in this test.
    EXPECT_EQ(Window.CustomerName, "Guest 1");
    EXPECT_EQ(Window.LocationName, "Garden");
    EXPECT_EQ(Window.Balance, Amount(17.50));

    // Even with the training bill, the patio is not free for a real one.
    EXPECT_EQ(Store().Sales().LoadOpenBillByTable(FPatio), 0);
    // LoadOpenBillByTable and the plan ignore the training bill, but parking a real bill still
    // treats Patio as taken.
    EXPECT_FALSE(Store().Sales().StoreBillAtTable(AddBill("OPEN"), FPatio, "Jo"));
}

TEST_F(TTablesTest, OpenBillsListsOpenAndStoredRealBillsNewestFirst)
{
    // Stored is added after Open. The expected order Stored, Open therefore means the newest comes
    // first.
    const int32_t Open = AddBill("OPEN", 0, Amount(10));
    const int32_t Stored = AddBill("STORED", FBar, Amount(20));
    AddBill("OPEN", 0, {}, TRAINING_BILL_NOTES);
    AddBill("PAID");
    AddBill("CLOSED");
    AddBill("REFUND");
    Store().Sales().AddBillTender(Stored, "TENDER_CASH", "Cash", Amount(5));

    // Only the open and the stored real bills are listed. Training, paid, closed and refunded
    // bills are not.
    const TPosBillSummaryArray Bills = Store().Sales().LoadOpenBills();
    ASSERT_EQ(Bills.size(), 2u);
    EXPECT_EQ(Bills[0].Id, Stored);
    EXPECT_EQ(Bills[1].Id, Open);
    // Filled exactly as a single bill is.
    const TPosBillSummary Single = Bill(Stored);
    EXPECT_EQ(Bills[0].TableName, Single.TableName);
    EXPECT_EQ(Bills[0].DisplayBillNo, Single.DisplayBillNo);
    EXPECT_EQ(Bills[0].CustomerName, Single.CustomerName);
    EXPECT_EQ(Bills[0].PaidAmount, Amount(5));
    // The balance is the total of 20 minus the 5 paid, which is 15.
    EXPECT_EQ(Bills[0].BalanceDue, Amount(15));
}

TEST_F(TTablesTest, OpenBillByTableIsTheNewestRealOne)
{
    // A table with no bill gives 0.
    EXPECT_EQ(Store().Sales().LoadOpenBillByTable(FBar), 0);
    AddBill("OPEN", FBar);
    const int32_t Newer = AddBill("STORED", FBar);
    AddBill("OPEN", FBar, {}, TRAINING_BILL_NOTES);
    AddBill("PAID", FBar);
    // The later real bill wins over the earlier open one. The training and paid bills added after
    // it are ignored.
    EXPECT_EQ(Store().Sales().LoadOpenBillByTable(FBar), Newer);
}

TEST_F(TTablesTest, HasOpenBillsIgnoresTrainingAndSettledBills)
{
    EXPECT_FALSE(Store().Sales().HasOpenBills());
    AddBill("OPEN", 0, {}, TRAINING_BILL_NOTES);
    AddBill("STORED", 0, {}, TRAINING_BILL_NOTES);
    AddBill("PAID");
    AddBill("CLOSED");
    EXPECT_FALSE(Store().Sales().HasOpenBills());
    // A parked real bill counts as open.
    AddBill("STORED");
    EXPECT_TRUE(Store().Sales().HasOpenBills());
}

// --- location and kitchen messages ---

TEST_F(TTablesTest, LocationIsStoredTrimmed)
{
    const int32_t BillId = AddBill("OPEN");
    // The location id is stored as given and the name is trimmed.
    Store().Sales().SetBillLocation(BillId, 4, "  Garden  ");
    EXPECT_EQ(Bill(BillId).LocationId, 4);
    EXPECT_EQ(Bill(BillId).LocationName, "Garden");
    // Bill id 0 is ignored, and the real bill keeps location 4.
    Store().Sales().SetBillLocation(0, 5, "Hall");
    EXPECT_EQ(Bill(BillId).LocationId, 4);
}

TEST_F(TTablesTest, KitchenMessagesAreKeptTrimmedInEntryOrderPerBill)
{
    const int32_t BillId = AddBill("OPEN");
    const int32_t OtherBillId = AddBill("OPEN");
    Store().Sales().AddKitchenMessage(BillId, "  No onions ");
    // A message of only whitespace is dropped, as is one sent to bill 0.
    Store().Sales().AddKitchenMessage(BillId, " \t ");
    Store().Sales().AddKitchenMessage(0, "Lost");
    Store().Sales().AddKitchenMessage(OtherBillId, "Other");
    Store().Sales().AddKitchenMessage(BillId, "Allergy: nuts");

    const TBillKitchenMessageArray Messages = Store().Sales().LoadBillKitchenMessages(BillId);
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0].MessageText, "No onions");
    EXPECT_EQ(Messages[1].MessageText, "Allergy: nuts");
    // Ids go up in the order the messages were entered.
    EXPECT_LT(Messages[0].Id, Messages[1].Id);
    for (const TBillKitchenMessage &Message : Messages) {
        EXPECT_EQ(Message.BillId, BillId);
        EXPECT_NE(Message.CreatedAt, "");
    }
    // The count covers the whole table: two messages for BillId and one for the other bill, so
    // neither dropped message was written anywhere.
    EXPECT_EQ(
        Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_kitchen_messages;", {}, 0), 3);
}

} // namespace
