// Tenders: manual tenders, the provider tender recorded once per reference, the audited
// cancellation of manual tenders, the card-payment locks and the booking tests.
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The error constants are compared with the returned Error text exactly, so wording changes in the
// store must be mirrored here.
const char *const DIFFERENT_DETAILS_ERROR =
    "The external payment reference is already assigned to different tender details.";
const char *const NO_PARTIAL_TENDER_ERROR = "This bill has no partial tender to cancel.";
const char *const OPEN_A_BILL_ERROR = "Open a bill before cancelling a tender.";
const char *const SIGN_ON_ERROR = "Sign on before cancelling a tender.";
const char *const PROVIDER_TENDER_ERROR =
    "A card, online or pending payment cannot be cancelled here. Resolve or refund it through "
    "its payment provider first.";

// The card-payment journal as the card-payment service creates it.
const char *const CARD_JOURNAL_SQL =
    "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, bill_id INTEGER NOT NULL DEFAULT 0, "
    "bill_no INTEGER NOT NULL DEFAULT 0, provider TEXT NOT NULL DEFAULT 'SUMUP_CLOUD', "
    "amount_minor INTEGER NOT NULL DEFAULT 0, currency TEXT NOT NULL DEFAULT 'GBP', "
    "minor_unit INTEGER NOT NULL DEFAULT 2, foreign_transaction_id TEXT NOT NULL UNIQUE, "
    "checkout_id TEXT UNIQUE, client_transaction_id TEXT UNIQUE, "
    "status TEXT NOT NULL DEFAULT 'UNKNOWN', provider_status TEXT NOT NULL DEFAULT '', "
    "message TEXT NOT NULL DEFAULT '', verified_successful INTEGER NOT NULL DEFAULT 0, "
    "tender_recorded INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "verified_at TEXT NOT NULL DEFAULT '');";

// A journal written before payments were marked as recorded tenders.
const char *const OLDER_CARD_JOURNAL_SQL =
    "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, bill_id INTEGER NOT NULL DEFAULT 0, "
    "foreign_transaction_id TEXT NOT NULL UNIQUE, status TEXT NOT NULL DEFAULT 'UNKNOWN', "
    "verified_successful INTEGER NOT NULL DEFAULT 0);";

