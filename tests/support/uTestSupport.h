// Shared test fixtures without Qt: a temporary folder, a store opened in it and a clock the
// test sets. The screens' helpers are in uGuiTestSupport.h.
#pragma once

#include "uClock.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The databases by the short names the tests use.
constexpr TDbKind CORE = TDbKind::dbCore;
constexpr TDbKind USERS = TDbKind::dbUsers;
constexpr TDbKind SALES = TDbKind::dbSales;
constexpr TDbKind PRINTERS = TDbKind::dbPrinters;
constexpr TDbKind CATALOG = TDbKind::dbCatalog;
constexpr TDbKind MODIFIERS = TDbKind::dbModifiers;
constexpr TDbKind ATTENDANCE = TDbKind::dbAttendance;

// How long a test waits for what it expects before it fails: long enough for a busy 2-core
// machine, and it costs nothing when the awaited thing comes early.
constexpr std::chrono::milliseconds TEST_WAIT_CEILING = std::chrono::seconds(120);

// Looks at ACondition every few milliseconds until it holds. When ACeiling passes first, the
// test fails saying it waited for AWhat. Whether the condition holds.
bool WaitUntil(const std::function<bool()> &ACondition, const std::string &AWhat,
               std::chrono::milliseconds ACeiling = TEST_WAIT_CEILING);

// A fresh folder under ZELKO_TEST_TMPDIR (the system temporary folder when that is not set),
// removed with the object.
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

// A clock that reads another, the system clock until told otherwise: a fixture's store is
// made on it, so a test can hand the store its own clock once the store has started.
class TClockSwitch : public IClock {
public:
    void Use(const IClock &AClock) { FClock = &AClock; }
    TDateTimeParts NowLocal() const override { return FClock->NowLocal(); }
    TDateTimeParts NowUtc() const override { return FClock->NowUtc(); }
    int64_t TickMs() const override { return FClock->TickMs(); }

private:
    const IClock *FClock = &SystemClock();
};

// A store in its own program folder, started with InitAll, on FStoreClock, its connections made
// with FStoreConnections (a fixture may set them before SetUp).
class TStoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Frees the store and starts a new one on the same folder, as a restart would.
    void Restart();
    TStore &Store() { return *FStore; }

    TClockSwitch FStoreClock;
    TSqlConnectionOptions FStoreConnections;
    std::unique_ptr<TTempDir> FDir;
    std::unique_ptr<TStore> FStore;
};

// A clock the test sets: local and UTC read the same, and the tick moves only when set.
class TTestClock : public IClock {
public:
    TDateTimeParts Now;
    int64_t Tick = 0;
    TDateTimeParts NowLocal() const override { return Now; }
    TDateTimeParts NowUtc() const override { return Now; }
    int64_t TickMs() const override { return Tick; }
};

// A store test whose clock is FClock once the store has started.
class TClockedStoreTest : public TStoreTest {
protected:
    void SetUp() override;

    TTestClock FClock;
};

// The time zone rule AZone ("GMT0BST,M3.5.0/1,M10.5.0") as the process's zone while the object
// lives; the zone before it comes back afterwards.
class TTimeZoneScope {
public:
    explicit TTimeZoneScope(const char *AZone);
    ~TTimeZoneScope();
    TTimeZoneScope(const TTimeZoneScope &) = delete;
    TTimeZoneScope &operator=(const TTimeZoneScope &) = delete;

private:
    bool FHadZone = false;
    std::string FZone;
};

// Takes what is written to standard error (file descriptor 2) while the object lives.
class TStandardErrorCapture {
public:
    TStandardErrorCapture();
    ~TStandardErrorCapture();
    TStandardErrorCapture(const TStandardErrorCapture &) = delete;
    TStandardErrorCapture &operator=(const TStandardErrorCapture &) = delete;
    // What was written so far.
    std::string Text() const;

private:
    TTempDir FDir;
    int FSavedError = -1;
};

std::string ReadFileText(const std::string &APath);
// The receipt printer (and with it the kitchen tickets, while no kitchen printer is active) is
// a network printer on 127.0.0.1 at the port, with or without the cash drawer on it.
void UseNetworkReceiptPrinter(TStore &AStore, uint16_t APort, bool ACashDrawer);
// The same, the drawer setting left as stored.
void UseNetworkReceiptPrinter(TStore &AStore, uint16_t APort);
void WriteFileText(const std::string &APath, const std::string &AText);
// ARefuses: a folder stands where the day's journal file ADayFile belongs (a file there is
// removed), so the journal refuses every line; else that folder goes and it takes them again.
void SetJournalRefusing(const std::string &ADayFile, bool ARefuses);
// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string &AFolder);
// Every row of a query, its columns joined by "|"; NULL shows as "NULL".
std::vector<std::string> QueryRows(TStore &AStore, TDbKind AKind, const std::string &ASql,
                                   const TDbParams &AParams = {});
// Rolls back whatever AKind's connection has open (a fixture's read included), so what is
// active afterwards is the next call's own.
void EndOpenTransaction(TStore &AStore, TDbKind AKind);
// Every row of every table of every database, as text, to compare a store before and after.
std::string DumpStore(TStore &AStore);

// An amount written in a test as a decimal, e.g. Amount(2.50).
Currency Amount(double AValue);
// Money in test failures reads as an amount, not as raw bytes.
void PrintTo(const Currency &AValue, std::ostream *AStream);

// The programs of the screen folders are built with ZELKO_TEST_GUI and see the screens'
// helpers through this header too.
#ifdef ZELKO_TEST_GUI
#include "uGuiTestSupport.h"
#endif
