// The sales database's booking tables: the cached bookings of this till's identity and site,
// and each arrival's reservation of a bill. Statements named "...InWrite" run inside a sales
// write the caller has begun; every other write is one commit.
#pragma once

#include "uCurrency.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TStore;

struct TBookingArrivalRow {
    int64_t BillId = 0;
    int64_t TableId = 0;
    std::string TableName;
    std::string ArrivalKey;
    std::string State;
};

class TBookingArrivalsStore {
public:
    explicit TBookingArrivalsStore(TStore &AStore) : FStore(AStore) {}

    void EnsureSchema();
    // Empty, or "" as stored, when there is no identity row.
    std::string IdentityKey();
    // The site id as stored text; empty when there is no identity row.
    std::string SiteIdText();
    bool HasIdentityRow();
    // The newest cached booking's update time; empty when none.
    std::string LastCacheUpdate();
    // Empties the cache and stores the identity and site, in one commit.
    void ResetCache(const std::string &AIdentity, int64_t ASiteId);
    // The cache replaced by the bookings (id, JSON text), in one commit.
    void ReplaceCache(const std::vector<std::pair<int64_t, std::string>> &ABookings);
    // The cached bookings' JSON, then the pending arrivals of the identity and site that the
    // cache no longer holds.
    std::vector<std::string> CachedBookingTexts(const std::string &AIdentity, int64_t ASiteId);
    bool LoadArrival(const std::string &AIdentity, int64_t ASiteId, int64_t ABookingId,
                     TBookingArrivalRow &AArrival);
    // The bill parked for the arrival and the arrival's reservation, in one commit.
    void ReserveArrival(int32_t ABillId, int32_t ATableId, const std::string &ACustomerName,
                        const std::string &ANotes, const std::string &AIdentity, int64_t ASiteId,
                        int64_t ABookingId, const std::string &AKey, const std::string &ATableName,
                        const std::string &ABookingJson);
    void AddBillLineInWrite(int32_t ABillId, int32_t AProductId, const std::string &AName,
                            double AQuantity, Currency AUnitPrice, double ATaxRate,
                            Currency ATotal);
    void AddDepositTenderInWrite(int32_t ABillId, Currency ADeposit, const std::string &AReference);
    void SetBillTotalsInWrite(int32_t ABillId, Currency ASubtotal, Currency ATax, Currency ATotal,
                              const std::string &ACustomerName, const std::string &ANotes);
    void MarkArrivalImportedInWrite(const std::string &ABookingJson, const std::string &AIdentity,
                                    int64_t ASiteId, int64_t ABookingId);
    // In one commit: a bill still open with no lines and no tenders is closed and its pending
    // reservation removed; false, nothing written, otherwise.
    bool ReleaseEmptyArrival(int32_t ABillId, const std::string &AIdentity, int64_t ASiteId,
                             int64_t ABookingId);
    void RecordArrivalError(const std::string &AError, const std::string &AIdentity,
                            int64_t ASiteId, int64_t ABookingId);

private:
    TStore &FStore;
};
