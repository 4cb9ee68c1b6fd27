// The commits of a store that change rows, for the benchmarks' commits-per-operation
// counters: only those write the journal and wait for the disk (a read, or an "INSERT OR
// IGNORE" that found its row, commits without touching the file).
#pragma once

#include "uStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>

class TWriteCommitCounter {
public:
    explicit TWriteCommitCounter(TStore &AStore)
    {
        for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind) {
            FHooks[Kind].Database = AStore.Sql().GetConn(static_cast<TDbKind>(Kind)).Handle();
            FHooks[Kind].Commits = &FCommits;
            FHooks[Kind].ChangesAtLastCommit = sqlite3_total_changes64(FHooks[Kind].Database);
            sqlite3_commit_hook(FHooks[Kind].Database, &CountWriteCommit, &FHooks[Kind]);
        }
    }
    ~TWriteCommitCounter()
    {
        for (auto &Hook : FHooks)
            sqlite3_commit_hook(Hook.Database, nullptr, nullptr);
    }
    TWriteCommitCounter(const TWriteCommitCounter &) = delete;
    TWriteCommitCounter &operator=(const TWriteCommitCounter &) = delete;

    int64_t Commits() const { return FCommits; }

private:
    struct THook {
        sqlite3 *Database = nullptr;
        int64_t *Commits = nullptr;
        int64_t ChangesAtLastCommit = 0;
    };
    static int CountWriteCommit(void *AArgument)
    {
        auto *Hook = static_cast<THook *>(AArgument);
        const int64_t Changes = sqlite3_total_changes64(Hook->Database);
        if (sqlite3_txn_state(Hook->Database, nullptr) == SQLITE_TXN_WRITE &&
            Changes != Hook->ChangesAtLastCommit)
            ++*Hook->Commits;
        Hook->ChangesAtLastCommit = Changes;
        return 0;
    }

    int64_t FCommits = 0;
    std::array<THook, DB_KIND_COUNT> FHooks;
};

// The commits of the runs, per iteration.
inline void ReportCommits(benchmark::State &AState, int64_t ACommits)
{
    AState.counters["commits"] =
        benchmark::Counter(static_cast<double>(ACommits), benchmark::Counter::kAvgIterations);
}
