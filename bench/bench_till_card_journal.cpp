// A product press on the till screen checks the bill's card-reader payments before it changes
// the bill, so it must not slow down as the card-payment journal grows. The press runs on a
// store with an empty journal and on one whose journal holds a busy site's year of card-reader
// payments, in alternating rounds of the same run; the summary prints the median of each and
// their ratio.
#include "uBenchStore.h"
#include "uMainPOS.h"
#include "uMenuGrid.h"
#include "uSumUpPaymentStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

// Signs the clerk on and rings up the way the till's own units would.
class TTillPressBenchAccess {
public:
    explicit TTillPressBenchAccess(TfrmMainPOS &AForm) : F(AForm) {}

    void SignOnAdministrator(int32_t AUserId)
    {
        F.FClerk.UserId = AUserId;
        F.FClerk.UserNumber = 1;
        F.FClerk.UserName = "Admin";
        F.FClerk.UserType = "ADMIN";
        F.FClerk.IsManager = true;
    }
    QPointF TileCentre(int32_t AProductId) const
    {
        for (size_t Index = 0; Index < F.FActionButtons.size(); ++Index)
            if (F.FActionButtons[Index].ActionKind == pakProduct &&
                F.FActionButtons[Index].ProductId == AProductId &&
                Index < F.FActionButtonRects.size())
                return QPointF(F.FActionButtonRects[Index].center());
        return QPointF();
    }
    void PressDirectly(int32_t AProductId)
    {
        for (const TPosActionButton &Button : F.FActionButtons)
            if (Button.ActionKind == pakProduct && Button.ProductId == AProductId) {
                const TPosActionButton Copy = Button;
                F.HandleActionButton(Copy);
                return;
            }
        throw EPosError("The benchmark page has no tile for the product.");
    }
    int32_t BillId() const { return F.FCurrentBillId; }
    size_t BillLineCount() const { return F.FCurrentBillLines.size(); }

private:
    TfrmMainPOS &F;
};

namespace {

constexpr double RATIO_GOAL = 1.2;
constexpr int ROUNDS = 9;
// About two in five of a busy year's million bills paid on the card reader.
constexpr int32_t YEAR_CARD_PAYMENTS = 400000;
const char *const PAGE_CODE = "MAIN";

struct TTillBench {
    std::string Name;
    std::unique_ptr<TDbManager> Store;
    std::unique_ptr<TfrmMainPOS> Form;
    QWidget *Grid = nullptr;
    std::vector<QPointF> Tiles;
};

// Finished payments of earlier bills, most verified and recorded, some failed or cancelled,
// spread over the year; their bill ids lie above any bill the benchmark opens.
void GenerateYearOfCardPayments(TDbManager &AStore)
{
    TSumUpDbPaymentStore(&AStore).EnsureSchema();
    AStore.ExecSQL(TDbKind::dbSales,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<:p1) "
                   "INSERT INTO sumup_cloud_transactions (bill_id,bill_no,amount_minor,currency,"
                   "minor_unit,foreign_transaction_id,checkout_id,client_transaction_id,status,"
                   "provider_status,message,verified_successful,tender_recorded,created_at,"
                   "updated_at,verified_at) SELECT 2000000+i,i,500+i%4500,'GBP',2,"
                   "'ZLKW-'||i||'-'||hex(randomblob(16)),'co_'||i,'tx_'||i,"
                   "CASE i%20 WHEN 0 THEN 'FAILED' WHEN 1 THEN 'CANCELLED' ELSE 'SUCCESSFUL' END,"
                   "'', '', CASE WHEN i%20>1 THEN 1 ELSE 0 END, CASE WHEN i%20>1 THEN 1 ELSE 0 "
                   "END, datetime('2024-01-01','+'||(i*365/:p1)||' days'),"
                   "datetime('2024-01-01','+'||(i*365/:p1)||' days'),'' FROM n;",
                   {YEAR_CARD_PAYMENTS});
}

TPosActionButton ProductTile(int32_t AProductId, int32_t AColumn)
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