// Fixture whose helpers insert bills, card-journal rows and raw tenders by SQL, and count rows
// afterwards to show what a call wrote.
class TTenderTest : public TStoreTest {
public:
    // Bill number and display number are the same value (:p1 is used twice). The status defaults
    // to OPEN.
    int32_t AddBill(Currency ATotal, const std::string &AStatus = "OPEN")
    {
        ++FLastBillNo;
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO bills (bill_no, display_bill_no, user_id, user_name, status, "
            "total) VALUES (:p1,:p1,1,'Ann',:p2,:p3);",
            {FLastBillNo, AStatus, ATotal});
        return Store().Sql().QueryInteger(SALES, "SELECT id FROM bills WHERE bill_no=:p1;",
                                          {FLastBillNo}, 0);
    }
    // CREATE TABLE IF NOT EXISTS makes a second call harmless. To switch to the other schema, a
    // test must drop the table first.
    void CreateCardJournal(const char *ASql = CARD_JOURNAL_SQL)
    {
        Store().Sql().ExecDirect(SALES, ASql);
    }
    // Each payment gets a new reference, REF-1, REF-2 and so on, because foreign_transaction_id is
    // UNIQUE.
    void AddCardPayment(int32_t ABillId, const std::string &AStatus, bool AVerified,
                        bool ATenderRecorded)
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO sumup_cloud_transactions (bill_id, foreign_transaction_id, "
            "status, verified_successful, tender_recorded) "
            "VALUES (:p1,:p2,:p3,:p4,:p5);",
            {ABillId, "REF-" + std::to_string(++FLastPayment), AStatus, AVerified,
             ATenderRecorded});
    }
    // Writes a tender row without AddBillTender's checks, so tests can place provider or odd-code
    // tenders. The caption is the code (:p2 is used twice), and the provider defaults to empty.
    void AddRawTender(int32_t ABillId, const std::string &ACode, Currency AAmount,
                      const std::string &AProvider = "")
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount, "
            "provider) VALUES (:p1,:p2,:p2,:p3,:p4);",
            {ABillId, ACode, AAmount, AProvider});
    }
    // The default of -1 tells a failed query apart from a bill with no tenders.
    int32_t TenderCount(int32_t ABillId)
    {
        return Store().Sql().QueryInteger(
            SALES, "SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1;", {ABillId}, -1);
    }
    int32_t AllTenderCount()
    {
        return Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_tenders;", {}, -1);
    }
    int32_t AuditCount()
    {
        return Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM tender_cancellation_audit;",
                                          {}, -1);
    }

    // The defaults differ from what the call should write: TenderId -1, WasAdded true, Error
    // "<unset>". A call that left an output untouched therefore fails the checks, for example the
    // expected TenderId 0 and WasAdded false on refusals.
    struct TExternalResult {
        bool Ok = false;
        int64_t TenderId = -1;
        bool WasAdded = true;
        std::string Error = "<unset>";
    };
    // Wraps AddExternalBillTenderIdempotent with default provider, code and caption, and collects
    // its outputs in one result.
    TExternalResult AddCard(int32_t ABillId, Currency AAmount, const std::string &AReference,
                            const std::string &AProvider = "SumUp",
                            const std::string &ACode = "TENDER_SUMUP_CARD",
                            const std::string &ACaption = "Card")
    {
        TExternalResult Result;
        Result.Ok = Store().Sales().AddExternalBillTenderIdempotent(
            ABillId, ACode, ACaption, AAmount, AProvider, AReference, Result.TenderId,
            Result.WasAdded, Result.Error);
        return Result;
    }

    int32_t FLastBillNo = 0;
    int32_t FLastPayment = 0;
};

// --- manual tenders and the card-payment lock ---

// The id returned is the row recorded: the one of its bill and amount, among other bills' rows.
TEST_F(TTenderTest, ManualTenderNeedsABillAndAPositiveAmountAndReturnsItsRow)
{
    // The cases interleave two bills, so a returned id that is not the row just written would fail
    // the per-bill match. Only positive amounts on bill ids above 0 write a row.
    const int32_t BillId = AddBill(Amount(20));
    const int32_t OtherBillId = AddBill(Amount(20));
    struct TCase {
        int32_t BillId;
        double Amount;
        int32_t Recorded;
    };
    const std::vector<TCase> Cases = {
        {OtherBillId, 2.50, 1}, {BillId, 5.00, 1}, {OtherBillId, 1.25, 1}, {BillId, 0.00, 0},
        {BillId, -1.00, 0},     {0, 5.00, 0},      {-1, 5.00, 0}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE("bill " + std::to_string(Case.BillId) + " amount " +
                     std::to_string(Case.Amount));
        // The count is taken before each call, so Recorded is the number of rows that call added.
        const int32_t Before = AllTenderCount();
        const int32_t Id =
            Store().Sales().AddBillTender(Case.BillId, "TENDER_CASH", "Cash", Amount(Case.Amount));
        EXPECT_EQ(AllTenderCount() - Before, Case.Recorded);
        if (!Case.Recorded) {
            EXPECT_EQ(Id, 0);
            continue;
        }
        const TPosBillTenderArray Stored = Store().Sales().LoadBillTenders(Case.BillId);
        int32_t Matching = 0;
        // Counts rows of this bill whose id and amount both match what was just added.
        for (const TPosBillTender &Tender : Stored)
            if (Tender.Id == Id && Tender.Amount == Amount(Case.Amount))
                ++Matching;
        EXPECT_EQ(Matching, 1) << "id " << Id;
    }
    // After the loop BillId holds only the 5.00 tender, since the 0 and -1 amounts were refused.
    const TPosBillTenderArray Tenders = Store().Sales().LoadBillTenders(BillId);
    ASSERT_EQ(Tenders.size(), 1u);
    EXPECT_EQ(Tenders[0].TenderCode, "TENDER_CASH");
    EXPECT_EQ(Tenders[0].Amount, Amount(5.00));
}

