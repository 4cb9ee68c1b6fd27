/*
 * Holds the text and JSON helpers used on the card-reader client's provider traffic.
 * SafeSumUpError and ProviderErrorMessage pass text through redaction, one-line folding and a
 * 500-character cut. RedactSecrets orders the secrets so that RedactSecret never leaves a fragment
 * of one. ParseJsonObject accepts a whole answer only when it is an object. JsonText and JsonFloat
 * read members through the private Member lookup and return a default instead of throwing when a
 * member is missing or of the wrong type.
 */
#include "uSumUpRoutines.h"

#include "uCurrency.h"
#include "uMoneyText.h"
#include "uPosError.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const char REDACTED[] = "[redacted]";

// Explicit ranges rather than the C library test, so no locale changes the answer and bytes above
// 0x7F never count.
bool IsAsciiLetterOrDigit(char ACharacter)
{
    return (ACharacter >= 'a' && ACharacter <= 'z') || (ACharacter >= 'A' && ACharacter <= 'Z') ||
           (ACharacter >= '0' && ACharacter <= '9');
}

const TJson *Member(const TJson *AObject, const std::string &AName)
{
    if (!AObject || !AObject->is_object())
        return nullptr;
    const auto Found = AObject->find(AName);
    return Found == AObject->end() ? nullptr : &*Found;
}

} // namespace

std::string CleanSingleLine(const std::string &AValue, int32_t AMaxLength)
{
    const std::string Text = SingleLineText(AValue);
    std::string Single;
    Single.reserve(Text.size());
    // A blank is kept only when the last kept character is not a blank, so "a   b" becomes "a b".
    for (const char Character : Text)
        if (Character != ' ' || Single.empty() || Single.back() != ' ')
            Single += Character;
    return AMaxLength > 0 ? Utf8FirstCharacters(Single, AMaxLength) : Single;
}

std::string RedactSecret(const std::string &AValue, const std::string &ASecret)
{
    if (TrimText(ASecret).empty())
        return AValue;
    std::string Text = AValue;
    const size_t RedactedLength = sizeof(REDACTED) - 1;
    // The search resumes past the inserted marker, so the marker is never rescanned; with secret
    // "abc", "abc-abc" becomes "[redacted]-[redacted]".
    for (size_t At = Text.find(ASecret); At != std::string::npos;
         At = Text.find(ASecret, At + RedactedLength))
        Text.replace(At, ASecret.size(), REDACTED);
    return Text;
}

std::string RedactSecrets(const std::string &AValue, const std::vector<std::string> &ASecrets)
{
    // Copied so the caller's vector keeps its order, and sorted stably so secrets of equal length
    // keep theirs. With "abc" listed before "abcdef", redacting "abcdef" shortest first would
    // leave "[redacted]def".
    std::vector<std::string> Ordered = ASecrets;
    std::stable_sort(
        Ordered.begin(), Ordered.end(),
        [](const std::string &A, const std::string &B) { return A.size() > B.size(); });
    std::string Text = AValue;
    for (const std::string &Secret : Ordered)
        Text = RedactSecret(Text, Secret);
    return Text;
}

std::string SafeSumUpError(const std::string &AValue, const std::string &AApiKey,
                           const std::string &AAffiliateKey)
{
    // Redaction runs before the cut, so a key that straddles the 500th character is still matched
    // whole and no unmatched prefix of it survives.
    const std::string Text =
        Utf8FirstCharacters(SingleLineText(RedactSecrets(AValue, {AApiKey, AAffiliateKey})), 500);
    if (Text.empty())
        return "The SumUp operation did not complete.";
    return Text;
}

std::string EncodePathSegment(const std::string &AValue)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string Encoded;
    for (const char Character : TrimText(AValue)) {
        if (IsAsciiLetterOrDigit(Character) || Character == '-' || Character == '_' ||
            Character == '.' || Character == '~') {
            Encoded += Character;
            continue;
        }
        // Goes through unsigned char so a UTF-8 byte such as 0xC3 gives "%C3" instead of a
        // negative index; "a b/c" becomes "a%20b%2Fc".
        const auto Byte = static_cast<unsigned char>(Character);
        Encoded += '%';
        Encoded += HEX[Byte >> 4];
        Encoded += HEX[Byte & 0x0F];
    }
    return Encoded;
}

bool IsHttpsUrl(const std::string &AValue)
{
    const std::string Trimmed = TrimText(AValue);
    return Trimmed.size() > 8 && SameTextIgnoringCase(Trimmed.substr(0, 8), "https://") &&
           AValue.find_first_of("\r\n") == std::string::npos;
}

