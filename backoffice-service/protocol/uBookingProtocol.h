// A booking as `booking add` takes it: what the till's booking list shows and what its
// check-in reads, so a booking the till could not show or seat is refused here.
#pragma once

#include <string>

// Largest deposit and item count, and the quantities and rates, as the till's check-in takes
// them.
constexpr long long BOOKING_MAX_PENCE = 100000000;
constexpr size_t BOOKING_MAX_ITEMS = 1000;

// Throws EPosError with the reason, in one sentence, when ABooking is not a JSON object with:
// "status" and "name" texts; "starts_at" a date and time ("yyyy-mm-ddThh:mm:ss", with "Z" or
// an offset, or "yyyy-mm-dd hh:mm:ss"); "party_size" a whole number from 1; "currency_code" a
// currency the till supports; "deposit_paid_pence", when given, a whole number from 0; and
// "items" a list (empty for none) of objects, each with a "plu_code" or "product_id", a
// "quantity" above 0, a "tax_rate" from 0 to 1 and a "unit_price_pence" from 0.
void CheckBookingToAdd(const std::string &ABooking);
