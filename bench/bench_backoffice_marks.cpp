// Applying a full sync answer's marks must not grow with history: a request is built from
// what is pending (today's sales and bills, attendance, till sessions and their movements, age
// checks, stock lines after their cursors) and the answer accepting all of it is timed while
// it clears them. The one-year store is set against a store holding the same till day and no
// history, in alternating rounds; each run reports the commits per answer and how many rows
// the answer accepted.
#include "uBackOfficeRequest.h"
#include "uBackOfficeResponse.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uBenchTillPress.h"

#include <array>
#include <chrono>

namespace {

using TJson = nlohmann::ordered_json;
using TClockTime = std::chrono::steady_clock;

constexpr TDbKind SALES = TDbKind::dbSales;
// Rows of each kind put back to pending before every answer.
constexpr int PENDING_ROWS = 20;

struct TMarksBench {
    std::string Name;
    std::unique_ptr<TDbManager> Store;
};

// Attendance and age checks of the day, the same in both stores.
void AddDayRows(TDbManager &AStore)
{
    for (int Index = 0; Index < PENDING_ROWS; ++Index) {
        AStore.ExecSQL(TDbKind::dbAttendance,
                       "INSERT INTO attendance_entries (user_id, user_number, user_name, "
                       "clock_in_at, clock_out_at, shift_id, till_group_number, "
                       "origin_device_id, sync_pending) VALUES (1, 1, 'Bench', "
                       "'2024-12-30 08:00:00', '2024-12-30 16:00:00', :p1, 1, 'bench', 1);",
                       {"bench-shift-" + std::to_string(Index)});
        AStore.ExecSQL(SALES,
                       "INSERT INTO age_checks (date_of_birth, age_years, id_seen, id_type, "
                       "id_number, outcome, user_id, user_name, local_bill_id) VALUES "
                       "('2000-01-01', 24, 1, 'Passport', '', 'PASSED', 1, 'Bench', 0);");
    }
}

// Today's work back to pending, as before its first upload: the last rows of each kind and
// the sale and stock cursors at the start of the day.
void MarkDayPending(TDbManager &AStore)
{
    using namespace BenchStore;
    const std::string Last = " WHERE rowid > (SELECT COALESCE(MAX(rowid),0) FROM ";
    for (const char *Table : {"bill_audit", "age_checks", "cash_reconciliation_sessions",
                              "cash_reconciliation_movements"})
        AStore.ExecSQL(SALES, std::string("UPDATE ") + Table + " SET sync_pending=1" + Last +
                                  Table + ") - " + std::to_string(PENDING_ROWS) + ";");
    AStore.ExecSQL(TDbKind::dbAttendance, "UPDATE attendance_entries SET sync_pending=1" + Last +
                                              "attendance_entries) - " +
                                              std::to_string(PENDING_ROWS) + ";");
    PutCoreSetting("backoffice_last_sale_id", Text(LAST_DAY_FIRST_BILL - 1));
    AStore.ExecSQL(SALES,
                   "INSERT OR IGNORE INTO backoffice_upload_queue (sale_id) SELECT id FROM sales "
                   "WHERE id>=:p1;",
                   {LAST_DAY_FIRST_BILL});
    const char *Kinds[][2] = {{"backoffice_stock_in_cursor", "stock_in_lines"},
                              {"backoffice_waste_cursor", "waste_lines"},
                              {"backoffice_transfer_cursor", "stock_transfer_lines"}};
    for (const auto &Kind : Kinds)
        PutCoreSetting(Kind[0], Text(std::max<int32_t>(
                                    0, AStore.QueryInteger(SALES,
                                                         std::string("SELECT COALESCE(MAX(id),0) "
                                                                     "FROM ") +
                                                             Kind[1] + ";",
                                                         {}, 0) -
                                           PENDING_ROWS)));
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

size_t AcceptedRows(const TBackOfficeRequestFacts &AFacts)
{
    const TBackOfficeCarried &Carried = AFacts.Carried;
    return static_cast<size_t>(AFacts.SaleCount) + Carried.Bills.size() +
           Carried.AgeChecks.size() + Carried.Attendance.size() + Carried.Sessions.size() +
           Carried.Movements.size() + static_cast<size_t>(AFacts.StockMovementCount);
}

void ApplyMarks(benchmark::State &AState, TMarksBench *ABench)
{
    DbManager = ABench->Store.get();
    PutCoreSetting("backoffice_archive_attempt_date", TodayLocalText());
    GBenchCommits = 0;
    double Rows = 0.0;
    for (auto _ : AState) {
        AState.PauseTiming();
        MarkDayPending(*ABench->Store);
        TBackOfficeRequestFacts Facts;
        BuildBackOfficeData(Facts);
        const std::string Answer = AcceptAll(Facts).dump();
        Rows += static_cast<double>(AcceptedRows(Facts));
        HookCommits(*ABench->Store, true);
        AState.ResumeTiming();
        bool RepeatSoon = false, Accepted = false, Changed = false;
        std::string Error;
        ProcessBackOfficeResponse(Answer, Facts, RepeatSoon, Accepted, Error, Changed);
        AState.PauseTiming();
        HookCommits(*ABench->Store, false);
        if (!Accepted || !Error.empty() || !Changed)
            AState.SkipWithError(Error.empty() ? "The answer moved no mark." : Error.c_str());
        AState.ResumeTiming();
    }
    const double Iterations = static_cast<double>(AState.iterations());
    AState.counters["commits/answer"] = static_cast<double>(GBenchCommits) / Iterations;
    AState.counters["rows/answer"] = Rows / Iterations;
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
    TMedianReporter Reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                    : benchmark::ConsoleReporter::OO_Tabular,
                             "one day median (ms)", "one year median (ms)", "ApplyMarks");
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    SetMachineIdPathForTests("");
    DbManager = nullptr;
    return 0;
}
