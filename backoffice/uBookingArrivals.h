// Bookings on the till: the cached copy of the booking site's bookings, the identity that owns
// it, the back office's check-in of an arrival, and the arrival turned into an open bill in two
// all-or-nothing phases (reserve, then import once confirmed). Main thread only.
#pragma once

#include "uBackOfficeHttp.h"
#include "uBillRecords.h"
#include "uCatalogueRecords.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

class TStore;
class TTillIdentity;
struct TTillSyncIdentity;

// Lower-case hex MD5 of "email|account code|machine hash" (e-mail trimmed, lower case) of
// AIdentity; empty without a whole identity.
std::string CurrentBookingIdentityKey(const TTillIdentity &AIdentity);
// The same key of an identity already read.
std::string CurrentBookingIdentityKey(const TTillSyncIdentity &AIdentity);
// A booking time (UTC, "yyyy-mm-dd hh:nn:ss" or ISO 8601) in local time; raises when it does
// not read.
QDateTime BookingLocalDateTime(const std::string &AValue);

// The back office's confirmation of an arrival, posted through APost for AIdentity. Never
// raises: false with AError. ASafeToRelease is set only by a refusal the back office marks as
// safe.
bool CheckInBookingOnline(const TTillIdentity &AIdentity, const TBackOfficePost &APost,
                          int64_t ABookingId, int32_t ABillId, int32_t ATableId,
                          const std::string &ATableName, const std::string &AArrivalKey,
                          nlohmann::ordered_json &ABooking, nlohmann::ordered_json &AArrival,
                          std::string &AError, bool &ASafeToRelease);

// The bookings kept in the store the object is built with.
class TBookingArrivals {
public:
    explicit TBookingArrivals(TStore &AStore) : FStore(AStore) {}

    // --- cache and identity ---

    // Creates the three booking tables once in each store.
    void EnsureSchema() const;
    // The stored identity key; empty without a row. The caller has made sure of the schema.
    std::string IdentityKey() const;
    // The stored booking site; 0 without a row or when it is not a number.
    int64_t BookingSiteId() const;
    // When the cache was last written (UTC); empty for an empty cache.
    std::string CacheUpdatedAt() const;
    // A different identity empties the cache and forgets the site.
    void SetIdentity(const std::string &AIdentity) const;
    // A different identity or site empties the cache; raises when the write fails.
    void SetSite(const std::string &AIdentity, int64_t ASiteId) const;
    // Replaces the cache with an answer's booking array, checked whole first; raises on a bad
    // array or a failed write, the old cache then staying. A non-array, or no site or identity
    // stored, changes nothing.
    void StoreCache(const nlohmann::ordered_json *AData) const;
    // The cached bookings and this identity's pending arrivals no longer cached, by
    // "starts_at".
    nlohmann::ordered_json LoadCached() const;
    // The booking keys of a sync answer, for the identity stored before the request; a failure
    // is kept under "booking_cache_last_error".
    void ApplySyncAnswer(const nlohmann::ordered_json &AAnswer) const;

    // --- arrival as a bill ---

    // This identity's and site's reservation of the booking; all outputs empty without one.
    bool LoadArrival(int64_t ABookingId, int32_t &ABillId, int32_t &ATableId,
                     std::string &ATableName, std::string &AKey, bool &AImported) const;
    // The reserved bill of an arrival; false when it is gone.
    bool LoadArrivalBill(int32_t ABillId, TPosBillSummary &ABill) const;
    // The item's product by PLU code, or by "product_id" when the code is blank; active only.
    bool ResolveProduct(const nlohmann::ordered_json &AItem, TPosProduct &AProduct) const;
    // Raises the first rule the booking breaks.
    void ValidateItems(const nlohmann::ordered_json &ABooking) const;
    // Reserves an empty bill and an arrival key; a booking already reserved gives its own.
    bool PrepareArrival(const nlohmann::ordered_json &ABooking, int32_t AUserId,
                        const std::string &AUserName, int32_t ATableId,
                        const std::string &ATableName, int32_t &ABillId, std::string &AKey,
                        std::string &AError) const;
    // Fills the reserved bill with the confirmed booking's items and deposit.
    bool ImportArrival(const nlohmann::ordered_json &ABooking,
                       const nlohmann::ordered_json &AArrival, int32_t &ABillId,
                       std::string &AError) const;
    // Closes the still-empty reserved bill and drops the reservation after a safe refusal.
    bool ReleaseRejectedArrival(int64_t ABookingId, bool AServerConfirmedUnclaimed) const;
    // Notes the failure (first 1000 bytes) on the reservation.
    void RecordArrivalError(int64_t ABookingId, const std::string &AError) const;

private:
    TStore &FStore;
};