void PrepareTill(TTillBench &ABench)
{
    TDbManager &Store = *ABench.Store;
    DbManager = &Store;
    const std::vector<int32_t> Products = BenchStore::MergingProductIds(Store);
    TPosActionButtonArray Buttons;
    for (const TPosActionButton &Button : Store.LoadButtonsForPage(PAGE_CODE))
        if (Button.ActionKind != pakProduct)
            Buttons.push_back(Button);
    for (size_t Index = 0; Index < Products.size(); ++Index)
        Buttons.push_back(ProductTile(Products[Index], static_cast<int32_t>(Index) + 1));
    Store.SaveButtonsLayout(PAGE_CODE, Buttons);

    ABench.Form = std::make_unique<TfrmMainPOS>();
    ABench.Form->setAttribute(Qt::WA_DontShowOnScreen);
    ABench.Form->setWindowState(Qt::WindowNoState);
    ABench.Form->resize(1280, 800);
    ABench.Form->show();
    QApplication::processEvents();
    ABench.Grid = ABench.Form->findChild<QWidget *>("pnlActionGrid");

    TTillPressBenchAccess Access(*ABench.Form);
    Access.SignOnAdministrator(Store.QueryInteger(
        TDbKind::dbUsers, "SELECT id FROM users WHERE user_number=:p1;", {1}, 0));
    for (int32_t Product : Products) {
        Access.PressDirectly(Product);
        const QPointF Centre = Access.TileCentre(Product);
        if (Centre.isNull())
            throw EPosError("A product tile of the benchmark page is not on the screen.");
        ABench.Tiles.push_back(Centre);
    }
    if (Access.BillId() == 0 || Access.BillLineCount() != Products.size())
        throw EPosError("The benchmark presses did not ring up the products.");
}

void ProductPress(benchmark::State &AState, TTillBench *ABench)
{
    DbManager = ABench->Store.get();
    TTillPressBenchAccess Access(*ABench->Form);
    size_t Press = 0;
    for (auto _ : AState) {
        const QPointF Point = ABench->Tiles[Press++ % ABench->Tiles.size()];
        QMouseEvent Touch(QEvent::MouseButtonPress, Point, ABench->Grid->mapToGlobal(Point),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ABench->Grid, &Touch);
    }
    if (Access.BillLineCount() != ABench->Tiles.size())
        AState.SkipWithError("A press did not merge into the bill's lines.");
}

class TMedianReporter : public benchmark::ConsoleReporter {
public:
    explicit TMedianReporter(OutputOptions AOptions) : benchmark::ConsoleReporter(AOptions) {}
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(AReports);
        for (const Run &Report : AReports) {
            if (Report.error_occurred || Report.run_type != Run::RT_Iteration)
                continue;
            const std::string Name = Report.benchmark_name();
            const size_t Slash = Name.find('/');
            const size_t End = Name.find('/', Slash + 1);
            FTimes[Name.substr(Slash + 1, End == std::string::npos ? End : End - Slash - 1)]
                .push_back(Report.GetAdjustedRealTime());
        }
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        if (!FTimes.count("empty") || !FTimes.count("year")) {
            std::printf("\nNo result for one of the stores.\n");
            return;
        }
        const double EmptyTime = Median(FTimes["empty"]);
        const double YearTime = Median(FTimes["year"]);
        const double Ratio = YearTime / EmptyTime;
        std::printf("\n%-22s %18s %20s %7s\n", "case", "empty journal (us)",
                    "one-year journal (us)", "ratio");
        std::printf("%-22s %18.1f %20.1f %7.2f\n", "ProductPress", EmptyTime, YearTime, Ratio);
        std::printf("goal: ratio at most %.1f: %s\n", RATIO_GOAL,
                    Ratio <= RATIO_GOAL ? "met" : "NOT met");
    }

private:
    static double Median(std::vector<double> ATimes)
    {
        std::sort(ATimes.begin(), ATimes.end());
        const size_t Middle = ATimes.size() / 2;
        return ATimes.size() % 2 ? ATimes[Middle] : (ATimes[Middle - 1] + ATimes[Middle]) / 2;
    }
    std::map<std::string, std::vector<double>> FTimes;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int ApplicationArgc = 1;
    QApplication Application(ApplicationArgc, argv);

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    TTillBench Empty{"empty", BenchStore::OpenEmptyStore(Folder / "work-card-empty"), {}, {}, {}};
    TTillBench Year{"year", BenchStore::OpenEmptyStore(Folder / "work-card-year"), {}, {}, {}};
    try {
        TSumUpDbPaymentStore(Empty.Store.get()).EnsureSchema();
        GenerateYearOfCardPayments(*Year.Store);
        PrepareTill(Empty);
        PrepareTill(Year);
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }

    // Alternating rounds, so a slow spell of the disk weighs on both stores alike.
    for (int Round = 0; Round < ROUNDS; ++Round)
        for (TTillBench *Bench : {&Empty, &Year})
            benchmark::RegisterBenchmark(("ProductPress/" + Bench->Name).c_str(), ProductPress,
                                         Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);

    TMedianReporter Reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                    : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    DbManager = nullptr;
    return 0;
}
