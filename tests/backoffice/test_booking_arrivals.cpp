// Bookings on a real store: the cache a sync answer fills, the identity that owns it, the
// check-in answers, and the arrival reserved and imported as a bill.
#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uBookingArrivals.h"
#include "uPrinterSandbox.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// Runs the booking-arrival flow against a real sales store. Sync answers fill a per-site booking
// cache that belongs to an identity key. PrepareArrival reserves an open bill with a pending
// arrival row and a key. ImportArrival then turns the confirmed booking's items and deposit into
// lines and tenders on that bill. The fixture binds the test identity to site SITE, so every
// Booking carries a matching customer_id unless a case overrides it. PrepareArrival must succeed
// before ImportArrival, ReleaseRejectedArrival or RecordArrivalError can find a reservation, while
// CheckInBookingOnline is driven through a fake post callback.
constexpr int64_t SITE = 41;

// Fixture whose helpers build booking, line and arrival JSON and run the reserve-then-import path
// with no network, using clerk 7 "Ann" and no table.
class BookingArrivals : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        FIdentity = std::make_unique<TTestTillIdentity>();
        // The site is saved under the key derived from the fixture identity. This is why a later
        // switch to another identity reads the site back as 0.
        TBookingArrivals(Store()).SetSite(CurrentBookingIdentityKey(FIdentity->Identity()), SITE);
        // Insertion order fixes the PLU mapping: the import test expects a "PLU1" line to resolve
        // to FLatte and a "PLU2" line to FCake.
        FLatte = AddProduct(Item("Latte")); // PLU1
        FCake = AddProduct(Item("Cake"));   // PLU2
    }
    void TearDown() override
    {
        // Tear-down runs in reverse of SetUp, releasing the identity before the base store goes
        // away.
        FIdentity.reset();
        TSaleStoreTest::TearDown();
    }

    // Minimal confirmed booking for SITE with no items and no deposit. The import test expects its
    // reference, starts_at and party_size in the bill notes, for example "BK-1" for id 1. The
    // lowercase currency code is accepted, while "EUR" is refused.
    static TJson Booking(int64_t AId, const std::string &AStartsAt = "2026-12-12 19:00:00")
    {
        return TJson{{"id", AId},
                     {"customer_id", SITE},
                     {"status", "CONFIRMED"},
                     {"starts_at", AStartsAt},
                     {"type", "table"},
                     {"name", "Ada Lovelace"},
                     {"party_size", 4},
                     {"reference", "BK-" + std::to_string(AId)},
                     {"currency_code", "gbp"},
                     {"deposit_paid_pence", 0},
                     {"items", TJson::array()}};
    }
    // Price is in pence and tax_rate is a fraction, 0.2 by default. The name "Item <PLU>" is what
    // the imported line stores as product_name.
    static TJson LineItem(const std::string &APlu, double AQuantity, int64_t APence,
                          double ATaxRate = 0.2)
    {
        return TJson{{"plu_code", APlu},
                     {"name", "Item " + APlu},
                     {"quantity", AQuantity},
                     {"tax_rate", ATaxRate},
                     {"unit_price_pence", APence}};
    }
    // Stands in for the server's confirmed arrival. ImportArrival checks its state and
    // local_bill_id against the local reservation.
    static TJson Arrival(int32_t ABillId, const std::string &AState = "ARRIVED")
    {
        return TJson{{"state", AState}, {"local_bill_id", ABillId}, {"table_name", "T1"}};
    }
    // The booking reserved and imported as confirmed; the bill, or 0 with the error.
    int32_t Arrive(const TJson &ABooking, std::string &AError)
    {
        int32_t BillId = 0;
        std::string Key;
        // Clerk 7 "Ann" with table id 0 and an empty table name, which the table test shows means
        // no table. The arrival key is not needed here.
        if (!TBookingArrivals(Store()).PrepareArrival(ABooking, 7, "Ann", 0, "", BillId, Key,
                                                      AError))
            return 0;
        int32_t Imported = 0;
        // Feeding Arrival(BillId) confirms the arrival for the bill just reserved. A refusal
        // yields 0 with AError set.
        return TBookingArrivals(Store()).ImportArrival(ABooking, Arrival(BillId), Imported, AError)
                   ? Imported
                   : 0;
    }
    void Answer(const std::string &AAnswer)
    {
        // Applies a raw sync answer with sandboxed printers and empty request facts. A bad booking
        // list still counts as accepted and only records booking_cache_last_error, so this assert
        // passes for those cases.
        const TBackOfficeAnswerResult Result =
            TBackOfficeAnswerApplier(Store(), SandboxPrinters(), {})
                .Apply(AAnswer, TBackOfficeRequestFacts());
        ASSERT_TRUE(Result.Accepted) << Result.Error;
    }
    std::vector<int64_t> ListedIds()
    {
        std::vector<int64_t> Ids;
        // LoadCached returns entries in start-time order, so the ids come back sorted rather than
        // in answer order.
        for (const auto &Listed : TBookingArrivals(Store()).LoadCached())
            Ids.push_back(Listed["id"].get<int64_t>());
        return Ids;
    }

    std::unique_ptr<TTestTillIdentity> FIdentity;
    int32_t FLatte = 0;
    int32_t FCake = 0;
};

