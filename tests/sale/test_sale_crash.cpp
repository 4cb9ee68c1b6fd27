// The money keys and the online-order import killed at each disk sync in turn and started again
// on the same folder: each tender is there with its sale or not at all, no open bill holds a
// payment that pays it, no bill or sale number is spent without its row, a journal block
// written for a sale that was not stored is corrected at the next start, and a card-reader sale
// stored without its block gets it at the next start. Killed as well at each step on the
// journal and the settling note, and the start that follows killed at each of its own: every
// line a start writes from the note is written once.
#include "uCatalogStore.h"
#include "uCrashAtSync.h"
#include "uFakeCardReader.h"
#include "uJournalReadThread.h"
#include "uOnlineOrderFixture.h"
#include "uSaleBuilder.h"
#include "uSaleSession.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"
#include "uTestSupport.h"
#include "uTillStart.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double Number(TStore &AStore, TDbKind AKind, const std::string &ASql)
{
    auto Query = AStore.Sql().OpenQuery(AKind, ASql);
    return Query->Eof() ? -1.0 : Query->AsFloatAt(0);
}

// Every journal file of the store's folder, one after another.
std::string Journals(TStore &AStore)
{
    std::string Text;
    const std::filesystem::path Folder = AStore.BaseDir() + "sales";
    if (std::filesystem::exists(Folder))
        for (const auto &Entry : std::filesystem::directory_iterator(Folder))
            Text += ReadFileText(Entry.path().string());
    return Text;
}

size_t Occurrences(const std::string &AText, const std::string &APart)
{
    size_t Count = 0;
    for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + 1))
        ++Count;
    return Count;
}

class TSaleCrashTest : public TCrashTest {
protected:
    // A bill of one coffee at 3.00, ten in stock, under the name given.
    static void RingUpCoffee(TStore &AStore, int32_t &ABillId, const std::string &AName = "Coffee")
    {
        TPosProduct Coffee;
        Coffee.PluCode = "COFFEE";
        Coffee.Name = AName;
        Coffee.Price = Currency::FromDouble(3);
        Coffee.TaxRate = 0.20;
        Coffee.CurrentStock = 10;
        Coffee.DeductStockWhenSold = true;
        Coffee.AllowDiscount = true;
        Coffee.IsActive = true;
        AStore.Catalog().SaveProducts({Coffee});
        int32_t ProductId = 0;
        for (const TPosProduct &Product : AStore.Catalog().LoadAllProducts())
            if (Product.PluCode == Coffee.PluCode)
                ProductId = Product.Id;
        ASSERT_NE(ProductId, 0);
        ABillId = AStore.Sales().CreateBill(7, "Ann", false);
        AStore.Sales().AddProductVariantToBill(ABillId, ProductId, "", Currency::FromDouble(3), 1,
                                               1);
    }

    static int32_t CoffeeBill(TStore &AStore)
    {
        int32_t BillId = 0;
        RingUpCoffee(AStore, BillId);
        return BillId;
    }

    // Ann's session on the bill, as the till holds it when the key is pressed.
    static std::unique_ptr<TSaleSession> SessionOnBill(TStore &AStore, int32_t ABillId)
    {
        auto Session = std::make_unique<TSaleSession>(AStore);
        SignOnAnn(*Session);
        Session->CurrentBill().TakeBill(ABillId);
        Session->CurrentBill().ReloadBill();
        return Session;
    }

    // What a restarted till shows of the coffee's bill, whatever was paid so far; the start
    // itself corrects the journal of a sale it does not find.
    static TSeen CoffeeSeen(TStore &AStore, double AFirstPart)
    {
        const double Sales = Number(AStore, SALES, "SELECT COUNT(*) FROM sales;");
        const double Paid =
            Number(AStore, SALES, "SELECT COALESCE(SUM(amount),0) FROM bill_tenders;");
        const double Stock =
            Number(AStore, TDbKind::dbCatalog, "SELECT current_stock FROM products;");
        const std::string Status =
            AStore.Sql().QueryString(SALES, "SELECT status FROM bills;", {}, "");
        // No open bill holds a payment that pays it, and the sale number is the last one used.
        EXPECT_FALSE(Status == "OPEN" && Paid >= 3.0) << "paid " << Paid << " and still open";
        EXPECT_EQ(Number(AStore, CORE,
                         "SELECT COALESCE(MAX(value),0) FROM counters WHERE "
                         "name='sale_no';"),
                  Sales);
        auto Restarted = std::make_unique<TSaleSession>(AStore);
        StartAsTheTill(*Restarted);
        const std::string After = Journals(AStore);
        const size_t Blocks =
            Occurrences(After, "BILL FINALISED") + Occurrences(After, "CHANGE DUE");
        const size_t Corrections = Occurrences(After, "BILL NOT SETTLED AT START");
        if (Status == "PAID") {
            EXPECT_EQ(Corrections, 0u);
            EXPECT_GT(Blocks, 0u);
        } else if (Blocks > 0) {
            // The block of the sale that was not stored is corrected once.
            EXPECT_EQ(Corrections, 1u) << After;
        }
        // A second start finds nothing more to say.
        StartAsTheTill(*Restarted);
        EXPECT_EQ(Journals(AStore), After);
        const bool Open = Status == "OPEN" && Sales == 0 && Stock == 10;
        if (Open && Paid == AFirstPart && AFirstPart > 0)
            return TSeen::seNone;
        return SeenOf({{Open, Status == "PAID"},
                       {Paid == 0, Paid >= 3.0},
                       {Sales == 0, Sales == 1},
                       {Stock == 10, Stock == 9}});
    }
};

