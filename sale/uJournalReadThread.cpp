#include "uJournalReadThread.h"

#include "uPosError.h"

#include <utility>

TJournalReadThread::TJournalReadThread(TPost APost) : FPost(std::move(APost))
{
}

TJournalReadThread::~TJournalReadThread()
{
    FStopping = true;
    if (FReader.joinable())
        FReader.join();
}

void TJournalReadThread::Read(TRead ARead)
{
    if (FReader.joinable())
        throw EPosError("The sales journal is being read already.");
    FReader = std::thread([this, Read = std::move(ARead)] {
        std::function<void()> Found = Read([this] { return !FStopping.load(); });
        // A stop that came after the last piece drops what was found all the same: the note
        // stays for the next start, which looks again.
        if (!FStopping)
            FPost(std::move(Found));
    });
}
