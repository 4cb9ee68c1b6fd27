// The start's repair of the sales journal, with the journal read on a thread of its own so
// that the first screen does not wait on a long day; what the kept note owes is looked up, and
// its lines are written, on the screen's thread.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class TSaleSettlement;

class TStartJournalRepair {
public:
    // Called on the screen's thread with why the owed lines could not be written.
    using TOwedHandler = std::function<void(const std::string &AWhy)>;

    // Starts the repair of ASettlement's kept note; the rest comes to the screen's thread
    // through AContext's event queue, and is dropped with AContext.
    TStartJournalRepair(TSaleSettlement &ASettlement, QObject &AContext, TOwedHandler AOwed);
    // Stops the reading between two of its pieces and waits for it: a stop does not wait on a
    // long day. The note stays for the next start.
    ~TStartJournalRepair();
    TStartJournalRepair(const TStartJournalRepair &) = delete;
    TStartJournalRepair &operator=(const TStartJournalRepair &) = delete;

private:
    std::atomic<bool> FStopping{false};
    std::thread FReader;
};
