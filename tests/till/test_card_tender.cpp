// The card key on the till screen, offscreen, with the card-reader service's TLS stand-in
// reached through the real client, journal, service and progress window: what each answer of
// the service does to the bill, recovery on the next press, the external terminal and the
// refusals before anything is sent.
#include "uCardReaderPort.h"
#include "uConfigFolder.h"
#include "uCoreStore.h"
#include "uPrinterStore.h"
#include "uSalesStore.h"
#include "uSumUpFake.h"
#include "uSumUpPaymentDialog.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char API_KEY[] = "sup_sk_LIVEKEY0123456789";

TFakeAnswer Answer(int32_t AStatus, const std::string &ABody)
{
    TFakeAnswer Result;
    Result.Status = AStatus;
    Result.Body = ABody;
    return Result;
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool StartsWith(const std::string &AText, const std::string &APrefix)
{
    return AText.rfind(APrefix, 0) == 0;
}

// The real transport with a one-second wait, so an answer held back ends quickly.
class TShortWaitTransport : public ISumUpHttpTransport {
public:
    // Wraps a real curl transport that goes through the same test route as the service.
    explicit TShortWaitTransport(const THttpsTestRoute &ARoute) : FInner(ARoute) {}
    bool Execute(const std::string &AMethod, const std::string &AUrl, const std::string &AApiKey,
                 const std::string &ARequestBody, int32_t, int32_t &AStatusCode,
                 std::string &AResponseBody, std::string &AError, bool &ARequestSent) override
    {
        // The caller's timeout argument is unnamed and dropped; 1000 is passed to the inner
        // transport in its place.
        return FInner.Execute(AMethod, AUrl, AApiKey, ARequestBody, 1000, AStatusCode,
                              AResponseBody, AError, ARequestSent);
    }

private:
    TSumUpCurlTransport FInner;
};

// The status a second connection to sales.db reads for the reference.
std::string CommittedStatus(const std::string &APath, const std::string &AReference)
{
    sqlite3 *Db = nullptr;
    std::string Status = "<none>";
    if (sqlite3_open_v2(APath.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The busy timeout makes a lock held by the till's own connection be waited out rather
        // than fail at once.
        sqlite3_busy_timeout(Db, static_cast<int>(TEST_WAIT_CEILING.count()));
        sqlite3_stmt *Statement = nullptr;
        if (sqlite3_prepare_v2(Db,
                               "SELECT status FROM sumup_cloud_transactions WHERE "
                               "foreign_transaction_id=?;",
                               -1, &Statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(Statement, 1, AReference.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(Statement) == SQLITE_ROW)
                Status = reinterpret_cast<const char *>(sqlite3_column_text(Statement, 0));
        }
        // sqlite3_finalize and sqlite3_close both accept null, so they run even when prepare or
        // open failed.
        sqlite3_finalize(Statement);
    }
    sqlite3_close(Db);
    return Status;
}

// Forward declarations let the fixture name RunServiceCases before the case types are defined
// further down.
enum TEnd : int;
struct TServiceCase;

class TCardTenderTest : public TTillScreenTest {
protected:
    // Presses Card on a new bill for each case and checks what it left behind.
    void RunServiceCases(const std::vector<TServiceCase> &ACases);
    void SetUp() override
    {
        // The transport factory reads FRoute each time it builds a transport. A case that points
        // FRoute at a closed port therefore affects every transport made until FRoute is restored.
        FRoute = FFake.Route();
        FServiceOptions.SumUpTransport = [this] {
            return std::make_shared<TShortWaitTransport>(FRoute);
        };
        TTillScreenTest::SetUp();
        // Receipts go to the local listener with the drawer enabled, so a test can check that no
        // drawer pulse appears in any job.
        TReceiptSettings Receipt = FStore->Printers().LoadReceiptSettings();
        Receipt.PrinterType = "IP";
        Receipt.NetworkHost = "127.0.0.1";
        Receipt.NetworkPort = FPrinter.Port();
        Receipt.CashDrawerEnabled = true;
        FStore->Printers().SaveReceiptSettings(Receipt);
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
        });
        AddClerk(5, "Sam", "STANDARD");
        FBurgerId = AddProduct("BURGER", "Burger", 10.00);
        AddTiles({FunctionButton("CHEQUE"), FunctionButton("NEW_BILL"), ProductButton(FBurgerId)});

        FFake.SetApiKey(API_KEY);
        const std::string SalesPath = FStore->DbPath("sales.db");
        // For each POST, the reference is taken from "ZLKW-" up to the next quote. Its status is
        // then read as committed, at the moment the service receives the checkout.
        // ExpectNothingDoubled requires each of those to be UNKNOWN.
        FFake.SetRequestObserver([this, SalesPath](const TFakeRequest &ARequest) {
            if (ARequest.Method != "POST")
                return;
            const size_t At = ARequest.Body.find("ZLKW-");
            const std::string Reference =
                At == std::string::npos
                    ? ""
                    : ARequest.Body.substr(At, ARequest.Body.find('"', At) - At);
            std::lock_guard<std::mutex> Guard(FSeenLock);
            FSeenAtCheckout.push_back(CommittedStatus(SalesPath, Reference));
        });
        UseProvider(cppSumUp);
        TSumUpCloudSettings Settings;
        Settings.Enabled = true;
        Settings.ApiKey = API_KEY;
        Settings.MerchantCode = "MC123";
        Settings.ReaderId = "rdr_00000000000000000000000042";
        Settings.AffiliateKey = "sup_afk_AFFILIATE987654";
        // Polling once a second keeps each payment's wait short.
        Settings.PollIntervalSeconds = 1;
        SaveSumUpCloudSettings(FStore.get(), Settings);

        // Answers every message box and watches the progress window while a key runs.
        FWatcher = new QTimer();
        FWatcher->setInterval(5);
        QObject::connect(FWatcher, &QTimer::timeout, [this] { Watch(); });
        FWatcher->start();
        SignOn("5");
    }
    void TearDown() override
    {
        delete FWatcher;
        FFake.SetRequestObserver(nullptr);
        TTillScreenTest::TearDown();
    }
    void UseProvider(TCardPaymentProvider AProvider)
    {
        SaveActiveCardPaymentProvider(FStore.get(), AProvider);
    }
    // Any message box has its text recorded and its first button clicked. The progress window's
    // status label is recorded each time it changes.
    void Watch()
    {
        QWidget *Modal = QApplication::activeModalWidget();
        if (auto *Box = qobject_cast<QMessageBox *>(Modal)) {
            FBoxes.push_back(Box->text().toStdString());
            Box->buttons().first()->click();
            return;
        }
        auto *Window = dynamic_cast<TfrmSumUpPaymentProgress *>(Modal);
        if (!Window)
            return;
        const std::string Status = Window->findChild<QLabel *>("lblStatus")->text().toStdString();
        if (FStatuses.empty() || FStatuses.back() != Status) {
            FStatuses.push_back(Status);
            // FOnWaiting runs only the first time the waiting status is seen.
            if (StartsWith(Status, "Waiting for the SumUp reader") && FOnWaiting) {
                // The action is moved out and cleared before it runs, so a re-entrant Watch cannot
                // run it a second time.
                auto Action = std::move(FOnWaiting);
                FOnWaiting = nullptr;
                Action(Window);
            }
        }
    }
    // A bill of 10.00 rung up on its tile, with APaidElsewhere already tendered on another
    // till.
    int32_t RingUpBill(double APaidElsewhere = 0.0)
    {
        PressFunctionTile({"NEW_BILL"});
        const int32_t BillId = Sale().Bill().Id;
        if (APaidElsewhere > 0.0)
            FStore->Sql().ExecSQL(SALES,
                                  "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, "
                                  "amount) VALUES (:p1,'TENDER_CASH','CASH',:p2);",
                                  {BillId, Amount(APaidElsewhere)});
        PressTile("Burger");
        return BillId;
    }
    void PressCard()
    {
        // Boxes and statuses are cleared on each press, so every check reads only what this press
        // caused.
        FBoxes.clear();
        FStatuses.clear();
        PressFunctionTile({"CARD"});
    }
    // True if any recorded progress status starts with APrefix.
    bool SawStatus(const std::string &APrefix) const
    {
        for (const std::string &Status : FStatuses)
            if (StartsWith(Status, APrefix))
                return true;
        return false;
    }
    std::string StoredStatus(int32_t ABillId)
    {
        return FStore->Sql().QueryString(SALES, "SELECT status FROM bills WHERE id=:p1;", {ABillId},
                                         "<none>");
    }
    std::string JournalStatus(int32_t ABillId)
    {
        return FStore->Sql().QueryString(SALES,
                                         "SELECT status FROM sumup_cloud_transactions WHERE "
                                         "bill_id=:p1 ORDER BY id DESC LIMIT 1;",
                                         {ABillId}, "<none>");
    }
    // What must hold after anything: one checkout and one tender at most per reference, no
    // bill charged beyond its total, every checkout the service took in the journal.
    void ExpectNothingDoubled(int32_t ABillId)
    {
        std::set<std::string> References;
        for (const TFakeRequest &Request : FFake.Requests()) {
            const size_t At = Request.Body.find("ZLKW-");
            if (Request.Method == "POST" && At != std::string::npos)
                References.insert(Request.Body.substr(At, Request.Body.find('"', At) - At));
        }
        for (const std::string &Reference : References) {
            SCOPED_TRACE(Reference);
            EXPECT_LE(FFake.CheckoutsFor(Reference), 1);
            EXPECT_EQ(
                FStore->Sql().QueryInteger(SALES,
                                           "SELECT COUNT(*) FROM sumup_cloud_transactions WHERE "
                                           "foreign_transaction_id=:p1;",
                                           {Reference}, 0),
                1);
            EXPECT_LE(FStore->Sql().QueryInteger(SALES,
                                                 "SELECT COUNT(*) FROM bill_tenders WHERE "
                                                 "tender_code='TENDER_SUMUP_CARD' AND "
                                                 "external_reference=:p1;",
                                                 {Reference}, 0),
                      1);
        }
        EXPECT_LE(
            FStore->Sql().QueryCurrency(SALES,
                                        "SELECT COALESCE(SUM(amount),0) FROM bill_tenders WHERE "
                                        "bill_id=:p1;",
                                        {ABillId}, Currency()),
            Amount(10.00));
        std::lock_guard<std::mutex> Guard(FSeenLock);
        for (const std::string &Seen : FSeenAtCheckout)
            EXPECT_EQ(Seen, "UNKNOWN");
    }
    // -1 signals a query that returned nothing.
    int32_t SumUpTenders(int32_t ABillId)
    {
        return FStore->Sql().QueryInteger(SALES,
                                          "SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1 AND "
                                          "tender_code='TENDER_SUMUP_CARD';",
                                          {ABillId}, -1);
    }

    TConfigFolder FConfig;
    TSumUpFakeService FFake;
    // Where the screen's card-reader transports go; a case may point it at a closed port.
    THttpsTestRoute FRoute;
    TTcpListener FPrinter;
    QTimer *FWatcher = nullptr;
    std::vector<std::string> FBoxes;
    std::vector<std::string> FStatuses;
    // Action run once when the progress window first shows the waiting status; a case uses it to
    // queue answers or press a button.
    std::function<void(TfrmSumUpPaymentProgress *)> FOnWaiting;
    std::mutex FSeenLock;
    std::vector<std::string> FSeenAtCheckout;
    int32_t FBurgerId = 0;
};

TEST_F(TCardTenderTest, AVerifiedSaleIsRecordedOnceAndSettledWithAReceiptAndNoDrawer)
{
    // The first poll says PENDING, the second SUCCESSFUL, so the progress window is seen waiting
    // before the bill is settled.
    FFake.SetCheckoutStatuses({"PENDING", "SUCCESSFUL"});
    const int32_t BillId = RingUpBill();
    PressCard();
    EXPECT_EQ(Bar(), "BILL FINALISED");
    EXPECT_EQ(StoredStatus(BillId), "PAID");
    EXPECT_EQ(SumUpTenders(BillId), 1);
    EXPECT_EQ(FStore->Sql().QueryString(SALES, "SELECT payment_method FROM bills WHERE id=:p1;",
                                        {BillId}, ""),
              "CARD");
    EXPECT_TRUE(SawStatus("Waiting for the SumUp reader..."));
    EXPECT_NE(Journal().find("BILL FINALISED | SUMUP VERIFIED"), std::string::npos);
    // A settled bill is no longer the current one.
    EXPECT_EQ(Sale().Bill().Id, 0);
    const std::vector<std::string> Jobs = FPrinter.WaitForJobs(1);
    ASSERT_GE(Jobs.size(), 1u);
    // The drawer is enabled, yet no job carries its pulse for a card sale.
    for (const std::string &Job : Jobs)
        EXPECT_EQ(Job.find(DRAWER_PULSE), std::string::npos);
    EXPECT_EQ(FBoxes.size(), 0u);
    ExpectNothingDoubled(BillId);
}

// Outcome groups. endSettled: the poll is retried until success. endNotTaken: the service reported
// failure or cancellation. endRefusedThenCash: the checkout was refused or nothing answered, and
// the bill stays payable. endLocked: it is unknown whether the customer was charged.
enum TEnd : int { endSettled, endNotTaken, endRefusedThenCash, endLocked };
struct TServiceCase {
    const char *Name;
    std::vector<TFakeAnswer> CheckoutAnswers; // instead of the service's own
    std::vector<std::string> PollStatuses;
    std::vector<TFakeAnswer> PollAnswers; // once the checkout is accepted
    bool NothingListening;
    TEnd End;
};

// Each group stays well inside the modal driver's guard period.
const std::vector<TServiceCase> OUTCOME_CASES = {
    {"failed", {}, {"FAILED"}, {}, false, endNotTaken},
    {"cancelled", {}, {"CANCELLED"}, {}, false, endNotTaken},
    {"401", {Answer(401, R"({"message":"bad key"})")}, {}, {}, false, endRefusedThenCash},
    {"422", {Answer(422, R"({"message":"reader busy"})")}, {}, {}, false, endRefusedThenCash},
    {"nothing listening", {}, {}, {}, true, endRefusedThenCash},
};
// In every one of these, the service may have taken the checkout but the till cannot tell. That
// covers a held answer, a dropped connection, one served and then dropped, a 500, and a 201 whose
// body is cut short.
const std::vector<TServiceCase> UNKNOWN_CASES = {
    {"held",
     {[] {
         TFakeAnswer A;
         A.Hold = true;
         return A;
     }()},
     {},
     {},
     false,
     endLocked},
    {"dropped",
     {[] {
         TFakeAnswer A;
         A.Drop = true;
         return A;
     }()},
     {},
     {},
     false,
     endLocked},
    {"charged then dropped",
     {[] {
         TFakeAnswer A;
         A.ServeThenDrop = true;
         return A;
     }()},
     {},
     {},
     false,
     endLocked},
    {"500", {Answer(500, "{}")}, {}, {}, false, endLocked},
    {"201 unreadable", {Answer(201, "{\"data\":")}, {}, {}, false, endLocked},
};
// The poll answers are queued once the waiting status shows. The first status poll therefore
// fails, the retry reads SUCCESSFUL, and the bill settles.
const std::vector<TServiceCase> POLL_FAILURE_CASES = {
    {"poll 500", {}, {"SUCCESSFUL"}, {Answer(500, "{}")}, false, endSettled},
    {"poll unreadable", {}, {"SUCCESSFUL"}, {Answer(200, "{oops")}, false, endSettled},
};

void TCardTenderTest::RunServiceCases(const std::vector<TServiceCase> &ACases)
{
    for (const auto &Case : ACases) {
        SCOPED_TRACE(Case.Name);
        // This case points FRoute at a closed port; it is restored right after the press.
        if (Case.NothingListening) {
            FRoute.Port = ClosedLocalPort();
        }
        // Cases without poll statuses get PENDING, so a locked case can never turn into a success
        // by itself.
        FFake.SetCheckoutStatuses(Case.PollStatuses.empty() ? std::vector<std::string>{"PENDING"}
                                                            : Case.PollStatuses);
        for (const TFakeAnswer &Reply : Case.CheckoutAnswers)
            FFake.QueueAnswer(Reply);
        // A copy, so the lambda owns the answers even after this loop moves on to the next case.
        const std::vector<TFakeAnswer> PollAnswers = Case.PollAnswers;
        FOnWaiting = [this, PollAnswers](TfrmSumUpPaymentProgress *) {
            for (const TFakeAnswer &Reply : PollAnswers)
                FFake.QueueAnswer(Reply);
        };
        const int32_t BillId = RingUpBill();
        PressCard();
        // Cleared after the press, so an action that never ran cannot fire during the next case.
        FOnWaiting = nullptr;
        FRoute = FFake.Route();

        switch (Case.End) {
        case endSettled:
            EXPECT_TRUE(SawStatus("Status is temporarily unavailable. Retrying..."));
            EXPECT_EQ(StoredStatus(BillId), "PAID");
            EXPECT_EQ(SumUpTenders(BillId), 1);
            break;
        case endNotTaken:
        case endRefusedThenCash:
            EXPECT_EQ(Bar(), "SUMUP PAYMENT NOT TAKEN");
            // Only the cancelled case is journalled CANCELLED. Refusals, unreachable checkouts and
            // failures are all journalled FAILED.
            EXPECT_EQ(JournalStatus(BillId),
                      Case.PollStatuses == std::vector<std::string>{"CANCELLED"} ? "CANCELLED"
                                                                                 : "FAILED");
            EXPECT_EQ(StoredStatus(BillId), "OPEN");
            // Pressing QUICK_10 afterwards settles the bill, which shows the card attempt left no
            // lock on it.
            PressFunctionTile({"QUICK_10"});
            EXPECT_EQ(StoredStatus(BillId), "PAID");
            break;
        case endLocked: {
            EXPECT_EQ(Bar(), "SUMUP PAYMENT PENDING");
            EXPECT_EQ(BarValue(), "DO NOT TAKE ANOTHER PAYMENT");
            EXPECT_EQ(JournalStatus(BillId), "UNKNOWN");
            // Only a checkout the service took before the connection dropped exists there.
            EXPECT_EQ(FFake.CheckoutsFor(FStore->Sql().QueryString(
                          SALES,
                          "SELECT foreign_transaction_id FROM sumup_cloud_transactions "
                          "WHERE bill_id=:p1;",
                          {BillId}, "")),
                      Case.CheckoutAnswers.at(0).ServeThenDrop ? 1 : 0);
            // The second press shows the unknown-outcome box and sends nothing more.
            const size_t Requests = FFake.Requests().size();
            PressCard();
            EXPECT_EQ(Bar(), "SUMUP PAYMENT PENDING");
            ASSERT_EQ(FBoxes.size(), 1u);
            EXPECT_NE(FBoxes[0].find("The payment request outcome is unknown."), std::string::npos);
            EXPECT_EQ(FFake.Requests().size(), Requests);
            // Neither QUICK_10 nor CHEQUE may pay a locked bill; it stays OPEN with no tenders.
            PressFunctionTile({"QUICK_10"});
            PressFunctionTile({"CHEQUE"});
            EXPECT_EQ(StoredStatus(BillId), "OPEN");
            EXPECT_EQ(
                FStore->Sql().QueryInteger(
                    SALES, "SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1;", {BillId}, -1),
                0);
            // The locked bill is left open and forgotten, so the next case rings up a new bill.
            Sale().CurrentBill().ForgetBill();
            break;
        }
        }
        ExpectNothingDoubled(BillId);
    }
}

TEST_F(TCardTenderTest, AReportedOrProvenOutcomeLeavesTheBillFreeToPay)
{
    RunServiceCases(OUTCOME_CASES);
}

TEST_F(TCardTenderTest, ACheckoutOfUnknownFateLocksTheBillAndIsNeverResent)
{
    RunServiceCases(UNKNOWN_CASES);
}

TEST_F(TCardTenderTest, APollThatFailsIsRetriedUntilTheVerifiedAnswer)
{
    RunServiceCases(POLL_FAILURE_CASES);
}

TEST_F(TCardTenderTest, LocalFailuresAfterVerificationNeverAddASecondTender)
{
    // Each trigger makes one local write fail after the reader has verified the payment. The first
    // refuses the recovery marker update, the second refuses setting the bill to PAID.
    const struct {
        const char *Name;
        const char *Trigger;
        const char *BarValue;
    } Cases[] = {
        {"tender marker refused",
         "CREATE TRIGGER refuse_marker BEFORE UPDATE OF tender_recorded ON "
         "sumup_cloud_transactions BEGIN SELECT RAISE(ABORT, 'marker refused'); END;",
         "PAYMENT RECOVERY MARKER NOT SAVED"},
        {"settlement refused",
         "CREATE TRIGGER refuse_marker BEFORE UPDATE OF status ON bills WHEN NEW.status='PAID' "
         "BEGIN SELECT RAISE(ABORT, 'settlement refused'); END;",
         "LOCAL FINALISATION FAILED"},
    };
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    // The journal table must exist before a trigger on it can be created.
    TSumUpDbPaymentStore(FStore.get()).EnsureSchema();
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = RingUpBill();
        FStore->Sql().ExecDirect(SALES, Case.Trigger);
        PressCard();
        EXPECT_EQ(Bar(), "SUMUP PAID - BILL OPEN");
        EXPECT_EQ(BarValue(), Case.BarValue);
        // While the trigger is still there, another press repeats the same bar value and sends
        // nothing. The one card tender already recorded is kept, and no second is added.
        const size_t Requests = FFake.Requests().size();
        PressCard();
        EXPECT_EQ(BarValue(), Case.BarValue);
        EXPECT_EQ(SumUpTenders(BillId), 1);
        EXPECT_EQ(StoredStatus(BillId), "OPEN");

        // With the trigger dropped, the next press completes the bill from the journal without
        // another request.
        FStore->Sql().ExecDirect(SALES, "DROP TRIGGER refuse_marker;");
        PressCard();
        EXPECT_EQ(Bar(), "BILL FINALISED");
        EXPECT_EQ(StoredStatus(BillId), "PAID");
        EXPECT_EQ(SumUpTenders(BillId), 1);
        // Recovery asks the service nothing more.
        EXPECT_EQ(FFake.Requests().size(), Requests);
        ExpectNothingDoubled(BillId);
    }
}

