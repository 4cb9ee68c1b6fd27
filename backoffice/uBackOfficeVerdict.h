// Whether the back office accepted a sync request, and the typed reads of its answer. Needs
// neither the store nor Qt, so it is fuzzed on its own.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// The start of the error for an answer that cannot be read or applied.
extern const char BACKOFFICE_PROCESSING_FAILED[];

// The value under AKey, or ADefault when AObject is missing or not an object, the key is
// absent or the value is null. A value of another type raises.
bool JsonBoolean(const nlohmann::ordered_json *AObject, const std::string &AKey, bool ADefault);
std::string JsonString(const nlohmann::ordered_json *AObject, const std::string &AKey,
                       const std::string &ADefault);
int64_t JsonInt64(const nlohmann::ordered_json *AObject, const std::string &AKey, int64_t ADefault);

// Whether the answer accepts the request. On false AError says why; on true ADocument is the
// parsed object. Reads no store.
bool JudgeBackOfficeResponse(const std::string &AResponse, nlohmann::ordered_json &ADocument,
                             std::string &AError);