TEST_F(TTenderTest, WithoutACardJournalNoPaymentIsUnresolved)
{
    const int32_t BillId = AddBill(Amount(20));
    // There is no sumup_cloud_transactions table here, so nothing is unresolved and cash is
    // accepted.
    EXPECT_FALSE(Store().Sales().BillHasUnresolvedSumUpPayment(BillId));
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(5));
    EXPECT_EQ(TenderCount(BillId), 1);
}

// The older journal cannot tell a verified payment already taken as a tender from one that
// is not, so it keeps every verified payment unresolved.
TEST_F(TTenderTest, CardPaymentStatesDecideWhetherOtherTendersAreRefused)
{
    struct TCase {
        const char *Status;
        bool Verified;
        bool TenderRecorded;
        bool Unresolved;
        bool UnresolvedInOlderJournal;
    };
    // PENDING, and a status not otherwise listed ("unknown"), block the bill. A verified
    // SUCCESSFUL payment blocks it until it is marked as recorded. An unverified SUCCESSFUL,
    // FAILED or CANCELLED payment does not. In the older journal, verified SUCCESSFUL blocks
    // whether or not the case says recorded.
    const std::vector<TCase> Cases = {
        {"PENDING", false, false, true, true},      {"unknown", false, false, true, true},
        {"SUCCESSFUL", true, false, true, true},    {"SUCCESSFUL", true, true, false, true},
        {"SUCCESSFUL", false, false, false, false}, {"FAILED", false, false, false, false},
        {"CANCELLED", false, false, false, false},
    };
    for (bool OlderJournal : {false, true}) {
        for (const TCase &Case : Cases) {
            SCOPED_TRACE(std::string(Case.Status) + (Case.Verified ? " verified" : "") +
                         (Case.TenderRecorded ? " recorded" : "") +
                         (OlderJournal ? " (older journal)" : ""));
            // Dropping and recreating gives each case an empty journal of the chosen schema.
            Store().Sql().ExecDirect(SALES, "DROP TABLE IF EXISTS sumup_cloud_transactions;");
            CreateCardJournal(OlderJournal ? OLDER_CARD_JOURNAL_SQL : CARD_JOURNAL_SQL);
            const int32_t BillId = AddBill(Amount(20));
            const int32_t OtherBillId = AddBill(Amount(20));
            // The older schema has no tender_recorded column, so the helper cannot be used. The
            // reference OLD-<bill id> stays unique because bill ids keep growing.
            if (OlderJournal)
                Store().Sql().ExecSQL(
                    SALES,
                    "INSERT INTO sumup_cloud_transactions (bill_id, "
                    "foreign_transaction_id, status, verified_successful) "
                    "VALUES (:p1,:p2,:p3,:p4);",
                    {BillId, "OLD-" + std::to_string(BillId), Case.Status, Case.Verified});
            else
                AddCardPayment(BillId, Case.Status, Case.Verified, Case.TenderRecorded);

            const bool Expected = OlderJournal ? Case.UnresolvedInOlderJournal : Case.Unresolved;
            EXPECT_EQ(Store().Sales().BillHasUnresolvedSumUpPayment(BillId), Expected);
            // A payment on one bill never blocks another.
            EXPECT_FALSE(Store().Sales().BillHasUnresolvedSumUpPayment(OtherBillId));
            const int32_t Id =
                Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(5));
            // When refused, the cash tender writes no row and returns id 0. When allowed, it
            // writes exactly one row.
            EXPECT_EQ(TenderCount(BillId), Expected ? 0 : 1);
            EXPECT_EQ(Id == 0, Expected);
        }
    }
}

// --- provider tenders ---