TEST_F(TCardTenderTest, APaymentLeftPendingIsRecoveredWithItsOwnAmount)
{
    FFake.SetCheckoutStatuses({"PENDING"});
    const int32_t BillId = RingUpBill();
    // 4 is keyed before the press, so the payment that goes pending is for 4.00.
    for (const char *Key : {"4"})
        Sale().Entry().KeyIn(Key);
    FOnWaiting = [](TfrmSumUpPaymentProgress *AWindow) {
        AWindow->findChild<QPushButton *>("btnLeavePending")->click();
    };
    PressCard();
    EXPECT_EQ(Bar(), "SUMUP PAYMENT PENDING");
    EXPECT_EQ(BarValue(), "DO NOT TAKE ANOTHER PAYMENT");
    EXPECT_EQ(JournalStatus(BillId), "PENDING");
    // Screenshot of the pending state, saved only when the grab folder variable is set.
    if (const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR"))
        FForm->grab().save(QString(Folder) + "/card-pending.png");

    // Whatever is keyed now, the press checks the same payment.
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    // 9 is keyed now, yet recovery settles the journalled 4.00, which leaves a balance of 10.00 -
    // 4.00 = 6.00.
    Sale().Entry().KeyIn("9");
    FOnWaiting = nullptr;
    FStatuses.clear();
    PressCard();
    EXPECT_TRUE(SawStatus("Recovering the existing SumUp payment..."));
    EXPECT_EQ(Bar(), "SUMUP PAYMENT RECORDED");
    EXPECT_EQ(BarValue(), "BALANCE DUE " + Money(Amount(6.00), "GBP"));
    EXPECT_EQ(SumUpTenders(BillId), 1);
    ExpectNothingDoubled(BillId);
}

TEST_F(TCardTenderTest, AKeyedPartIsRecordedAndTheBillStaysOpenForTheRest)
{
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    const int32_t BillId = RingUpBill();
    Sale().Entry().ClearEntry();
    // Keying 4.00 makes a part payment. The verified tender is recorded, the bill stays open with
    // 6.00 due, and the bill is marked as holding a locked card payment.
    for (const char *Key : {"4", ".", "0", "0"})
        Sale().Entry().KeyIn(Key);
    PressCard();
    EXPECT_EQ(Bar(), "SUMUP PAYMENT RECORDED");
    EXPECT_EQ(BarValue(), "BALANCE DUE " + Money(Amount(6.00), "GBP"));
    EXPECT_EQ(StoredStatus(BillId), "OPEN");
    EXPECT_EQ(SumUpTenders(BillId), 1);
    EXPECT_TRUE(FStore->Sales().BillHasLockedSumUpPayment(BillId));
    // The rest in cash completes the bill.
    PayCash("6");
    EXPECT_EQ(StoredStatus(BillId), "PAID");
    ExpectNothingDoubled(BillId);
}

TEST_F(TCardTenderTest, AnAmountAboveTheBalanceIsRefusedBeforeAnythingIsSent)
{
    const int32_t BillId = RingUpBill();
    // 12 is above the 10.00 balance, so the press is refused before any request or journal row.
    for (const char *Key : {"1", "2"})
        Sale().Entry().KeyIn(Key);
    PressCard();
    EXPECT_EQ(Bar(), "CARD AMOUNT EXCEEDS BALANCE");
    EXPECT_EQ(BarValue(), Money(Amount(10.00), "GBP"));
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0], "The SumUp amount cannot exceed the balance due of " +
                             Money(Amount(10.00), "GBP") + ".");

    EXPECT_EQ(FFake.Requests().size(), 0u);
    EXPECT_EQ(
        FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM sumup_cloud_transactions;", {}, -1),
        0);
    EXPECT_EQ(StoredStatus(BillId), "OPEN");
}