TEST_F(BookingArrivals, IdentityKeyIgnoresEmailCaseAndBlanksButNotTheAccountCode)
{
    const std::string Key = CurrentBookingIdentityKey(FIdentity->Identity());
    // The key is 32 lowercase hex characters.
    EXPECT_EQ(Key.size(), 32u);
    EXPECT_EQ(Key.find_first_not_of("0123456789abcdef"), std::string::npos);
    FIdentity.reset();
    // An identity with nothing signed on gives an empty key instead of a hash.
    EXPECT_EQ(CurrentBookingIdentityKey(TTillIdentity()), "");
    struct TCase {
        const char *Email;
        const char *Code;
        bool Same;
    } const Cases[] = {{"till@example.com", "ACC-1", true},
                       {"  Till@EXAMPLE.com \t", "ACC-1", true},
                       {"till@example.com", "ACC-2", false},
                       {"other@example.com", "ACC-1", false}};
    // Cases marked Same must hash to the fixture's key. Surrounding blanks and letter case in the
    // email are therefore removed before hashing, while a different account code always gives a
    // different key.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Email + std::string(" ") + Case.Code);
        TTestTillIdentity Identity(Case.Email, Case.Code);
        EXPECT_EQ(CurrentBookingIdentityKey(Identity.Identity()) == Key, Case.Same);
    }
}

// The cases run in order on one store. "filled" stores ids 1 and 2, and every later bad answer
// must leave those two whole. A non-array bookings value is ignored without an error. Only an
// empty array clears the cache.
TEST_F(BookingArrivals, SyncAnswersReplaceTheCacheWholeOrNotAtAll)
{
    const auto Bookings = [](std::vector<TJson> AList) {
        TJson Array = TJson::array();
        for (auto &Entry : AList)
            Array.push_back(std::move(Entry));
        return Array;
    };
    TJson Many = TJson::array();
    // 5001 entries are refused as too many, so the cache cap is below that count.
    for (int64_t Id = 1; Id <= 5001; ++Id)
        Many.push_back(Booking(Id));
    // One foreign entry among good ones is enough to reject the whole answer.
    TJson Foreign = Booking(9);
    Foreign["customer_id"] = SITE + 1;
    const TJson Filled = Bookings({Booking(1), Booking(2)});
    struct TCase {
        const char *Name;
        TJson Bookings;
        std::vector<int64_t> Listed;
        const char *Error;
    } const Cases[] = {
        {"filled", Filled, {1, 2}, ""},
        {"5001", Many, {1, 2}, "Too many booking cache entries."},
        {"another site",
         Bookings({Booking(3), Foreign}),
         {1, 2},
         "The booking cache does not belong to this site."},
        {"not an object", Bookings({Booking(3), TJson(7)}), {1, 2}, "Invalid booking cache entry."},
        {"id 0", Bookings({Booking(0)}), {1, 2}, "The booking cache does not belong to this site."},
        {"not an array", TJson::object(), {1, 2}, ""},
        {"empty", TJson::array(), {}, ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Cleared before each answer so an earlier case's error cannot satisfy this case's check.
        TBackOfficeSettings(Store()).Put("booking_cache_last_error", "");
        const TJson Sync = {{"ok", true},
                            {"booking_site_customer_id", SITE},
                            {"booking_sync_available", true},
                            {"bookings", Case.Bookings}};
        Answer(Sync.dump());
        EXPECT_EQ(ListedIds(), Case.Listed);
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("booking_cache_last_error", ""), Case.Error);
    }
    // Without "booking_sync_available" the bookings are not read.
    Answer(TJson{{"ok", true}, {"bookings", Filled}}.dump());
    EXPECT_TRUE(ListedIds().empty());
}

