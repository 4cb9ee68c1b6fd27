/*
 * Turns an accepted answer into the marks it may make, limited to what the request carried. Each
 * cursor is clamped between 0 and the highest id carried, and each id array keeps only carried
 * ids, sorted and each once. Reading goes sale cursor, bills, age checks, attendance cursor,
 * sessions, movements; when reading a cursor throws, the plan returns there with what was read
 * before it.
 */
#include "uBackOfficeMarks.h"

#include "uBackOfficeVerdict.h"
#include "uStore.h"

#include <algorithm>
#include <exception>
#include <set>

namespace {

using TJson = nlohmann::ordered_json;

// The accepted ids of an array that the request carried; anything but an array gives none.
std::vector<int64_t> CarriedIds(const TJson &AAnswer, const char *AKey,
                                const std::map<int64_t, std::string> &ACarried)
{
    // The set drops repeats and sorts: accepted carried ids 5, 3, 5 come out as 3, 5.
    std::set<int64_t> Ids;
    const auto Found = AAnswer.find(AKey);
    if (Found == AAnswer.end() || !Found->is_array())
        return {};
    for (const TJson &Element : *Found) {
        int64_t Id = 0;
        // An id the request did not carry is dropped even when the answer accepts it.
        if (ReadAcceptedId(Element, Id) && ACarried.count(Id))
            Ids.insert(Id);
    }
    return std::vector<int64_t>(Ids.begin(), Ids.end());
}

} // namespace

std::string CarriedText(const TJson &AObject)
{
    return AObject.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

TBackOfficeMarkPlan PlanBackOfficeMarks(const TJson &AAnswer, const TBackOfficeCarried &ACarried)
{
    TBackOfficeMarkPlan Plan;
    if (!AAnswer.is_object())
        return Plan;
    try {
        const int64_t Sale = JsonInt64(&AAnswer, "accepted_last_sale_id", 0);
        // An answer of 120 with 100 the highest carried gives 100; an answer of -5 gives 0.
        Plan.LastSaleId = std::max<int64_t>(0, std::min(Sale, ACarried.HighestSaleId));
    } catch (const std::exception &Error) {
        Plan.Stop = TBackOfficeMarkPlan::msSales;
        Plan.Error = Error.what();
        return Plan;
    }
    Plan.Bills = CarriedIds(AAnswer, "accepted_bill_ids", ACarried.Bills);
    Plan.AgeChecks = CarriedIds(AAnswer, "accepted_age_check_ids", ACarried.AgeChecks);
    try {
        const int64_t Attendance = JsonInt64(&AAnswer, "accepted_last_attendance_id", 0);
        Plan.LastAttendanceId =
            std::max<int64_t>(0, std::min(Attendance, ACarried.HighestAttendanceId));
    } catch (const std::exception &Error) {
        Plan.Stop = TBackOfficeMarkPlan::msAttendance;
        Plan.Error = Error.what();
        return Plan;
    }
    // Carried entries 4, 7, 9 with a cursor of 7 give 4, 7, in the map's ascending order.
    for (const auto &[Id, Text] : ACarried.Attendance)
        if (Id <= Plan.LastAttendanceId)
            Plan.Attendance.push_back(Id);
    Plan.Sessions = CarriedIds(AAnswer, "accepted_reconciliation_session_ids", ACarried.Sessions);
    Plan.Movements =
        CarriedIds(AAnswer, "accepted_reconciliation_movement_ids", ACarried.Movements);
    return Plan;
}
