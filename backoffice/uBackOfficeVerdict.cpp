/*
 * Decides whether a back-office answer accepts a sync request, and offers typed reads of JSON
 * members. Each read gives its default when the member is absent or null and raises EPosError when
 * it has another type. JudgeBackOfficeResponse checks in order for blank text, a parse failure, a
 * non-object and then the "ok" flag, and turns each refusal into the text it leaves in AError.
 */
#include "uBackOfficeVerdict.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <exception>

namespace {

using TJson = nlohmann::ordered_json;

// Absent and null are treated alike, so every typed read gives its default for both. A null
// AObject, or one that is not an object such as an array, also yields nullptr rather than raising.
const TJson *Member(const TJson *AObject, const std::string &AKey)
{
    if (!AObject || !AObject->is_object())
        return nullptr;
    const auto Found = AObject->find(AKey);
    if (Found == AObject->end() || Found->is_null())
        return nullptr;
    return &*Found;
}

[[noreturn]] void RaiseWrongType(const std::string &AKey, const char *AType)
{
    throw EPosError("The value of \"" + AKey + "\" is not " + AType + ".");
}

} // namespace

const char BACKOFFICE_PROCESSING_FAILED[] = "The Back Office response could not be processed: ";

bool JsonBoolean(const TJson *AObject, const std::string &AKey, bool ADefault)
{
    const TJson *Value = Member(AObject, AKey);
    if (!Value)
        return ADefault;
    if (!Value->is_boolean())
        RaiseWrongType(AKey, "true or false");
    return Value->get<bool>();
}

std::string JsonString(const TJson *AObject, const std::string &AKey, const std::string &ADefault)
{
    const TJson *Value = Member(AObject, AKey);
    if (!Value)
        return ADefault;
    if (!Value->is_string())
        RaiseWrongType(AKey, "a text");
    return Value->get<std::string>();
}

int64_t JsonInt64(const TJson *AObject, const std::string &AKey, int64_t ADefault)
{
    const TJson *Value = Member(AObject, AKey);
    if (!Value)
        return ADefault;
    // A real value, even 3.0, does not count as a whole number and raises.
    if (Value->is_number_integer())
        return Value->get<int64_t>();
    if (Value->is_number_unsigned())
        RaiseWrongType(AKey, "a 64-bit whole number");
    RaiseWrongType(AKey, "a whole number");
}

bool JudgeBackOfficeResponse(const std::string &AResponse, TJson &ADocument, std::string &AError)
{
    AError.clear();
    // Whitespace-only text gets its own message rather than a parse error.
    if (TrimText(AResponse).empty()) {
        AError = "The Back Office returned an empty response.";
        return false;
    }
    try {
        ADocument = TJson::parse(AResponse);
    } catch (const std::exception &Error) {
        AError = std::string(BACKOFFICE_PROCESSING_FAILED) + Error.what();
        return false;
    }
    if (!ADocument.is_object()) {
        AError = "The Back Office response was not a JSON object.";
        return false;
    }
    // A missing or null "ok" counts as false. A non-boolean "ok" or a non-text "message" raises
    // and is reported with the processing-failed prefix. On refusal ADocument still holds the
    // parsed object, but only AError tells why.
    try {
        if (JsonBoolean(&ADocument, "ok", false))
            return true;
        AError = JsonString(&ADocument, "message", "The Back Office rejected the sync request.");
    } catch (const std::exception &Error) {
        AError = std::string(BACKOFFICE_PROCESSING_FAILED) + Error.what();
    }
    return false;
}
