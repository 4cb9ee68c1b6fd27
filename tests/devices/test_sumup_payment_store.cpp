// The card-payment journal on a real sales database: the row's states and the final ones that
// never change, one row per reference, the two refusals that keep a card from being charged
// twice, the tender marker and the upgrade of an older table.
#include "uSalesStore.h"
#include "uSumUpPaymentStore.h"
#include "uTestSupport.h"

#include <string>

namespace {

// Without identifiers an answer keeps the row's own.
TSumUpCheckout Checkout(TSumUpPaymentState AState, const std::string &AId = "",
                        const std::string &AClientId = "")
{
    TSumUpCheckout Result;
    Result.CheckoutId = AId;
    Result.ClientTransactionId = AClientId;
    // ProviderStatus is the state's own text, so each answer's status text and its State always
    // agree.
    Result.ProviderStatus = SumUpPaymentStateText(AState);
    Result.State = AState;
    return Result;
}

class TSumUpPaymentStoreTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        // Each test gets a new journal on that test's own store.
        FJournal = std::make_unique<TSumUpDbPaymentStore>(&Store());
    }
    // A new "UNKNOWN" row for bill 7, 10.00 GBP.
    TSumUpPaymentRecord Begin(const std::string &AReference, int32_t ABillId = 7)
    {
        TSumUpPaymentRecord Record;
        bool Created = false;
        std::string Error;
        // The currency is passed in lower case on purpose; the first test checks that the journal
        // stores it upper-cased.
        EXPECT_TRUE(
            FJournal->BeginPayment(ABillId, 42, 1000, "gbp", 2, AReference, Record, Created, Error))
            << Error;
        // Created must come back true, so Begin cannot be used for a reference that already has a
        // row.
        EXPECT_TRUE(Created);
        return Record;
    }
    TSumUpPaymentRecord Accept(const std::string &AReference)
    {
        TSumUpPaymentRecord Record;
        std::string Error;
        // The identifiers are built from the reference, CHK-<ref> and TX-<ref>, so the tests can
        // predict what the row holds.
        EXPECT_TRUE(FJournal->RecordCheckoutAccepted(
            AReference, Checkout(supsPending, "CHK-" + AReference, "TX-" + AReference), Record,
            Error))
            << Error;
        return Record;
    }
    int32_t Rows()
    {
        // -1 is the value returned when the count query yields no value.
        return Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM sumup_cloud_transactions;",
                                          {}, -1);
    }

    std::unique_ptr<TSumUpDbPaymentStore> FJournal;
};

TEST_F(TSumUpPaymentStoreTest, ANewPaymentIsUnknownUntilTheCheckoutIsAccepted)
{
    // The reference is passed with spaces around it and comes back trimmed, and the "gbp" passed
    // by Begin comes back as GBP.
    const TSumUpPaymentRecord Record = Begin(" REF-1 ");
    EXPECT_EQ(Record.ForeignTransactionId, "REF-1");
    EXPECT_EQ(Record.State, supsUnknown);
    EXPECT_EQ(Record.MessageText, "Checkout request not yet accepted.");
    EXPECT_EQ(Record.Currency, "GBP");
    EXPECT_EQ(Record.BillNo, 42);
    EXPECT_EQ(Record.CheckoutId, "");
    EXPECT_EQ(
        Store().Sql().QueryString(SALES, "SELECT provider FROM sumup_cloud_transactions;", {}, ""),
        "SUMUP_CLOUD");

    TSumUpPaymentRecord Unfinished;
    // The unknown row already counts as the bill's unfinished payment, before any checkout id
    // exists.
    ASSERT_TRUE(FJournal->LoadUnfinishedForBill(7, Unfinished));
    EXPECT_EQ(Unfinished.Id, Record.Id);

    const TSumUpPaymentRecord Accepted = Accept("REF-1");
    EXPECT_EQ(Accepted.State, supsPending);
    EXPECT_EQ(Accepted.CheckoutId, "CHK-REF-1");
    EXPECT_EQ(Accepted.ClientTransactionId, "TX-REF-1");
    EXPECT_EQ(Accepted.MessageText, "Checkout accepted; awaiting verified payment status.");
}

