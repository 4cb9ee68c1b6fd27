// The product press on the till screen as a benchmark: the screen on a store with product
// tiles, the administrator signed on, a touch on a tile per iteration, and the rounds on two
// stores with the medians and their ratio.
#pragma once

#include "uBenchRatio.h"
#include "uBenchSmoke.h"
#include "uBenchStore.h"
#include "uBenchWriteCommits.h"
#include "uCatalogStore.h"
#include "uCatalogueRecords.h"
#include "uMainPOS.h"
#include "uMenuGrid.h"
#include "uTillIdentity.h"
#include "uTillServices.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

// The middle of the product's tile on the page on show; a null point when it has none.
inline QPointF TileCentre(const TfrmMainPOS &AForm, int32_t AProductId)
{
    const TPosActionButtonArray &Buttons = AForm.ActionButtons();
    const std::vector<QRect> &Rects = AForm.ActionButtonRects();
    for (size_t Index = 0; Index < Buttons.size() && Index < Rects.size(); ++Index)
        if (Buttons[Index].ActionKind == pakProduct && Buttons[Index].ProductId == AProductId)
            return QPointF(Rects[Index].center());
    return QPointF();
}

// Reads the benchmark flags and makes the offscreen application every screen benchmark runs
// in; null when a flag is not understood.
inline std::unique_ptr<QApplication> StartScreenBenchmark(int &AArgc, char **AArgv)
{
    benchmark::Initialize(&AArgc, AArgv);
    if (benchmark::ReportUnrecognizedArguments(AArgc, AArgv))
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to its argument count for its whole life.
    static int ApplicationArgc = 1;
    return std::make_unique<QApplication>(ApplicationArgc, AArgv);
}

// The goal: one year of history costs at most this much more.
constexpr double RATIO_GOAL = 1.2;
// The goal: a press costs at most this much more than a bare commit of the same files.
constexpr double BARE_COMMIT_GOAL = 1.5;
inline const int ROUNDS = BenchRounds(9);
const char *const PAGE_CODE = "MAIN";

// One store with its till screen; the screen goes before the store.
struct TTillBench {
    std::string Name;
    std::unique_ptr<TStore> Store;
    // The screen's services; none of them runs.
    std::unique_ptr<TTillServices> Services;
    std::unique_ptr<TfrmMainPOS> Form;
    QWidget *Grid = nullptr;
    std::vector<QPointF> Tiles;
};

// One start as the program makes it: the store object on AFolder, the services, then the till
// window, whose construction runs InitAll and loads the screen. False, with the benchmark
// skipped, when the start raises.
inline bool StartTill(benchmark::State &AState, const std::filesystem::path &AFolder,
                      TTillBench &ATill)
{
    ATill.Store = std::make_unique<TStore>(AFolder.string() + "/");
    ATill.Services =
        std::make_unique<TTillServices>(*ATill.Store, TPrinterConnections(SYSTEM_DEVICE_ROOT));
    try {
        ATill.Form = std::make_unique<TfrmMainPOS>(*ATill.Store, *ATill.Services);
    } catch (const std::exception &Error) {
        AState.SkipWithError(Error.what());
        return false;
    }
    return true;
}

// The screen, its services and the store go, in that order.
inline void StopTill(TTillBench &ATill)
{
    ATill.Form.reset();
    ATill.Services.reset();
    ATill.Store.reset();
}

inline TPosActionButton ProductTile(int32_t AProductId, int32_t AColumn)
{
    TPosActionButton Button;
    Button.PageCode = PAGE_CODE;
    Button.LayoutOrientation = MENU_LAYOUT_ORIENTATION;
    Button.ZoneCode = MENU_ZONE_LEFT;
    Button.RowIndex = 1;
    Button.ColIndex = AColumn;
    Button.RowSpan = 1;
    Button.ColSpan = 1;
    Button.ActionKind = pakProduct;
    Button.ProductId = AProductId;
    Button.StockMultiplier = 1.0;
    return Button;
}