TEST_F(TTenderTest, RepeatedProviderReferenceReturnsTheFirstTenderWithoutAddingAnother)
{
    const int32_t BillId = AddBill(Amount(20));
    // The reference and provider have spaces around them. They are stored trimmed, with the
    // provider in upper case, as checked below.
    const TExternalResult First = AddCard(BillId, Amount(12.50), " TX-1 ", " sumup ");
    ASSERT_TRUE(First.Ok) << First.Error;
    EXPECT_TRUE(First.WasAdded);
    EXPECT_GT(First.TenderId, 0);
    EXPECT_EQ(First.Error, "");

    // Provider in another letter case, code and caption in another case, amount within the
    // rounding of minor units: the same tender.
    const TExternalResult Again =
        AddCard(BillId, Amount(12.504), "TX-1", "SUMUP", "tender_sumup_card", "CARD");
    // 12.504 is accepted as the same amount, while 12.495 in the next test is refused.
    ASSERT_TRUE(Again.Ok) << Again.Error;
    EXPECT_FALSE(Again.WasAdded);
    EXPECT_EQ(Again.TenderId, First.TenderId);
    EXPECT_EQ(Again.Error, "");
    EXPECT_EQ(TenderCount(BillId), 1);

    auto Query =
        Store().Sql().OpenQuery(SALES,
                                "SELECT provider, external_reference, amount FROM bill_tenders "
                                "WHERE id=:p1;",
                                {First.TenderId});
    ASSERT_FALSE(Query->Eof());
    EXPECT_EQ(Query->AsString("provider"), "SUMUP");
    EXPECT_EQ(Query->AsString("external_reference"), "TX-1");
    // The row keeps the first call's amount of 12.50, not the repeat's 12.504.
    EXPECT_EQ(FieldCurrency(*Query, "amount"), Amount(12.50));
}

TEST_F(TTenderTest, ProviderReferenceWithOtherDetailsIsRefused)
{
    const int32_t BillId = AddBill(Amount(20));
    // A closed second bill, so the "other bill" case also meets a bill that is not open.
    const int32_t ClosedBillId = AddBill(Amount(20), "CLOSED");
    ASSERT_TRUE(AddCard(BillId, Amount(12.50), "TX-1").Ok);

    struct TCase {
        const char *Name;
        int32_t BillId;
        double Amount;
        const char *Code;
        const char *Caption;
    };
    const std::vector<TCase> Cases = {
        {"amount 0.01 higher", BillId, 12.51, "TENDER_SUMUP_CARD", "Card"},
        {"amount 0.005 lower", BillId, 12.495, "TENDER_SUMUP_CARD", "Card"},
        {"other code", BillId, 12.50, "TENDER_CARD", "Card"},
        {"other caption", BillId, 12.50, "TENDER_SUMUP_CARD", "Card payment"},
        {"other bill, closed", ClosedBillId, 12.50, "TENDER_SUMUP_CARD", "Card"},
    };
    // Each case reuses reference TX-1 and changes one detail from the first tender.
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TExternalResult Result =
            AddCard(Case.BillId, Amount(Case.Amount), "TX-1", "SUMUP", Case.Code, Case.Caption);
        // Nothing is left pending for a later write to commit.
        EXPECT_FALSE(Store().Sql().GetTx(SALES).Active());
        EXPECT_FALSE(Result.Ok);
        EXPECT_FALSE(Result.WasAdded);
        EXPECT_EQ(Result.Error, DIFFERENT_DETAILS_ERROR);
        // The table still holds only the first tender.
        EXPECT_EQ(AllTenderCount(), 1);
    }
}

TEST_F(TTenderTest, ReferencesDifferingInLetterCaseAreDifferentPayments)
{
    const int32_t BillId = AddBill(Amount(20));
    // Unlike the provider, the reference is compared with its letter case, so these are two
    // payments.
    const TExternalResult Upper = AddCard(BillId, Amount(5), "TX-A");
    const TExternalResult Lower = AddCard(BillId, Amount(5), "tx-a");
    ASSERT_TRUE(Upper.Ok && Lower.Ok);
    EXPECT_TRUE(Lower.WasAdded);
    EXPECT_NE(Upper.TenderId, Lower.TenderId);
    EXPECT_EQ(TenderCount(BillId), 2);
}

