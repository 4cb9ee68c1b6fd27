// core.db: preferences, counters, refund reasons and locations.
// TStore owns this part; its statements run on the owner's single connection.
#pragma once

#include "uCatalogueRecords.h"
#include "uSettingsRecords.h"
#include "uStore.h"

class TCoreSettingsStore;

class TCoreStore : public TStorePart {
public:
    explicit TCoreStore(TStore &AStore) : TStorePart(AStore) {}

    // facets of this file, each declared in its own header
    // The stored settings by key.
    TCoreSettingsStore Settings();

    // preferences, refund reasons and locations
    // Read afresh by every reader; also sets the base currency. Writes nothing.
    TAppPreferences LoadPreferences();
    // The same reading without any write and without touching the base currency; a missing
    // counter row reads as next sale 1.
    TAppPreferences ReadStoredPreferences();
    // Every preference key and the sale counter, inside the caller's core atomic write; no
    // currency check, the caller has made it.
    void WritePreferencesInTransaction(const TAppPreferences &APreferences);
    TRefundReasonArray LoadRefundReasons();
    TRefundReasonArray LoadActiveRefundReasons();
    // A row's position in the list becomes its sort order; blank rows are skipped.
    void SaveRefundReasons(const TRefundReasonArray &AReasons);
    void DeleteRefundReason(int32_t AReasonId);
    TOrderLocationArray LoadOrderLocations();
    TOrderLocationArray LoadActiveOrderLocations();
    void SaveOrderLocations(const TOrderLocationArray &ALocations);
    void DeleteOrderLocation(int32_t ALocationId);
    TTransferLocationArray LoadTransferLocations();
    TTransferLocationArray LoadActiveTransferLocations();
    void SaveTransferLocations(const TTransferLocationArray &ALocations);
    void DeleteTransferLocation(int32_t ALocationId);

    // bill numbers
    void ResetBillNumberAfterZRead();

    // attendance
    // This till's attendance device identifier, created once per core database.
    std::string LocalAttendanceDeviceId();
};