inline void TouchTile(QWidget *AGrid, const QPointF &APoint)
{
    QMouseEvent Press(QEvent::MouseButtonPress, APoint, AGrid->mapToGlobal(APoint), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(AGrid, &Press);
}

// The first-run page with the products' tiles added, the screen on it, the administrator
// signed on and a bill holding one line of each product.
inline void PrepareTill(TTillBench &ABench)
{
    TStore &Store = *ABench.Store;
    const std::vector<int32_t> Products = BenchStore::MergingProductIds(Store);
    TPosActionButtonArray Buttons;
    for (const TPosActionButton &Button : Store.Catalog().LoadButtonsForPage(PAGE_CODE))
        if (Button.ActionKind != pakProduct)
            Buttons.push_back(Button);
    for (size_t Index = 0; Index < Products.size(); ++Index)
        Buttons.push_back(ProductTile(Products[Index], static_cast<int32_t>(Index) + 1));
    Store.Catalog().SaveButtonsLayout(PAGE_CODE, Buttons);

    ABench.Services =
        std::make_unique<TTillServices>(Store, TPrinterConnections(SYSTEM_DEVICE_ROOT));
    ABench.Form = std::make_unique<TfrmMainPOS>(Store, *ABench.Services);
    ABench.Form->setAttribute(Qt::WA_DontShowOnScreen);
    ABench.Form->setWindowState(Qt::WindowNoState);
    ABench.Form->resize(1280, 800);
    ABench.Form->show();
    QApplication::processEvents();
    ABench.Grid = ABench.Form->findChild<QWidget *>("pnlActionGrid");

    // The administrator is put in place without the sign-on keypad.
    TSignOnAnswer Admin;
    Admin.UserId = Store.Sql().QueryInteger(TDbKind::dbUsers,
                                            "SELECT id FROM users WHERE user_number=:p1;", {1}, 0);
    Admin.UserNumber = 1;
    Admin.Name = "Admin";
    Admin.IsManager = true;
    if (!ABench.Form->Session().Staff().SignOn(Admin, 1).Done)
        throw EPosError("The benchmark's administrator could not sign on.");
    for (int32_t Product : Products) {
        const QPointF Centre = TileCentre(*ABench.Form, Product);
        if (Centre.isNull())
            throw EPosError("A product tile of the benchmark page is not on the screen.");
        TouchTile(ABench.Grid, Centre);
        ABench.Tiles.push_back(Centre);
    }
    const TCurrentBill &Bill = ABench.Form->Session().Bill();
    if (Bill.Id == 0 || Bill.Lines.size() != Products.size())
        throw EPosError("The benchmark presses did not ring up the products.");
}

inline void ProductPress(benchmark::State &AState, TTillBench *ABench)
{
    const TCurrentBill &Bill = ABench->Form->Session().Bill();
    const int32_t BillId = Bill.Id;
    size_t Press = 0;
    const TSqlConnection &Connection = ABench->Store->Sql().GetConn(TDbKind::dbSales);
    const int64_t Reads = Connection.ReadTransactions();
    const int64_t Prepared = Connection.PreparedStatements();
    const TWriteCommitCounter Commits(*ABench->Store);
    for (auto _ : AState)
        TouchTile(ABench->Grid, ABench->Tiles[Press++ % ABench->Tiles.size()]);
    ReportCommits(AState, Commits.Commits());
    // Every tile was pressed before the run: a press prepares nothing new.
    AState.counters["read tx"] =
        benchmark::Counter(static_cast<double>(Connection.ReadTransactions() - Reads),
                           benchmark::Counter::kAvgIterations);
    AState.counters["prepared"] =
        benchmark::Counter(static_cast<double>(Connection.PreparedStatements() - Prepared),
                           benchmark::Counter::kAvgIterations);
    // Every press must have merged into the same bill's lines and rebuilt the register.
    if (Bill.Id != BillId || Bill.Lines.size() != ABench->Tiles.size() ||
        ABench->Form->Session().Register().Rows.size() != ABench->Tiles.size())
        AState.SkipWithError("A press did not merge into the bill's lines.");
}

// The floor under a press: one commit that rewrites the open bill's row and nothing else, on
// the same attached files.
inline void BareCommit(benchmark::State &AState, TTillBench *ABench)
{
    TStore &Store = *ABench->Store;
    const int32_t BillId = ABench->Form->Session().Bill().Id;
    for (auto _ : AState) {
        TDbWriteScope Write(Store, TDbKind::dbSales);
        Store.Sql().ExecSQLInTransaction(TDbKind::dbSales,
                                         "UPDATE bills SET id = id WHERE id = :p1;", {BillId});
        Write.Commit();
    }
}

// Commits of every database while hooked, for the commits-per-cycle counters.
inline int64_t GBenchCommits = 0;

inline int CountBenchCommit(void *)
{
    ++GBenchCommits;
    return 0;
}

inline void HookCommits(TStore &AStore, bool AOn)
{
    for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind)
        sqlite3_commit_hook(AStore.Sql().GetConn(static_cast<TDbKind>(Kind)).Handle(),
                            AOn ? &CountBenchCommit : nullptr, nullptr);
}

// An identity of the benchmark's own, in a configuration folder that goes with the run.
inline TTillIdentity UseBenchIdentity(const std::filesystem::path &AFolder)
{
    std::filesystem::remove_all(AFolder);
    std::filesystem::create_directories(AFolder);
    setenv("XDG_CONFIG_HOME", AFolder.c_str(), 1);
    const std::filesystem::path MachineId = AFolder / "machine-id";
    std::FILE *File = std::fopen(MachineId.c_str(), "wb");
    if (!File)
        throw EPosError("The benchmark machine id could not be written.");
    std::fputs("4f1c2a9e0b7d4c3e8a6f5b2d1c0e9f8a\n", File);
    std::fclose(File);
    const TTillIdentity Identity(MachineId.string());
    Identity.SetTillSyncAccount("bench@example.com", "BENCH-CODE");
    return Identity;
}

