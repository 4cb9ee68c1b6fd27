// Shared test fixtures: a temporary folder and a store opened in it.
#pragma once

#include "uDbManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// A fresh folder under the system temporary folder, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir &) = delete;
    TTempDir &operator=(const TTempDir &) = delete;
    // Ends in '/'.
    const std::string &Path() const { return FPath; }

private:
    std::string FPath;
};

// A store in its own program folder, started with InitAll and installed as DbManager.
class TStoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Frees the store and starts a new one on the same folder, as a restart would.
    void Restart();
    TDbManager &Store() { return *FStore; }

    std::unique_ptr<TTempDir> FDir;
    std::unique_ptr<TDbManager> FStore;
};

std::string ReadFileText(const std::string &APath);
void WriteFileText(const std::string &APath, const std::string &AText);

// The one application object of a test program that shows widgets (offscreen).
void EnsureApplication();

struct TChildResult {
    bool Exited = false;
    int ExitCode = -1;
    std::string StandardError;
};

// Runs a copy of the till program from AFolder (so its data folder is AFolder/data), waits
// up to ATimeoutMs, and sends SIGTERM first when AStopAfterMs is not negative.
TChildResult RunProgramCopy(const std::string &AFolder, int AStopAfterMs, int ATimeoutMs);

// Money in test failures reads as an amount, not as raw bytes.
void PrintTo(const Currency &AValue, std::ostream *AStream);
