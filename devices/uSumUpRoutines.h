// What sits under the card-reader client: text routines that keep every provider message to
// one clean line without the secrets, tolerant readers of the provider's JSON answers, path
// segment encoding and the amounts in the provider's integer minor units.
#pragma once

#include "uCurrency.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

using TJson = nlohmann::ordered_json;

// Line breaks become blanks, the ends are trimmed, runs of blanks shrink to one; then, when
// AMaxLength is above 0, at most AMaxLength whole characters are kept.
std::string CleanSingleLine(const std::string &AValue, int32_t AMaxLength);
// Every occurrence of ASecret (exact, case-sensitive) becomes "[redacted]"; a blank secret
// changes nothing.
std::string RedactSecret(const std::string &AValue, const std::string &ASecret);
// RedactSecret with each secret, the longest first, so one secret inside another leaves no
// piece of either.
std::string RedactSecrets(const std::string &AValue, const std::vector<std::string> &ASecrets);
// A card service error as the clerk sees it: one line, the API and affiliate keys replaced by
// "[redacted]", at most 500 characters.
std::string SafeSumUpError(const std::string &AValue, const std::string &AApiKey,
                           const std::string &AAffiliateKey = std::string());
// The trimmed value's UTF-8 bytes, letters, digits and "-_.~" kept and every other byte as
// "%XX" (upper-case hexadecimal).
std::string EncodePathSegment(const std::string &AValue);
// Starts with "https://" (any letter case), is longer than that, and holds no line break.
bool IsHttpsUrl(const std::string &AValue);
// Not empty, and every character an ASCII letter or digit.
bool IsAlphaNumeric(const std::string &AValue);
// Trimmed and upper-cased; empty becomes "GBP".
std::string NormalizeCurrency(const std::string &AValue);

// A member's text (a string's value, a number's or Boolean's text form); ADefault for no
// object, no such member, null, or an object or array.
std::string JsonText(const TJson *AObject, const std::string &AName, const std::string &ADefault);
// A member's number (a number, or a string that is one); ADefault otherwise.
double JsonFloat(const TJson *AObject, const std::string &AName, double ADefault);
// The member "data" when it is an object; otherwise AObject itself (null stays null).
const TJson *JsonObjectOrSelf(const TJson *AObject);
// Parses a whole answer that must be a JSON object; false with the provider's parse message.
bool ParseJsonObject(const std::string &AJson, TJson &AObject, std::string &AError);
// Every string in the value, at any depth, with the secrets redacted.
void RedactJsonStrings(TJson &AValue, const std::vector<std::string> &ASecrets);
// The one-line reason the provider gave for refusing a request, at most 500 characters.
std::string ProviderErrorMessage(const TJson *AObject, const std::string &AFallback);