// Each case passes every earlier check and fails the next one, so the error text shows the order:
// bill id, amount, provider, reference, code, caption, then bill state. The -2 case fills every
// other field, to show that the amount is checked before them.
TEST_F(TTenderTest, ProviderTenderInputIsCheckedInOrderBeforeAnyWrite)
{
    const int32_t BillId = AddBill(Amount(20));
    const int32_t PaidBillId = AddBill(Amount(20), "PAID");
    struct TCase {
        int32_t BillId;
        double Amount;
        const char *Provider;
        const char *Reference;
        const char *Code;
        const char *Caption;
        const char *Error;
    };
    const std::vector<TCase> Cases = {
        {0, 0, "", "", "", "", "A valid bill is required."},
        {BillId, 0, "", "", "", "", "The tender amount must be greater than zero."},
        {BillId, -2, "SUMUP", "R", "C", "C", "The tender amount must be greater than zero."},
        {BillId, 2, " ", "", "", "", "The payment provider is required."},
        {BillId, 2, "SUMUP", " \t", "", "", "The external payment reference is required."},
        {BillId, 2, "SUMUP", "R", "", "", "The tender code is required."},
        {BillId, 2, "SUMUP", "R", "C", "  ", "The tender caption is required."},
        {PaidBillId, 2, "SUMUP", "R", "C", "C", "The bill is no longer open."},
        {9999, 2, "SUMUP", "R", "C", "C", "The bill is no longer open."},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Error);
        const TExternalResult Result = AddCard(Case.BillId, Amount(Case.Amount), Case.Reference,
                                               Case.Provider, Case.Code, Case.Caption);
        EXPECT_FALSE(Result.Ok);
        EXPECT_FALSE(Result.WasAdded);
        EXPECT_EQ(Result.TenderId, 0);
        EXPECT_EQ(Result.Error, Case.Error);
    }
    // None of the refused calls wrote a row.
    EXPECT_EQ(AllTenderCount(), 0);
}

TEST_F(TTenderTest, LongProviderTextsAreCutAndStillMatchOnRepeat)
{
    const int32_t BillId = AddBill(Amount(20));
    // Lengths of 250, 50 and 170 are expected to be cut to 200, 40 and 160. A repeat with the same
    // uncut input still matches the cut stored values.
    const std::string Reference(250, 'r');
    const std::string Provider(50, 'p');
    const std::string Caption(170, 'c');
    const TExternalResult First = AddCard(BillId, Amount(3), Reference, Provider, "CODE", Caption);
    ASSERT_TRUE(First.Ok) << First.Error;
    const TExternalResult Again = AddCard(BillId, Amount(3), Reference, Provider, "CODE", Caption);
    ASSERT_TRUE(Again.Ok) << Again.Error;
    EXPECT_FALSE(Again.WasAdded);
    EXPECT_EQ(Again.TenderId, First.TenderId);

    auto Query = Store().Sql().OpenQuery(
        SALES, "SELECT LENGTH(provider) AS provider_length, "
               "LENGTH(external_reference) AS reference_length, "
               "LENGTH(tender_caption) AS caption_length FROM bill_tenders;");
    ASSERT_FALSE(Query->Eof());
    EXPECT_EQ(Query->AsInteger("provider_length"), 40);
    EXPECT_EQ(Query->AsInteger("reference_length"), 200);
    EXPECT_EQ(Query->AsInteger("caption_length"), 160);
}

