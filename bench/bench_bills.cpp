// Operations on the current bill, and online orders arriving from the back office, must not
// slow down as history grows. Each case runs on an empty store and on a store holding a busy
// site's year (a million settled bills, one in twenty an online order) in the same run; the
// summary prints the ratio of the two and the commits each operation makes, since every
// commit waits for the disk.
#include "uBenchRatio.h"
#include "uBenchStore.h"
#include "uBenchWriteCommits.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uSalesStore.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The goal for every case: one year of history costs at most this much more.
constexpr double RATIO_GOAL = 1.2;
constexpr int32_t OPEN_BILL_COUNT = 10;
constexpr int32_t CLERK_ID = 1;
const char *const CLERK_NAME = "Bench";

struct TProductChoice {
    int32_t Id = 0;
    Currency Price;
};

class TBenchStore {
public:
    TBenchStore(std::string AName, std::unique_ptr<TStore> AStore)
        : FName(std::move(AName)), FStore(std::move(AStore)), FCommits(*FStore)
    {
        for (int32_t ProductId : BenchStore::MergingProductIds(*FStore)) {
            TPosProduct Product;
            FStore->Catalog().FindProduct(ProductId, Product);
            FProducts.push_back({Product.Id, Product.Price});
        }
        SeedCurrentTrade();
    }
    TBenchStore(const TBenchStore &) = delete;
    TBenchStore &operator=(const TBenchStore &) = delete;

    const std::string &Name() const { return FName; }
    TStore &Store() { return *FStore; }
    int64_t Commits() const { return FCommits.Commits(); }
    const TProductChoice &Product(size_t AIndex) const
    {
        return FProducts[AIndex % FProducts.size()];
    }
    // A bill with a line of each product, as a clerk leaves it before paying; a refund bill
    // carries its mark before its first line, as the till's refund mode gives it.
    int32_t RingUpBill(bool ARefund = false)
    {
        const int32_t BillId = FStore->Sales().CreateBill(CLERK_ID, CLERK_NAME, false);
        if (ARefund && !FStore->Sales().MarkBillForRefund(BillId))
            throw EPosError("The benchmark bill could not be marked for a refund.");
        for (const auto &Product : FProducts)
            FStore->Sales().AddProductVariantToBill(BillId, Product.Id, "", Product.Price, 1.0,
                                                    1.0);
        return BillId;
    }

private:
    // What a busy till holds while trading: open bills, half of them parked at tables.
    void SeedCurrentTrade()
    {
        const int32_t FirstTable = BenchStore::FirstTableId(*FStore);
        for (int32_t Index = 0; Index < OPEN_BILL_COUNT; ++Index) {
            const int32_t BillId = RingUpBill();
            if (Index % 2 == 0)
                FStore->Sales().StoreBillAtTable(BillId, FirstTable + Index,
                                                 "Guest " + std::to_string(Index));
        }
    }

    std::string FName;
    std::unique_ptr<TStore> FStore;
    TWriteCommitCounter FCommits;
    std::vector<TProductChoice> FProducts;
};

// One product press as the till does it: add or merge the line (totals recalculated by the
// store), then read the bill and its lines back for the screen.
void ProductPress(benchmark::State &AState, TBenchStore *ABench)
{
    TStore &Store = ABench->Store();
    const int32_t BillId = Store.Sales().CreateBill(CLERK_ID, CLERK_NAME, false);
    const int64_t CommitsBefore = ABench->Commits();
    size_t Press = 0;
    for (auto _ : AState) {
        const TProductChoice &Product = ABench->Product(Press++);
        Store.Sales().AddProductVariantToBill(BillId, Product.Id, "", Product.Price, 1.0, 1.0);
        TPosBillSummary Bill;
        Store.Sales().LoadBillSummary(BillId, Bill);
        const TPosBillLineArray Lines = Store.Sales().LoadBillLines(BillId);
        benchmark::DoNotOptimize(Bill.Total);
        benchmark::DoNotOptimize(Lines.data());
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
    Store.Sales().CancelOpenBill(BillId, CLERK_ID, CLERK_NAME, "BENCHMARK");
}

// Settling a three-line bill already tendered in cash; ringing it up is not timed.
void SettleCashBill(benchmark::State &AState, TBenchStore *ABench)
{
    TStore &Store = ABench->Store();
    int64_t Commits = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        const int32_t BillId = ABench->RingUpBill();
        TPosBillSummary Bill;
        Store.Sales().LoadBillSummary(BillId, Bill);
        Store.Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Bill.Total);
        const int64_t CommitsBefore = ABench->Commits();
        AState.ResumeTiming();
        Store.FinalizeBillAsCash(BillId, CLERK_ID, CLERK_NAME, "CASH", "Paid by the benchmark");
        Commits += ABench->Commits() - CommitsBefore;
    }
    ReportCommits(AState, Commits);
}

