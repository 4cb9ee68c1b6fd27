// A till killed in the middle of an operation: the operation runs in a child process that
// ends itself, as a kill would, at its N-th disk sync or journal removal, or at its N-th step
// on files named by path. What it wrote before stays on the disk, nothing after.
#pragma once

#include "uStore.h"
#include "uTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

enum class TCrashOutcome { coKilled, coFinished, coFailed };

// Forks; the child runs APrepare, then AOperation with the N-th sync or removal fatal
// (1-based). coFailed when the child raised or ended any other way.
TCrashOutcome RunKilledAtSync(int ASyncNumber, const std::function<void()> &APrepare,
                              const std::function<void()> &AOperation);

// The same, killed by path instead: at the N-th step on a file whose path holds one of
// APathParts, a step being the moment just before or just after a write, a sync or the
// removal of such a file.
TCrashOutcome RunKilledAtFileStep(int AStepNumber, const std::vector<std::string> &APathParts,
                                  const std::function<void()> &APrepare,
                                  const std::function<void()> &AOperation);

// A step of the operation's own, counted with the file steps while they are watched: the child
// ends there, between two of its calls, when its number comes.
void CountOperationStep();

// "ok" for a sound file, or what SQLite's integrity check found.
std::string DatabaseIntegrity(const std::string &APath);

// A copy of every file of one folder into another, made anew.
void CopyFolder(const std::string &AFrom, const std::string &ATo);

// What a restarted store shows of an operation.
enum class TSeen { seNone, seWhole, seMixed };

// Every figure (as it was before, as it is after) read before: none; all after: whole.
TSeen SeenOf(std::initializer_list<std::pair<bool, bool>> AFigures);

// Kills an operation at each of its writes in turn and checks the restarted store.
class TCrashTest : public ::testing::Test {
protected:
    // Prepares a store once, then for every sync the operation makes: a fresh copy, the
    // operation killed at that sync, integrity checks of the seven files, a restart
    // and ASeen, which must never be mixed. The last round is the one the operation finishes,
    // and it must leave the operation whole.
    void KillAtEverySync(const std::function<void(TStore &)> &APrepare,
                         const std::function<void(TStore &)> &AOperation,
                         const std::function<TSeen(TStore &)> &ASeen);

private:
    std::string PreparedFolder() const;
    std::string RunFolder() const;
    TTempDir FDir;
};
