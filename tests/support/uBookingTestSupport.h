// Driving the booking list in till tests.
#pragma once

#include "uModalDriver.h"

#include <functional>
#include <string>

// Picks the booking of AName in the next booking list and presses "Arrived / open bill";
// AThen queues whatever that opens next.
void QueueBookingPick(TModalDriver &ADriver, const std::string &AName,
                      const std::function<void()> &AThen = {});