TEST_F(TSaleCrashTest, AQuickCashKeyThatGivesChangeIsStoredWithItsSaleOrNotAtAll)
{
    int32_t BillId = 0;
    KillAtEverySync([&](TStore &AStore) { RingUpCoffee(AStore, BillId); },
                    [&](TStore &AStore) {
                        SessionOnBill(AStore, BillId)
                            ->Tenders()
                            .ApplyTender("TENDER_CASH", "Cash", Currency::FromDouble(5), "CASH");
                    },
                    [](TStore &AStore) { return CoffeeSeen(AStore, 0); });
}

TEST_F(TSaleCrashTest, AChequeThatCompletesTheBillIsStoredWithItsSaleOrNotAtAll)
{
    int32_t BillId = 0;
    KillAtEverySync([&](TStore &AStore) { RingUpCoffee(AStore, BillId); },
                    [&](TStore &AStore) {
                        SessionOnBill(AStore, BillId)
                            ->Tenders()
                            .ApplyTender("TENDER_CHEQUE", "CHEQUE", Currency::FromDouble(3),
                                         "CHEQUE");
                    },
                    [](TStore &AStore) { return CoffeeSeen(AStore, 0); });
}

TEST_F(TSaleCrashTest, ASplitTenderKeepsItsFirstPartAndStoresTheLastWithTheSale)
{
    int32_t BillId = 0;
    KillAtEverySync([&](TStore &AStore) { RingUpCoffee(AStore, BillId); },
                    [&](TStore &AStore) {
                        auto Session = SessionOnBill(AStore, BillId);
                        Session->Tenders().ApplyTender("TENDER_CHEQUE", "CHEQUE",
                                                       Currency::FromDouble(1), "CHEQUE");
                        Session->Tenders().ApplyTender("TENDER_CASH", "Cash",
                                                       Currency::FromDouble(2), "CASH");
                    },
                    // The cheque alone on the open bill is the first operation done whole.
                    [](TStore &AStore) { return CoffeeSeen(AStore, 1.0); });
}

TEST_F(TSaleCrashTest, ACardReaderPaymentThatPaysTheBillIsJournalledOnceItIsStored)
{
    int32_t BillId = 0;
    KillAtEverySync(
        [&](TStore &AStore) { RingUpCoffee(AStore, BillId); },
        [&](TStore &AStore) {
            TFakeReader Reader;
            Reader.RunAnswer.Record = CardRecord(BillId, 300, true);
            Reader.RunAnswer.End = creVerified;
            SessionOnBill(AStore, BillId)->CardPayments().TakeCardReaderPayment(Reader, {});
        },
        [](TStore &AStore) {
            const double Sales = Number(AStore, SALES, "SELECT COUNT(*) FROM sales;");
            const double Paid =
                Number(AStore, SALES, "SELECT COALESCE(SUM(amount),0) FROM bill_tenders;");
            const std::string Status =
                AStore.Sql().QueryString(SALES, "SELECT status FROM bills;", {}, "");
            const std::string Before = Journals(AStore);
            auto Restarted = std::make_unique<TSaleSession>(AStore);
            StartAsTheTill(*Restarted);
            const std::string After = Journals(AStore);
            // The stored sale has its block once, written by the start only when the stop
            // came between the commit and the block; a sale not stored has none.
            const size_t Blocks = Occurrences(After, "BILL FINALISED | SUMUP VERIFIED");
            const size_t Late = Occurrences(After, "BILL JOURNALLED AT START");
            EXPECT_EQ(Blocks, Status == "PAID" ? 1u : 0u) << After;
            EXPECT_EQ(Late, Occurrences(Before, "BILL FINALISED") == 0 && Blocks == 1 ? 1u : 0u)
                << After;
            EXPECT_EQ(Occurrences(After, "BILL NOT SETTLED AT START"), 0u);
            StartAsTheTill(*Restarted);
            EXPECT_EQ(Journals(AStore), After);
            return SeenOf({{Status == "OPEN", Status == "PAID"},
                           {Paid == 0, Paid == 3.0},
                           {Sales == 0, Sales == 1}});
        });
}