TEST_F(TCardTenderTest, TheExternalTerminalTakesAnAmountAboveTheBalance)
{
    // The external terminal is not held to the balance. The 12.00 keyed becomes a TENDER_CARD of
    // 12.00, the bill is paid, and the service is never called.
    UseProvider(cppExternal);
    const int32_t BillId = RingUpBill();
    for (const char *Key : {"1", "2"})
        Sale().Entry().KeyIn(Key);
    PressCard();
    EXPECT_EQ(StoredStatus(BillId), "PAID");
    EXPECT_EQ(FStore->Sql().QueryCurrency(SALES,
                                          "SELECT amount FROM bill_tenders WHERE bill_id=:p1 AND "
                                          "tender_code='TENDER_CARD';",
                                          {BillId}, Currency()),
              Amount(12.00));
    EXPECT_EQ(FFake.Requests().size(), 0u);
}

TEST_F(TCardTenderTest, SettingsThatCannotBeUsedAreRefusedBeforeAnythingIsSent)
{
    // Returns a closure that runs one statement on the core database, so each case can arrange and
    // undo its own settings.
    const auto Sql = [this](const char *AStatement) {
        return [this, AStatement] { FStore->Sql().ExecDirect(TDbKind::dbCore, AStatement); };
    };
    const struct {
        const char *Name;
        std::function<void()> Arrange; // before the press
        std::function<void()> Undo;
        const char *Bar;
        const char *BarValue;
        const char *Box; // the box's opening
    } Cases[] = {
        {"currency differs from the bill's",
         Sql("INSERT OR REPLACE INTO app_settings (k, v) VALUES ('currency_code', 'EUR');"),
         Sql("INSERT OR REPLACE INTO app_settings (k, v) VALUES ('currency_code', 'GBP');"),
         nullptr, nullptr,
         "The SumUp currency does not match this bill. Save the outlet base currency in "
         "Preferences and try again."},
        {"settings unreadable",
         // The card reader's switch cannot be read while the till's preferences still can.
         [Sql] {
             // The table is renamed and replaced by a view. Reading sumup_enabled through the view
             // evaluates abs of the smallest 64-bit integer, which SQLite refuses with an integer
             // overflow error. Every other key reads normally.
             Sql("ALTER TABLE app_settings RENAME TO app_settings_kept;")();
             Sql("CREATE VIEW app_settings AS SELECT k, CASE WHEN k='sumup_enabled' "
                 "THEN abs(-9223372036854775807 - 1) ELSE v END AS v FROM app_settings_kept;")();
         },
         [Sql] {
             Sql("DROP VIEW app_settings;")();
             Sql("ALTER TABLE app_settings_kept RENAME TO app_settings;")();
         },
         "SUMUP SETTINGS UNAVAILABLE", "BILL LEFT OPEN",
         "SumUp is the active card provider, but its settings could not be loaded. No payment "
         "was sent or recorded, and the bill remains open.\n\n"},
    };
    // The currency case depends on the outlet starting in GBP.
    ASSERT_EQ(FStore->Core().LoadPreferences().CurrencyCode, "GBP");
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = RingUpBill();
        const std::string Before = Bar();
        Case.Arrange();
        PressCard();
        // Undo runs right after the press, so the later checks, the next case and teardown all see
        // the real settings.
        Case.Undo();
        EXPECT_EQ(Bar(), Case.Bar ? std::string(Case.Bar) : Before);
        if (Case.BarValue) {
            EXPECT_EQ(BarValue(), Case.BarValue);
        }
        ASSERT_EQ(FBoxes.size(), 1u);
        EXPECT_TRUE(StartsWith(FBoxes[0], Case.Box)) << FBoxes[0];
        // No status recorded means the progress window never opened.
        EXPECT_TRUE(FStatuses.empty());
        EXPECT_EQ(FFake.Requests().size(), 0u);
        EXPECT_EQ(FStore->Sql().QueryInteger(
                      SALES, "SELECT COUNT(*) FROM sumup_cloud_transactions;", {}, 0),
                  0);
        EXPECT_EQ(StoredStatus(BillId), "OPEN");
        // The bill refused by the settings check is left open and forgotten, so the next case
        // rings up a new bill.
        Sale().CurrentBill().ForgetBill();
    }
    // The database's own words follow.
    EXPECT_NE(FBoxes.back().find("integer overflow"), std::string::npos) << FBoxes.back();
}

