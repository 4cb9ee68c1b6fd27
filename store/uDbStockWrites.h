// Stock changes staged beside a settlement or refund: begun as atomic writes on the catalog
// and modifiers databases before the sale commits, committed right after it.
#pragma once

#include "uDbManager.h"

#include <vector>

struct TStockUnits {
    int32_t ItemId = 0;
    double Units = 0.0;
};

using TStockUnitsArray = std::vector<TStockUnits>;

// Begins an atomic write on a stock database only when there is something to change;
// AStaged tells the caller whether there is a write to end.
void StageStockChanges(TDbManager &AStore, TDbKind AKind, const char *ASql,
                       const TStockUnitsArray &AChanges, bool &AStaged);

// Once the sale has committed, the bill stands whatever happens here: raising would make the
// till treat a finished bill as refused and take its tender away.
void CommitStockQuietly(TDbManager &AStore, TDbKind AKind);

void RollbackQuietly(TDbManager &AStore, TDbKind AKind);