TEST_F(BookingArrivals, ANewIdentityEmptiesTheCacheBeforeTheNextRequest)
{
    const TJson List = TJson::array({Booking(1)});
    // Storing the list also stamps CacheUpdatedAt.
    TBookingArrivals(Store()).StoreCache(&List);
    ASSERT_EQ(ListedIds(), std::vector<int64_t>{1});
    EXPECT_FALSE(TBookingArrivals(Store()).CacheUpdatedAt().empty());

    // Setting the key SetUp already used changes nothing: the cache and site stay.
    TBookingArrivals(Store()).SetIdentity(CurrentBookingIdentityKey(FIdentity->Identity()));
    EXPECT_EQ(ListedIds(), std::vector<int64_t>{1});
    EXPECT_EQ(TBookingArrivals(Store()).BookingSiteId(), SITE);

    // Only the account code differs, which the identity test shows yields a different key.
    FIdentity = std::make_unique<TTestTillIdentity>("till@example.com", "ACC-OTHER");
    // A new key empties the cache, zeroes the site, records the new key and clears the update
    // stamp.
    TBookingArrivals(Store()).SetIdentity(CurrentBookingIdentityKey(FIdentity->Identity()));
    EXPECT_TRUE(ListedIds().empty());
    EXPECT_EQ(TBookingArrivals(Store()).BookingSiteId(), 0);
    EXPECT_EQ(TBookingArrivals(Store()).IdentityKey(),
              CurrentBookingIdentityKey(FIdentity->Identity()));
    EXPECT_EQ(TBookingArrivals(Store()).CacheUpdatedAt(), "");
    // With no site, an answer's bookings are not kept.
    TBookingArrivals(Store()).StoreCache(&List);
    EXPECT_TRUE(ListedIds().empty());
}

TEST_F(BookingArrivals, TheListIsInTimeOrderStableAndKeepsPendingArrivals)
{
    // Expected order is 4, 2, 1, 3. The empty start time comes first, then ascending times. Ids 1
    // and 3 share a time and keep their input order.
    const TJson List =
        TJson::array({Booking(1, "2026-12-12 20:00:00"), Booking(2, "2026-12-12 18:00:00"),
                      Booking(3, "2026-12-12 20:00:00"), Booking(4, "")});
    TBookingArrivals(Store()).StoreCache(&List);
    EXPECT_EQ(ListedIds(), (std::vector<int64_t>{4, 2, 1, 3}));

    int32_t BillId = 0;
    std::string Key;
    std::string Error;
    // Reserves booking 1 without importing it, leaving a pending arrival.
    ASSERT_TRUE(
        TBookingArrivals(Store()).PrepareArrival(List[0], 7, "Ann", 0, "", BillId, Key, Error))
        << Error;
    const TJson Later = TJson::array({List[1]});
    TBookingArrivals(Store()).StoreCache(&Later);
    // Booking 1 is absent from the new list but stays listed, because its arrival is still
    // pending.
    EXPECT_EQ(ListedIds(), (std::vector<int64_t>{2, 1}));
}

TEST_F(BookingArrivals, BookingTimesReadAsUtc)
{
    const QDateTime Expected(QDate(2026, 7, 1), QTime(18, 30), Qt::UTC);
    // A time without a zone is read as UTC after the blanks around it are trimmed. "Z" and numeric
    // offsets are converted. The result is compared in local time.
    EXPECT_EQ(BookingLocalDateTime(" 2026-07-01 18:30:00 "), Expected.toLocalTime());
    EXPECT_EQ(BookingLocalDateTime("2026-07-01T18:30:00Z"), Expected.toLocalTime());
    EXPECT_EQ(BookingLocalDateTime("2026-07-01T20:30:00+02:00"), Expected.toLocalTime());
    // Text that is not a date throws instead of returning an invalid time.
    EXPECT_THROW(BookingLocalDateTime("tonight"), std::exception);
}

