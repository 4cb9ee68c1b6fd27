// The data part of a sync request, read from the store on the main thread. No Qt.
#pragma once

#include "uBackOfficeResponse.h"

#include <nlohmann/json.hpp>

// The request's data keys in their order; AFacts gets the counts, the highest stock line of
// each kind and whether the daily archive poll rides along.
nlohmann::ordered_json BuildBackOfficeData(TBackOfficeRequestFacts &AFacts);
