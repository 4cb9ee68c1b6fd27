// The reads of one touch on the till (the key's rule and what it draws) in one read
// transaction. Whenever the till waits for the clerk inside the touch (a question's own event
// loop about to sleep), the transaction ends first, so no file stays locked while a box is
// open; the next read begins another.
#pragma once

#include "uStore.h"

#include <QAbstractEventDispatcher>
#include <QObject>

class TTouchReads {
public:
    explicit TTouchReads(TStore &AStore) : FReads(AStore)
    {
        if (QAbstractEventDispatcher *Dispatcher = QAbstractEventDispatcher::instance())
            FWaiting = QObject::connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                        [this] { FReads.Pause(); });
    }
    ~TTouchReads() { QObject::disconnect(FWaiting); }
    TTouchReads(const TTouchReads &) = delete;
    TTouchReads &operator=(const TTouchReads &) = delete;

private:
    TDbReadScope FReads;
    QMetaObject::Connection FWaiting;
};