TEST_F(TTenderTest, DatabaseFailureWhileRecordingIsReportedOnOneLineAndWritesNothing)
{
    const int32_t BillId = AddBill(Amount(20));
    // A temporary trigger aborts every tender insert with a message containing CR LF.
    Store().Sql().ExecDirect(SALES, "CREATE TEMP TRIGGER fail_tender BEFORE INSERT ON bill_tenders "
                                    "BEGIN SELECT RAISE(ABORT, 'disk\r\nfull'); END;");
    const TExternalResult Result = AddCard(BillId, Amount(5), "TX-9");
    EXPECT_FALSE(Store().Sql().GetTx(SALES).Active());
    EXPECT_FALSE(Result.Ok);
    EXPECT_FALSE(Result.WasAdded);
    // "disk  full" has two spaces, so the CR and the LF each become a space and the error stays on
    // one line.
    EXPECT_NE(Result.Error.find("disk  full"), std::string::npos) << Result.Error;
    EXPECT_EQ(Result.Error.find_first_of("\r\n"), std::string::npos);

    // Once the trigger is gone the same reference is added as new, so the failed attempt left no
    // row behind.
    Store().Sql().ExecDirect(SALES, "DROP TRIGGER fail_tender;");
    EXPECT_EQ(AllTenderCount(), 0);
    EXPECT_TRUE(AddCard(BillId, Amount(5), "TX-9").WasAdded);
}

// --- cancelling partial tenders ---

TEST_F(TTenderTest, CancellingAPartialCashTenderAuditsItAndRestoresTheBalance)
{
    const int32_t BillId = AddBill(Amount(20));
    // Two manual tenders, 5 and 2.50, on a bill of 20. The second uses the lower-case code
    // "cheque".
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(5));
    Store().Sales().AddBillTender(BillId, "cheque", "Cheque", Amount(2.50));
    const TPosBillTenderArray Tenders = Store().Sales().LoadBillTenders(BillId);
    ASSERT_EQ(Tenders.size(), 2u);

    std::string Error = "<unset>";
    // On success the Error output is cleared to an empty string.
    ASSERT_TRUE(Store().Sales().CancelPartialTenders(BillId, 7, "Bob", Error)) << Error;
    EXPECT_EQ(Error, "");
    EXPECT_TRUE(Store().Sales().LoadBillTenders(BillId).empty());

    TPosBillSummary Bill;
    ASSERT_TRUE(Store().Sales().LoadBillSummary(BillId, Bill));
    EXPECT_EQ(Bill.PaidAmount, Currency());
    EXPECT_EQ(Bill.BalanceDue, Amount(20));

    // Audit rows are read in tender_id order alongside LoadBillTenders' result, so the loop
    // expects the loaded tenders in id order too.
    auto Query =
        Store().Sql().OpenQuery(SALES, "SELECT cancelled_at, bill_id, tender_id, tender_code, "
                                       "tender_caption, amount, user_id, user_name "
                                       "FROM tender_cancellation_audit ORDER BY tender_id;");
    for (const TPosBillTender &Tender : Tenders) {
        ASSERT_FALSE(Query->Eof());
        EXPECT_NE(Query->AsString("cancelled_at"), "");
        EXPECT_EQ(Query->AsInteger("bill_id"), BillId);
        EXPECT_EQ(Query->AsInteger("tender_id"), Tender.Id);
        EXPECT_EQ(Query->AsString("tender_code"), Tender.TenderCode);
        EXPECT_EQ(Query->AsString("tender_caption"), Tender.TenderCaption);
        EXPECT_EQ(FieldCurrency(*Query, "amount"), Tender.Amount);
        EXPECT_EQ(Query->AsInteger("user_id"), 7);
        EXPECT_EQ(Query->AsString("user_name"), "Bob");
        Query->Next();
    }
    EXPECT_TRUE(Query->Eof());
}