TEST_F(TCardTenderTest, ABalanceWithinTheToleranceCountsAsSettled)
{
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    TSumUpDbPaymentStore(FStore.get()).EnsureSchema();
    // In both cases 0.003 is left due on a bill of 10.00. Without a verified payment, 9.997 is
    // paid elsewhere and the remainder goes to the external card tender. With one, 0.997 is paid
    // elsewhere, and the reader's verified payment, whose settlement the trigger refused, is
    // settled.
    const struct {
        const char *Name;
        double PaidElsewhere; // a tender another till took
        bool VerifiedFirst;   // a verified card payment whose settlement failed
        int32_t CardTenders;
        int32_t ReaderTenders;
    } Cases[] = {
        {"nothing verified: the remainder goes to the external terminal", 9.997, false, 1, 0},
        {"a verified payment is settled", 0.997, true, 0, 1},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = RingUpBill(Case.PaidElsewhere);
        if (Case.VerifiedFirst) {
            FStore->Sql().ExecDirect(SALES, "CREATE TRIGGER refuse_paid BEFORE UPDATE OF status ON "
                                            "bills WHEN NEW.status='PAID' BEGIN SELECT "
                                            "RAISE(ABORT, 'settlement refused'); END;");
            PressCard();
            FStore->Sql().ExecDirect(SALES, "DROP TRIGGER refuse_paid;");
            ASSERT_EQ(BarValue(), "LOCAL FINALISATION FAILED");
        }
        // The same small balance in both cases. It counts as settled, so the next press finishes
        // the bill without opening the progress window or sending a request.
        ASSERT_EQ(Sale().Bill().Summary.BalanceDue, Amount(0.003));
        const size_t Requests = FFake.Requests().size();
        PressCard();
        EXPECT_TRUE(FStatuses.empty());
        EXPECT_EQ(FFake.Requests().size(), Requests);
        EXPECT_EQ(Bar(), "BILL FINALISED");
        EXPECT_EQ(StoredStatus(BillId), "PAID");
        EXPECT_EQ(
            FStore->Sql().QueryInteger(SALES,
                                       "SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1 AND "
                                       "tender_code='TENDER_CARD';",
                                       {BillId}, -1),
            Case.CardTenders);
        EXPECT_EQ(SumUpTenders(BillId), Case.ReaderTenders);
        ExpectNothingDoubled(BillId);
    }
}

