// The booking part of the shared SQL store.
#include "uSqlBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <nlohmann/json.hpp>

namespace {

using TJson = nlohmann::ordered_json;

std::string TrimmedText(const TJson &ABooking, const char *AKey)
{
    const auto Found = ABooking.find(AKey);
    if (Found == ABooking.end() || Found->is_null())
        return std::string();
    return TrimText(Found->is_string() ? Found->get<std::string>() : Found->dump());
}

// What makes two bookings one: the same "reference", or without one the same name (in any
// case), start and party size.
std::string SameBookingKey(const TJson &ABooking)
{
    if (!ABooking.is_object())
        return std::string();
    const std::string Reference = TrimmedText(ABooking, "reference");
    if (!Reference.empty())
        return "reference\n" + Reference;
    return "party\n" + LowerText(TrimmedText(ABooking, "name")) + "\n" +
           TrimmedText(ABooking, "starts_at") + "\n" + TrimmedText(ABooking, "party_size");
}

} // namespace

// The booking as a till reads it: its stored fields, its id and site, and its arrival.
std::string TSqlBackOfficeStore::BookingText(const TStoreRow &ARow)
{
    TJson Booking = TJson::parse(ARow[2]);
    Booking["id"] = StoredInt64(ARow[0]);
    Booking["customer_id"] = StoredInt64(ARow[1]);
    if (!ARow[3].empty())
        Booking["arrival"] = TJson::parse(ARow[3]);
    return Booking.dump();
}

void TSqlBackOfficeStore::CreateBookingSchema()
{
    Run("CREATE TABLE IF NOT EXISTS bookings (id " + KeyColumn() +
        ", account_id BIGINT NOT NULL REFERENCES accounts(id), body TEXT NOT NULL, "
        "arrival_key TEXT NOT NULL DEFAULT '', arrival TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL)");
}

TAddedBooking TSqlBackOfficeStore::AddBooking(const std::string &AEmailKey,
                                              const std::string &ABookingJson)
{
    TJson Booking = TJson::parse(ABookingJson, nullptr, false);
    if (!Booking.is_object())
        throw EPosError("The booking must be a JSON object.");
    // The service numbers the booking and names its site.
    Booking.erase("id");
    Booking.erase("customer_id");
    Booking.erase("arrival");
    const std::string Same = SameBookingKey(Booking);
    const auto Guard = Serialize();
    TAddedBooking Added;
    Begin();
    try {
        const int64_t Account = AccountIdOf(AEmailKey);
        // Two adds of one booking at once still find each other.
        LockAccount(Account);
        for (const TStoreRow &Row :
             Run("SELECT id, body FROM bookings WHERE account_id=:p1 ORDER BY id", {Account}))
            if (SameBookingKey(TJson::parse(Row[1], nullptr, false)) == Same) {
                Added = {StoredInt64(Row[0]), true};
                break;
            }
        if (Added.Replaced) {
            // The operator's second add corrects the first; an arrival stays with it.
            Run("UPDATE bookings SET body=:p1 WHERE id=:p2", {Booking.dump(), Added.Id});
        } else {
            Run("INSERT INTO bookings (account_id, body, created_at) VALUES (:p1, :p2, :p3)",
                {Account, Booking.dump(), BackOfficeStoreUtcNow()});
            Added.Id = StoredInt64(
                Run("SELECT MAX(id) FROM bookings WHERE account_id=:p1", {Account})[0][0]);
        }
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
    return Added;
}

int64_t TSqlBackOfficeStore::BookingsOfTill(int64_t ATillId, std::vector<std::string> &ABookings)
{
    const auto Guard = Serialize();
    ABookings.clear();
    const auto Till = Run("SELECT account_id FROM tills WHERE id=:p1", {ATillId});
    if (Till.empty())
        return 0;
    const int64_t Site = StoredInt64(Till[0][0]);
    for (const TStoreRow &Row :
         Run("SELECT id, account_id, body, arrival FROM bookings WHERE account_id=:p1 ORDER BY id",
             {Site}))
        ABookings.push_back(BookingText(Row));
    return Site;
}

TBookingCheckInResult TSqlBackOfficeStore::CheckInBooking(int64_t ATillId,
                                                          const TBookingCheckIn &ACheckIn)
{
    const auto Guard = Serialize();
    TBookingCheckInResult Result;
    TJson Arrival = {{"state", "ARRIVED"},
                     {"arrival_key", ACheckIn.ArrivalKey},
                     {"local_bill_id", ACheckIn.LocalBillId},
                     {"table_id", ACheckIn.TableId},
                     {"table_name", ACheckIn.TableName},
                     {"till_id", ATillId},
                     {"arrived_at", BackOfficeStoreUtcNow()}};
    RefuseWhenStopped();
    Begin();
    try {
        // Only a booking of the till's own site, and only while no arrival holds it: the
        // update is the one claim, so two tills cannot both win.
        Run("UPDATE bookings SET arrival_key=:p1, arrival=:p2 WHERE id=:p3 AND arrival_key='' "
            "AND account_id=(SELECT account_id FROM tills WHERE id=:p4)",
            {ACheckIn.ArrivalKey, Arrival.dump(), ACheckIn.BookingId, ATillId});
        const auto Rows = Run("SELECT b.id, b.account_id, b.body, b.arrival, b.arrival_key "
                              "FROM bookings b INNER JOIN tills t ON t.account_id=b.account_id "
                              "WHERE b.id=:p1 AND t.id=:p2",
                              {ACheckIn.BookingId, ATillId});
        RefuseWhenStopped();
        Commit();
        if (Rows.empty()) {
            Result.Message = "This booking is not known to the Back Office.";
        } else if (Rows[0][4] != ACheckIn.ArrivalKey) {
            Result.Message = "This booking has already arrived on another till or bill.";
        } else {
            Result.Confirmed = true;
            Result.BookingJson = BookingText(Rows[0]);
            Result.ArrivalJson = Rows[0][3];
        }
    } catch (...) {
        try {
            Rollback();
        } catch (...) {
        }
        throw;
    }
    return Result;
}