// The files a settlement writes beside the store: the day's journal and the settling note.
const std::vector<std::string> JOURNAL_PATHS = {"/sales/", ".zelko-epos.settling"};

// The same and the sales database, its journal and super-journal: every step between a block
// and the commit it announces.
const std::vector<std::string> JOURNAL_AND_SALES_PATHS = {"/sales/", ".zelko-epos.settling",
                                                          "sales.db"};

// AOperation on a fresh copy of AFrom in ATo, killed at each step on the files of APaths in
// turn; ACheck sees each copy it leaves, the last one finished.
void KillAtEveryJournalStep(const std::string &AFrom, const std::string &ATo,
                            const std::function<void(TStore &)> &AOperation,
                            const std::function<void()> &ACheck,
                            const std::vector<std::string> &APaths = JOURNAL_PATHS)
{
    for (int Step = 1; Step < 200; ++Step) {
        CopyFolder(AFrom, ATo);
        std::unique_ptr<TStore> Child;
        const TCrashOutcome Outcome = RunKilledAtFileStep(
            Step, APaths,
            [&] {
                Child = std::make_unique<TStore>(ATo);
                Child->InitAll();
            },
            [&] { AOperation(*Child); });
        ASSERT_NE(Outcome, TCrashOutcome::coFailed) << "step " << Step;
        SCOPED_TRACE("killed at step " + std::to_string(Step));
        ACheck();
        if (Outcome == TCrashOutcome::coFinished)
            return;
    }
    ADD_FAILURE() << "the operation never finished";
}

class TSaleJournalKillTest : public TSaleCrashTest {
protected:
    struct TJournalCount {
        std::string Status;
        size_t Blocks = 0;
        size_t Late = 0;
        size_t NotSettled = 0;
    };

    static TJournalCount Count(const std::string &AFolder)
    {
        TStore Store(AFolder);
        Store.InitAll();
        const std::string Text = Journals(Store);
        return {Store.Sql().QueryString(SALES, "SELECT status FROM bills;", {}, ""),
                Occurrences(Text, BILL_FINALISED), Occurrences(Text, "BILL JOURNALLED AT START"),
                Occurrences(Text, "BILL NOT SETTLED AT START")};
    }

    // The settlement killed at each journal step; after each kill the start killed at each of
    // its own, then started twice more. AExpect sees the journal as the settlement's kill
    // left it and as the starts left it.
    void KillSettlementAndStart(
        const std::function<void(TStore &, int32_t)> &ASettle,
        const std::function<void(const TJournalCount &, const TJournalCount &)> &AExpect)
    {
        const std::string Prepared = FDir.Path() + "prepared/";
        const std::string Settled = FDir.Path() + "settled/";
        const std::string Started = FDir.Path() + "started/";
        int32_t BillId = 0;
        {
            TStore Store(Prepared);
            Store.InitAll();
            RingUpCoffee(Store, BillId);
        }
        KillAtEveryJournalStep(
            Prepared, Settled, [&](TStore &AStore) { ASettle(AStore, BillId); },
            [&] {
                const TJournalCount Left = Count(Settled);
                KillStartAndStartAgain(Settled, Started,
                                       [&](TStore &) { AExpect(Left, Count(Started)); });
            });
    }

    // A start on a copy of AFrom in ATo killed at each of its journal steps, then started
    // twice more, the second changing nothing; ASee sees each store the starts leave.
    static void KillStartAndStartAgain(const std::string &AFrom, const std::string &ATo,
                                       const std::function<void(TStore &)> &ASee)
    {
        KillAtEveryJournalStep(
            AFrom, ATo, [](TStore &AStore) { StartAsTheTill(AStore); },
            [&] {
                TStore Store(ATo);
                Store.InitAll();
                TSaleSession Restarted(Store);
                StartAsTheTill(Restarted);
                const std::string After = Journals(Store);
                StartAsTheTill(Restarted);
                EXPECT_EQ(Journals(Store), After) << "a second start wrote more";
                ASee(Store);
            });
    }

