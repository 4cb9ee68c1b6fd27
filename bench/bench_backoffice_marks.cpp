// Applying a full sync answer's marks must not grow with history: a request is built from
// what is pending (today's sales, bills, attendance, till session and its cash movements, age
// checks, stock lines after their cursors) and the answer accepting all of it is timed while
// it clears them. The one-year store is set against a store holding the same till day and no
// history, in alternating rounds. Both carry the same pending rows of each kind, so history is
// the only difference; each run reports the commits per answer and the rows accepted of each
// kind, and a run whose rows differ from the first run's is marked as an error.
#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeRequest.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uBenchRatio.h"
#include "uBenchTillPress.h"

#include <array>
#include <optional>

namespace {

using TJson = nlohmann::ordered_json;

constexpr TDbKind SALES = TDbKind::dbSales;

// The rows of each table put back to pending before every answer: the last ones of the till
// day, which both stores hold alike. Each count stays within what one request carries.
struct TPendingTable {
    TDbKind Kind;
    const char *Table;
    int Rows;
};
constexpr TPendingTable PENDING_TABLES[] = {
    {SALES, "bill_audit", 100},
    {SALES, "age_checks", 100},
    {TDbKind::dbAttendance, "attendance_entries", 50},
    {SALES, "cash_reconciliation_sessions", 1},
    {SALES, "cash_reconciliation_movements", 100},
};

int PendingRowsOf(const char *ATable)
{
    for (const TPendingTable &Table : PENDING_TABLES)
        if (std::string(Table.Table) == ATable)
            return Table.Rows;
    return 0;
}

// The rows one answer accepted, by kind.
struct TAcceptedRows {
    size_t Sales = 0, Bills = 0, AgeChecks = 0, Attendance = 0, Sessions = 0, Movements = 0,
           StockLines = 0;