bool IsAlphaNumeric(const std::string &AValue)
{
    return !AValue.empty() && std::all_of(AValue.begin(), AValue.end(), IsAsciiLetterOrDigit);
}

std::string NormalizeCurrency(const std::string &AValue)
{
    const std::string Code = UpperText(TrimText(AValue));
    return Code.empty() ? std::string("GBP") : Code;
}

std::string JsonText(const TJson *AObject, const std::string &AName, const std::string &ADefault)
{
    const TJson *Value = Member(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_string())
        return Value->get<std::string>();
    if (Value->is_boolean())
        return Value->get<bool>() ? "true" : "false";
    if (Value->is_number())
        return Value->dump();
    return ADefault;
}

double JsonFloat(const TJson *AObject, const std::string &AName, double ADefault)
{
    const TJson *Value = Member(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_number())
        return Value->get<double>();
    if (Value->is_string()) {
        const std::string Text = TrimText(Value->get<std::string>());
        char *End = nullptr;
        const double Number = std::strtod(Text.c_str(), &End);
        // A string counts only when strtod used up all of the trimmed text and the result is
        // finite: "12.50" gives 12.5, while "12abc", "inf" and "nan" give ADefault.
        if (!Text.empty() && End == Text.c_str() + Text.size() && std::isfinite(Number))
            return Number;
    }
    return ADefault;
}

const TJson *JsonObjectOrSelf(const TJson *AObject)
{
    const TJson *Data = Member(AObject, "data");
    return Data && Data->is_object() ? Data : AObject;
}

bool ParseJsonObject(const std::string &AJson, TJson &AObject, std::string &AError)
{
    // Both outputs are reset first, so a false return leaves an empty value and never an earlier
    // answer.
    AObject = TJson();
    AError.clear();
    if (TrimText(AJson).empty()) {
        AError = "SumUp returned an empty response.";
        return false;
    }
    // Parsing without exceptions: bad input gives a discarded value instead of throwing.
    TJson Parsed = TJson::parse(AJson, nullptr, false);
    if (Parsed.is_discarded()) {
        AError = "SumUp returned invalid JSON.";
        return false;
    }
    if (!Parsed.is_object()) {
        AError = "SumUp returned JSON in an unexpected format.";
        return false;
    }
    AObject = std::move(Parsed);
    return true;
}

void RedactJsonStrings(TJson &AValue, const std::vector<std::string> &ASecrets)
{
    // Walked without recursion: an answer nested thousands deep must not exhaust the stack.
    std::vector<TJson *> Pending{&AValue};
    while (!Pending.empty()) {
        TJson *Value = Pending.back();
        Pending.pop_back();
        if (Value->is_string())
            *Value = RedactSecrets(Value->get<std::string>(), ASecrets);
        else if (Value->is_structured())
            for (TJson &Child : *Value)
                Pending.push_back(&Child);
    }
}

std::string ProviderErrorMessage(const TJson *AObject, const std::string &AFallback)
{
    std::string Message;
    // The first non-empty top-level field wins, in this order; a field holding an object or array
    // reads as empty and is skipped.
    for (const char *Name : {"detail", "message", "error_message", "title", "error"}) {
        Message = JsonText(AObject, Name, "");
        if (!Message.empty())
            break;
    }
    const TJson *ErrorObject = nullptr;
    // "errors" may be one object or an array; from an array only the first element is read, and
    // only when it is an object.
    if (const TJson *Errors = Member(AObject, "errors")) {
        if (Errors->is_object())
            ErrorObject = Errors;
        else if (Errors->is_array() && !Errors->empty() && Errors->front().is_object())
            ErrorObject = &Errors->front();
    }
    if (ErrorObject) {
        for (const char *Name : {"detail", "message", "reason"}) {
            const std::string Text = JsonText(ErrorObject, Name, "");
            if (!Text.empty()) {
                Message = Text;
                break;
            }
        }
        std::string Code = JsonText(ErrorObject, "code", "");
        if (Code.empty())
            Code = JsonText(ErrorObject, "error_code", "");
        // The code is added only once: {"message":"Bad","errors":[{"code":"E1"}]} gives "Bad
        // (E1)". A message that already contains "E1" is left alone, and with no message at all
        // the result is "(E1)".
        if (!Code.empty() && Message.find(Code) == std::string::npos)
            Message += (Message.empty() ? "(" : " (") + Code + ")";
    }
    if (Message.empty())
        Message = AFallback;
    if (Message.empty())
        Message = "Request rejected.";
    return CleanSingleLine(Message, 500);
}