TEST_F(TTenderTest, CancellationRefusalsChangeNothing)
{
    struct TCase {
        const char *Name;
        double Total;
        const char *Status;
        double Cash;
        int32_t UserId;
        const char *UserName;
        // Applied after the cash tender.
        std::function<void(int32_t)> Arrange;
        const char *Error;
    };
    const auto Nothing = [](int32_t) {};
    // Clerk checks need an id above 0 and a non-blank name. Only an OPEN bill may be cancelled. A
    // balance of 0 or 0.004 (20 - 19.996) counts as no partial tender. A card tender, an ONLINE
    // code, a cash row carrying a provider, a pending card payment or an online order linked to
    // the bill all refuse the whole cancellation.
    const std::vector<TCase> Cases = {
        {"no clerk", 20, "OPEN", 5, 0, "Bob", Nothing, SIGN_ON_ERROR},
        {"blank clerk name", 20, "OPEN", 5, 7, "  ", Nothing, SIGN_ON_ERROR},
        {"stored bill", 20, "STORED", 5, 7, "Bob", Nothing, OPEN_A_BILL_ERROR},
        {"paid bill", 20, "PAID", 5, 7, "Bob", Nothing, OPEN_A_BILL_ERROR},
        {"no tender", 20, "OPEN", 0, 7, "Bob", Nothing, NO_PARTIAL_TENDER_ERROR},
        {"fully paid", 20, "OPEN", 20, 7, "Bob", Nothing, NO_PARTIAL_TENDER_ERROR},
        {"balance of 0.004", 20, "OPEN", 19.996, 7, "Bob", Nothing, NO_PARTIAL_TENDER_ERROR},
        {"cash and card", 20, "OPEN", 5, 7, "Bob",
         [this](int32_t ABillId) { ASSERT_TRUE(AddCard(ABillId, Amount(3), "TX-C").Ok); },
         PROVIDER_TENDER_ERROR},
        {"cash and online", 20, "OPEN", 5, 7, "Bob",
         [this](int32_t ABillId) { AddRawTender(ABillId, "ONLINE", Amount(3)); },
         PROVIDER_TENDER_ERROR},
        {"cash with a provider", 20, "OPEN", 5, 7, "Bob",
         [this](int32_t ABillId) { AddRawTender(ABillId, "TENDER_CASH", Amount(3), "TILL"); },
         PROVIDER_TENDER_ERROR},
        {"pending card payment", 20, "OPEN", 5, 7, "Bob",
         [this](int32_t ABillId) {
             // The journal is created on demand; IF NOT EXISTS lets a later case call this again.
             CreateCardJournal();
             AddCardPayment(ABillId, "PENDING", false, false);
         },
         PROVIDER_TENDER_ERROR},
        {"online order", 20, "OPEN", 5, 7, "Bob",
         [this](int32_t ABillId) {
             // The online_order_receipts table is written without being created here, so the
             // store's schema provides it.
             Store().Sql().ExecSQL(SALES,
                                   "INSERT INTO online_order_receipts (order_key, status, "
                                   "local_bill_id) VALUES ('ORDER-1','RECEIVED',:p1);",
                                   {ABillId});
         },
         PROVIDER_TENDER_ERROR},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = AddBill(Amount(Case.Total), Case.Status);
        // A cash amount of 0 means the bill gets no tender at all.
        if (Case.Cash > 0)
            AddRawTender(BillId, "TENDER_CASH", Amount(Case.Cash));
        Case.Arrange(BillId);
        // Counted after Arrange, so the count includes rows that Arrange added.
        const int32_t TendersBefore = TenderCount(BillId);
        // End the fixture's read, so what is left active afterwards is the call's own.
        EndOpenTransaction(Store(), SALES);

        std::string Error;
        EXPECT_FALSE(
            Store().Sales().CancelPartialTenders(BillId, Case.UserId, Case.UserName, Error));
        EXPECT_FALSE(Store().Sql().GetTx(SALES).Active());
        EXPECT_EQ(Error, Case.Error);
        EXPECT_EQ(TenderCount(BillId), TendersBefore);
        // The whole audit table stays empty across all cases, so no refusal wrote an audit row.
        EXPECT_EQ(AuditCount(), 0);
    }

    std::string Error;
    // A bill id with no row is refused as not open.
    EXPECT_FALSE(Store().Sales().CancelPartialTenders(9999, 7, "Bob", Error));
    EXPECT_EQ(Error, OPEN_A_BILL_ERROR);
}