TEST_F(TSumUpPaymentStoreTest, BeginningTheSameReferenceTwiceKeepsOneRow)
{
    const TSumUpPaymentRecord First = Begin("REF-1");
    TSumUpPaymentRecord Again;
    // Created starts out true, so the check below proves that BeginPayment cleared it.
    bool Created = true;
    std::string Error;
    // The bill number is not part of the comparison; the currency is compared normalised.
    ASSERT_TRUE(FJournal->BeginPayment(7, 99, 1000, " GBP ", 2, "REF-1 ", Again, Created, Error))
        << Error;
    // The same reference, amount, currency and minor unit return the existing row and do not
    // create a new one.
    EXPECT_FALSE(Created);
    EXPECT_EQ(Again.Id, First.Id);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(TSumUpPaymentStoreTest, BeginPaymentRefusals)
{
    // REF-1 now exists for bill 7 at 1000 GBP with minor unit 2. Each case either fails its own
    // checks first or clashes with that row in exactly one detail.
    Begin("REF-1");
    const struct {
        const char *Name;
        int32_t BillId;
        int64_t Amount;
        const char *Currency;
        int32_t MinorUnit;
        const char *Reference;
        const char *Error;
        int64_t HandedBackRow; // 0 for none
    } Cases[] = {
        {"no bill", 0, 1000, "GBP", 2, "REF-9", "A valid bill is required for SumUp payment.", 0},
        {"no amount", 7, 0, "GBP", 2, "REF-9",
         "The SumUp payment amount must be greater than zero.", 0},
        {"blank reference", 7, 1000, "GBP", 2, "  ", "The SumUp foreign transaction id is missing.",
         0},
        {"minor unit 5", 7, 1000, "GBP", 5, "REF-9", "The SumUp currency minor unit is invalid.",
         0},
        {"other amount", 7, 999, "GBP", 2, "REF-1",
         "That SumUp payment reference is already assigned to different bill details.", 0},
        {"other bill", 8, 1000, "GBP", 2, "REF-1",
         "That SumUp payment reference is already assigned to different bill details.", 0},
        {"other currency", 7, 1000, "EUR", 2, "REF-1",
         "That SumUp payment reference is already assigned to different bill details.", 0},
        {"other minor unit", 7, 1000, "GBP", 3, "REF-1",
         "That SumUp payment reference is already assigned to different bill details.", 0},
        {"second payment", 7, 500, "GBP", 2, "REF-2",
         "This bill already has a SumUp payment that must be recovered before taking another "
         "payment.",
         1},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSumUpPaymentRecord Record;
        bool Created = true;
        std::string Error;
        EXPECT_FALSE(FJournal->BeginPayment(Case.BillId, 1, Case.Amount, Case.Currency,
                                            Case.MinorUnit, Case.Reference, Record, Created,
                                            Error));
        EXPECT_EQ(Error, Case.Error);
        EXPECT_FALSE(Created);
        // Only the second-payment refusal hands back a row: the open REF-1 row, whose id is 1
        // because it is the first row in a new table.
        EXPECT_EQ(Record.Id, Case.HandedBackRow);
    }
    // None of the refusals adds a row.
    EXPECT_EQ(Rows(), 1);
}

TEST_F(TSumUpPaymentStoreTest, OnlyFinishedPaymentsLetTheBillTakeAnother)
{
    // A bill may take another payment only once its row is failed, cancelled, or verified with the
    // tender marked; a verified row whose tender is not yet marked still blocks the bill.
    const struct {
        const char *Name;
        TSumUpPaymentState State;
        bool MarkTender;
        bool Allows;
    } Cases[] = {
        {"pending", supsPending, false, false},
        {"unknown", supsUnknown, false, false},
        {"verified, tender not recorded", supsSuccessful, false, false},
        {"verified and recorded", supsSuccessful, true, true},
        {"failed", supsFailed, false, true},
        {"cancelled", supsCancelled, false, true},
    };
    int32_t BillId = 100;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case uses its own bill, starting at 101, so the previous case's row cannot block
        // it.
        ++BillId;
        const std::string Reference = "REF-" + std::to_string(BillId);
        Begin(Reference, BillId);
        Accept(Reference);
        TSumUpPaymentRecord Record;
        std::string Error;
        ASSERT_TRUE(FJournal->RecordVerifiedState(Reference, Checkout(Case.State), Record, Error))
            << Error;
        if (Case.MarkTender) {
            ASSERT_TRUE(FJournal->MarkTenderRecorded(Reference, Record, Error)) << Error;
        }
        // Whether the bill counts as unresolved must match exactly whether a second BeginPayment
        // on it succeeds.
        EXPECT_EQ(Store().Sales().BillHasUnresolvedSumUpPayment(BillId), !Case.Allows);
        bool Created = false;
        EXPECT_EQ(FJournal->BeginPayment(BillId, 1, 500, "GBP", 2, Reference + "-B", Record,
                                         Created, Error),
                  Case.Allows)
            << Error;
    }
}

