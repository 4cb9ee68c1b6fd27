/*
 * Reads a till's booking check-in, has the store record it, and turns the store's result into the
 * till's JSON answer; it also adds the account's bookings to a sync answer. ReadCheckIn checks the
 * body's shape, and only a body that passes reaches the store. Each return path of
 * HandleBookingCheckIn sets ALogLine: a malformed body, a store error, a refused arrival or a
 * confirmed one.
 */
#include "uBookingService.h"

#include "uBackOfficeProtocol.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace {

using TJson = nlohmann::ordered_json;

const char REJECTED[] = "BOOKING_ARRIVAL_REJECTED";

bool ReadCheckIn(const std::string &ABody, TBookingCheckIn &ACheckIn)
{
    // Without exceptions, text that is not JSON parses to a discarded value, which is no object,
    // so it is refused like any wrong shape.
    const TJson Body = TJson::parse(ABody, nullptr, false);
    if (!Body.is_object())
        return false;
    const auto Whole = [&Body](const char *AKey, int64_t &AValue) {
        const auto Found = Body.find(AKey);
        // Only whole JSON numbers pass: 12 is read, but 12.0 and "12" are refused.
        if (Found == Body.end() || !Found->is_number_integer())
            return false;
        AValue = Found->get<int64_t>();
        return true;
    };
    const auto Text = [&Body](const char *AKey, std::string &AValue) {
        const auto Found = Body.find(AKey);
        if (Found == Body.end() || !Found->is_string())
            return false;
        AValue = Found->get<std::string>();
        return true;
    };
    // The fields are checked in order, and the first that fails stops the rest; the arrival key
    // must be 1 to 64 characters long, so "" and a 65-character key are both refused.
    return Whole("booking_id", ACheckIn.BookingId) && Text("arrival_key", ACheckIn.ArrivalKey) &&
           !ACheckIn.ArrivalKey.empty() && ACheckIn.ArrivalKey.size() <= 64 &&
           Whole("local_bill_id", ACheckIn.LocalBillId) && Whole("table_id", ACheckIn.TableId) &&
           Text("table_name", ACheckIn.TableName);
}

} // namespace

TBackOfficeAnswer HandleBookingCheckIn(IBackOfficeStore &AStore, const TBackOfficeTill &ATill,
                                       const std::string &ABody, std::string &ALogLine)
{
    const std::string Who = "till " + std::to_string(ATill.Id) + " (" + ATill.Name + ")";
    TBookingCheckIn CheckIn;
    if (!ReadCheckIn(ABody, CheckIn)) {
        ALogLine = Who + ": refused a malformed booking check-in";
        return RefuseBackOfficeRequest(REFUSAL_MALFORMED);
    }
    TBookingCheckInResult Result;
    try {
        // A store that throws is answered as a store refusal, with its message kept only in the
        // log line.
        Result = AStore.CheckInBooking(ATill.Id, CheckIn);
    } catch (const std::exception &Error) {
        ALogLine = Who + ": booking check-in not stored: " + Error.what();
        return RefuseBackOfficeRequest(REFUSAL_STORE);
    }
    const std::string Booking = "booking " + std::to_string(CheckIn.BookingId);
    if (!Result.Confirmed) {
        ALogLine = Who + ": " + Booking + " refused: " + Result.Message;
        // This key never held the arrival, so the till may give its empty bill back.
        return {200, TJson{{"ok", false},
                           {"code", REJECTED},
                           {"safe_to_release_empty_bill", true},
                           {"message", Result.Message}}
                         .dump()};
    }
    ALogLine = Who + ": " + Booking + " arrived";
    // The store's booking and arrival texts are parsed so they nest as JSON objects in the answer,
    // not as quoted strings.
    return {200, TJson{{"ok", true},
                       {"booking", TJson::parse(Result.BookingJson)},
                       {"arrival", TJson::parse(Result.ArrivalJson)}}
                     .dump()};
}

std::string WithBookings(int64_t ASite, const std::vector<std::string> &ABookings,
                         const std::string &AAnswer)
{
    // An account that never took a booking is no booking site: its answers stay as they were.
    if (ABookings.empty())
        return AAnswer;
    TJson Answer = TJson::parse(AAnswer);
    TJson Bookings = TJson::array();
    // Each booking text becomes one element of "bookings", in the order given.
    for (const std::string &Text : ABookings)
        Bookings.push_back(TJson::parse(Text));
    Answer["booking_site_customer_id"] = ASite;
    Answer["booking_sync_available"] = true;
    Answer["bookings"] = std::move(Bookings);
    return Answer.dump();
}