// Refunding a three-line bill in cash (the sale rows, the refund number and the stock back);
// ringing it up is not timed.
void RefundCashBill(benchmark::State &AState, TBenchStore *ABench)
{
    TStore &Store = ABench->Store();
    int64_t Commits = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        const int32_t BillId = ABench->RingUpBill(true);
        const int64_t CommitsBefore = ABench->Commits();
        AState.ResumeTiming();
        Store.FinalizeBillAsRefund(BillId, CLERK_ID, CLERK_NAME, "CASH", "Damaged",
                                   "Refunded by the benchmark");
        Commits += ABench->Commits() - CommitsBefore;
    }
    ReportCommits(AState, Commits);
}

// The preferences as every press and settlement reads them.
void ReadPreferences(benchmark::State &AState, TBenchStore *ABench)
{
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState) {
        const TAppPreferences Preferences = ABench->Store().Core().LoadPreferences();
        benchmark::DoNotOptimize(Preferences.CurrentSaleNo);
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

void OpenBillsList(benchmark::State &AState, TBenchStore *ABench)
{
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState) {
        const TPosBillSummaryArray Bills = ABench->Store().Sales().LoadOpenBills();
        benchmark::DoNotOptimize(Bills.data());
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

void TablePlan(benchmark::State &AState, TBenchStore *ABench)
{
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState) {
        const TPosTableSummaryArray Tables = ABench->Store().Sales().LoadRestaurantTables();
        benchmark::DoNotOptimize(Tables.data());
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

// Online orders as one back-office answer brings them: three lines each, half paid online.
const int32_t ONLINE_BATCH = BenchSize(500, 20);
constexpr int32_t ONLINE_PENDING = 20;

nlohmann::ordered_json OnlineOrders(const std::string &APrefix, int32_t ACount)
{
    nlohmann::ordered_json Orders = nlohmann::ordered_json::array();
    for (int32_t Index = 0; Index < ACount; ++Index) {
        nlohmann::ordered_json Order = {
            {"order_key", APrefix + std::to_string(Index)},
            {"confirmation_code", "B" + std::to_string(Index)},
            {"bill", nlohmann::ordered_json::object()},
            {"lines",
             {{{"name", "Burger"}, {"qty", 1}, {"unit_price", 9.5}, {"tax_rate", 0.2}},
              {{"name", "Fries"}, {"qty", 2}, {"unit_price", 3}, {"tax_rate", 0.2}},
              {{"name", "Cola"}, {"qty", 1}, {"unit_price", 2.25}, {"tax_rate", 0.2}}}},
            {"kitchen_messages", {"No onions"}}};
        if (Index % 2 == 0)
            Order["payment"] = {{"status", "PAID"}, {"provider", "bench"}};
        Orders.push_back(std::move(Order));
    }
    return Orders;
}

// Removes the orders a case imported, so every round starts from the same store.
void RemoveOnlineOrders(TStore &AStore, const std::string &APrefix)
{
    const TDbKind Sales = TDbKind::dbSales;
    const std::string Bills = "(SELECT local_bill_id FROM online_order_receipts WHERE order_key "
                              "LIKE :p1)";
    TDbWriteScope Write(AStore, Sales);
    for (const char *Table : {"bill_lines", "bill_tenders", "bill_kitchen_messages"})
        AStore.Sql().ExecSQLInTransaction(
            Sales, std::string("DELETE FROM ") + Table + " WHERE bill_id IN " + Bills + ";",
            {APrefix + "%"});
    AStore.Sql().ExecSQLInTransaction(Sales, "DELETE FROM bills WHERE id IN " + Bills + ";",
                                      {APrefix + "%"});
    AStore.Sql().ExecSQLInTransaction(
        Sales, "DELETE FROM online_order_receipts WHERE order_key LIKE :p1;", {APrefix + "%"});
    Write.Commit();
}

// The till open for online orders, with a few orders whose outcome the back office has not
// yet confirmed, as between two syncs.
void PrepareOnlineOrders(TStore &AStore)
{
    TAppPreferences Preferences = AStore.Core().LoadPreferences();
    Preferences.DailyReconciliationEnabled = true;
    AStore.SavePreferences(Preferences);
    TPosTillSession Session;
    if (!AStore.Sales().LoadOpenTillSession(Session))
        BenchStore::OpenLastTillDay(AStore);
    AStore.Sales().ImportOnlineOrders(OnlineOrders("bench-pending-", ONLINE_PENDING));
    int64_t BillId = 0;
    std::string Key;
    while (AStore.Sales().ClaimPendingOnlineOrderPrint(BillId, Key))
        AStore.Sales().FinishOnlineOrderPrint(Key, true, "Kitchen/order ticket printed.");
}

// One answer's 500 new orders imported; the commits are reported per order.
void ImportOnlineOrderBatch(benchmark::State &AState, TBenchStore *ABench)
{
    TStore &Store = ABench->Store();
    const nlohmann::ordered_json Orders = OnlineOrders("bench-import-", ONLINE_BATCH);
    int64_t Commits = 0;
    for (auto _ : AState) {
        const int64_t CommitsBefore = ABench->Commits();
        benchmark::DoNotOptimize(Store.Sales().ImportOnlineOrders(Orders));
        Commits += ABench->Commits() - CommitsBefore;
        AState.PauseTiming();
        RemoveOnlineOrders(Store, "bench-import-");
        AState.ResumeTiming();
    }
    AState.counters["commits"] = benchmark::Counter(static_cast<double>(Commits) / ONLINE_BATCH,
                                                    benchmark::Counter::kAvgIterations);
}

// The automatic ticket's claim and its recorded outcome, for one order waiting. The claim is
// stored before the ticket prints and the outcome after it, so they are two operations: the
// commits counter is the claim's, "outcome" the outcome's.
void ClaimOnlineTicket(benchmark::State &AState, TBenchStore *ABench)
{
    TStore &Store = ABench->Store();
    int64_t Claims = 0;
    int64_t Outcomes = 0;
    int32_t Round = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        Store.Sales().ImportOnlineOrders(
            OnlineOrders("bench-claim-" + std::to_string(Round++) + "-", 1));
        AState.ResumeTiming();
        int64_t BillId = 0;
        std::string Key;
        for (;;) {
            const int64_t BeforeClaim = ABench->Commits();
            const bool Claimed = Store.Sales().ClaimPendingOnlineOrderPrint(BillId, Key);
            Claims += ABench->Commits() - BeforeClaim;
            if (!Claimed)
                break;
            const int64_t BeforeOutcome = ABench->Commits();
            Store.Sales().FinishOnlineOrderPrint(Key, true, "Kitchen/order ticket printed.");
            Outcomes += ABench->Commits() - BeforeOutcome;
        }
    }
    ReportCommits(AState, Claims);
    AState.counters["outcome"] =
        benchmark::Counter(static_cast<double>(Outcomes), benchmark::Counter::kAvgIterations);
    RemoveOnlineOrders(Store, "bench-claim-");
}

// What each sync request carries: the outcomes not yet confirmed.
void OnlineAcknowledgements(benchmark::State &AState, TBenchStore *ABench)
{
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState) {
        const nlohmann::ordered_json Acknowledgements =
            ABench->Store().Sales().BuildOnlineOrderAcknowledgements();
        benchmark::DoNotOptimize(Acknowledgements.size());
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

// The till's start-up question: tickets a stop cut short (none here).
void OnlinePrintWarnings(benchmark::State &AState, TBenchStore *ABench)
{
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState)
        benchmark::DoNotOptimize(ABench->Store().Sales().ConsumeUnknownOnlinePrintWarnings());
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    TBenchStore Empty("empty", BenchStore::OpenEmptyStore(Folder / "work-empty"));
    TBenchStore Year("year",
                     BenchStore::OpenYearStore(Folder / "year-cache", Folder / "work-year"));
    PrepareOnlineOrders(Empty.Store());
    PrepareOnlineOrders(Year.Store());

    using TCase = void (*)(benchmark::State &, TBenchStore *);
    const std::pair<const char *, TCase> Cases[] = {
        {"ProductPress", &ProductPress},         {"SettleCashBill", &SettleCashBill},
        {"RefundCashBill", &RefundCashBill},     {"Preferences", &ReadPreferences},
        {"OpenBillsList", &OpenBillsList},       {"TablePlan", &TablePlan},
        {"OnlineAcks", &OnlineAcknowledgements}, {"OnlineWarnings", &OnlinePrintWarnings},
        {"OnlineClaim", &ClaimOnlineTicket},
    };
    for (const auto &[Name, Function] : Cases)
        for (TBenchStore *Bench : {&Empty, &Year})
            benchmark::RegisterBenchmark((std::string(Name) + "/" + Bench->Name()).c_str(),
                                         Function, Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
    // A whole answer's orders take long enough that a few rounds say enough.
    for (TBenchStore *Bench : {&Empty, &Year})
        benchmark::RegisterBenchmark(("OnlineImport500/" + Bench->Name()).c_str(),
                                     &ImportOnlineOrderBatch, Bench)
            ->UseRealTime()
            ->Iterations(BenchRounds(5))
            ->Unit(benchmark::kMicrosecond);

    // Colours only on a terminal, so a saved report stays plain text.
    TStoreCasesReporter Reporter(BenchConsoleOptions(),
                                 {"empty", "empty", "commits/op (e/y)", 16, RATIO_GOAL});
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