    // A change a block announces before the store makes it.
    struct TAnnouncedChange {
        // Makes the bill and answers its id.
        std::function<int32_t(TStore &)> Prepare;
        std::function<void(TStore &, int32_t)> Change;
        // The block's status line, and the words of its correction whoever writes it.
        std::string Block;
        std::string Correction;
        // The bill's status once the store made the change; empty when it never does.
        std::string Made;
        // A line the start writes once for a change it finds not made; empty for none.
        std::string AtStart;
        // The start is killed at each of its own steps too, after each kill of the change on
        // the journal and the note alone: the store's own steps leave the same notes.
        bool KillStart = false;
    };

    // The change killed at each step on the journal, the note and the sales database, then
    // started twice: the journal tells the bill as the store holds it, and the second start
    // writes nothing. A change not made, made again, leaves one standing block.
    void KillChangeAndStartTwice(const TAnnouncedChange &AChange)
    {
        const std::string Prepared = FDir.Path() + "prepared/";
        const std::string Changed = FDir.Path() + "changed/";
        const std::string Started = FDir.Path() + "started/";
        int32_t BillId = 0;
        {
            TStore Store(Prepared);
            Store.InitAll();
            BillId = AChange.Prepare(Store);
        }
        KillAtEveryJournalStep(
            Prepared, Changed, [&](TStore &AStore) { AChange.Change(AStore, BillId); },
            [&] {
                if (AChange.KillStart) {
                    KillStartAndStartAgain(Changed, Started, [&](TStore &AStore) {
                        ExpectAsStored(AChange, BillId, AStore);
                    });
                    return;
                }
                TStore Store(Changed);
                Store.InitAll();
                StartAsTheTill(Store);
                const std::string After = Journals(Store);
                StartAsTheTill(Store);
                EXPECT_EQ(Journals(Store), After) << "a second start wrote more";
                ExpectAsStored(AChange, BillId, Store);
            },
            AChange.KillStart ? JOURNAL_PATHS : JOURNAL_AND_SALES_PATHS);
    }

    // A cash sale's note and block, as a kill between its block and its commit leaves them.
    static void CutCashSale(TStore &AStore, int32_t ABillId)
    {
        auto Session = SessionOnBill(AStore, ABillId);
        Session->Settlement().Note(ABillId, sjBeforeCommit);
        Session->Settlement().WriteNoted(
            Session->Staff().TransactionLog(BILL_FINALISED, Currency()));
    }

    // After the starts: the journal tells the bill as the store holds it.
    static void ExpectAsStored(const TAnnouncedChange &AChange, int32_t ABillId, TStore &AStore)
    {
        const auto Count = [&](const std::string &AText, size_t &ABlocks, size_t &ACorrections) {
            ABlocks = Occurrences(AText, AChange.Block + "\r\n");
            ACorrections = Occurrences(AText, JOURNAL_EVENT_MARK + AChange.Correction);
        };
        const std::string After = Journals(AStore);
        const std::string Status = AStore.Sql().QueryString(
            SALES, "SELECT status FROM bills WHERE id=:p1;", {ABillId}, "");
        // A refund cancel's note outlives a cancel a stop cut short until the next settlement,
        // which clears it; the start owes it nothing.
        const TSettlementNote Left = ReadSettlementNote(AStore.DataDir());
        EXPECT_TRUE(Left.BillId == 0 || (Left.Order == sjLineBeforeCancel && Status == "CLOSED"))
            << Left.BillId << " " << Status;
        size_t Blocks = 0;
        size_t Corrections = 0;
        Count(After, Blocks, Corrections);
        const bool Made = !AChange.Made.empty() && Status == AChange.Made;
        if (!AChange.AtStart.empty()) {
            EXPECT_EQ(Occurrences(After, AChange.AtStart), Made ? 0u : 1u) << After;
        }
        if (Made) {
            EXPECT_EQ(Blocks, 1u) << After;
            EXPECT_EQ(Corrections, 0u) << After;
            return;
        }
        // Every block of a change the store did not make is corrected once.
        EXPECT_LE(Blocks, 1u) << After;
        EXPECT_EQ(Corrections, Blocks) << After;
        // A change the start itself undid is not made again.
        if (AChange.Made.empty() || !AChange.AtStart.empty())
            return;
        AChange.Change(AStore, ABillId);
        EXPECT_EQ(AStore.Sql().QueryString(SALES, "SELECT status FROM bills WHERE id=:p1;",
                                           {ABillId}, ""),
                  AChange.Made);
        Count(Journals(AStore), Blocks, Corrections);
        EXPECT_EQ(Blocks - Corrections, 1u) << Journals(AStore);
    }

