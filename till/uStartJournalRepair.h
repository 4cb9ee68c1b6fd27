// The start's repair of the sales journal with its read on a thread of its own, so that the
// first screen does not wait on a long day; what it found comes back through the screen's
// event queue, where the settlement writes the owed lines.
#pragma once

#include "uJournalReadThread.h"

#include <QObject>

#include <functional>
#include <string>

class TSaleSettlement;

class TStartJournalRepair {
public:
    // Called on the screen's thread with why the owed lines could not be written.
    using TOwedHandler = std::function<void(const std::string &AWhy)>;

    // Starts the repair of ASettlement's kept note; what the read found is dropped with
    // AContext. Destroying this stops the read between two of its pieces and waits for it,
    // the note kept for the next start.
    TStartJournalRepair(TSaleSettlement &ASettlement, QObject &AContext, TOwedHandler AOwed);

private:
    TJournalReadThread FReader;
};
