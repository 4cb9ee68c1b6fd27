/*
 * Reads the till's online-order acknowledgements from a sync request, checks an order text before
 * it is queued, and writes accepted keys and queued orders into the sync answer. A bad
 * acknowledgement is counted and skipped, a bad order throws EPosError with a sentence, and the
 * answer is reparsed in its own key order.
 */
#include "uOnlineOrderProtocol.h"

#include "uBackOfficeProtocol.h"
#include "uMoneyText.h"
#include "uOnlineOrderJson.h"
#include "uPosError.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using TOrderedJson = nlohmann::ordered_json;

bool ReadAcknowledgement(const nlohmann::json &AElement, TOnlineOrderAcknowledgement &AResult)
{
    if (!AElement.is_object())
        return false;
    const auto Key = AElement.find("order_key");
    // The key must not be blank, but it is kept as sent, untrimmed.
    if (Key == AElement.end() || !Key->is_string() || TrimText(Key->get<std::string>()).empty())
        return false;
    AResult.OrderKey = Key->get<std::string>();
    const auto Status = AElement.find("status");
    if (Status == AElement.end() || !Status->is_string() || Status->get<std::string>().empty())
        return false;
    AResult.Status = Status->get<std::string>();
    const auto Bill = AElement.find("local_bill_id");
    // A null bill id reads as absent; a negative one fails the element.
    if (Bill != AElement.end() && !Bill->is_null()) {
        if (!Bill->is_number_integer() || Bill->get<int64_t>() < 0)
            return false;
        AResult.LocalBillId = Bill->get<int64_t>();
    }
    return OptionalText(AElement, "message", AResult.Message);
}

} // namespace

bool ReadOnlineOrderAcknowledgements(const nlohmann::json &ADocument, bool &ACarried,
                                     std::vector<TOnlineOrderAcknowledgement> &AAcknowledgements,
                                     int &ASkipped)
{
    // Outputs are reset first, so a request without the section leaves nothing from an earlier
    // read.
    ACarried = false;
    AAcknowledgements.clear();
    ASkipped = 0;
    const auto Found = ADocument.find("online_order_acknowledgements");
    // Absent or null is not an error: true with ACarried false. Only a member that is not an array
    // fails the whole read.
    if (Found == ADocument.end() || Found->is_null())
        return true;
    if (!Found->is_array())
        return false;
    ACarried = true;
    for (const nlohmann::json &Element : *Found) {
        TOnlineOrderAcknowledgement Acknowledgement;
        // One bad element does not fail the rest; three elements with one lacking a status give
        // two acknowledgements and ASkipped 1.
        if (ReadAcknowledgement(Element, Acknowledgement))
            AAcknowledgements.push_back(std::move(Acknowledgement));
        else
            ++ASkipped;
    }
    return true;
}

std::string ReadOnlineOrderToQueue(const std::string &AText, std::string &AOrderKey)
{
    AOrderKey.clear();
    if (AText.size() > BACKOFFICE_MAX_ORDER_BYTES)
        throw EPosError("The order is larger than " +
                        std::to_string(BACKOFFICE_MAX_ORDER_BYTES / 1024) + " KiB.");
    // ordered_json keeps the order's keys as written, so the queued text keeps that order.
    TOrderedJson Order = TOrderedJson::parse(AText, nullptr, false);
    if (Order.is_discarded())
        throw EPosError("The order is not valid JSON.");
    if (!Order.is_object())
        throw EPosError("The order is not a JSON object.");
    const auto Key = Order.find("order_key");
    if (Key == Order.end() || !Key->is_string() || TrimText(Key->get<std::string>()).empty())
        throw EPosError("The order has no \"order_key\" text.");
    // The key returned is trimmed, unlike the one left in the order text.
    AOrderKey = TrimText(Key->get<std::string>());
    // What the till would refuse is refused here, where the operator sees why; only the
    // till's currency, which this service does not know, is left to it.
    try {
        CheckOnlineOrder(Order, nullptr);
    } catch (const EOnlineOrderRefused &Refusal) {
        throw EPosError(std::string("The till would refuse the order: ") + Refusal.what());
    }
    try {
        // The strict dump throws on a string that is not UTF-8, caught as the refusal below.
        return Order.dump();
    } catch (const TOrderedJson::exception &) {
        throw EPosError("The order is not valid UTF-8.");
    }
}

std::string WithOnlineOrderKeys(const std::string &AAnswer, bool ACarried,
                                const std::vector<std::string> &AAcceptedKeys,
                                const std::vector<std::string> &AOrders)
{
    if (!ACarried && AOrders.empty())
        return AAnswer;
    TOrderedJson Answer = TOrderedJson::parse(AAnswer);
    // Accepted keys are written whenever the section came, even as an empty list, so an empty list
    // differs from no key at all.
    if (ACarried)
        Answer["accepted_online_order_keys"] = AAcceptedKeys;
    if (!AOrders.empty()) {
        TOrderedJson Orders = TOrderedJson::array();
        for (const std::string &Order : AOrders)
            Orders.push_back(TOrderedJson::parse(Order));
        Answer["online_orders"] = std::move(Orders);
    }
    // Stored text that is not UTF-8 goes out replaced rather than failing the answer.
    return Answer.dump(-1, ' ', false, TOrderedJson::error_handler_t::replace);
}
