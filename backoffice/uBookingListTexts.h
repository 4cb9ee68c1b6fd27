// What the booking list shows of a booking: its row and its detail lines. No widgets, so the
// texts can be checked on their own.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

class TBookingArrivals;

// Local time, type, name, people, status and table of the booking's row, its arrival read
// through ABookings.
std::array<std::string, 6> BookingRowTexts(const TBookingArrivals &ABookings,
                                           const nlohmann::ordered_json &ABooking);
// The detail lines of the selected booking: contact, deposit, items and each person's preorder.
std::vector<std::string> BookingDetailLines(const nlohmann::ordered_json &ABooking);