TEST_F(TTenderTest, CancellationFailureRollsBackAndKeepsTheTenders)
{
    const int32_t BillId = AddBill(Amount(20));
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(5));
    // A temporary trigger makes deleting tenders fail after the audit row has been written.
    Store().Sql().ExecDirect(SALES, "CREATE TEMP TRIGGER fail_delete BEFORE DELETE ON bill_tenders "
                                    "BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    std::string Error;
    EXPECT_FALSE(Store().Sales().CancelPartialTenders(BillId, 7, "Bob", Error));
    // The error starts with the fixed prefix and carries the database message after it.
    EXPECT_EQ(Error.rfind("The tender could not be cancelled: ", 0), 0u) << Error;
    EXPECT_NE(Error.find("locked"), std::string::npos);
    // The audit row written before the failure went with the rollback.
    EXPECT_EQ(AuditCount(), 0);
    EXPECT_EQ(TenderCount(BillId), 1);
}

// --- bookings ---

TEST_F(TTenderTest, BookingDepositSumsOnlyDepositTendersOfTheBill)
{
    const int32_t BillId = AddBill(Amount(40));
    const int32_t OtherBillId = AddBill(Amount(40));
    // The deposit rows carry both the deposit code and the deposit provider. The cash row and the
    // other bill's deposit are left out: 10 + 2.50 = 12.50.
    AddRawTender(BillId, "TENDER_BOOKING_DEPOSIT", Amount(10), "BOOKING_DEPOSIT");
    AddRawTender(BillId, "TENDER_BOOKING_DEPOSIT", Amount(2.50), "BOOKING_DEPOSIT");
    AddRawTender(BillId, "TENDER_CASH", Amount(3));
    AddRawTender(OtherBillId, "TENDER_BOOKING_DEPOSIT", Amount(7), "BOOKING_DEPOSIT");
    EXPECT_EQ(Store().Sales().BillBookingDeposit(BillId), Amount(12.50));
    // A bill with no tenders gives a zero amount.
    EXPECT_EQ(Store().Sales().BillBookingDeposit(AddBill(Amount(1))), Currency());
}

TEST_F(TTenderTest, BookingArrivalIsReadOnlyWhenTheBookingTableExists)
{
    const int32_t PendingBillId = AddBill(Amount(10));
    const int32_t ImportedBillId = AddBill(Amount(10));
    const int32_t PlainBillId = AddBill(Amount(10));
    // Before booking_arrivals exists, both forms of the query return false.
    EXPECT_FALSE(Store().Sales().BillHasBookingArrival(PendingBillId, false));
    EXPECT_FALSE(Store().Sales().BillHasBookingArrival(PendingBillId, true));

    // The bill_id column is UNIQUE, so each bill has at most one arrival row.
    Store().Sql().ExecDirect(SALES, "CREATE TABLE booking_arrivals (id INTEGER PRIMARY KEY, "
                                    "bill_id INTEGER UNIQUE, state TEXT NOT NULL);");
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO booking_arrivals (bill_id, state) VALUES (:p1,'PENDING');",
                          {PendingBillId});
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO booking_arrivals (bill_id, state) VALUES (:p1,'IMPORTED');",
                          {ImportedBillId});
    struct TCase {
        int32_t BillId;
        bool PendingOnly;
        bool Expected;
    };
    // With PendingOnly, only the PENDING state counts; without it, any arrival row counts. A bill
    // without a row, and bill id 0, give false.
    const std::vector<TCase> Cases = {
        {PendingBillId, false, true},  {PendingBillId, true, true}, {ImportedBillId, false, true},
        {ImportedBillId, true, false}, {PlainBillId, false, false}, {0, false, false},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE("bill " + std::to_string(Case.BillId) +
                     (Case.PendingOnly ? " pending only" : ""));
        EXPECT_EQ(Store().Sales().BillHasBookingArrival(Case.BillId, Case.PendingOnly),
                  Case.Expected);
    }
}

} // namespace