TEST_F(TCardTenderTest, AVerifiedPaymentAboveTheBalanceLeavesTheBillOpen)
{
    FFake.SetCheckoutStatuses({"PENDING"});
    const int32_t BillId = RingUpBill();
    // Leave-pending is clicked while the status still says waiting, so the journal stays PENDING.
    FOnWaiting = [](TfrmSumUpPaymentProgress *AWindow) {
        AWindow->findChild<QPushButton *>("btnLeavePending")->click();
    };
    PressCard();
    FOnWaiting = nullptr;
    ASSERT_EQ(JournalStatus(BillId), "PENDING");
    // Another till took a penny meanwhile.
    FStore->Sql().ExecSQL(SALES,
                          "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount) "
                          "VALUES (:p1,'TENDER_CASH','CASH',:p2);",
                          {BillId, Amount(0.01)});
    // The verified payment now exceeds the balance by the penny taken meanwhile. It is recorded,
    // the bill stays open, and the bar shows the 0.01 excess.
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    PressCard();
    EXPECT_EQ(Bar(), "SUMUP OVERPAYMENT - BILL OPEN");
    EXPECT_EQ(BarValue(), Money(Amount(0.01), "GBP"));
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0], "The verified SumUp tender is greater than the bill balance. The "
                         "payment has been recorded, but the bill is intentionally still open "
                         "for a manager to check. Do not charge the customer again.");
    EXPECT_EQ(SumUpTenders(BillId), 1);
    EXPECT_EQ(StoredStatus(BillId), "OPEN");
}

