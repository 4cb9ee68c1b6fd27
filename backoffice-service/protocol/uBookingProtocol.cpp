/*
 * Checks the JSON text of a booking before it is added, throwing EPosError with one sentence at
 * the first thing wrong: first the booking's own members in a fixed order, then each item. The
 * small readers find one member and test its JSON type and range, answering false or empty rather
 * than throwing, so each check picks its own sentence.
 */
#include "uBookingProtocol.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using TJson = nlohmann::json;

// Quantity ceiling; zero itself is refused, since the lower bound for quantity is exclusive.
constexpr double MAX_ITEM_QUANTITY = 10000.0;

[[noreturn]] void Refuse(const std::string &AMessage)
{
    throw EPosError(AMessage);
}

// True only for a JSON integer from AMinimum to AMaximum inclusive; an unsigned value is compared
// with the maximum before its cast, so it cannot wrap into range.
bool Whole(const TJson &AObject, const char *AKey, int64_t AMinimum, int64_t AMaximum)
{
    const auto Found = AObject.find(AKey);
    if (Found == AObject.end() || !Found->is_number_integer())
        return false;
    if (Found->is_number_unsigned())
        return Found->get<uint64_t>() <= static_cast<uint64_t>(AMaximum) &&
               static_cast<int64_t>(Found->get<uint64_t>()) >= AMinimum;
    const int64_t Value = Found->get<int64_t>();
    return Value >= AMinimum && Value <= AMaximum;
}

// Integers pass too, so a quantity of 2 reads as 2.0; AAboveIncluded makes the lower bound
// inclusive.
bool Number(const TJson &AObject, const char *AKey, double AAbove, double AMaximum,
            bool AAboveIncluded)
{
    const auto Found = AObject.find(AKey);
    if (Found == AObject.end() || !Found->is_number())
        return false;
    const double Value = Found->get<double>();
    return std::isfinite(Value) && (AAboveIncluded ? Value >= AAbove : Value > AAbove) &&
           Value <= AMaximum;
}

// Trimmed, so spaces alone read as absent, as does a member of another type.
std::string Text(const TJson &AObject, const char *AKey)
{
    const auto Found = AObject.find(AKey);
    return Found != AObject.end() && Found->is_string() ? TrimText(Found->get<std::string>())
                                                        : std::string();
}

// -1 once a position is past the end or not a digit, so a short text is never read beyond its end;
// "2024" builds 2, 20, 202, 2024.
int Digits(const std::string &AText, size_t AAt, size_t ACount)
{
    int Value = 0;
    for (size_t Index = AAt; Index < AAt + ACount; ++Index) {
        if (Index >= AText.size() || AText[Index] < '0' || AText[Index] > '9')
            return -1;
        Value = Value * 10 + (AText[Index] - '0');
    }
    return Value;
}

// "yyyy-mm-ddThh:mm:ss" with a fraction, "Z" or "+hh:mm" after it, or "yyyy-mm-dd hh:mm:ss".
bool IsBookingTime(const std::string &AText)
{
    if (AText.size() < 19 || AText[4] != '-' || AText[7] != '-' || AText[13] != ':' ||
        AText[16] != ':' || (AText[10] != 'T' && AText[10] != ' '))
        return false;
    const int Year = Digits(AText, 0, 4);
    const int Month = Digits(AText, 5, 2);
    const int Day = Digits(AText, 8, 2);
    const int Hour = Digits(AText, 11, 2);
    const int Minute = Digits(AText, 14, 2);
    const int Second = Digits(AText, 17, 2);
    static const int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February allows 29 here and the leap rule trims it: 1900-02-29 passes this test, then fails,
    // as 1900 divides by 100 but not by 400.
    if (Year < 1 || Month < 1 || Month > 12 || Day < 1 || Day > DAYS[Month - 1] || Hour < 0 ||
        Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59)
        return false;
    const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    if (Month == 2 && Day == 29 && !Leap)
        return false;
    std::string Rest = AText.substr(19);
    // The space form takes nothing after the seconds.
    if (AText[10] == ' ')
        return Rest.empty();
    // A fraction needs a digit after the point: ".5Z" passes, ".Z" fails.
    if (!Rest.empty() && Rest[0] == '.') {
        size_t End = 1;
        while (End < Rest.size() && Rest[End] >= '0' && Rest[End] <= '9')
            ++End;
        if (End == 1)
            return false;
        Rest = Rest.substr(End);
    }
    if (Rest.empty() || Rest == "Z")
        return true;
    // An offset is exactly six characters, as "+01:00".
    return Rest.size() == 6 && (Rest[0] == '+' || Rest[0] == '-') && Rest[3] == ':' &&
           Digits(Rest, 1, 2) >= 0 && Digits(Rest, 1, 2) <= 23 && Digits(Rest, 4, 2) >= 0 &&
           Digits(Rest, 4, 2) <= 59;
}

void CheckItem(const TJson &AItem)
{
    if (!AItem.is_object())
        Refuse("Invalid booking item.");
    if (Text(AItem, "plu_code").empty() && !Whole(AItem, "product_id", 1, INT32_MAX))
        Refuse("A booking item names no product: give its \"plu_code\" or \"product_id\".");
    if (!Number(AItem, "quantity", 0.0, MAX_ITEM_QUANTITY, false) ||
        !Number(AItem, "tax_rate", 0.0, 1.0, true) ||
        !Whole(AItem, "unit_price_pence", 0, BOOKING_MAX_PENCE))
        Refuse("Invalid booking item price, quantity or tax.");
}

} // namespace

void CheckBookingToAdd(const std::string &ABooking)
{
    // Text that is not JSON parses to a discarded value, which is not an object, so it gets this
    // sentence too.
    const TJson Booking = TJson::parse(ABooking, nullptr, false);
    if (!Booking.is_object())
        Refuse("The booking must be a JSON object.");
    if (Text(Booking, "status").empty())
        Refuse("The booking has no \"status\" text (CONFIRMED for a party that may arrive).");
    if (Text(Booking, "name").empty())
        Refuse("The booking has no \"name\" text.");
    if (!IsBookingTime(Text(Booking, "starts_at")))
        Refuse("The booking's \"starts_at\" is not a date and time (yyyy-mm-ddThh:mm:ssZ).");
    if (!Whole(Booking, "party_size", 1, INT32_MAX))
        Refuse("The booking's \"party_size\" is not a whole number from 1.");
    // Upper-cased first, so "gbp" and "GBP" are judged alike.
    if (!IsSupportedCurrencyCode(UpperText(Text(Booking, "currency_code"))))
        Refuse("The booking's \"currency_code\" is not a currency the till supports.");
    // A null deposit counts as present and so is refused.
    if (Booking.contains("deposit_paid_pence") &&
        !Whole(Booking, "deposit_paid_pence", 0, BOOKING_MAX_PENCE))
        Refuse("Invalid booking deposit.");
    const auto Items = Booking.find("items");
    if (Items == Booking.end() || !Items->is_array())
        Refuse("Booking items are missing: give \"items\", an empty list for none.");
    if (Items->size() > BOOKING_MAX_ITEMS)
        Refuse("Too many booking items.");
    for (const TJson &Item : *Items)
        CheckItem(Item);
}
