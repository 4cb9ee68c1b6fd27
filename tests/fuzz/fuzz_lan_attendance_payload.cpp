// The attendance payload decoder on arbitrary event fields and payload text. The input is the
// event type, a line feed, the entity id, a line feed and the payload (without two line feeds,
// all of it is the payload of a shift event); the expected till group is 3.
#include "uLanAttendancePayload.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const std::string Input(reinterpret_cast<const char *>(AData), ASize);
    TLanSyncEvent Event;
    Event.EventId = "evt_fuzz01";
    Event.OriginDeviceId = "till-fuzz-01";
    Event.EventGeneration = "gen-fuzz-01";
    Event.EventSequence = 1;
    Event.OccurredAt = "2024-05-01T09:30:00Z";
    const size_t TypeEnd = Input.find('\n');
    const size_t EntityEnd =
        TypeEnd == std::string::npos ? std::string::npos : Input.find('\n', TypeEnd + 1);
    if (EntityEnd == std::string::npos) {
        Event.EventType = "ATTENDANCE_SHIFT_UPSERT";
        Event.PayloadJson = Input;
    } else {
        Event.EventType = Input.substr(0, TypeEnd);
        Event.EntityId = Input.substr(TypeEnd + 1, EntityEnd - TypeEnd - 1);
        Event.PayloadJson = Input.substr(EntityEnd + 1);
    }
    const int32_t Group = 3;
    TAttendanceEventPayload Payload;
    if (Lan::DecodeAttendancePayload(Event, Group, Payload)) {
        // What is accepted keeps every rule the decoder promises.
        if (Payload.ShiftId != Event.EntityId || Payload.UserId < 0 || Payload.UserNumber < 0 ||
            Payload.UserName.empty() || Payload.UserName.size() > 160 ||
            Payload.TillGroupNumber != Group || !Lan::IsUtcText(Payload.ClockInAt, false))
            __builtin_trap();
        Lan::UtcTextToDbTime(Payload.ClockOutAt);
    }
    Lan::IsoUtcToUnixMs(Event.PayloadJson, 0);
    Lan::DbTimeToUtcText(Event.PayloadJson);
    return 0;
}
