// The attendance shift that every LAN event carries, the time texts inside it and the one
// decoder every receiving path uses. Wire time texts are the stored local clock time with "T"
// and "Z" ("2024-05-01T09:30:00Z"); no zone conversion is made either way.
#pragma once

#include "uLanSyncProtocol.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

struct TAttendanceEventPayload {
    std::string ShiftId;
    int32_t UserId = 0;
    int32_t UserNumber = 0;
    std::string UserName;
    std::string ClockInAt;
    std::string ClockOutAt;
    int32_t TillGroupNumber = 0;
    int32_t ForcedByUserId = 0;
    std::string ForcedByUserName;
};

// The back-office link has its own functions of these names for its own texts.
namespace Lan {

// The current local time on AClock as a wire time text.
std::string UtcNowText(const IClock &AClock);
// "yyyy-mm-dd hh:nn:ss" to the wire form; a text shorter than 19 characters, the empty one
// included, comes back trimmed and otherwise unchanged.
std::string DbTimeToUtcText(const std::string &AValue);
// The wire form back to "yyyy-mm-dd hh:nn:ss", dropping any fraction and the "Z".
std::string UtcTextToDbTime(const std::string &AValue);
bool IsUtcText(const std::string &AValue, bool AAllowEmpty);
// A wire time text read as this till's local time, as Unix milliseconds; ADefault otherwise.
int64_t IsoUtcToUnixMs(const std::string &AValue, int64_t ADefault);
// A member read by name and JSON type; the default when the object or member is missing or of
// another type.
std::string JsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                     const std::string &ADefault);
int64_t JsonInteger(const nlohmann::ordered_json &AObject, const std::string &AName,
                    int64_t ADefault);
// True only when the event is an attendance shift of AExpectedGroup whose payload meets every
// rule; APayload holds what was read.
bool DecodeAttendancePayload(const TLanSyncEvent &AEvent, int32_t AExpectedGroup,
                             TAttendanceEventPayload &APayload);

} // namespace Lan