TEST_F(TSumUpPaymentStoreTest, StateTable)
{
    // Each step runs on a fresh row brought to the starting state; the expected state follows.
    enum TStep { stAccept, stPending, stSuccessful, stFailed, stCancelled, stStrange, stUnknown };
    const struct {
        const char *Name;
        std::vector<TStep> Steps;
        const char *Status;
        bool Verified;
        const char *Message;
    } Cases[] = {
        {"accepted",
         {stAccept},
         "PENDING",
         false,
         "Checkout accepted; awaiting verified payment status."},
        {"polled pending",
         {stAccept, stPending},
         "PENDING",
         false,
         "SumUp payment is still pending."},
        {"verified",
         {stAccept, stSuccessful},
         "SUCCESSFUL",
         true,
         "SumUp verified the payment as successful."},
        {"failed",
         {stAccept, stFailed},
         "FAILED",
         false,
         "SumUp reported that the payment failed."},
        {"cancelled",
         {stAccept, stCancelled},
         "CANCELLED",
         false,
         "SumUp reported that the payment was cancelled."},
        {"unrecognised",
         {stAccept, stStrange},
         "UNKNOWN",
         false,
         "SumUp returned an unrecognised payment status; verification is required."},
        {"doubt", {stAccept, stUnknown}, "UNKNOWN", false, "lost"},
        {"doubt resolved",
         {stAccept, stUnknown, stSuccessful},
         "SUCCESSFUL",
         true,
         "SumUp verified the payment as successful."},
        {"verified ignores failed and doubt",
         {stAccept, stSuccessful, stFailed, stUnknown},
         "SUCCESSFUL",
         true,
         "SumUp verified the payment as successful."},
        {"failed is final",
         {stAccept, stFailed, stSuccessful, stUnknown, stAccept},
         "FAILED",
         false,
         "SumUp reported that the payment failed."},
        {"cancelled is final",
         {stAccept, stCancelled, stPending, stAccept},
         "CANCELLED",
         false,
         "SumUp reported that the payment was cancelled."},
    };
    int32_t BillId = 0;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // References R1, R2 and so on go with bills 1, 2 and so on, so no case shares a row or a
        // bill with another.
        const std::string Reference = "R" + std::to_string(++BillId);
        Begin(Reference, BillId);
        std::string VerifiedAt;
        for (const TStep Step : Case.Steps) {
            TSumUpPaymentRecord Record;
            std::string Error;
            bool Done = false;
            if (Step == stAccept)
                Done = FJournal->RecordCheckoutAccepted(
                    Reference, Checkout(supsPending, "C" + Reference, "T" + Reference), Record,
                    Error);
            else if (Step == stUnknown)
                Done = FJournal->MarkUnknown(Reference, " lost\r\n", Record, Error);
            else {
                TSumUpPaymentState State = supsPending;
                if (Step == stSuccessful)
                    State = supsSuccessful;
                else if (Step == stFailed)
                    State = supsFailed;
                else if (Step == stCancelled)
                    State = supsCancelled;
                else if (Step == stStrange)
                    State = supsUnknown;
                Done = FJournal->RecordVerifiedState(Reference, Checkout(State), Record, Error);
            }
            EXPECT_TRUE(Done) << Error;
            // VerifiedAt is taken from the first verified step, so the later check proves that
            // later steps never overwrite the timestamp.
            if (Record.VerifiedSuccessful && VerifiedAt.empty())
                VerifiedAt = Record.VerifiedAt;
        }
        TSumUpPaymentRecord Record;
        ASSERT_TRUE(FJournal->LoadByForeignReference(Reference, Record));
        EXPECT_EQ(SumUpPaymentStateText(Record.State), Case.Status);
        EXPECT_EQ(Record.VerifiedSuccessful, Case.Verified);
        EXPECT_EQ(Record.MessageText, Case.Message);
        // VerifiedAt is set exactly when the row is verified successful.
        EXPECT_EQ(Record.VerifiedAt.empty(), !Case.Verified);
        if (Case.Verified) {
            EXPECT_EQ(Record.VerifiedAt, VerifiedAt);
        }
        // In these cases no tender is marked, and CanFinalizeBill is true exactly for the verified
        // rows.
        EXPECT_EQ(FJournal->CanFinalizeBill(Record), Case.Verified);
    }
}