    TTempDir FDir;
};

TEST_F(TSaleJournalKillTest, ACardReaderSaleIsJournalledOnceWhereverItsSettlementAndStartStop)
{
    KillSettlementAndStart(
        [](TStore &AStore, int32_t ABillId) {
            TFakeReader Reader;
            Reader.RunAnswer.Record = CardRecord(ABillId, 300, true);
            Reader.RunAnswer.End = creVerified;
            SessionOnBill(AStore, ABillId)->CardPayments().TakeCardReaderPayment(Reader, {});
        },
        [](const TJournalCount &ALeft, const TJournalCount &AAfter) {
            const bool Paid = AAfter.Status == "PAID";
            EXPECT_EQ(AAfter.Blocks, Paid ? 1u : 0u);
            // Late exactly when the stop cut the settlement's own block.
            EXPECT_EQ(AAfter.Late, Paid && ALeft.Blocks == 0 ? 1u : 0u);
            EXPECT_EQ(AAfter.NotSettled, 0u);
        });
}

TEST_F(TSaleJournalKillTest, ACashSaleCutAfterItsBlockIsCorrectedOnceWhereverTheStartStops)
{
    KillSettlementAndStart(
        [](TStore &AStore, int32_t ABillId) {
            SessionOnBill(AStore, ABillId)
                ->Tenders()
                .ApplyTender("TENDER_CASH", "Cash", Currency::FromDouble(5), "CASH");
        },
        [](const TJournalCount &ALeft, const TJournalCount &AAfter) {
            const bool Paid = AAfter.Status == "PAID";
            // The block goes before the commit and stays; only a start writes the correction.
            EXPECT_EQ(AAfter.Blocks, ALeft.Blocks);
            EXPECT_EQ(AAfter.Blocks, Paid ? 1u : ALeft.Blocks);
            EXPECT_EQ(AAfter.NotSettled, !Paid && ALeft.Blocks == 1 ? 1u : 0u);
            EXPECT_EQ(AAfter.Late, 0u);
        });
}

// The notes a start may meet that the journal does not bear out, and a clerk's text that reads
// like the start's own line: what the journal holds decides, and two starts write it once.
TEST_F(TSaleJournalKillTest, AStartHoldsTheNoteAgainstTheJournalItFinds)
{
    const std::string Correction =
        "BILL NOT SETTLED AT START | Bill 1 | Not settled before the till stopped";
    enum TNotedDay { ndToday, ndAfterToday, ndWithoutFile };
    struct TCase {
        const char *Name;
        bool CardReader;
        TNotedDay Day;
        // Bytes past the length the journal had when the note was written.
        uint64_t Past;
        std::string ProductName;
    };
    const TCase Cases[] = {
        {"card reader, a length past its file", true, ndToday, 100000, "Coffee"},
        {"card reader, a day after today", true, ndAfterToday, 0, "Coffee"},
        {"card reader, a day with no file", true, ndWithoutFile, 500, "Coffee"},
        {"cash, a length past its file", false, ndToday, 100000, "Coffee"},
        {"cash, a day after today", false, ndAfterToday, 0, "Coffee"},
        {"cash, a day with no file", false, ndWithoutFile, 500, "Coffee"},
        {"cash, a product named as the correction", false, ndToday, 0, Correction},
    };
    int Round = 0;
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TStore Store(FDir.Path() + "fixture-" + std::to_string(++Round) + "/");
        Store.InitAll();
        int32_t BillId = 0;
        RingUpCoffee(Store, BillId, Case.ProductName);
        const std::string Today = FormatDateText(Store.Clock().NowLocal());
        const std::string DayFile = Store.BaseDir() + "sales/" + Today + ".txt";
        const uint64_t Before =
            std::filesystem::exists(DayFile) ? std::filesystem::file_size(DayFile) : 0;
        {
            auto Session = SessionOnBill(Store, BillId);
            if (Case.CardReader) {
                TFakeReader Reader;
                Reader.RunAnswer.Record = CardRecord(BillId, 300, true);
                Reader.RunAnswer.End = creVerified;
                Session->CardPayments().TakeCardReaderPayment(Reader, {});
            } else {
                // Killed between the block and the commit: the note stays, the sale is not
                // stored.
                Session->Settlement().Note(BillId, sjBeforeCommit);
                Session->Settlement().WriteNoted(
                    Session->Staff().TransactionLog(BILL_FINALISED, Currency()));
            }
        }
        const std::string Day = Case.Day == ndToday        ? Today
                                : Case.Day == ndAfterToday ? std::string("2999-12-31")
                                                           : std::string("2001-01-01");
        WriteFileText(Store.DataDir() + ".zelko-epos.settling",
                      std::to_string(BillId) + (Case.CardReader ? " AFTER" : "") + "\n" + Day +
                          " " + std::to_string(Before + Case.Past) + "\n");
        StartAsTheTill(Store);
        StartAsTheTill(Store);
        const std::string Text = Journals(Store);
        const std::string Status =
            Store.Sql().QueryString(SALES, "SELECT status FROM bills;", {}, "");
        EXPECT_EQ(Status, Case.CardReader ? "PAID" : "OPEN");
        EXPECT_EQ(Occurrences(Text, BILL_FINALISED), 1u) << Text;
        EXPECT_EQ(Occurrences(Text, "BILL JOURNALLED AT START"), 0u) << Text;
        EXPECT_EQ(Occurrences(Text, JOURNAL_EVENT_MARK + Correction), Case.CardReader ? 0u : 1u)
            << Text;
        EXPECT_EQ(SettlementUnderway(Store.DataDir()), 0);
    }
}