// Worked numbers for the first case: 3 × 250 pence = 7.50 total. Its 20% tax is treated as
// included, 7.50 − 7.50/1.2 = 1.25, leaving a subtotal of 6.25. The 500 pence deposit becomes a
// 5.00 tender and does not reduce Total.
TEST_F(BookingArrivals, ImportTurnsItemsAndDepositIntoTheReservedBill)
{
    TJson Three = Booking(1);
    Three["items"] = TJson::array({LineItem("PLU1", 3, 250)});
    Three["deposit_paid_pence"] = 500;
    TJson Third = Booking(2);
    Third["items"] = TJson::array({LineItem("PLU2", 0.333, 100, 0)});
    TJson DepositOnly = Booking(3);
    DepositOnly["deposit_paid_pence"] = 1000;
    struct TCase {
        const char *Name;
        TJson Booking;
        double Total, Tax, Subtotal, Deposit;
        int32_t Lines;
    } const Cases[] = {
        {"three at 2.50", Three, 7.50, 1.25, 6.25, 5.00, 1},
        {"a third", Third, 0.33, 0.00, 0.33, 0.00, 1},
        {"deposit only", DepositOnly, 0.00, 0.00, 0.00, 10.00, 0},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Error;
        const int32_t BillId = Arrive(Case.Booking, Error);
        ASSERT_NE(BillId, 0) << Error;
        const TPosBillSummary Summary = Bill(BillId);
        EXPECT_EQ(Summary.Status, "OPEN");
        EXPECT_EQ(Summary.Total, Amount(Case.Total));
        EXPECT_EQ(Summary.Tax, Amount(Case.Tax));
        EXPECT_EQ(Summary.Subtotal, Amount(Case.Subtotal));
        EXPECT_EQ(Store().Sales().BillBookingDeposit(BillId), Amount(Case.Deposit));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_lines WHERE bill_id=:p1;", {BillId}),
                  Case.Lines);
        EXPECT_EQ(Summary.Notes, "Booking " + Case.Booking["reference"].get<std::string>() +
                                     " | 2026-12-12 19:00:00 | 4 people");
        // Queried with true the bill has no arrival, with false it has one. The import therefore
        // leaves an arrival that is no longer pending.
        EXPECT_FALSE(Store().Sales().BillHasBookingArrival(BillId, true));
        EXPECT_TRUE(Store().Sales().BillHasBookingArrival(BillId, false));
    }
    // Each deposit tender's external reference is "<site>:<booking id>". Booking 2 paid nothing,
    // so only bookings 1 and 3 have tender rows.
    const std::string Reference = std::to_string(SITE) + ":1";
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbSales,
                        "SELECT tender_caption, amount, provider, external_reference FROM "
                        "bill_tenders WHERE tender_code='TENDER_BOOKING_DEPOSIT' ORDER BY id;"),
              (std::vector<std::string>{"Booking deposit|5.0|BOOKING_DEPOSIT|" + Reference,
                                        "Booking deposit|10.0|BOOKING_DEPOSIT|" +
                                            std::to_string(SITE) + ":3"}));
    // Quantities and prices are stored in pounds, and product_id is resolved from the PLU. The
    // 0.333 line total is stored already rounded to 0.33.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbSales,
                        "SELECT product_id, product_name, qty, unit_price, line_total FROM "
                        "bill_lines ORDER BY id;"),
              (std::vector<std::string>{std::to_string(FLatte) + "|Item PLU1|3.0|2.5|7.5",
                                        std::to_string(FCake) + "|Item PLU2|0.333|1.0|0.33"}));
}