TEST_F(TSumUpPaymentStoreTest, AnotherCheckoutsAnswerChangesNothing)
{
    Begin("REF-1");
    Accept("REF-1");
    const struct {
        const char *Name;
        TSumUpCheckout Answer;
        const char *Error;
    } Cases[] = {
        {"checkout", Checkout(supsSuccessful, "CHK-2", "TX-REF-1"),
         "The SumUp status belongs to a different checkout."},
        {"client transaction", Checkout(supsSuccessful, "chk-ref-1", "TX-2"),
         "The SumUp status belongs to a different client transaction."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSumUpPaymentRecord Record;
        std::string Error;
        EXPECT_FALSE(FJournal->RecordVerifiedState("REF-1", Case.Answer, Record, Error));
        EXPECT_EQ(Error, Case.Error);
    }
    TSumUpPaymentRecord Record;
    std::string Error;
    // A second acceptance with different identifiers is refused, and a blank checkout id counts as
    // a missing identifier.
    EXPECT_FALSE(FJournal->RecordCheckoutAccepted("REF-1", Checkout(supsPending, "CHK-2", "TX-9"),
                                                  Record, Error));
    EXPECT_EQ(Error, "The SumUp checkout identifiers conflict with the saved payment.");
    EXPECT_FALSE(FJournal->RecordCheckoutAccepted("REF-1", Checkout(supsPending, " ", "TX-1"),
                                                  Record, Error));
    EXPECT_EQ(Error, "SumUp did not return all checkout identifiers.");
    // MarkUnknown on a reference with no row fails and does not create one.
    EXPECT_FALSE(FJournal->MarkUnknown("REF-404", "", Record, Error));
    EXPECT_EQ(Error, "The local SumUp payment record could not be found.");

    // None of the refused calls above changed the row.
    ASSERT_TRUE(FJournal->LoadByForeignReference("REF-1", Record));
    EXPECT_EQ(Record.State, supsPending);
    EXPECT_EQ(Record.CheckoutId, "CHK-REF-1");
}

TEST_F(TSumUpPaymentStoreTest, TheTenderMarkerNeedsAVerifiedPaymentAndMayBeRepeated)
{
    Begin("REF-1");
    Accept("REF-1");
    TSumUpPaymentRecord Record;
    std::string Error;
    // The marker is refused while the row is only pending, and a reference with no row gets its
    // own error.
    EXPECT_FALSE(FJournal->MarkTenderRecorded("REF-1", Record, Error));
    EXPECT_EQ(Error, "SumUp has not verified this payment as successful.");
    EXPECT_FALSE(FJournal->MarkTenderRecorded("REF-404", Record, Error));
    EXPECT_EQ(Error, "The verified SumUp payment could not be found.");

    ASSERT_TRUE(FJournal->RecordVerifiedState("REF-1", Checkout(supsSuccessful), Record, Error));
    EXPECT_FALSE(Record.TenderRecorded);
    // Marking twice succeeds both times, the padded reference still finds the row, and the marker
    // stays set.
    for (int Press = 0; Press < 2; ++Press) {
        ASSERT_TRUE(FJournal->MarkTenderRecorded(" REF-1 ", Record, Error)) << Error;
        EXPECT_TRUE(Record.TenderRecorded);
    }
    // Once marked, the row no longer counts as unfinished for bill 7, but it is still the bill's
    // latest verified payment.
    EXPECT_FALSE(FJournal->LoadUnfinishedForBill(7, Record));
    ASSERT_TRUE(FJournal->LoadLatestVerifiedForBill(7, Record));
    EXPECT_EQ(Record.ForeignTransactionId, "REF-1");

    // A failed row is not marked and nothing is written.
    Begin("REF-2", 8);
    ASSERT_TRUE(
        FJournal->RecordVerifiedState("REF-2", Checkout(supsFailed, "C2", "T2"), Record, Error));
    EXPECT_FALSE(FJournal->MarkTenderRecorded("REF-2", Record, Error));
    EXPECT_EQ(Error, "SumUp has not verified this payment as successful.");
    // The refusal left tender_recorded at 0; -1 would mean the row was not found.
    EXPECT_EQ(
        Store().Sql().QueryInteger(SALES,
                                   "SELECT tender_recorded FROM sumup_cloud_transactions WHERE "
                                   "foreign_transaction_id='REF-2';",
                                   {}, -1),
        0);
}

TEST_F(TSumUpPaymentStoreTest, ARefusedCheckoutFailsOnlyARowThatNeverGotACheckout)
{
    Begin("REF-1");
    TSumUpPaymentRecord Record;
    std::string Error;
    // The row has no checkout id yet, so the refusal may fail it, with the given text as its
    // message, and bill 7 is left with nothing unfinished.
    ASSERT_TRUE(FJournal->MarkCheckoutRefused("REF-1", "SumUp HTTP 401: bad key", Record, Error))
        << Error;
    EXPECT_EQ(Record.State, supsFailed);
    EXPECT_EQ(Record.MessageText, "SumUp HTTP 401: bad key");
    EXPECT_FALSE(FJournal->LoadUnfinishedForBill(7, Record));

    // A checkout that may exist keeps its doubt.
    Begin("REF-2", 8);
    Accept("REF-2");
    ASSERT_TRUE(FJournal->MarkUnknown("REF-2", "lost", Record, Error));
    // Once a checkout has been accepted, a refusal is rejected even after the row has fallen into
    // doubt, and the row stays unknown.
    EXPECT_FALSE(FJournal->MarkCheckoutRefused("REF-2", "nope", Record, Error));
    ASSERT_TRUE(FJournal->LoadByForeignReference("REF-2", Record));
    EXPECT_EQ(Record.State, supsUnknown);
}

TEST_F(TSumUpPaymentStoreTest, AnOlderTableGainsTheTenderMarker)
{
    // The table is created in an older shape without tender_recorded and is given a verified row
    // before Journal is built on it.
    Store().Sql().ExecDirect(SALES,
                             "CREATE TABLE sumup_cloud_transactions ("
                             "id INTEGER PRIMARY KEY AUTOINCREMENT, bill_id INTEGER NOT NULL "
                             "DEFAULT 0, bill_no INTEGER NOT NULL DEFAULT 0, provider TEXT NOT "
                             "NULL DEFAULT 'SUMUP_CLOUD', amount_minor INTEGER NOT NULL DEFAULT "
                             "0, currency TEXT NOT NULL DEFAULT 'GBP', minor_unit INTEGER NOT "
                             "NULL DEFAULT 2, foreign_transaction_id TEXT NOT NULL UNIQUE, "
                             "checkout_id TEXT UNIQUE, client_transaction_id TEXT UNIQUE, "
                             "status TEXT NOT NULL DEFAULT 'UNKNOWN', provider_status TEXT NOT "
                             "NULL DEFAULT '', message TEXT NOT NULL DEFAULT '', "
                             "verified_successful INTEGER NOT NULL DEFAULT 0, created_at TEXT "
                             "NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL "
                             "DEFAULT (datetime('now')), verified_at TEXT NOT NULL DEFAULT '');");
    Store().Sql().ExecSQL(
        SALES, "INSERT INTO sumup_cloud_transactions (bill_id, amount_minor, "
               "foreign_transaction_id, checkout_id, client_transaction_id, status, "
               "verified_successful) VALUES (5, 300, 'OLD-1', 'C', 'T', 'SUCCESSFUL', 1);");
    TSumUpDbPaymentStore Journal(&Store());
    TSumUpPaymentRecord Record;
    ASSERT_TRUE(Journal.LoadByForeignReference("OLD-1", Record));
    EXPECT_FALSE(Record.TenderRecorded);
    // Verified but not yet a tender: unfinished until marked.
    EXPECT_TRUE(Journal.LoadUnfinishedForBill(5, Record));
    // After Journal has been built and used, the missing column and both indexes exist.
    EXPECT_TRUE(Store().Sql().ColumnExists(SALES, "sumup_cloud_transactions", "tender_recorded"));
    EXPECT_EQ(Store().Sql().QueryInteger(
                  SALES,
                  "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND "
                  "name IN ('idx_sumup_cloud_bill','idx_sumup_cloud_recoverable');",
                  {}, 0),
              2);
}

TEST(TSumUpPaymentStoreCreate, RefusesAMissingStore)
{
    try {
        TSumUpDbPaymentStore Journal(nullptr);
        FAIL() << "no exception";
    } catch (const EPosError &Error) {
        // Building a journal with no store throws EPosError with this message.
        EXPECT_STREQ(Error.what(), "The SumUp payment database is unavailable.");
    }
}

} // namespace