    bool operator==(const TAcceptedRows &) const = default;
    size_t Total() const
    {
        return Sales + Bills + AgeChecks + Attendance + Sessions + Movements + StockLines;
    }
};

struct TMarksBench {
    std::string Name;
    std::unique_ptr<TStore> Store;
};

// Attendance, age checks and the open session's cash movements of the day, the same in both
// stores.
void AddDayRows(TStore &AStore)
{
    const int32_t Session = AStore.Sql().QueryInteger(
        SALES, "SELECT id FROM cash_reconciliation_sessions WHERE status='OPEN';", {}, 0);
    for (int Index = 0; Index < PendingRowsOf("attendance_entries"); ++Index)
        AStore.Sql().ExecSQL(TDbKind::dbAttendance,
                             "INSERT INTO attendance_entries (user_id, user_number, user_name, "
                             "clock_in_at, clock_out_at, shift_id, till_group_number, "
                             "origin_device_id, sync_pending) VALUES (1, 1, 'Bench', "
                             "'2024-12-30 08:00:00', '2024-12-30 16:00:00', :p1, 1, 'bench', 1);",
                             {"bench-shift-" + std::to_string(Index)});
    for (int Index = 0; Index < PendingRowsOf("age_checks"); ++Index)
        AStore.Sql().ExecSQL(SALES,
                             "INSERT INTO age_checks (date_of_birth, age_years, id_seen, id_type, "
                             "id_number, outcome, user_id, user_name, local_bill_id) VALUES "
                             "('2000-01-01', 24, 1, 'Passport', '', 'PASSED', 1, 'Bench', 0);");
    for (int Index = 0; Index < PendingRowsOf("cash_reconciliation_movements"); ++Index)
        AStore.Sql().ExecSQL(
            SALES,
            "INSERT INTO cash_reconciliation_movements (session_id, movement_type, "
            "movement_at, user_id, user_name, amount_pence, reason) VALUES (:p1, "
            "'CASH_IN', '2024-12-30 12:00:00', 1, 'Admin', 500, 'Bench');",
            {Session});
}

// Today's work back to pending, as before its first upload: the last rows of each table, and
// the sale and stock cursors at the end of the day before.
void MarkDayPending(TStore &AStore)
{
    for (const TPendingTable &Table : PENDING_TABLES)
        AStore.Sql().ExecSQL(Table.Kind, std::string("UPDATE ") + Table.Table +
                                             " SET sync_pending=1 WHERE rowid > (SELECT "
                                             "COALESCE(MAX(rowid),0) FROM " +
                                             Table.Table + ") - " + std::to_string(Table.Rows) +
                                             ";");
    BenchStore::MarkSyncedAllAlong(AStore);
}

// The answer of a back office that stored the whole request.
TJson AcceptAll(const TBackOfficeRequestFacts &AFacts)
{
    const TBackOfficeCarried &Carried = AFacts.Carried;
    TJson Answer = {{"ok", true},
                    {"accepted_last_sale_id", Carried.HighestSaleId},
                    {"accepted_last_attendance_id", Carried.HighestAttendanceId}};
    const std::pair<const char *, const std::map<int64_t, std::string> *> Lists[] = {
        {"accepted_bill_ids", &Carried.Bills},
        {"accepted_age_check_ids", &Carried.AgeChecks},
        {"accepted_reconciliation_session_ids", &Carried.Sessions},
        {"accepted_reconciliation_movement_ids", &Carried.Movements}};
    for (const auto &[Key, Rows] : Lists) {
        Answer[Key] = TJson::array();
        for (const auto &[Id, Text] : *Rows)
            Answer[Key].push_back(Id);
    }
    TJson Cursors = TJson::object();
    for (int Kind = 0; Kind < 3; ++Kind)
        Cursors[STOCK_MOVEMENT_KINDS[Kind].CursorKey] = AFacts.HighestStockLine[Kind];
    Answer["accepted_stock_cursors"] = Cursors;
    return Answer;
}

TAcceptedRows AcceptedRows(const TBackOfficeRequestFacts &AFacts)
{
    const TBackOfficeCarried &Carried = AFacts.Carried;
    return {static_cast<size_t>(AFacts.SaleCount),
            Carried.Bills.size(),
            Carried.AgeChecks.size(),
            Carried.Attendance.size(),
            Carried.Sessions.size(),
            Carried.Movements.size(),
            static_cast<size_t>(AFacts.StockMovementCount)};
}

// The rows of the pending tables an answer left pending: none when it cleared them all.
int64_t StillPending(TStore &AStore)
{
    int64_t Rows = 0;
    for (const TPendingTable &Table : PENDING_TABLES)
        Rows += AStore.Sql().QueryInteger(
            Table.Kind,
            std::string("SELECT COUNT(*) FROM ") + Table.Table + " WHERE sync_pending=1;", {}, 0);
    return Rows;
}

// The rows every run must accept: those of the first run, whichever store it was on.
std::optional<TAcceptedRows> GFirstRunRows;

void ApplyMarks(benchmark::State &AState, TMarksBench *ABench)
{
    TBackOfficeSettings(*ABench->Store)
        .Put("backoffice_archive_attempt_date", TodayLocalText(ABench->Store->Clock()));
    GBenchCommits = 0;
    TAcceptedRows Rows;
    for (auto _ : AState) {
        AState.PauseTiming();
        MarkDayPending(*ABench->Store);
        TBackOfficeRequestFacts Facts;
        TBackOfficeRequestBuilder(*ABench->Store).BuildData(Facts);
        const std::string Answer = AcceptAll(Facts).dump();
        Rows = AcceptedRows(Facts);
        HookCommits(*ABench->Store, true);
        AState.ResumeTiming();
        const TPrinterConnections Printers(SYSTEM_DEVICE_ROOT);
        const TBackOfficeAnswerResult Result =
            TBackOfficeAnswerApplier(*ABench->Store, Printers, {}).Apply(Answer, Facts);
        const bool Accepted = Result.Accepted, Changed = Result.Changed;
        const std::string &Error = Result.Error;
        AState.PauseTiming();
        HookCommits(*ABench->Store, false);
        if (!Accepted || !Error.empty() || !Changed)
            AState.SkipWithError(Error.empty() ? "The answer moved no mark." : Error.c_str());
        else if (StillPending(*ABench->Store) != 0)
            AState.SkipWithError("The answer left rows pending.");
        else if (!GFirstRunRows)
            GFirstRunRows = Rows;
        else if (Rows != *GFirstRunRows)
            AState.SkipWithError("The stores carried different pending rows.");
        AState.ResumeTiming();
    }
    const double Iterations = static_cast<double>(AState.iterations());
    AState.counters["commits/answer"] = static_cast<double>(GBenchCommits) / Iterations;
    AState.counters["rows"] = static_cast<double>(Rows.Total());
    const std::pair<const char *, size_t> Kinds[] = {
        {"sales", Rows.Sales},       {"bills", Rows.Bills},       {"ages", Rows.AgeChecks},
        {"attend", Rows.Attendance}, {"sessions", Rows.Sessions}, {"moves", Rows.Movements},
        {"stock", Rows.StockLines}};
    for (const auto &[Kind, Count] : Kinds)
        AState.counters[Kind] = static_cast<double>(Count);
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QApplication> Application = StartScreenBenchmark(argc, argv);
    if (!Application)
        return 1;
    const std::filesystem::path Folder = BenchStore::StoresFolder();
    std::array<TMarksBench, 2> Benches;
    try {
        UseBenchIdentity(Folder / "work-marks-config");
        Benches[0] = {"empty", BenchStore::OpenLastDayStore(Folder / "work-marks-day")};
        Benches[1] = {"year",
                      BenchStore::OpenYearStore(Folder / "year-cache", Folder / "work-marks-year")};
        for (TMarksBench &Bench : Benches)
            AddDayRows(*Bench.Store);
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
    for (int Round = 0; Round < ROUNDS; ++Round)
        for (TMarksBench &Bench : Benches)
            benchmark::RegisterBenchmark(("ApplyMarks/" + Bench.Name).c_str(), ApplyMarks, &Bench)
                ->Unit(benchmark::kMillisecond);
    TRatioSummary Summary;
    Summary.Measure = "time per answer";
    Summary.Unit = "ms";
    Summary.Cases = "stores";
    Summary.Base = "empty";
    Summary.BaseCaption = "one day";
    Summary.Other = "year";
    Summary.OtherCaption = "one year";
    Summary.Goal = RATIO_GOAL;
    Summary.RatioDigits = 2;
    Summary.ValueOf = [](const benchmark::BenchmarkReporter::Run &ARun) {
        return ARun.GetAdjustedRealTime();
    };
    TRatioReporter Reporter(BenchConsoleOptions(), Summary);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
