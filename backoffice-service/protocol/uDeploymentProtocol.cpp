/*
 * Reads configuration deployments in and out of the sync exchange: the till's acknowledgement from
 * a request, a deployment's configuration from a file's text, and the answer text with the
 * acknowledged and pending deployments added. Reading gives nothing or throws on bad input; the
 * answer is reparsed in its own key order and written back with invalid UTF-8 replaced.
 */
#include "uDeploymentProtocol.h"

#include "uBackOfficeProtocol.h"
#include "uDeploymentNames.h"
#include "uMoneyText.h"
#include "uPosError.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

std::optional<TSettingsAcknowledgement> ReadSettingsAcknowledgement(const nlohmann::json &ADocument)
{
    const auto Found = ADocument.find("settings_ack");
    if (Found == ADocument.end() || !Found->is_object())
        return std::nullopt;
    TSettingsAcknowledgement Result;
    const auto Id = Found->find("deployment_id");
    // Any member out of form drops the whole acknowledgement rather than keeping part of it.
    if (Id == Found->end() || !Id->is_number_integer() || Id->get<int64_t>() < 1)
        return std::nullopt;
    Result.DeploymentId = Id->get<int64_t>();
    const auto Status = Found->find("status");
    if (Status == Found->end() || !Status->is_string() || Status->get<std::string>().empty())
        return std::nullopt;
    Result.Status = Status->get<std::string>();
    if (!OptionalText(*Found, "message", Result.Message))
        return std::nullopt;
    return Result;
}

std::string ReadDeploymentValues(const std::string &AText)
{
    // The size is checked before parsing, so an oversized text is never parsed.
    if (AText.size() > BACKOFFICE_MAX_BODY_BYTES)
        throw EPosError("The configuration is larger than " +
                        std::to_string(BACKOFFICE_MAX_BODY_BYTES / (1024 * 1024)) + " MiB.");
    const char NOTHING[] = "The configuration names no section or preference: nothing to deploy.";
    // Text of only spaces is refused with the same sentence as an object naming nothing.
    if (TrimText(AText).empty())
        throw EPosError(NOTHING);
    const nlohmann::json Values = nlohmann::json::parse(AText, nullptr, false);
    if (Values.is_discarded())
        throw EPosError("The configuration is not valid JSON.");
    if (!Values.is_object())
        throw EPosError("The configuration is not a JSON object.");
    // The till would apply the rest and call it done: a misspelt name is caught here instead.
    const std::vector<std::string> NotTaken = DeploymentNamesNotTaken(Values);
    if (!NotTaken.empty())
        throw EPosError("The configuration names what the till does not take: " +
                        DeploymentNamesText(NotTaken) + ".");
    if (!DeploymentNamesSomething(Values))
        throw EPosError(NOTHING);
    try {
        // nlohmann::json keeps keys sorted, so the dump is the canonical text; it throws on a
        // string that is not UTF-8.
        return Values.dump();
    } catch (const nlohmann::json::exception &) {
        throw EPosError("The configuration is not valid UTF-8.");
    }
}

std::string WithDeploymentKeys(const std::string &AAnswer, int64_t AAcknowledgedId,
                               int64_t APendingId, const std::string &AValues)
{
    if (AAcknowledgedId < 1 && APendingId < 1)
        return AAnswer;
    // ordered_json keeps the answer's own key order and appends the new keys after it.
    nlohmann::ordered_json Answer = nlohmann::ordered_json::parse(AAnswer);
    if (AAcknowledgedId > 0)
        Answer["acknowledged_deployment_id"] = AAcknowledgedId;
    if (APendingId > 0)
        Answer["settings"] = {{"deployment_id", APendingId},
                              {"values", nlohmann::ordered_json::parse(AValues)}};
    return Answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