// Each case breaks one rule on an otherwise valid booking and expects that rule's message. No
// refusal may leave a bill behind.
TEST_F(BookingArrivals, ValidationRefusesWithTheFirstBrokenRule)
{
    const auto With = [](const char *AKey, TJson AValue) {
        TJson Result = Booking(1);
        Result[AKey] = std::move(AValue);
        return Result;
    };
    // A PLU that matches no product is refused even with a product_id set.
    TJson UnknownPlu = LineItem("NOPE", 1, 100);
    UnknownPlu["product_id"] = 1;
    // A blank PLU with a product_id passes ValidateItems, so that id is enough to resolve the
    // item.
    TJson ById = LineItem(" ", 1, 100);
    ById["product_id"] = 2;
    TJson NoPrice = LineItem("PLU1", 1, 100);
    NoPrice.erase("unit_price_pence");
    struct TCase {
        const char *Name;
        TJson Booking;
        const char *Error;
    } const Cases[] = {
        {"other site", With("customer_id", SITE + 1), "This booking belongs to another site."},
        {"currency", With("currency_code", "EUR"), "The booking currency differs from this till."},
        {"deposit", With("deposit_paid_pence", -1), "Invalid booking deposit."},
        {"big deposit", With("deposit_paid_pence", 100000001), "Invalid booking deposit."},
        {"no items", With("items", TJson::object()),
         "Booking items are missing. Refresh bookings."},
        {"too many", With("items", TJson(std::vector<TJson>(1001, LineItem("PLU1", 1, 1)))),
         "Too many booking items."},
        {"item not object", With("items", TJson::array({1})), "Invalid booking item."},
        {"unknown PLU", With("items", TJson::array({UnknownPlu})),
         "Booking item \"Item NOPE\" (PLU NOPE) is missing or inactive on this till. Sync the "
         "catalogue and retry this booking."},
        {"quantity 0", With("items", TJson::array({LineItem("PLU1", 0, 100)})),
         "Invalid booking item price, quantity or tax."},
        {"quantity high", With("items", TJson::array({LineItem("PLU1", 10000.5, 100)})),
         "Invalid booking item price, quantity or tax."},
        {"tax above 1", With("items", TJson::array({LineItem("PLU1", 1, 100, 1.5)})),
         "Invalid booking item price, quantity or tax."},
        {"price missing", With("items", TJson::array({NoPrice})),
         "Invalid booking item price, quantity or tax."},
        {"not confirmed", With("status", "PENDING"), "Only confirmed bookings can arrive."},
        {"no id", With("id", 0), "Sign on and sync bookings before checking in."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        int32_t BillId = 0;
        std::string Key;
        std::string Error;
        EXPECT_FALSE(TBookingArrivals(Store()).PrepareArrival(Case.Booking, 7, "Ann", 0, "", BillId,
                                                              Key, Error));
        EXPECT_EQ(Error, Case.Error);
        EXPECT_EQ(BillId, 0);
    }
    // No refusal left a bill behind.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 0);
    EXPECT_NO_THROW(TBookingArrivals(Store()).ValidateItems(With("items", TJson::array({ById}))));
}

TEST_F(BookingArrivals, AReservationIsReusedAndATakenTableRefusedBeforeAnyBill)
{
    Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES ('T1');");
    // last_insert_rowid gives the id of the table row just inserted, so TableId names a real
    // table.
    const int32_t TableId = Store().Sql().QueryInteger(SALES, "SELECT last_insert_rowid();", {}, 0);
    int32_t First = 0;
    int32_t Second = 0;
    std::string Key;
    std::string SecondKey;
    std::string Error;
    ASSERT_TRUE(TBookingArrivals(Store()).PrepareArrival(Booking(1), 7, "Ann", TableId, "T1", First,
                                                         Key, Error))
        << Error;
    // The arrival key is 36 uppercase hex characters with dashes.
    EXPECT_EQ(Key.size(), 36u);
    EXPECT_EQ(Key.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_EQ(Bill(First).TableId, TableId);
    EXPECT_EQ(Bill(First).Notes, "Booking BK-1 - arrival awaiting confirmation");
    EXPECT_TRUE(Store().Sales().BillHasBookingArrival(First, true));
    // A second prepare for the same booking returns the first bill and key, even with another
    // clerk and no table.
    ASSERT_TRUE(TBookingArrivals(Store()).PrepareArrival(Booking(1), 8, "Bob", 0, "", Second,
                                                         SecondKey, Error));
    EXPECT_EQ(Second, First);
    EXPECT_EQ(SecondKey, Key);

    // Booking 2 asks for the occupied table and is refused before a bill is created, so the bill
    // count stays 1.
    EXPECT_FALSE(TBookingArrivals(Store()).PrepareArrival(Booking(2), 7, "Ann", TableId, "T1",
                                                          Second, SecondKey, Error));
    EXPECT_EQ(Error, "This table already has an open bill. Choose another table.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 1);
}

TEST_F(BookingArrivals, ImportRefusalsLeaveTheReservedBillUntouched)
{
    TJson Confirmed = Booking(1);
    Confirmed["items"] = TJson::array({LineItem("PLU1", 1, 300)});
    int32_t BillId = 0;
    std::string Key;
    std::string Error;
    ASSERT_TRUE(
        TBookingArrivals(Store()).PrepareArrival(Confirmed, 7, "Ann", 0, "", BillId, Key, Error));
    // Differs only in customer_id, so the site check is the sole cause of its refusal.
    TJson Foreign = Confirmed;
    Foreign["customer_id"] = SITE + 1;
    // Booking 99 was never prepared, so no reservation exists for it.
    TJson Unknown = Booking(99);
    struct TCase {
        const char *Name;
        TJson Booking;
        TJson Arrival;
        const char *Error;
    } const Cases[] = {
        {"no reservation", Unknown, Arrival(BillId),
         "The local booking arrival reservation is missing."},
        {"other bill", Confirmed, Arrival(BillId + 1),
         "This booking was assigned to another bill."},
        {"not arrived", Confirmed, Arrival(BillId, "BOOKED"),
         "The booking arrival has not been confirmed."},
        {"other site", Foreign, Arrival(BillId), "The booking response belongs to another site."},
        {"paid", Confirmed, Arrival(BillId, "paid"),
         "This booking is already marked paid. Check its original bill."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        int32_t Imported = 0;
        EXPECT_FALSE(
            TBookingArrivals(Store()).ImportArrival(Case.Booking, Case.Arrival, Imported, Error));
        EXPECT_EQ(Error, Case.Error);
    }
    // The clerk rang something up on the reserved bill meanwhile.
    Add(BillId, FCake, 1, 2.00);
    int32_t Imported = 0;
    // Any entry already on the reserved bill blocks the import. The added line and the pending
    // flag both survive.
    EXPECT_FALSE(
        TBookingArrivals(Store()).ImportArrival(Confirmed, Arrival(BillId), Imported, Error));
    EXPECT_EQ(Error, "The pending booking bill contains other entries. It was not overwritten.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_lines WHERE bill_id=:p1;", {BillId}), 1);
    EXPECT_TRUE(Store().Sales().BillHasBookingArrival(BillId, true));
}

TEST_F(BookingArrivals, AFailedWriteInEitherPhaseLeavesNothingOfIt)
{
    TJson Confirmed = Booking(1);
    Confirmed["items"] = TJson::array({LineItem("PLU1", 2, 300)});
    Confirmed["deposit_paid_pence"] = 200;
    // Only inserts and updates on booking_arrivals are counted. FailWriteNumber(1) makes the first
    // counted write fail, and 0 turns failing off.
    WatchWrites(Store(), SALES, {"INSERT ON booking_arrivals", "UPDATE ON booking_arrivals"});
    FailWriteNumber(Store(), SALES, 1);
    int32_t BillId = 0;
    std::string Key;
    std::string Error;
    EXPECT_FALSE(
        TBookingArrivals(Store()).PrepareArrival(Confirmed, 7, "Ann", 0, "", BillId, Key, Error));
    EXPECT_EQ(Error, "Injected write failure.");
    // Neither an arrival row nor a bill with a customer name survives the failed prepare.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM booking_arrivals;"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE customer_name<>'';"), 0);

    FailWriteNumber(Store(), SALES, 0);
    ASSERT_TRUE(
        TBookingArrivals(Store()).PrepareArrival(Confirmed, 7, "Ann", 0, "", BillId, Key, Error))
        << Error;
    // A failing arrival update during import rolls back the lines, tenders and total with it. The
    // bill stays pending, so the import can be retried.
    FailWriteNumber(Store(), SALES, 1);
    int32_t Imported = 0;
    EXPECT_FALSE(
        TBookingArrivals(Store()).ImportArrival(Confirmed, Arrival(BillId), Imported, Error));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_lines;"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_tenders;"), 0);
    EXPECT_EQ(Bill(BillId).Total, Currency());
    EXPECT_TRUE(Store().Sales().BillHasBookingArrival(BillId, true));

    FailWriteNumber(Store(), SALES, 0);
    EXPECT_TRUE(
        TBookingArrivals(Store()).ImportArrival(Confirmed, Arrival(BillId), Imported, Error))
        << Error;
    // 2 × 300 pence = 6.00. The 2.00 deposit is a tender and does not lower Total.
    EXPECT_EQ(Bill(BillId).Total, Amount(6.00));
    // A repeat after the import writes nothing and is no error.
    EXPECT_FALSE(
        TBookingArrivals(Store()).ImportArrival(Confirmed, Arrival(BillId), Imported, Error));
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_lines;"), 1);
}

TEST_F(BookingArrivals, ReleaseClosesOnlyAnEmptyPendingBillAndErrorsAreKeptShort)
{
    int32_t BillId = 0;
    std::string Key;
    std::string Error;
    ASSERT_TRUE(
        TBookingArrivals(Store()).PrepareArrival(Booking(1), 7, "Ann", 0, "", BillId, Key, Error));
    // Without the release flag nothing is released.
    EXPECT_FALSE(TBookingArrivals(Store()).ReleaseRejectedArrival(1, false));

    // 1500 characters are stored as the first 1000.
    TBookingArrivals(Store()).RecordArrivalError(1, std::string(1500, 'x'));
    EXPECT_EQ(Store().Sql().QueryString(SALES, "SELECT last_error FROM booking_arrivals;", {}, ""),
              std::string(1000, 'x'));

    int32_t Tendered = 0;
    ASSERT_TRUE(TBookingArrivals(Store()).PrepareArrival(Booking(2), 7, "Ann", 0, "", Tendered, Key,
                                                         Error));
    Store().Sales().AddBillTender(Tendered, "TENDER_CASH", "Cash", Amount(1.00));
    // A bill holding a tender is not released even with the flag, and its arrival stays pending.
    EXPECT_FALSE(TBookingArrivals(Store()).ReleaseRejectedArrival(2, true));
    EXPECT_TRUE(Store().Sales().BillHasBookingArrival(Tendered, true));

    // Only an empty pending bill is closed. Its table is cleared, a note is appended, and no
    // arrival stays attached.
    EXPECT_TRUE(TBookingArrivals(Store()).ReleaseRejectedArrival(1, true));
    const TPosBillSummary Released = Bill(BillId);
    EXPECT_EQ(Released.Status, "CLOSED");
    EXPECT_EQ(Released.TableId, 0);
    EXPECT_EQ(Released.Notes, "Booking BK-1 - arrival awaiting confirmation - server rejected "
                              "arrival; empty reservation released");
    EXPECT_FALSE(Store().Sales().BillHasBookingArrival(BillId, false));

    // An import empties the last error.
    int32_t Imported = 0;
    ASSERT_TRUE(
        TBookingArrivals(Store()).PrepareArrival(Booking(3), 7, "Ann", 0, "", BillId, Key, Error));
    TBookingArrivals(Store()).RecordArrivalError(3, "Offline.");
    ASSERT_TRUE(
        TBookingArrivals(Store()).ImportArrival(Booking(3), Arrival(BillId), Imported, Error))
        << Error;
    // "?" as the default tells a missing row apart from the empty error the import leaves.
    EXPECT_EQ(Store().Sql().QueryString(
                  SALES, "SELECT last_error FROM booking_arrivals WHERE booking_id=3;", {}, "?"),
              "");
}

TEST_F(BookingArrivals, ABookingBillIsNotClosedBehindItsArrival)
{
    int32_t Pending = 0;
    std::string Key;
    std::string Error;
    ASSERT_TRUE(
        TBookingArrivals(Store()).PrepareArrival(Booking(1), 7, "Ann", 0, "", Pending, Key, Error));
    TJson DepositOnly = Booking(2);
    DepositOnly["deposit_paid_pence"] = 500;
    const int32_t Imported = Arrive(DepositOnly, Error);
    ASSERT_NE(Imported, 0) << Error;
    const int32_t Ordinary = NewBill();
    // The same close is tried on a pending booking bill, an imported deposit-only bill and an
    // ordinary bill. Only the ordinary one may close.
    for (const int32_t BillId : {Pending, Imported, Ordinary})
        Store().Sales().CloseBillWithReason(BillId, 7, "Ann",
                                            "Empty order closed before training sign on");
    EXPECT_EQ(Bill(Pending).Status, "OPEN");
    EXPECT_EQ(Bill(Imported).Status, "OPEN");
    EXPECT_EQ(Bill(Ordinary).Status, "CLOSED");
}

TEST_F(BookingArrivals, CheckInAnswersAreReadStrictly)
{
    const TJson Confirmed = Booking(5);
    struct TCase {
        const char *Name;
        std::string Answer;
        bool Posted;
        bool Result;
        bool Safe;
        const char *Error;
    } const Cases[] = {
        {"offline", "", false, false, false, "Could not connect."},
        {"not json", "<html>", true, false, false, ""},
        {"array", "[]", true, false, false, "Invalid booking arrival response."},
        {"refused safe",
         R"({"ok":false,"code":"BOOKING_ARRIVAL_REJECTED","safe_to_release_empty_bill":true,"message":"Taken."})",
         true, false, true, "Taken."},
        {"refused no flag", R"({"ok":false,"code":"BOOKING_ARRIVAL_REJECTED"})", true, false, false,
         "The booking arrival was not accepted."},
        {"other code", R"({"ok":false,"code":"X","safe_to_release_empty_bill":true})", true, false,
         false, "The booking arrival was not accepted."},
        {"incomplete", R"({"ok":true,"booking":{"id":5}})", true, false, false,
         "The booking confirmation is incomplete. Retry this booking."},
        {"other booking", R"({"ok":true,"booking":{"id":6},"arrival":{}})", true, false, false,
         "The booking confirmation has a different booking number."},
        {"confirmed",
         TJson{{"ok", true}, {"booking", Confirmed}, {"arrival", {{"state", "ARRIVED"}}}}.dump(),
         true, true, false, ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Body;
        // Records the body and checks the endpoint path. It returns the case's answer and pass or
        // fail, and always supplies a transport error.
        const TBackOfficePost Post = [&](const std::string &APath, const std::string &ABody,
                                         std::string &AResponse, std::string &AError) {
            EXPECT_EQ(APath, "/api/backoffice-sync.php");
            Body = ABody;
            AResponse = Case.Answer;
            AError = "Could not connect.";
            return Case.Posted;
        };
        TJson Booked;
        TJson Arrived;
        std::string Error;
        // Starts true, so each failing case proves the function clears Safe instead of leaving it
        // alone.
        bool Safe = true;
        EXPECT_EQ(CheckInBookingOnline(FIdentity->Identity(), Post, 5, 12, 3, "T3", "KEY", Booked,
                                       Arrived, Error, Safe),
                  Case.Result);
        EXPECT_EQ(Safe, Case.Safe);
        // "not json" expects no fixed text, so for that case only a non-empty error is required.
        if (*Case.Error != '\0' || Case.Result) {
            EXPECT_EQ(Error, Case.Error);
        } else {
            EXPECT_FALSE(Error.empty());
        }
        // Booked and Arrived are filled only on success and stay null otherwise.
        EXPECT_EQ(Booked.is_null(), !Case.Result);
        EXPECT_EQ(Arrived.is_null(), !Case.Result);
        // Every case, offline included, posts a body. Parsing into ordered JSON checks the exact
        // field order, the 13 capabilities and that local_bill_id echoes the 12 passed in.
        const TJson Sent = TJson::parse(Body);
        std::vector<std::string> Keys;
        for (const auto &Entry : Sent.items())
            Keys.push_back(Entry.key());
        EXPECT_EQ(Keys, (std::vector<std::string>{
                            "action", "email", "account_code", "machine_hash", "platform",
                            "client_version", "client_capabilities", "booking_id", "arrival_key",
                            "local_bill_id", "table_id", "table_name"}));
        EXPECT_EQ(Sent["client_capabilities"].size(), 13u);
        EXPECT_EQ(Sent["local_bill_id"], 12);
    }
    // No identity: nothing is posted.
    FIdentity.reset();
    bool Posted = false;
    const TBackOfficePost Post = [&](const std::string &, const std::string &, std::string &,
                                     std::string &) { return Posted = true; };
    TJson Booked;
    TJson Arrived;
    std::string Error;
    bool Safe = false;
    EXPECT_FALSE(CheckInBookingOnline(TTillIdentity(), Post, 5, 12, 3, "T3", "KEY", Booked, Arrived,
                                      Error, Safe));
    EXPECT_FALSE(Posted);
    EXPECT_FALSE(Error.empty());
}

} // namespace
