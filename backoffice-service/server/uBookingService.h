// The booking side of the service: the check-in of an arrival, and the booking site and list
// that ride on every sync answer.
#pragma once

#include "uBackOfficeStore.h"

#include <string>
#include <vector>

// Reads a "booking_check_in" body of a recognised till and answers it. A repeat of a confirmed
// arrival key gets the same confirmation; a refusal is safe to release only when the key was
// never confirmed. A refused check-in is an answer the till acts on, with status 200.
TBackOfficeAnswer HandleBookingCheckIn(IBackOfficeStore &AStore, const TBackOfficeTill &ATill,
                                       const std::string &ABody, std::string &ALogLine);
// The sync answer with "booking_site_customer_id", "booking_sync_available" and "bookings",
// once the till's account has bookings: ASite's, as the till reads them.
std::string WithBookings(int64_t ASite, const std::vector<std::string> &ABookings,
                         const std::string &AAnswer);
