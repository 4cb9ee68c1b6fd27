// The store's start-up steps one at a time, for tests that stage a start-up cut short.
#pragma once

#include "uStore.h"
#include "uStoreSql.h"

class TStoreTestAccess {
public:
    static void EnsureDataDir(TStore &AStore) { AStore.EnsureDataDir(); }
    static void OpenDb(TStore &AStore, TDbKind AKind) { AStore.OpenDb(AKind); }
    static bool FreshInstallMarkerIsValid(const TStore &AStore)
    {
        return AStore.FreshInstallMarkerIsValid();
    }
    static void WriteFreshInstallMarker(TStore &AStore) { AStore.WriteFreshInstallMarker(); }
    static void ClearFreshInstallMarker(TStore &AStore) { AStore.ClearFreshInstallMarker(); }
    // Rows a file's start-up changed, and what its connection has changed since.
    static int64_t ChangesSinceOpening(TStore &AStore, TDbKind AKind)
    {
        return AStore.Sql().ChangesSinceOpening(AKind);
    }
    static void SeedFreshInstallTemplate(TStore &AStore) { AStore.SeedFreshInstallTemplate(); }
};