TEST_F(TSaleJournalKillTest, APrepaidOrderCompletedIsJournalledAsTheStoreHoldsItWhereverItStops)
{
    TAnnouncedChange Completion;
    Completion.Prepare = [](TStore &AStore) {
        OpenTillForOnlineOrders(AStore);
        nlohmann::ordered_json Orders = nlohmann::ordered_json::array();
        Orders.push_back(PrepaidOnlineOrder("kill-1"));
        AStore.Sales().ImportOnlineOrders(Orders);
        return AStore.Sql().QueryInteger(SALES, "SELECT MAX(id) FROM bills;", {}, 0);
    };
    Completion.Change = [](TStore &AStore, int32_t ABillId) {
        auto Session = SessionOnBill(AStore, ABillId);
        TPrepaidCompletion Prepared;
        ASSERT_TRUE(Session->Tables().PreparePrepaidCompletion(Prepared).Done);
        ASSERT_TRUE(Session->Tables().CheckPrepaidCover(Prepared).Done);
        Session->Tables().SettlePrepaidBill(Prepared);
    };
    Completion.Block = ONLINE_ORDER_COMPLETED;
    Completion.Correction = "ORDER NOT COMPLETED";
    Completion.Made = "PAID";
    KillChangeAndStartTwice(Completion);
}

TEST_F(TSaleJournalKillTest, ACancelIsJournalledAsTheStoreHoldsItWhereverItStops)
{
    TAnnouncedChange Cancel;
    Cancel.Prepare = CoffeeBill;
    Cancel.Change = [](TStore &AStore, int32_t ABillId) {
        TScriptedDialogs Dialogs;
        Dialogs.Confirm(true);
        SessionOnBill(AStore, ABillId)->Tables().PressCancelBill(Dialogs);
    };
    Cancel.Block = "BILL CLOSED | CANCEL ORDER";
    Cancel.Correction = "BILL NOT CLOSED";
    Cancel.Made = "CLOSED";
    KillChangeAndStartTwice(Cancel);
}

// The store refuses the sale (its stock was sold elsewhere meanwhile): its block is corrected
// before the clerk is told, so a kill while the clerk reads the box leaves it corrected.
TEST_F(TSaleJournalKillTest, ARefusedCashSaleIsCorrectedWhereverItStops)
{
    TAnnouncedChange Refused;
    Refused.Prepare = [](TStore &AStore) {
        const int32_t BillId = CoffeeBill(AStore);
        AStore.Sql().ExecSQL(TDbKind::dbCatalog, "UPDATE products SET current_stock=0;");
        return BillId;
    };
    Refused.Change = [](TStore &AStore, int32_t ABillId) {
        SessionOnBill(AStore, ABillId)
            ->Tenders()
            .ApplyTender("TENDER_CASH", "Cash", Currency::FromDouble(5), "CASH");
    };
    Refused.Block = BILL_FINALISED;
    Refused.Correction = "BILL NOT SETTLED";
    KillChangeAndStartTwice(Refused);
}

