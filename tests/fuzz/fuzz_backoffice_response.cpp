// The back office's answer to a sync request: the verdict, the typed reads of an accepted
// answer and the plan of marks must never crash, whatever the bytes, and the plan must never
// reach past what the request carried. The first byte says what was carried.
#include "uBackOfficeMarks.h"
#include "uBackOfficeVerdict.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace {

// Ids 1 to 8 carried or not by the bits of AMask, in every kind.
TBackOfficeCarried CarriedOf(uint8_t AMask)
{
    TBackOfficeCarried Carried;
    for (int64_t Id = 1; Id <= 8; ++Id) {
        if (!(AMask & (1u << (Id - 1))))
            continue;
        for (auto *Kind : {&Carried.Bills, &Carried.AgeChecks, &Carried.Attendance,
                           &Carried.Sessions, &Carried.Movements})
            (*Kind)[Id] = "{}";
        Carried.HighestSaleId = Id;
        Carried.HighestAttendanceId = Id;
    }
    return Carried;
}

void CheckWithin(const std::vector<int64_t> &AIds, const std::map<int64_t, std::string> &ACarried)
{
    int64_t Previous = 0;
    for (const int64_t Id : AIds) {
        if (Id <= Previous || !ACarried.count(Id))
            __builtin_trap(); // ascending, once each, and carried
        Previous = Id;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const TBackOfficeCarried Carried = CarriedOf(Data[0]);
    const std::string Text(reinterpret_cast<const char *>(Data + 1), Size - 1);
    nlohmann::ordered_json Document;
    std::string Error;
    if (!JudgeBackOfficeResponse(Text, Document, Error))
        return 0;
    if (!Document.is_object())
        __builtin_trap(); // only an object is ever accepted
    const nlohmann::ordered_json *Cursors = nullptr;
    const auto Found = Document.find("accepted_stock_cursors");
    if (Found != Document.end() && Found->is_object())
        Cursors = &*Found;
    try {
        for (const char *Key : {"stock_in", "waste", "transfer"})
            JsonInt64(Cursors, Key, 0);
        JsonBoolean(&Document, "archive_poll_completed", false);
        JsonInt64(&Document, "archive_through_sale_id", 0);
        JsonString(&Document, "message", "");
    } catch (const std::exception &) {
        // A wrong type is a refusal the caller records, not a crash.
    }

    const TBackOfficeMarkPlan Plan = PlanBackOfficeMarks(Document, Carried);
    if (Plan.LastSaleId < 0 || Plan.LastSaleId > Carried.HighestSaleId ||
        Plan.LastAttendanceId < 0 || Plan.LastAttendanceId > Carried.HighestAttendanceId)
        __builtin_trap();
    CheckWithin(Plan.Bills, Carried.Bills);
    CheckWithin(Plan.AgeChecks, Carried.AgeChecks);
    CheckWithin(Plan.Attendance, Carried.Attendance);
    CheckWithin(Plan.Sessions, Carried.Sessions);
    CheckWithin(Plan.Movements, Carried.Movements);
    for (const int64_t Id : Plan.Attendance)
        if (Id > Plan.LastAttendanceId)
            __builtin_trap();
    if (Plan.Stop != TBackOfficeMarkPlan::msNone &&
        (Plan.Error.empty() || !Plan.Sessions.empty() || !Plan.Movements.empty()))
        __builtin_trap(); // a stop plans nothing after it
    if (Plan.Stop == TBackOfficeMarkPlan::msSales && (!Plan.Bills.empty() || Plan.LastSaleId))
        __builtin_trap();
    return 0;
}
