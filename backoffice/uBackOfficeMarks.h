// What an answer may mark, given what its request carried. A row is offered for clearing
// only when the request carried it, and a cursor never rises past the highest id carried, so
// an answer can never clear a row the back office has not seen. Reads no database; no Qt.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The rows a request carried, each as the compact text of the object sent, by its till id.
struct TBackOfficeCarried {
    int64_t HighestSaleId = 0;
    int64_t HighestAttendanceId = 0;
    std::map<int64_t, std::string> Bills;
    std::map<int64_t, std::string> AgeChecks;
    std::map<int64_t, std::string> Attendance;
    std::map<int64_t, std::string> Sessions;
    std::map<int64_t, std::string> Movements;
};

// The compact text a carried object is kept and compared as.
std::string CarriedText(const nlohmann::ordered_json &AObject);

struct TBackOfficeMarkPlan {
    // Where the reading stopped on a value of the wrong type: the marks before it stand.
    enum TStop { msNone, msSales, msAttendance };

    int64_t LastSaleId = 0; // raise the sale cursor to this; 0 for no change
    std::vector<int64_t> Bills;
    std::vector<int64_t> AgeChecks;
    int64_t LastAttendanceId = 0;
    std::vector<int64_t> Attendance;
    std::vector<int64_t> Sessions;
    std::vector<int64_t> Movements;
    TStop Stop = msNone;
    std::string Error; // the wrong type's message when Stop is set
};

// The marks an accepted answer asks for, limited to what was carried; ids in ascending order,
// each once.
TBackOfficeMarkPlan PlanBackOfficeMarks(const nlohmann::ordered_json &AAnswer,
                                        const TBackOfficeCarried &ACarried);
