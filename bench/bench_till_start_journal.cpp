// The first screen after a kill on a long day: a settling note left at the start of a day whose
// journal holds 100 MB must not keep the screen waiting much longer than a start without one.
// One start is the store object and the till window's construction, offscreen, as the program
// makes them; the start reads the whole day for the noted bill's block, off the screen's
// thread, finds none and writes nothing, so every round reads the same journal. Rounds with and
// without the note alternate on the same store; the summary prints the median first screen of
// each and their ratio, and the table's "journal_ms" the start's own timer: from the start to
// the note settled, the journal read. "StopDuringRead" times a stop made while that read runs.
#include "uBenchRatio.h"
#include "uBenchStore.h"
#include "uBenchTillPress.h"
#include "uMainPOS.h"
#include "uSaleSettlement.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uTillServices.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr double NOTE_RATIO_GOAL = 1.5;
const int NOTE_ROUNDS = BenchRounds(7);
const uint64_t JOURNAL_BYTES = BenchSize<uint64_t>(100u << 20, 1u << 20);

struct TStartBench {
    std::string Name;
    std::filesystem::path Folder;
    // The note put back before each start, or none.
    std::string NoteText;
};

// Settled bills' blocks numbered far from the open bill's, to the size asked, in today's file.
void WriteLongDay(TStore &AStore, uint64_t ABytes)
{
    const TDateTimeParts Now = AStore.Clock().NowLocal();
    TJournalBill Bill;
    Bill.ClerkName = "Bench";
    TPosBillLine Line;
    Line.Qty = 1;
    Line.ProductName = "Flat white";
    Line.BaseLineTotal = Currency::FromDouble(3.2);
    Bill.Lines = {Line, Line, Line};
    TPosBillTender Cash;
    Cash.TenderCaption = "Cash";
    Cash.Amount = Currency::FromDouble(10);
    Bill.Tenders = {Cash};
    std::string Text;
    for (int32_t Number = 100000; Text.size() < ABytes; ++Number) {
        Bill.Bill.DisplayBillNo = Number;
        for (const std::string &Row : BuildTransactionLogLines(Bill, BILL_FINALISED, {}, Now))
            Text += Row + "\r\n";
    }
    const std::filesystem::path Folder = SalesJournalFolder(AStore.BaseDir());
    std::filesystem::create_directories(Folder);
    std::ofstream(Folder / (FormatDateText(Now) + ".txt"), std::ios::binary | std::ios::trunc)
        << Text;
}

void Start(benchmark::State &AState, const TStartBench *ABench)
{
    using Clock = std::chrono::steady_clock;
    const std::string NotePath = ABench->Folder.string() + "/data/.zelko-epos.settling";
    double Repairs = 0.0;
    for (auto _ : AState) {
        AState.PauseTiming();
        if (!ABench->NoteText.empty())
            std::ofstream(NotePath, std::ios::binary | std::ios::trunc) << ABench->NoteText;
        AState.ResumeTiming();
        const auto Started = Clock::now();
        TTillBench Till;
        if (!StartTill(AState, ABench->Folder, Till))
            break;
        AState.PauseTiming();
        // The journal is read off the screen's thread: the start's own timer runs on until its
        // lines are settled and the note is gone.
        while (SettlementUnderway(Till.Store->DataDir()) != 0 &&
               Clock::now() - Started < std::chrono::seconds(60))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Repairs += std::chrono::duration<double, std::milli>(Clock::now() - Started).count();
        if (SettlementUnderway(Till.Store->DataDir()) != 0)
            AState.SkipWithError("The start left its note.");
        StopTill(Till);
        AState.ResumeTiming();
    }
    AState.counters["journal_ms"] = benchmark::Counter(Repairs, benchmark::Counter::kAvgIterations);
}

// A stop as soon as the first screen is up, while the start still reads the long day: timed
// is the stop alone, which asks the read to end between two of its pieces.
void StopDuringRead(benchmark::State &AState, const TStartBench *ABench)
{
    const std::string NotePath = ABench->Folder.string() + "/data/.zelko-epos.settling";
    for (auto _ : AState) {
        AState.PauseTiming();
        std::ofstream(NotePath, std::ios::binary | std::ios::trunc) << ABench->NoteText;
        TTillBench Till;
        if (!StartTill(AState, ABench->Folder, Till))
            break;
        AState.ResumeTiming();
        StopTill(Till);
    }
    // A stopped read leaves its note; the starts measured after this one find none.
    std::filesystem::remove(NotePath);
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QApplication> Application = StartScreenBenchmark(argc, argv);
    if (!Application)
        return 1;

    const std::filesystem::path Folder = BenchStore::StoresFolder() / "work-start-journal";
    TStartBench None{"none", Folder, ""};
    TStartBench Noted{"note", Folder, ""};
    try {
        auto Store = BenchStore::OpenEmptyStore(Folder);
        // A bill rung up and not settled: the note of a cash settlement a kill cut short
        // before its block.
        const int32_t BillId = Store->Sales().CreateBill(1, "Bench", false);
        Noted.NoteText =
            std::to_string(BillId) + "\n" + FormatDateText(Store->Clock().NowLocal()) + " 0\n";
        WriteLongDay(*Store, JOURNAL_BYTES);
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }

    // Alternating rounds, so a slow spell of the machine weighs on both alike.
    for (int Round = 0; Round < NOTE_ROUNDS; ++Round)
        for (const TStartBench *Bench : {&None, &Noted})
            benchmark::RegisterBenchmark(("FirstScreen/" + Bench->Name).c_str(), Start, Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark("StopDuringRead/stop", StopDuringRead, &Noted)
        ->Iterations(NOTE_ROUNDS)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

    TRatioReporter Reporter(BenchConsoleOptions(),
                            {"first screen", "ms", "starts", "none", "no note", "note",
                             "a note on a 100 MB day", NOTE_RATIO_GOAL, 2, 1, RealTimeOf});
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
