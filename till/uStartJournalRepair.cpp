#include "uStartJournalRepair.h"

#include "uSaleSettlement.h"

#include <utility>

TStartJournalRepair::TStartJournalRepair(TSaleSettlement &ASettlement, QObject &AContext,
                                         TOwedHandler AOwed)
{
    const TJournalRepair Repair = ASettlement.PrepareRepair();
    if (!Repair.ReadsJournal()) {
        const std::string Owed = ASettlement.FinishRepair(Repair, TJournalLook());
        if (!Owed.empty())
            AOwed(Owed);
        return;
    }
    FReader =
        std::thread([this, &ASettlement, Context = &AContext, Owed = std::move(AOwed), Repair] {
            const TJournalLook Look =
                TSaleSettlement::ReadForRepair(Repair, [this] { return !FStopping.load(); });
            if (Look.Stopped)
                return;
            QMetaObject::invokeMethod(
                Context,
                [&ASettlement, Owed, Repair, Look] {
                    const std::string Why = ASettlement.FinishRepair(Repair, Look);
                    if (!Why.empty())
                        Owed(Why);
                },
                Qt::QueuedConnection);
        });
}

TStartJournalRepair::~TStartJournalRepair()
{
    FStopping = true;
    if (FReader.joinable())
        FReader.join();
}
