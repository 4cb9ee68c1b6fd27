// What a sync request carried, kept with its worker so the answer is read against what was
// sent. No Qt.
#pragma once

#include "uBackOfficeMarks.h"

#include <nlohmann/json.hpp>

#include <cstdint>

struct TBackOfficeRequestFacts {
    int32_t SaleCount = 0;
    int32_t BillCount = 0;
    int32_t AttendanceCount = 0;
    int32_t StockMovementCount = 0;
    bool ArchiveRequested = false;
    // The highest line id of each stock kind sent (stock in, waste, transfer); 0 for none.
    int64_t HighestStockLine[3] = {0, 0, 0};
    // The sales, bills, age checks, attendance and reconciliation rows sent.
    TBackOfficeCarried Carried;
    // The online-order outcomes sent: an accepted key is cleared only while its receipt still
    // holds the outcome that went up.
    nlohmann::ordered_json OnlineOrderAcknowledgements = nlohmann::ordered_json::array();
};