// The till is killed in a child process on the same folder at a moment of a card payment; a
// fresh till screen then presses Card on the same bill.
TEST_F(TCardTenderTest, AfterAKilledTillTheCardKeyNeverResendsAndRecoversAJournalledCheckout)
{
    enum TKillPoint { kpAfterBegin, kpWhileHeld, kpAfterAccepted };
    const struct {
        const char *Name;
        TKillPoint Point;
    } Cases[] = {
        {"after the row was written", kpAfterBegin},
        {"while the service holds the checkout", kpWhileHeld},
        {"after the accepted answer was journalled", kpAfterAccepted},
    };
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = RingUpBill();
        const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
        const std::string Reference = NewSumUpForeignReference(DisplayNo);
        const std::string Folder = FDir.Path();
        if (Case.Point == kpWhileHeld) {
            TFakeAnswer Held;
            Held.Hold = true;
            FFake.QueueAnswer(Held);
        }
        const size_t RequestsBefore = FFake.Requests().size();
        // The screen is closed before fork, so the child opens its own store on the same folder.
        CloseScreen();
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            TStore Store(Folder);
            Store.InitAll();
            TSumUpCloudClient Client(std::make_shared<TSumUpCurlTransport>(FFake.Route()));
            TSumUpDbPaymentStore Journal(&Store);
            TSumUpCloudPaymentService Service(&Client, &Journal);
            TSumUpPaymentRecord Record;
            std::string Error;
            if (Case.Point == kpAfterBegin) {
                bool Created = false;
                // 1000 minor units matches the 10.00 bill.
                Journal.BeginPayment(BillId, DisplayNo, 1000, "GBP", 2, Reference, Record, Created,
                                     Error);
            } else {
                Service.StartPayment(LoadSumUpCloudSettings(&Store), BillId, DisplayNo, 1000,
                                     Reference, "Bill", Record, Error);
            }
            // SIGKILL ends the child without running destructors or exit handlers. _exit runs only
            // if the signal somehow did not end it.
            raise(SIGKILL);
            _exit(3);
        }
        if (Case.Point == kpWhileHeld) {
            WaitUntil([&] { return FFake.Requests().size() > RequestsBefore; },
                      "the stand-in to hold the checkout");
            kill(Child, SIGKILL);
        }
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        // The child must have died from the signal, not by exiting on its own.
        ASSERT_TRUE(WIFSIGNALED(Status));
        EXPECT_EQ(WTERMSIG(Status), SIGKILL);

        OpenScreen();
        SignOn("5");
        // The bill the killed till worked on, taken up again.
        Sale().CurrentBill().TakeBill(BillId);
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        const size_t Requests = FFake.Requests().size();
        PressCard();
        // Only an accepted, journalled checkout is recovered and settled, with its single
        // checkout. Every other kill point leaves the bill pending: nothing is sent, and cash
        // cannot pay it.
        if (Case.Point == kpAfterAccepted) {
            EXPECT_EQ(Bar(), "BILL FINALISED");
            EXPECT_EQ(StoredStatus(BillId), "PAID");
            EXPECT_EQ(SumUpTenders(BillId), 1);
            EXPECT_EQ(FFake.CheckoutsFor(Reference), 1);
        } else {
            EXPECT_EQ(Bar(), "SUMUP PAYMENT PENDING");
            EXPECT_EQ(FFake.Requests().size(), Requests);
            EXPECT_EQ(FFake.CheckoutsFor(Reference), 0);
            PressFunctionTile({"QUICK_10"});
            EXPECT_EQ(StoredStatus(BillId), "OPEN");
            EXPECT_EQ(
                FStore->Sql().QueryInteger(
                    SALES, "SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1;", {BillId}, -1),
                0);
            EXPECT_EQ(JournalStatus(BillId), "UNKNOWN");
            Sale().CurrentBill().ForgetBill();
        }
        ExpectNothingDoubled(BillId);
    }
}