// Prints the usual table, then the median time of one case ("<case>/<store>/...") on each
// store and their ratio.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    TMedianReporter(OutputOptions AOptions, std::string AEmptyCaption, std::string AYearCaption,
                    std::string ACase = "ProductPress")
        : benchmark::ConsoleReporter(AOptions), FEmptyCaption(std::move(AEmptyCaption)),
          FYearCaption(std::move(AYearCaption)), FCase(std::move(ACase))
    {
    }
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(AReports);
        for (const Run &Report : AReports) {
            if (!IsMeasuredRun(Report))
                continue;
            const auto [Group, Case] = SplitRunName(Report.benchmark_name());
            if (Group != FCase)
                continue;
            FTimes[Case].push_back(Report.GetAdjustedRealTime());
            for (const char *Counter : {"commits", "read tx", "prepared"}) {
                const auto Found = Report.counters.find(Counter);
                if (Found != Report.counters.end())
                    FCounters[Counter][Case].push_back(Found->second.value);
            }
        }
        for (const Run &Report : AReports)
            if (IsMeasuredRun(Report) &&
                SplitRunName(Report.benchmark_name()).first == "BareCommit")
                FBareCommits[SplitRunName(Report.benchmark_name()).second].push_back(
                    Report.GetAdjustedRealTime());
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        const auto Empty = FTimes.find("empty");
        const auto Year = FTimes.find("year");
        if (Empty == FTimes.end() || Year == FTimes.end()) {
            std::printf("\nNo result for one of the stores.\n");
            return;
        }
        const double EmptyTime = Median(Empty->second);
        const double YearTime = Median(Year->second);
        const double Ratio = YearTime / EmptyTime;
        std::printf("\n%-14s %22s %22s %7s\n", "case", FEmptyCaption.c_str(), FYearCaption.c_str(),
                    "ratio");
        std::printf("%-14s %22.1f %22.1f %7.2f\n", FCase.c_str(), EmptyTime, YearTime, Ratio);
        std::printf("goal: ratio at most %.1f: %s\n", RATIO_GOAL,
                    Ratio <= RATIO_GOAL ? "met" : "NOT met");
        // Every commit waits for the disk.
        PrintMeans("commits", "commits");
        // Each read on its own takes its locks and checks for a journal.
        PrintMeans("read tx", "read transactions");
        PrintMeans("prepared", "statements prepared");
        // A press against the one commit it cannot avoid, on the same store in the same run.
        for (const char *Store : {"empty", "year"}) {
            const auto Bare = FBareCommits.find(Store);
            const auto Press = FTimes.find(Store);
            if (Bare == FBareCommits.end() || Press == FTimes.end())
                continue;
            const double BareTime = Median(Bare->second);
            const double PressTime = Median(Press->second);
            std::printf("%s: %s median %.1f, bare commit median %.1f, ratio %.2f (goal at most "
                        "%.1f when idle: %s)\n",
                        Store, FCase.c_str(), PressTime, BareTime, PressTime / BareTime,
                        BARE_COMMIT_GOAL,
                        PressTime / BareTime <= BARE_COMMIT_GOAL ? "met" : "NOT met");
        }
    }

    static double Median(std::vector<double> ATimes)
    {
        std::sort(ATimes.begin(), ATimes.end());
        const size_t Middle = ATimes.size() / 2;
        return ATimes.size() % 2 ? ATimes[Middle] : (ATimes[Middle - 1] + ATimes[Middle]) / 2;
    }

private:
    void PrintMeans(const char *ACounter, const char *ACaption) const
    {
        const auto Counter = FCounters.find(ACounter);
        if (Counter == FCounters.end())
            return;
        const auto Empty = Counter->second.find("empty");
        const auto Year = Counter->second.find("year");
        if (Empty != Counter->second.end() && Year != Counter->second.end())
            std::printf("%s per %s: empty %.2f, one year %.2f\n", ACaption, FCase.c_str(),
                        Mean(Empty->second), Mean(Year->second));
    }

    static double Mean(const std::vector<double> &AValues)
    {
        double Sum = 0.0;
        for (double Value : AValues)
            Sum += Value;
        return Sum / static_cast<double>(AValues.size());
    }

    std::map<std::string, std::vector<double>> FTimes;
    std::map<std::string, std::map<std::string, std::vector<double>>> FCounters;
    std::map<std::string, std::vector<double>> FBareCommits;
    std::string FEmptyCaption;
    std::string FYearCaption;
    std::string FCase;
};

// Both screens prepared: alternating rounds of the press, so a slow spell of the disk weighs on
// both stores alike, then the table with the medians and their ratio.
inline void RunProductPressRounds(TTillBench &AEmpty, TTillBench &AYear,
                                  const std::string &AEmptyCaption, const std::string &AYearCaption)
{
    for (int Round = 0; Round < ROUNDS; ++Round)
        for (TTillBench *Bench : {&AEmpty, &AYear})
            for (const auto &[Case, Function] :
                 {std::pair{"ProductPress/", &ProductPress}, std::pair{"BareCommit/", &BareCommit}})
                benchmark::RegisterBenchmark((Case + Bench->Name).c_str(), Function, Bench)
                    ->UseRealTime()
                    ->Unit(benchmark::kMicrosecond);
    TMedianReporter Reporter(BenchConsoleOptions(), AEmptyCaption, AYearCaption);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
}
