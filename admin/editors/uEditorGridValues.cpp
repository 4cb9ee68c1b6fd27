/*
 * Reads and writes the texts of editor grid cells: yes/no flags, the tax-rate choice, money
 * amounts, quantities, sort orders and comma-separated id lists. The id-list code shares one
 * tokenizer, and each normaliser checks every token, skips repeats and rebuilds the list joined by
 * bare commas, stopping at the first bad token. The TEditorGridValues methods look in the store on
 * every call, so their answers follow what is stored at that moment. The free functions need no
 * store.
 */
#include "uEditorGridValues.h"

#include "uCoreStore.h"
#include "uModifierStore.h"
#include "uPosError.h"
#include "uStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Used when the stored VAT preference is zero or negative.
constexpr double DEFAULT_STANDARD_RATE = 0.2;
// Rates whose size is below this count as no tax, so 0.00005 reads as none.
constexpr double RATE_TOLERANCE = 0.0001;

// Splits on commas and trims each piece. Blank or all-space text gives no tokens, but a blank
// between two commas stays as an empty token, so "1,,2" gives "1", "" and "2".
std::vector<std::string> SplitTokens(const std::string &S)
{
    std::vector<std::string> Result;
    if (TrimText(S).empty())
        return Result;
    size_t Start = 0;
    for (;;) {
        const size_t Comma = S.find(',', Start);
        Result.push_back(TrimText(
            S.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start)));
        if (Comma == std::string::npos)
            break;
        Start = Comma + 1;
    }
    return Result;
}

// A whole number with an optional sign; false for anything else.
bool TryReadInteger(const std::string &AText, int32_t &AValue)
{
    const char *First = AText.data();
    const char *Last = First + AText.size();
    // A leading plus is skipped because from_chars accepts only a minus. There is no trimming
    // here, so " 7" is refused, while "007" reads as 7 and a value outside the int32_t range
    // fails; an empty text fails because First equals Last.
    if (First < Last && *First == '+')
        ++First;
    const auto [Stop, Error] = std::from_chars(First, Last, AValue);
    return First < Last && Error == std::errc() && Stop == Last;
}

bool TryReadReal(const std::string &AText, double &AValue)
{
    // Unlike TryReadInteger this trims first, and the general format also takes exponents such as
    // "2e1".
    const std::string Text = TrimText(AText);
    const char *First = Text.data();
    const char *Last = First + Text.size();
    if (First < Last && *First == '+')
        ++First;
    const auto [Stop, Error] = std::from_chars(First, Last, AValue, std::chars_format::general);
    return First < Last && Error == std::errc() && Stop == Last;
}

// Ids are joined by a bare comma with no space.
void AppendId(std::string &AList, const std::string &AId)
{
    if (!AList.empty())
        AList += ',';
    AList += AId;
}

// Tokens must be listed in AValidIds exactly as written there.
bool NormalizeAgainst(const std::vector<std::string> &AValidIds, const std::string &S,
                      std::string &Normalized, std::string &InvalidToken)
{
    Normalized.clear();
    InvalidToken.clear();
    std::vector<std::string> Taken;
    for (const std::string &Token : SplitTokens(S)) {
        // Set before the checks so that a refusal leaves the offending token here.
        InvalidToken = Token;
        int32_t Id = 0;
        // The integer read only rules out non-numbers and values below 1. The text match against
        // AValidIds then refuses "07" even when 7 is valid.
        if (!TryReadInteger(Token, Id) || Id < 1 ||
            std::find(AValidIds.begin(), AValidIds.end(), Token) == AValidIds.end())
            return false;
        // Repeats are compared as written, so "5,5" gives "5".
        if (std::find(Taken.begin(), Taken.end(), Token) != Taken.end())
            continue;
        Taken.push_back(Token);
        AppendId(Normalized, Token);
    }
    return true;
}

} // namespace

bool ParseActiveCell(const std::string &S)
{
    // Empty text is none of these, so a blank cell reads false.
    const std::string Text = UpperText(TrimText(S));
    return Text == "1" || Text == "Y" || Text == "YES" || Text == "TRUE" || Text == "ACTIVE";
}

std::string BooleanCellText(bool AValue)
{
    return AValue ? "Yes" : "";
}

std::string ToggleBooleanCellText(const std::string &S)
{
    return BooleanCellText(!ParseActiveCell(S));
}

double TEditorGridValues::StandardTaxRateFraction() const
{
    // The preference holds a percentage, so 20 becomes 0.2.
    const double Rate = FStore.Core().LoadPreferences().VatRate / 100.0;
    return Rate <= 0.0 ? DEFAULT_STANDARD_RATE : Rate;
}

std::string TaxRateDisplay(double ATaxRate)
{
    return std::fabs(ATaxRate) >= RATE_TOLERANCE ? "Standard Rate" : "None";
}

