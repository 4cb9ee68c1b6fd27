// A repair's read of the sales journal on a thread of its own: it touches only the journal's
// files, and hands what it found back to the thread that writes the journal (the screen's
// event queue) to be used there.
#pragma once

#include "uJournalReader.h"

#include <atomic>
#include <functional>
#include <thread>

class TJournalReadThread : public IJournalReader {
public:
    // Runs a step on the thread the repair began on.
    using TPost = std::function<void(std::function<void()> AStep)>;

    explicit TJournalReadThread(TPost APost);
    // Stops the read between two of its pieces and waits for it, so a stop does not wait on a
    // long day; nothing it found is handed back.
    ~TJournalReadThread() override;
    TJournalReadThread(const TJournalReadThread &) = delete;
    TJournalReadThread &operator=(const TJournalReadThread &) = delete;

    // One read for each object.
    void Read(TRead ARead) override;

private:
    TPost FPost;
    std::atomic<bool> FStopping{false};
    std::thread FReader;
};
