/*
 * Hands the settlement a reader whose steps are queued onto AContext's event loop, and calls the
 * owed handler only when the reason it reports is not empty.
 */
#include "uStartJournalRepair.h"

#include "uSaleSettlement.h"

#include <utility>

TStartJournalRepair::TStartJournalRepair(TSaleSettlement &ASettlement, QObject &AContext,
                                         TOwedHandler AOwed)
    : FReader([Context = &AContext](std::function<void()> AStep) {
          QMetaObject::invokeMethod(Context, std::move(AStep), Qt::QueuedConnection);
      })
{
    ASettlement.RepairAtStart(FReader, [Owed = std::move(AOwed)](const std::string &AWhy) {
        if (!AWhy.empty())
            Owed(AWhy);
    });
}