bool TryParseTaxRateChoice(const std::string &S, double AStandardRate, double &ATaxRate)
{
    const std::string Text = UpperText(TrimText(S));
    // A blank cell means the standard rate.
    if (Text.empty() || Text == "STANDARD RATE" || Text == "STANDARD" || Text == "STD" ||
        Text == "VAT") {
        ATaxRate = AStandardRate;
        return true;
    }
    if (Text == "NONE" || Text == "NO" || Text == "ZERO") {
        ATaxRate = 0.0;
        return true;
    }
    double Value = 0.0;
    // isfinite refuses "inf" and "nan", which from_chars can read.
    if (!TryReadReal(Text, Value) || !std::isfinite(Value))
        return false;
    // Numbers above 1 are taken as percentages: "20" becomes 0.2, and "0.5" stays 0.5. Either way
    // the result is only AStandardRate or 0, so "-5" also gives the standard rate and "0" gives
    // none.
    if (Value > 1.0)
        Value /= 100.0;
    ATaxRate = std::fabs(Value) >= RATE_TOLERANCE ? AStandardRate : 0.0;
    return true;
}

bool TEditorGridValues::NormalizeModifierIdList(const std::string &S, std::string &Normalized,
                                                std::string &InvalidToken) const
{
    Normalized.clear();
    InvalidToken.clear();
    std::vector<int32_t> Taken;
    for (const std::string &Token : SplitTokens(S)) {
        InvalidToken = Token;
        int32_t Id = 0;
        // A token that is not a number becomes 0 so the next check refuses it.
        if (!TryReadInteger(Token, Id))
            Id = 0;
        TPosModifier Modifier;
        // Each token is looked up in the store by number, so "007" passes when modifier 7 exists
        // and is written back as "7".
        if (Id < 1 || !FStore.Modifiers().FindModifier(Id, Modifier))
            return false;
        // Repeats are compared by number, so "7,007" gives "7".
        if (std::find(Taken.begin(), Taken.end(), Id) != Taken.end())
            continue;
        Taken.push_back(Id);
        AppendId(Normalized, std::to_string(Id));
    }
    return true;
}

bool TEditorGridValues::NormalizeOptionMenuIdList(const std::string &S, std::string &Normalized,
                                                  std::string &InvalidToken) const
{
    std::vector<std::string> Valid;
    for (const TPosOptionMenu &Menu : FStore.Modifiers().LoadAllOptionMenus())
        Valid.push_back(std::to_string(Menu.Id));
    return NormalizeAgainst(Valid, S, Normalized, InvalidToken);
}

bool TEditorGridValues::NormalizeOptionItemIdList(const std::string &S, std::string &Normalized,
                                                  std::string &InvalidToken) const
{
    std::vector<std::string> Valid;
    for (const TPosModifier &Item :
         FStore.Modifiers().LoadAllModifiersByType(MODIFIER_TYPE_OPTION_ITEM))
        Valid.push_back(std::to_string(Item.Id));
    return NormalizeAgainst(Valid, S, Normalized, InvalidToken);
}

void AddModifierIdsToList(const std::string &S, std::vector<std::string> *AList)
{
    if (!AList)
        return;
    for (const std::string &Token : SplitTokens(S)) {
        int32_t Id = 0;
        // Tokens that are not numbers, or are below 1, are skipped rather than refused.
        if (!TryReadInteger(Token, Id) || Id < 1)
            continue;
        const std::string Text = std::to_string(Id);
        if (std::find(AList->begin(), AList->end(), Text) == AList->end())
            AList->push_back(Text);
    }
}

std::string AmountCellText(Currency AValue)
{
    // Raw counts ten-thousandths, so dividing by 100 gives hundredths before rounding. For
    // example, 123456 becomes 1234.56, rounds to 1235 and shows as "12.35".
    const int64_t Hundredths = RoundHalfEven(static_cast<double>(AValue.Raw()) / 100.0);
    const int64_t Whole = Hundredths / 100;
    const int64_t Cents = Hundredths % 100;
    char Text[48];
    // The sign is written separately because Whole is 0 for amounts under one unit. For example,
    // -5 hundredths gives Whole 0 and Cents -5, shown as "-0.05".
    std::snprintf(Text, sizeof(Text), "%s%lld.%02lld", Hundredths < 0 ? "-" : "",
                  static_cast<long long>(Whole < 0 ? -Whole : Whole),
                  static_cast<long long>(Cents < 0 ? -Cents : Cents));
    return Text;
}

bool TryReadAmountCell(const std::string &S, Currency &AValue)
{
    try {
        // AValue changes only when FromText returns. Only EPosError is caught; other exceptions
        // pass to the caller.
        AValue = Currency::FromText(TrimText(S));
        return true;
    } catch (const EPosError &) {
        return false;
    }
}

bool TryReadQuantityCell(const std::string &S, double &AValue)
{
    Currency Amount;
    if (!TryReadAmountCell(S, Amount))
        return false;
    // A quantity therefore keeps only the precision and range of Currency.
    AValue = Amount.ToDouble();
    return true;
}

int32_t SortOrderFromCell(const std::string &S, int32_t AFallback)
{
    int32_t Value = 0;
    // The text is trimmed here, so " 3 " gives 3, while "0" and "-2" give AFallback.
    if (!TryReadInteger(TrimText(S), Value) || Value < 1)
        return AFallback;
    return Value;
}