TEST_F(TSaleJournalKillTest, ARefundCancelledAtStartIsJournalledOnceWhereverTheStartStops)
{
    const std::string Prepared = FDir.Path() + "prepared/";
    const std::string Started = FDir.Path() + "started/";
    {
        TStore Store(Prepared);
        Store.InitAll();
        int32_t BillId = 0;
        RingUpCoffee(Store, BillId);
        const int32_t Refund = Store.Sales().CreateBill(7, "Ann", false);
        ASSERT_TRUE(Store.Sales().MarkBillForRefund(Refund));
        Store.Sales().AddProductVariantToBill(Refund, Store.Catalog().LoadAllProducts().at(0).Id,
                                              "", Currency::FromDouble(3), 1, 1);
    }
    KillStartAndStartAgain(Prepared, Started, [](TStore &AStore) {
        const std::string After = Journals(AStore);
        EXPECT_EQ(Occurrences(After, "REFUND CANCELLED AT START"), 1u) << After;
        EXPECT_EQ(
            AStore.Sql().QueryInteger(
                SALES, "SELECT COUNT(*) FROM bills WHERE status='OPEN' AND notes<>'';", {}, -1),
            0);
    });
}

// A refund cut anywhere after its block leaves its note for the start: the block is corrected
// once and the refund cancelled with its own line once, wherever the start itself stops.
// The starts' own kill tests, a suite of their own so that they run beside the others.
class TSaleStartKillTest : public TSaleJournalKillTest {};

TEST_F(TSaleStartKillTest, ARefundCutAfterItsBlockIsCorrectedAndCancelledOnceAtTheStart)
{
    TAnnouncedChange Refund;
    Refund.Prepare = [](TStore &AStore) {
        const int32_t Sold = CoffeeBill(AStore);
        const int32_t BillId = AStore.Sales().CreateBill(7, "Ann", false);
        EXPECT_TRUE(AStore.Sales().MarkBillForRefund(BillId));
        AStore.Sales().AddProductVariantToBill(
            BillId, AStore.Sql().QueryInteger(SALES, "SELECT product_id FROM bill_lines;", {}, 0),
            "", Currency::FromDouble(3), 1, 1);
        EXPECT_NE(Sold, BillId);
        return BillId;
    };
    Refund.Change = [](TStore &AStore, int32_t ABillId) {
        auto Session = SessionOnBill(AStore, ABillId);
        ASSERT_TRUE(Session->Refunds().StartRefund().Done);
        TScriptedDialogs Dialogs;
        Dialogs.RefundReason("Faulty");
        TFunctionKey Cheque;
        Cheque.Kind = fkCheque;
        Session->Tenders().PressTenderKey(Cheque, TAppPreferences(), Dialogs);
    };
    Refund.Block = REFUND_COMPLETE;
    Refund.Correction = "REFUND NOT SETTLED";
    Refund.Made = "REFUND";
    Refund.AtStart = "REFUND CANCELLED AT START";
    Refund.KillStart = true;
    KillChangeAndStartTwice(Refund);
}

// A sale settled while the start still reads the journal for a kept note settles that note
// itself, so what the read hands back after writes nothing; wherever either stops, the kept
// sale's block is corrected once and the new sale is journalled as the store holds it.
TEST_F(TSaleStartKillTest, ASaleSettledWhileTheStartReadsLeavesTheKeptNoteToThatSale)
{
    const std::string Prepared = FDir.Path() + "prepared/";
    const std::string Run = FDir.Path() + "run/";
    int32_t Kept = 0;
    int32_t Next = 0;
    {
        TStore Store(Prepared);
        Store.InitAll();
        RingUpCoffee(Store, Kept);
        Next = Store.Sales().CreateBill(7, "Ann", false);
        Store.Sales().AddProductVariantToBill(
            Next, Store.Sql().QueryInteger(SALES, "SELECT product_id FROM bill_lines;", {}, 0), "",
            Currency::FromDouble(3), 1, 1);
        CutCashSale(Store, Kept);
    }
    KillAtEveryJournalStep(
        Prepared, Run,
        [&](TStore &AStore) {
            TSaleSession Session(AStore);
            Session.Start();
            THandedBackSteps Steps;
            TJournalReadThread Reader(Steps.Post());
            bool Finished = false;
            std::string Owed;
            Session.Settlement().RepairAtStart(Reader, [&](const std::string &AWhy) {
                Finished = true;
                Owed = AWhy;
            });
            // The read is done; what it found waits in the queue while the clerk sells.
            const std::function<void()> Found = Steps.Next();
            SignOnAnn(Session);
            Session.CurrentBill().TakeBill(Next);
            Session.CurrentBill().ReloadBill();
            Session.Tenders().ApplyTender("TENDER_CASH", "Cash", Currency::FromDouble(5), "CASH");
            if (!Found)
                throw std::runtime_error("The start's read handed nothing back.");
            Found();
            if (!Finished || !Owed.empty())
                throw std::runtime_error("The start's repair did not end cleanly: " + Owed);
        },
        [&] {
            TStore Store(Run);
            Store.InitAll();
            StartAsTheTill(Store);
            const std::string After = Journals(Store);
            StartAsTheTill(Store);
            EXPECT_EQ(Journals(Store), After) << "a second start wrote more";
            EXPECT_EQ(SettlementUnderway(Store.DataDir()), 0);
            const bool Paid =
                Store.Sql().QueryString(SALES, "SELECT status FROM bills WHERE id=:p1;", {Next},
                                        "") == "PAID";
            const size_t Blocks = Occurrences(After, BILL_FINALISED);
            const size_t Corrections =
                Occurrences(After, std::string(JOURNAL_EVENT_MARK) + "BILL NOT SETTLED");
            // The kept sale's block and the new one's when it was written: each that the store
            // does not hold is corrected once.
            EXPECT_GE(Blocks, 1u) << After;
            EXPECT_LE(Blocks, 2u) << After;
            EXPECT_EQ(Corrections, Blocks - (Paid ? 1u : 0u)) << After;
        },
        JOURNAL_PATHS);
}

