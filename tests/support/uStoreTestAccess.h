// The store's start-up steps one at a time, for tests that stage a start-up cut short.
#pragma once

#include "uDbManager.h"

#include <sqlite3.h>

class TDbManagerTestAccess {
public:
    static void EnsureDataDir(TDbManager &AStore) { AStore.EnsureDataDir(); }
    static void OpenDb(TDbManager &AStore, TDbKind AKind) { AStore.OpenDb(AKind); }
    static bool FreshInstallMarkerIsValid(const TDbManager &AStore)
    {
        return AStore.FreshInstallMarkerIsValid();
    }
    static void WriteFreshInstallMarker(TDbManager &AStore) { AStore.WriteFreshInstallMarker(); }
    static void ClearFreshInstallMarker(TDbManager &AStore) { AStore.ClearFreshInstallMarker(); }
    // Rows a file's start-up changed, and what its connection has changed since.
    static int64_t ChangesSinceOpening(TDbManager &AStore, TDbKind AKind)
    {
        return AStore.FStartUpChanges[static_cast<size_t>(AKind)] +
               sqlite3_total_changes64(AStore.GetConn(AKind).Handle());
    }
    static void SeedFreshInstallTemplate(TDbManager &AStore) { AStore.SeedFreshInstallTemplate(); }
};
