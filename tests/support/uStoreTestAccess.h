// The store's start-up steps one at a time, for tests that stage a start-up cut short.
#pragma once

#include "uDbManager.h"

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
    static void SeedFreshInstallTemplate(TDbManager &AStore)
    {
        AStore.SeedFreshInstallTemplate();
    }
};
