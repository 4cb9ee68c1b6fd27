// Reading the online ordering service's JSON: values of one key converted the forgiving way
// the service's documents need, and the texts an order's outcome is told in.
#pragma once

#include "uCurrency.h"
#include "uPosError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// An online order that is refused: a check failed or a value could not be converted. Only
// these are recorded as rejections; anything else (the database) leaves the order for the
// next delivery.
class EOnlineOrderRefused : public EPosError {
public:
    explicit EOnlineOrderRefused(const std::string &AMessage) : EPosError(AMessage) {}
};

// Each gives ADefault when AObject is not an object, or the key is absent or null. A value of
// the wrong kind (an object or array, a text that is no number) raises EOnlineOrderRefused.
// A number read as text is its shortest decimal form; a Boolean is "true" or "false".
std::string OnlineJsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                           const std::string &ADefault);
// A real is rounded, halves to even; a text is parsed as a whole number.
int64_t OnlineJsonInt64(const nlohmann::ordered_json &AObject, const std::string &AName,
                        int64_t ADefault);
double OnlineJsonNumber(const nlohmann::ordered_json &AObject, const std::string &AName,
                        double ADefault);
// OnlineJsonNumber made an amount (four decimals, halves to even).
Currency OnlineJsonCurrency(const nlohmann::ordered_json &AObject, const std::string &AName,
                            Currency ADefault);

// Checks an order as the import does before it writes anything (its key, bill, lines, totals,
// payment, modifiers, tenders and kitchen messages); throws EOnlineOrderRefused with the
// sentence the till would report. ATillCurrency null: the till's currency is not known and
// not compared. The till's readiness (reconciliation on, till open) is not part of it.
void CheckOnlineOrder(const nlohmann::ordered_json &AOrder, const std::string *ATillCurrency);

// "order_key" trimmed; empty for anything that is not an object.
std::string OnlineOrderKey(const nlohmann::ordered_json &AObject);
// Trimmed, line breaks made blanks, cut to 500 bytes on a whole character.
std::string OnlineOrderMessage(const std::string &AValue);
// Appends the trimmed line after a CR LF (when AValue is not empty); an empty line adds nothing.
void AppendOnlineLine(std::string &AValue, const std::string &ALine);
// The same with ", " between the parts.
void AppendOnlinePart(std::string &AValue, const std::string &APart);
