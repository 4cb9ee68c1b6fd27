// Where a repair of the sales journal reads it: at once on the caller's thread, or on a thread
// of its own (TJournalReadThread) so that the screen does not wait on a long day. The read is
// asked between its pieces whether to go on, and what it found is used on the thread the
// repair began on, the one that writes the journal.
#pragma once

#include <functional>

// Asked between pieces of a long read whether to go on.
using TGoOn = std::function<bool()>;

class IJournalReader {
public:
    // Reads, asking its argument between pieces, and answers the step that uses what it found.
    using TRead = std::function<std::function<void()>(const TGoOn &AGoOn)>;

    virtual ~IJournalReader() = default;
    // Runs ARead, then the step it answered on the thread that called this; a read stopped
    // before its end hands nothing back.
    virtual void Read(TRead ARead) = 0;
};

// Reads to the end at once, on the caller's thread.
class TJournalReadHere : public IJournalReader {
public:
    void Read(TRead ARead) override { ARead(TGoOn())(); }
};
