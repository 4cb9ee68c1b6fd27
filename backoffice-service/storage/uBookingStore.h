// The back office's bookings: each account is one booking site, whose bookings every till of
// the account receives, and whose arrivals are confirmed once per booking, by arrival key.
#pragma once

#include <cstdint>
#include <string>

// A booking `booking add` stored: a new one, or one it replaced (the same booking added again).
struct TAddedBooking {
    int64_t Id = 0;
    bool Replaced = false;
};

struct TBookingCheckIn {
    int64_t BookingId = 0;
    std::string ArrivalKey;
    int64_t LocalBillId = 0;
    int64_t TableId = 0;
    std::string TableName;
};

struct TBookingCheckInResult {
    // The arrival stands for this key (now or before); otherwise refused with Message.
    bool Confirmed = false;
    std::string Message;
    std::string BookingJson; // with its "arrival"
    std::string ArrivalJson;
};