TEST_F(TCardTenderTest, ProvidersThatTakeNoPaymentAreRefused)
{
    RingUpBill();
    // The provider chosen here takes no payment, so the press is refused with one box and nothing
    // sent.
    UseProvider(cppWorldpay);
    PressCard();
    EXPECT_EQ(Bar(), "WORLDPAY INTEGRATED NOT AVAILABLE");
    EXPECT_EQ(BarValue(), "BILL LEFT OPEN");
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FFake.Requests().size(), 0u);
}

TEST_F(TCardTenderTest, TheExternalTerminalRecordsACardTenderAndSettles)
{
    UseProvider(cppExternal);
    const int32_t BillId = RingUpBill();
    PressCard();
    EXPECT_EQ(Bar(), "BILL FINALISED");
    EXPECT_EQ(StoredStatus(BillId), "PAID");
    EXPECT_EQ(FStore->Sql().QueryString(
                  SALES, "SELECT tender_code FROM bill_tenders WHERE bill_id=:p1;", {BillId}, ""),
              "TENDER_CARD");
    EXPECT_EQ(FFake.Requests().size(), 0u);
}

TEST_F(TCardTenderTest, AnExternalTerminalRefusesABillWithAPendingReaderPayment)
{
    const int32_t BillId = RingUpBill();
    // A 500 to the checkout leaves the journal UNKNOWN.
    FFake.QueueAnswer(Answer(500, "{}"));
    PressCard();
    ASSERT_EQ(JournalStatus(BillId), "UNKNOWN");
    // With the external terminal chosen now, the bill is still refused while the reader payment
    // stays unknown.
    UseProvider(cppExternal);
    PressCard();
    EXPECT_EQ(Bar(), "SUMUP PAYMENT PENDING");
    EXPECT_EQ(BarValue(), "PRESS CARD TO CHECK STATUS");
    EXPECT_EQ(StoredStatus(BillId), "OPEN");
}

} // namespace