// A start stopped while it reads a long day writes nothing of what it read and keeps the note;
// the next start writes the owed line once, wherever that start stops.
TEST_F(TSaleStartKillTest, AStartStoppedDuringItsReadLeavesTheLineToTheNextStart)
{
    const std::string Prepared = FDir.Path() + "prepared/";
    const std::string Started = FDir.Path() + "started/";
    int32_t BillId = 0;
    {
        TStore Store(Prepared);
        Store.InitAll();
        RingUpCoffee(Store, BillId);
        CutCashSale(Store, BillId);
        // More than one piece of the read.
        const std::vector<std::string> Filler(15000, std::string(80, 'x'));
        AppendSalesLogLines(Store.BaseDir(), Filler, Store.Clock().NowLocal());
        const std::string Before = Journals(Store);

        TSaleSession Session(Store);
        Session.Start();
        THandedBackSteps Steps;
        bool Finished = false;
        {
            TJournalReadThread Reader(Steps.Post());
            Session.Settlement().RepairAtStart(
                Reader, [&Finished](const std::string &) { Finished = true; });
            // The till stops here, its read not through the long day.
        }
        EXPECT_FALSE(Finished);
        EXPECT_EQ(Journals(Store), Before);
        EXPECT_EQ(SettlementUnderway(Store.DataDir()), BillId);
    }
    KillStartAndStartAgain(Prepared, Started, [](TStore &AStore) {
        const std::string After = Journals(AStore);
        EXPECT_EQ(Occurrences(After, std::string(JOURNAL_EVENT_MARK) + "BILL NOT SETTLED AT START"),
                  1u);
        EXPECT_EQ(SettlementUnderway(AStore.DataDir()), 0);
    });
}

TEST_F(TSaleCrashTest, AnOnlineOrderIsStoredWithItsNumbersOrNotAtAll)
{
    KillAtEverySync(
        [](TStore &AStore) {
            OpenTillForOnlineOrders(AStore);
            AStore.Sales().CreateBill(7, "Ann", false);
        },
        [](TStore &AStore) {
            nlohmann::ordered_json Orders = nlohmann::ordered_json::array();
            Orders.push_back(PrepaidOnlineOrder("crash-1"));
            AStore.Sales().ImportOnlineOrders(Orders);
        },
        [](TStore &AStore) {
            const double Bills = Number(AStore, SALES, "SELECT COUNT(*) FROM bills;");
            const double Receipts =
                Number(AStore, SALES, "SELECT COUNT(*) FROM online_order_receipts;");
            const double Tenders = Number(AStore, SALES, "SELECT COUNT(*) FROM bill_tenders;");
            // Neither number is skipped nor used twice.
            EXPECT_EQ(Number(AStore, CORE, "SELECT value FROM counters WHERE name='bill_no';"),
                      Number(AStore, SALES, "SELECT MAX(bill_no) FROM bills;"));
            EXPECT_EQ(
                Number(AStore, CORE, "SELECT value FROM counters WHERE name='daily_bill_no';"),
                Number(AStore, SALES, "SELECT MAX(display_bill_no) FROM bills;"));
            EXPECT_EQ(Number(AStore, SALES, "SELECT COUNT(DISTINCT bill_no) FROM bills;"), Bills);
            return SeenOf({{Bills == 1, Bills == 2},
                           {Receipts == 0, Receipts == 1},
                           {Tenders == 0, Tenders == 1}});
        });
}

} // namespace
