/*
 * Binds the lenient JSON readers to one leniency for online orders: every kind converts, Booleans
 * read as 1, 0 or their words, and reals round to whole numbers and print in shortest form. A
 * value that still cannot be read throws EOnlineOrderRefused instead of giving the default. The
 * file also holds the text helpers an order's outcome is written with.
 */
#include "uOnlineOrderJson.h"

#include "uJsonRead.h"
#include "uMoneyText.h"

namespace {

constexpr size_t ONLINE_MESSAGE_BYTES = 500;

[[noreturn]] void RaiseOrderRefused(const std::string &AMessage)
{
    throw EOnlineOrderRefused(AMessage);
}

// A refusal reads, for example, The online order value "qty" is not a number. RaiseOrderRefused
// never returns, so RefuseJsonValue's default is never returned here.
const TJsonLeniency ONLINE_ORDER_JSON{
    RaiseOrderRefused, "online order value", true, true, TJsonLeniency::jrRounded, true};

} // namespace

std::string OnlineJsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                           const std::string &ADefault)
{
    return LenientJsonText(AObject, AName, ADefault, ONLINE_ORDER_JSON);
}

int64_t OnlineJsonInt64(const nlohmann::ordered_json &AObject, const std::string &AName,
                        int64_t ADefault)
{
    return LenientJsonInt64(AObject, AName, ADefault, ONLINE_ORDER_JSON);
}

double OnlineJsonNumber(const nlohmann::ordered_json &AObject, const std::string &AName,
                        double ADefault)
{
    return LenientJsonNumber(AObject, AName, ADefault, ONLINE_ORDER_JSON);
}

Currency OnlineJsonCurrency(const nlohmann::ordered_json &AObject, const std::string &AName,
                            Currency ADefault)
{
    // An absent or null key returns the default as a double, so the default passes through
    // FromDouble like any value that was read.
    const double Value = OnlineJsonNumber(AObject, AName, ADefault.ToDouble());
    try {
        // Rethrowing FromDouble's EPosError as EOnlineOrderRefused makes the order a recorded
        // rejection rather than one left for the next delivery.
        return Currency::FromDouble(Value);
    } catch (const EPosError &Error) {
        // Too large for money: the order is refused, not the database.
        throw EOnlineOrderRefused(Error.what());
    }
}

std::string OnlineOrderKey(const nlohmann::ordered_json &AObject)
{
    return TrimText(OnlineJsonText(AObject, "order_key", ""));
}

std::string OnlineOrderMessage(const std::string &AValue)
{
    return Utf8Truncate(SingleLineText(AValue), ONLINE_MESSAGE_BYTES);
}

void AppendOnlineLine(std::string &AValue, const std::string &ALine)
{
    const std::string Line = TrimText(ALine);
    if (Line.empty())
        return;
    // Appending " b " to "a" gives "a\r\nb", while the first line gets no leading break.
    if (!AValue.empty())
        AValue += "\r\n";
    AValue += Line;
}

void AppendOnlinePart(std::string &AValue, const std::string &APart)
{
    const std::string Part = TrimText(APart);
    if (Part.empty())
        return;
    if (!AValue.empty())
        AValue += ", ";
    AValue += Part;
}
