/*
 * Stages one database's stock changes in an atomic write, one statement per item, and commits or
 * rolls them back while swallowing every error. AStaged turns true before the first statement
 * runs, so a failing statement is still rolled back.
 */
#include "uDbStockWrites.h"

void StageStockChanges(TDbManager &AStore, TDbKind AKind, const char *ASql,
                       const TStockUnitsArray &AChanges, bool &AStaged)
{
    if (AChanges.empty())
        return;
    AStore.BeginAtomicWrite(AKind);
    AStaged = true;
    for (const auto &Change : AChanges)
        AStore.ExecSQLInTransaction(AKind, ASql, {Change.Units, Change.ItemId});
}

void CommitStockQuietly(TDbManager &AStore, TDbKind AKind)
{
    try {
        AStore.CommitAtomicWrite(AKind);
    } catch (...) {
        RollbackQuietly(AStore, AKind);
    }
}

void RollbackQuietly(TDbManager &AStore, TDbKind AKind)
{
    try {
        AStore.RollbackAtomicWrite(AKind);
    } catch (...) {
    }
}