// The reader verified the payment and the bill is settled, but the journal refuses its block:
// the clerk is told the customer has paid, the register shows the paid bill, no card payment
// reaches the service while the block is owed, and once the journal takes lines again the
// block goes in once, before the next sale's own.
TEST_F(TCardTenderTest, APaidBillWhoseBlockTheJournalRefusedIsNeverChargedAgain)
{
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    // The day's journal file under the store folder.
    const std::string DayFile = FDir.Path() + "sales/2024-03-05.txt";
    const int32_t Paid = RingUpBill();
    // A folder where the day's journal file belongs.
    std::filesystem::remove(DayFile);
    std::filesystem::create_directories(DayFile);
    PressCard();
    EXPECT_EQ(StoredStatus(Paid), "PAID");
    EXPECT_EQ(Bar(), "SUMUP PAID - JOURNAL OWED");
    EXPECT_EQ(BarValue(), "DO NOT CHARGE AGAIN");
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_NE(FBoxes[0].find("Do not charge the customer again."), std::string::npos) << FBoxes[0];
    // The register keeps showing the paid bill.
    EXPECT_TRUE(Sale().Register().Held);
    if (const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR"))
        FForm->grab().save(QString(Folder) + "/card-journal-owed.png");
    // The request count is taken here, so the next bill can be shown to send nothing while the
    // block is owed.
    const size_t Requests = FFake.Requests().size();

    const int32_t Next = RingUpBill();
    PressCard();
    EXPECT_EQ(Bar(), "JOURNAL NOT WRITTEN");
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_NE(FBoxes[0].find("so no card payment was sent"), std::string::npos) << FBoxes[0];
    EXPECT_EQ(FFake.Requests().size(), Requests);
    EXPECT_EQ(StoredStatus(Next), "OPEN");

    // Removing the directory lets the journal be written again, and the next tender pays the open
    // bill.
    std::filesystem::remove(DayFile);
    PressFunctionTile({"CHEQUE"});
    EXPECT_EQ(StoredStatus(Next), "PAID");
    const std::string Text = Journal();
    // The owed block appears once, before the cheque sale's own BILL FINALISED line, and a line
    // notes that the bill was journalled late.
    const size_t Late = Text.find("BILL FINALISED | SUMUP VERIFIED\r\n");
    ASSERT_NE(Late, std::string::npos) << Text;
    EXPECT_EQ(Text.find("BILL FINALISED | SUMUP VERIFIED", Late + 1), std::string::npos) << Text;
    EXPECT_LT(Late, Text.find("BILL FINALISED\r\n")) << Text;
    EXPECT_NE(Text.find("  |  JOURNAL  |  BILL JOURNALLED LATE | Bill "), std::string::npos)
        << Text;
    ExpectNothingDoubled(Paid);
}

// The sign-off after the order on, and the journal refusing every line: the paid bill's one
// box also says the clerk's sign-off was not journalled, no raw error follows it, the bar
// still says not to charge again, and the clerk is signed off.
TEST_F(TCardTenderTest, TheSignOffAfterAPaidBillTheJournalRefusedShowsNoRawError)
{
    // The clerk is signed off after each order, so the paid bill's sign-off must also be
    // journalled.
    SetPreferences(
        [](TAppPreferences &APreferences) { APreferences.ClerkSignOffAfterOrder = true; });
    FFake.SetCheckoutStatuses({"SUCCESSFUL"});
    const int32_t Paid = RingUpBill();
    // Every journal line is refused from here on.
    SetJournalRefusing(FDir.Path() + "sales/2024-03-05.txt", true);
    PressCard();
    EXPECT_EQ(StoredStatus(Paid), "PAID");
    // The clerk is signed off even though the journal could not record it, and the clerk label
    // says so.
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_EQ(Label("lblClerk")->text().toStdString(), "Clerk not signed on");
    EXPECT_EQ(Bar(), "SUMUP PAID - JOURNAL OWED");
    EXPECT_EQ(BarValue(), "DO NOT CHARGE AGAIN");
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_NE(FBoxes[0].find("Do not charge the customer again."), std::string::npos) << FBoxes[0];
    EXPECT_NE(FBoxes[0].find("The sales journal could not be written, so Sam's sign-off was not "
                             "journalled: "),
              std::string::npos)
        << FBoxes[0];
    if (const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR"))
        FForm->grab().save(QString(Folder) + "/card-sign-off-not-journalled.png");
}
