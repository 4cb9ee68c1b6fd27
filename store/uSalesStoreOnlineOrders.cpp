// Online orders from the back office: each becomes a stored bill in one sales write, or a
// rejection the back office is told about. A receipt per order key keeps the import
// idempotent.
#include "uBillRecords.h"
#include "uCoreStore.h"
#include "uOnlineOrderJson.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

constexpr TDbKind SALES = TDbKind::dbSales;
constexpr size_t MAX_ORDERS_PER_DELIVERY = 500;
constexpr size_t MAX_ORDER_KEY_BYTES = 512;
constexpr size_t MAX_LINES = 500;
constexpr size_t MAX_TENDERS = 50;
constexpr size_t MAX_KITCHEN_MESSAGES = 100;
constexpr size_t MAX_MODIFIERS = 100;
constexpr int64_t MAX_PENCE = 100000000000LL;
constexpr double MAX_QUANTITY = 10000.0;
const Currency MAX_UNIT_PRICE = Currency::FromUnits(1000000);
const Currency MAX_LINE_AMOUNT = Currency::FromUnits(100000000);
constexpr double MAX_TAX_RATE = 10.0;

const char SQL_REQUEST_ACKNOWLEDGEMENT[] =
    "UPDATE online_order_receipts SET ack_pending=1,updated_at=datetime('now') "
    "WHERE order_key=:p1;";

[[noreturn]] void Refuse(const std::string &AMessage)
{
    throw EOnlineOrderRefused(AMessage);
}

std::string CutText(const std::string &AText, size_t ABytes)
{
    return Utf8Truncate(TrimText(AText), ABytes);
}

// "a" > "b" > ...: the first key present with a value that is not null; null when none is.
const TJson *FirstValue(const TJson &AObject, std::initializer_list<const char *> ANames)
{
    if (!AObject.is_object())
        return nullptr;
    for (const char *Name : ANames) {
        const auto Found = AObject.find(Name);
        if (Found != AObject.end() && !Found->is_null())
            return &*Found;
    }
    return nullptr;
}

// The key of the first value that FirstValue finds, for the reading routines.
std::string FirstName(const TJson &AObject, std::initializer_list<const char *> ANames)
{
    if (AObject.is_object())
        for (const char *Name : ANames) {
            const auto Found = AObject.find(Name);
            if (Found != AObject.end() && !Found->is_null())
                return Name;
        }
    return *ANames.begin();
}

std::string TextOf(const TJson &AObject, std::initializer_list<const char *> ANames,
                   const std::string &ADefault)
{
    return OnlineJsonText(AObject, FirstName(AObject, ANames), ADefault);
}

// For lists and objects the first key present counts even when its value is null (none).
const TJson *FirstPresent(const TJson &AObject, std::initializer_list<const char *> ANames,
                          bool &AFound)
{
    if (AObject.is_object())
        for (const char *Name : ANames) {
            const auto Found = AObject.find(Name);
            if (Found != AObject.end()) {
                AFound = true;
                return &*Found;
            }
        }
    return nullptr;
}

// The fulfilment is read without errors: whatever is not a text is taken as its JSON text.
std::string LenientText(const TJson *AValue)
{
    if (!AValue || AValue->is_null())
        return "";
    if (AValue->is_string())
        return AValue->get_ref<const std::string &>();
    try {
        return OnlineJsonText(TJson::object({{"v", *AValue}}), "v", "");
    } catch (const EOnlineOrderRefused &) {
        return AValue->dump(-1, ' ', false, TJson::error_handler_t::replace);
    }
}

// A rejection is still recorded when the value that refused it cannot be read.
std::string ReadableText(const TJson &AObject, const char *AName)
{
    try {
        return OnlineJsonText(AObject, AName, "");
    } catch (const EOnlineOrderRefused &) {
        return "";
    }
}

std::string LenientPart(const TJson &AObject, std::initializer_list<const char *> ANames)
{
    return TrimText(LenientText(FirstValue(AObject, ANames)));
}

// An amount in pence, an exact half going up.
int64_t PenceRoundingHalfUp(Currency AAmount)
{
    const int64_t Raw = AAmount.Raw();
    const int64_t Shifted = Raw + 50;
    int64_t Quotient = Shifted / 100;
    if (Shifted % 100 < 0)
        --Quotient;
    return Quotient;
}

std::string PenceText(int64_t APence)
{
    const int64_t Units = APence / 100;
    const int64_t Cents = APence % 100;
    return std::to_string(Units) + "." + (Cents < 10 ? "0" : "") + std::to_string(Cents);
}

struct TOnlinePayment {
    bool Present = false;
    std::string Mode;
    std::string Status;
    std::string Provider;
    std::string Reference;
    std::string CurrencyCode;
    bool HasAmount = false;
    int64_t AmountPence = 0;
    bool Paid() const { return Status == "PAID"; }
};

struct TOnlineFulfilment {
    std::string Type;
    std::string Instructions;
    std::string Address;
};

struct TOnlineLine {
    const TJson *Object = nullptr;
    double Qty = 1.0;
    Currency UnitPrice;
    Currency Discount;
    Currency LineTotal;
    double TaxRate = 0.0;
    const TJson *Modifiers = nullptr;
    int64_t ProductId = 0;
    std::string ProductName;
    std::string DiscountCaption;
};

struct TOnlineModifier {
    int64_t Id = 0;
    std::string Code;
    std::string Name;
    double Qty = 1.0;
    Currency PriceDelta;
    Currency Total;
};

struct TOnlineTender {
    std::string Code;
    std::string Caption;
    Currency Amount;
};

// "amount" is a number of currency units: its pence, halves to even.
int64_t PaymentAmountPence(const TJson &APayment)
{
    const double Units = OnlineJsonNumber(APayment, "amount", 0.0);
    // Far outside the accepted range anyway; kept out of the money type, which would raise.
    if (!(Units >= -1.0e12 && Units <= 1.0e12))
        Refuse("The online order payment amount is invalid.");
    const int64_t Raw = Currency::FromDouble(Units).Raw();
    int64_t Quotient = Raw / 100;
    const int64_t Remainder = Raw % 100;
    const int64_t Twice = 2 * (Remainder < 0 ? -Remainder : Remainder);
    if (Twice > 100 || (Twice == 100 && Quotient % 2 != 0))
        Quotient += Raw < 0 ? -1 : 1;
    return Quotient;
}

TOnlinePayment ReadPayment(const TJson &AOrder, const TJson &ABill)
{
    TOnlinePayment Payment;
    bool Found = false;
    const TJson *Value = FirstPresent(AOrder, {"payment"}, Found);
    if (!Found)
        Value = FirstPresent(ABill, {"payment"}, Found);
    if (!Value || Value->is_null())
        return Payment;
    if (!Value->is_object())
        Refuse("The online order payment details are invalid.");
    const TJson &Object = *Value;
    Payment.Present = true;
    Payment.Mode = UpperText(TrimText(OnlineJsonText(Object, "mode", "")));
    Payment.Status = UpperText(TrimText(OnlineJsonText(Object, "status", "")));
    Payment.Provider = CutText(OnlineJsonText(Object, "provider", ""), 100);
    Payment.Reference = CutText(TextOf(Object, {"provider_transaction_id", "reference"}, ""), 255);
    Payment.CurrencyCode =
        Utf8Truncate(UpperText(TrimText(TextOf(Object, {"currency", "currency_code"}, ""))), 12);
    if (FirstValue(Object, {"amount_pence"})) {
        Payment.HasAmount = true;
        Payment.AmountPence = OnlineJsonInt64(Object, "amount_pence", 0);
    } else if (FirstValue(Object, {"amount"})) {
        Payment.HasAmount = true;
        Payment.AmountPence = PaymentAmountPence(Object);
    }
    if (Payment.AmountPence < 0 || Payment.AmountPence > MAX_PENCE)
        Refuse("The online order payment amount is invalid.");
    return Payment;
}

TOnlineFulfilment ReadFulfilment(const TJson &AOrder, const TJson &ABill)
{
    TOnlineFulfilment Result;
    bool Found = false;
    const TJson *Value = FirstPresent(AOrder, {"fulfilment", "fulfillment"}, Found);
    if (!Found)
        Value = FirstPresent(ABill, {"fulfilment"}, Found);
    if (!Value || Value->is_null())
        return Result;
    if (!Value->is_object()) {
        Result.Type = UpperText(TrimText(LenientText(Value)));
        return Result;
    }
    const TJson &Object = *Value;
    Result.Type = UpperText(LenientPart(Object, {"type"}));
    Result.Instructions = Utf8Truncate(LenientPart(Object, {"instructions"}), 1000);
    const TJson *Address = FirstValue(Object, {"address"});
    if (Address && Address->is_object()) {
        AppendOnlinePart(Result.Address,
                         LenientPart(*Address, {"line1", "line_1", "address_line_1"}));
        AppendOnlinePart(Result.Address,
                         LenientPart(*Address, {"line2", "line_2", "address_line_2"}));
        AppendOnlinePart(Result.Address, LenientPart(*Address, {"town", "city"}));
        AppendOnlinePart(Result.Address, LenientPart(*Address, {"county", "state"}));
        AppendOnlinePart(Result.Address, LenientPart(*Address, {"postcode", "postal_code"}));
        AppendOnlinePart(Result.Address, LenientPart(*Address, {"country"}));
    } else if (Address) {
        Result.Address = Utf8Truncate(TrimText(LenientText(Address)), 1000);
    }
    return Result;
}

bool QuantityInRange(double AQty)
{
    return AQty > 0.0 && AQty <= MAX_QUANTITY;
}

bool AmountWithin(Currency AAmount, Currency ALimit)
{
    return AAmount >= -ALimit && AAmount <= ALimit;
}

TOnlineLine ReadLine(const TJson &AElement)
{
    if (!AElement.is_object())
        Refuse("An online order line is invalid.");
    TOnlineLine Line;
    Line.Object = &AElement;
    Line.Qty = OnlineJsonNumber(AElement, FirstName(AElement, {"qty", "quantity"}), 1.0);
    if (!QuantityInRange(Line.Qty))
        Refuse("An online order line has an invalid quantity.");
    Line.UnitPrice = OnlineJsonCurrency(AElement, "unit_price", Currency());
    Line.Discount = OnlineJsonCurrency(AElement, "discount_amount", Currency());
    // Checked before the default total is worked out from them.
    if (!AmountWithin(Line.UnitPrice, MAX_UNIT_PRICE) || Line.Discount < Currency() ||
        Line.Discount > MAX_LINE_AMOUNT)
        Refuse("An online order line contains invalid pricing.");
    Line.LineTotal = OnlineJsonCurrency(
        AElement, "line_total", Line.UnitPrice.MultipliedByQuantity(Line.Qty) - Line.Discount);
    Line.TaxRate = OnlineJsonNumber(AElement, "tax_rate", 0.0);
    if (!AmountWithin(Line.LineTotal, MAX_LINE_AMOUNT) ||
        !(Line.TaxRate >= 0.0 && Line.TaxRate <= MAX_TAX_RATE))
        Refuse("An online order line contains invalid pricing.");
    bool Found = false;
    const TJson *Modifiers = FirstPresent(AElement, {"modifiers", "addons"}, Found);
    if (Modifiers && !Modifiers->is_null()) {
        if (!Modifiers->is_array())
            Refuse("An online order line has invalid modifiers.");
        if (Modifiers->size() > MAX_MODIFIERS)
            Refuse("An online order line has too many modifiers.");
        Line.Modifiers = Modifiers;
    }
    Line.ProductId = OnlineJsonInt64(AElement, "product_id", 0);
    Line.ProductName = CutText(TextOf(AElement, {"product_name", "name"}, "Online item"), 255);
    Line.DiscountCaption = CutText(OnlineJsonText(AElement, "discount_caption", ""), 255);
    return Line;
}

TOnlineModifier ReadModifier(const TJson &AModifier, double ALineQty)
{
    if (!AModifier.is_object())
        Refuse("An online order modifier is invalid.");
    TOnlineModifier Modifier;
    Modifier.Qty = OnlineJsonNumber(AModifier, FirstName(AModifier, {"qty", "quantity"}), 1.0);
    Modifier.PriceDelta = OnlineJsonCurrency(AModifier, "price_delta", Currency());
    if (!QuantityInRange(Modifier.Qty) || !AmountWithin(Modifier.PriceDelta, MAX_UNIT_PRICE))
        Refuse("An online order modifier has invalid pricing.");
    Modifier.Total = OnlineJsonCurrency(
        AModifier, "line_total", Modifier.PriceDelta.MultipliedByQuantity(ALineQty * Modifier.Qty));
    if (!AmountWithin(Modifier.Total, MAX_LINE_AMOUNT))
        Refuse("An online order modifier has invalid pricing.");
    Modifier.Id = OnlineJsonInt64(AModifier, FirstName(AModifier, {"modifier_id", "addon_id"}), 0);
    Modifier.Code = CutText(TextOf(AModifier, {"modifier_code", "addon_code"}, ""), 100);
    Modifier.Name = CutText(TextOf(AModifier, {"modifier_name", "name"}, "Online modifier"), 255);
    return Modifier;
}

TOnlineTender ReadTender(const TJson &ATender)
{
    if (!ATender.is_object())
        Refuse("An online order tender is invalid.");
    TOnlineTender Tender;
    Tender.Amount = OnlineJsonCurrency(ATender, "amount", Currency());
    if (Tender.Amount < Currency() || Tender.Amount > MAX_LINE_AMOUNT)
        Refuse("An online order tender has an invalid amount.");
    Tender.Code = CutText(OnlineJsonText(ATender, "tender_code", "ONLINE"), 50);
    Tender.Caption = CutText(TextOf(ATender, {"tender_caption", "caption"}, "Online payment"), 255);
    return Tender;
}

// Everything the import writes of an order, read and checked before anything is written.
struct TOnlineOrderContent {
    std::string OrderKey;
    std::string OrderId;
    std::string ConfirmationCode;
    std::string ExternalNumber;
    TOnlinePayment Payment;
    TOnlineFulfilment Fulfilment;
    std::vector<TOnlineLine> Lines;
    const TJson *Tenders = nullptr;
    const TJson *KitchenMessages = nullptr;
    Currency Discount;
    Currency ExactSubtotal;
    Currency ExactTax;
    Currency ExactTotal;
    int64_t SubtotalPence = 0;
    int64_t TaxPence = 0;
    int64_t TotalPence = 0;
    std::string CustomerName;
    std::string LocationName;
    int64_t LocationId = 0;
    std::string DiscountCaption;
    std::string PaymentMethod;
    std::string Notes;
};

// The list under the key, null when absent or null; anything else raises AInvalid.
const TJson *OptionalList(const TJson &AOrder, const char *AName, size_t AMaximum,
                          const char *AInvalid, const char *ATooMany)
{
    const TJson *Value = FirstValue(AOrder, {AName});
    if (!Value)
        return nullptr;
    if (!Value->is_array())
        Refuse(AInvalid);
    if (Value->size() > AMaximum)
        Refuse(ATooMany);
    return Value;
}

std::string KitchenMessageText(const TJson &AElement)
{
    std::string Text;
    if (AElement.is_object())
        Text = TextOf(AElement, {"message_text", "message"}, "");
    else
        Text =
            OnlineJsonText(TJson::object({{"kitchen_messages", AElement}}), "kitchen_messages", "");
    return CutText(Text, 1000);
}

std::string PaymentNotesLine(const TOnlinePayment &APayment)
{
    const std::string Head = "Payment: ";
    std::string Line = Head + APayment.Mode;
    if (!APayment.Status.empty()) {
        if (Line.size() > Head.size())
            Line += " / ";
        Line += APayment.Status;
    }
    if (!APayment.Provider.empty())
        Line += " / provider " + APayment.Provider;
    if (!APayment.Reference.empty())
        Line += " / reference " + APayment.Reference;
    if (APayment.Paid()) {
        Line += " / " + PenceText(APayment.AmountPence);
        if (!APayment.CurrencyCode.empty())
            Line += " " + APayment.CurrencyCode;
    }
    return Line;
}

} // namespace

bool TSalesStore::OnlineOrderReceiptExists(const std::string &AOrderKey, std::string &AStatus,
                                           int64_t &ALocalBillId, std::string &AMessage)
{
    AStatus.clear();
    ALocalBillId = 0;
    AMessage.clear();
    auto Query = Sql().OpenQuery(SALES,
                                 "SELECT status, local_bill_id, message FROM online_order_receipts "
                                 "WHERE order_key=:p1 LIMIT 1;",
                                 {AOrderKey});
    if (Query->Eof())
        return false;
    AStatus = Query->AsString("status");
    ALocalBillId = Query->AsInt64("local_bill_id");
    AMessage = Query->AsString("message");
    return true;
}

void TSalesStore::SaveOnlineOrderOutcome(const std::string &AOrderKey, const std::string &AOrderId,
                                         const std::string &AConfirmationCode,
                                         const std::string &AStatus, int64_t ALocalBillId,
                                         const std::string &AMessage)
{
    {
        TDbWriteScope Write(FStore, SALES);
        Sql().ExecSQLInTransaction(
            SALES,
            "INSERT OR IGNORE INTO online_order_receipts (order_key,order_id,confirmation_code,"
            "status,local_bill_id,message,ack_pending,received_at,updated_at) VALUES "
            "(:p1,:p2,:p3,:p4,:p5,:p6,1,datetime('now'),datetime('now'));",
            {AOrderKey, AOrderId, AConfirmationCode, AStatus, ALocalBillId,
             OnlineOrderMessage(AMessage)});
        Sql().ExecSQLInTransaction(SALES, SQL_REQUEST_ACKNOWLEDGEMENT, {AOrderKey});
        Write.Commit();
    }
}

int32_t TSalesStore::ImportOnlineOrders(const nlohmann::ordered_json &AData)
{
    int32_t Count = 0;
    if (!AData.is_array() || AData.empty())
        return 0;
    // Read once for the whole delivery: nothing here changes them.
    TPosTillSession Session;
    const bool TillOpen = LoadOpenTillSession(Session);
    const TAppPreferences Preferences = FStore.Core().LoadPreferences();
    const bool Ready = TillOpen && Preferences.DailyReconciliationEnabled;
    size_t Seen = 0;
    for (const TJson &Element : AData) {
        if (Seen++ >= MAX_ORDERS_PER_DELIVERY)
            break;
        if (!Element.is_object())
            continue;
        try {
            if (ImportOnlineOrderFor(Element, Ready, Preferences.CurrencyCode))
                ++Count;
        } catch (const EOnlineOrderRefused &Refusal) {
            try {
                const std::string Key = OnlineOrderKey(Element);
                if (Key.empty())
                    continue;
                SaveOnlineOrderOutcome(Key, CutText(ReadableText(Element, "order_id"), 128),
                                       CutText(ReadableText(Element, "confirmation_code"), 128),
                                       "REJECTED", 0, Refusal.what());
                ++Count;
            } catch (...) {
                // Not recorded: the next delivery of the order tries again.
            }
        } catch (...) {
            // The database failed, not the order: nothing is recorded, so the next delivery
            // imports it.
        }
    }
    return Count;
}

bool TSalesStore::ImportOnlineOrder(const nlohmann::ordered_json &AOrder)
{
    if (!AOrder.is_object())
        return false;
    TPosTillSession Session;
    const bool TillOpen = LoadOpenTillSession(Session);
    const TAppPreferences Preferences = FStore.Core().LoadPreferences();
    return ImportOnlineOrderFor(AOrder, TillOpen && Preferences.DailyReconciliationEnabled,
                                Preferences.CurrencyCode);
}

namespace {

// The key and references of an order, checked as the import does first.
void ReadOnlineOrderKeys(const TJson &AOrder, TOnlineOrderContent &AContent)
{
    const std::string OrderKey = OnlineOrderKey(AOrder);
    if (OrderKey.empty())
        Refuse("The online order has no order key.");
    if (OrderKey.size() > MAX_ORDER_KEY_BYTES)
        Refuse("The online order key is too long.");
    AContent.OrderKey = OrderKey;
    AContent.OrderId = CutText(OnlineJsonText(AOrder, "order_id", ""), 128);
    AContent.ConfirmationCode = CutText(OnlineJsonText(AOrder, "confirmation_code", ""), 128);
    AContent.ExternalNumber =
        CutText(OnlineJsonText(AOrder, "external_order_number", AContent.ConfirmationCode), 100);
    if (AContent.ExternalNumber.empty())
        AContent.ExternalNumber = AContent.ConfirmationCode;
}

// Everything the import writes of an order, read and checked before anything is written; the
// till's currency unknown (null) is not compared.
TOnlineOrderContent ReadOnlineOrderContent(const TJson &AOrder, const std::string *ATillCurrency)
{
    TOnlineOrderContent Content;
    ReadOnlineOrderKeys(AOrder, Content);
    const std::string &OrderId = Content.OrderId;
    const std::string &ConfirmationCode = Content.ConfirmationCode;
    const std::string &ExternalNumber = Content.ExternalNumber;

    const TJson *BillValue = FirstValue(AOrder, {"bill"});
    if (!BillValue || !BillValue->is_object())
        Refuse("The online order has no bill details.");
    const TJson &Bill = *BillValue;

    // The order's own keys first, the bill's only when the order has neither.
    const TJson &CurrencySource = FirstValue(AOrder, {"currency", "currency_code"}) ? AOrder : Bill;
    const std::string OrderCurrency =
        UpperText(TrimText(TextOf(CurrencySource, {"currency", "currency_code"}, "")));
    if (!OrderCurrency.empty()) {
        if (!IsSupportedCurrencyCode(OrderCurrency))
            Refuse("The online order currency is unsupported.");
        if (ATillCurrency && !SameTextIgnoringCase(OrderCurrency, *ATillCurrency))
            Refuse("The online order currency does not match this till.");
    }

    const TJson *Lines = FirstValue(AOrder, {"lines"});
    if (!Lines || !Lines->is_array())
        Refuse("The online order has no line list.");
    if (Lines->empty())
        Refuse("The online order has no lines.");
    if (Lines->size() > MAX_LINES)
        Refuse("The online order has too many lines.");
    const TJson *Tenders =
        OptionalList(AOrder, "tenders", MAX_TENDERS, "The online order tenders are invalid.",
                     "The online order has too many tenders.");
    const TJson *KitchenMessages = OptionalList(AOrder, "kitchen_messages", MAX_KITCHEN_MESSAGES,
                                                "The online order kitchen messages are invalid.",
                                                "The online order has too many kitchen messages.");

    TOnlinePayment Payment = ReadPayment(AOrder, Bill);
    if (Payment.Present) {
        if (Payment.CurrencyCode.empty()) {
            Payment.CurrencyCode =
                OrderCurrency.empty() && ATillCurrency ? *ATillCurrency : OrderCurrency;
        } else {
            if (!IsSupportedCurrencyCode(Payment.CurrencyCode))
                Refuse("The online order payment currency is unsupported.");
            if (ATillCurrency && !SameTextIgnoringCase(Payment.CurrencyCode, *ATillCurrency))
                Refuse("The online order payment currency does not match this till.");
        }
        if (!OrderCurrency.empty() && !SameTextIgnoringCase(OrderCurrency, Payment.CurrencyCode))
            Refuse("The online order and payment currencies do not match.");
    }

    const TOnlineFulfilment Fulfilment = ReadFulfilment(AOrder, Bill);
    std::vector<TOnlineLine> OrderLines;
    OrderLines.reserve(Lines->size());
    Currency Sum;
    Currency Tax;
    for (const TJson &Element : *Lines) {
        OrderLines.push_back(ReadLine(Element));
        const TOnlineLine &Line = OrderLines.back();
        Sum += Line.LineTotal;
        if (Line.TaxRate > 0.0 && Line.LineTotal != Currency())
            Tax += Line.LineTotal -
                   Currency::FromDouble(Line.LineTotal.ToDouble() / (1.0 + Line.TaxRate));
    }

    const Currency Discount = OnlineJsonCurrency(Bill, "discount_amount", Currency());
    if (Discount < Currency() || Discount > Sum)
        Refuse("The online order has an invalid bill discount.");
    const Currency DefaultTotal = Sum - Discount;
    if (Sum != Currency())
        Tax = Currency::FromDouble(DefaultTotal.ToDouble() / Sum.ToDouble()).MultipliedBy(Tax);
    else
        Tax = Currency();
    const Currency Total = OnlineJsonCurrency(Bill, "total", DefaultTotal);
    const Currency TaxAmount = OnlineJsonCurrency(Bill, "tax", Tax);
    const Currency Subtotal = OnlineJsonCurrency(Bill, "subtotal", Total - TaxAmount);
    const auto Pence = [&](const char *AName, Currency AAmount) {
        return OnlineJsonInt64(Bill, AName,
                               OnlineJsonInt64(AOrder, AName, PenceRoundingHalfUp(AAmount)));
    };
    const int64_t SubtotalPence = Pence("subtotal_pence", Subtotal);
    const int64_t TaxPence = Pence("tax_pence", TaxAmount);
    const int64_t TotalPence = Pence("total_pence", Total);
    const auto PenceInRange = [](int64_t AValue) { return AValue >= 0 && AValue <= MAX_PENCE; };
    if (!PenceInRange(SubtotalPence) || !PenceInRange(TaxPence) || !PenceInRange(TotalPence) ||
        SubtotalPence + TaxPence != TotalPence)
        Refuse("The online order exact totals are invalid.");
    const Currency ExactSubtotal = Currency::FromMinorUnits(SubtotalPence);
    const Currency ExactTax = Currency::FromMinorUnits(TaxPence);
    const Currency ExactTotal = Currency::FromMinorUnits(TotalPence);
    if (!AmountWithin(ExactSubtotal, MAX_LINE_AMOUNT) || !AmountWithin(ExactTax, MAX_LINE_AMOUNT) ||
        !AmountWithin(ExactTotal, MAX_LINE_AMOUNT))
        Refuse("The online order has invalid bill totals.");
    if (Payment.Paid() && !Payment.HasAmount)
        Payment.AmountPence = TotalPence;

    const std::string CustomerName = CutText(
        OnlineJsonText(Bill, "customer_name", OnlineJsonText(AOrder, "customer_name", "")), 255);
    std::string LocationName = CutText(
        OnlineJsonText(Bill, "location_name", OnlineJsonText(AOrder, "location_name", "")), 255);
    if (!Fulfilment.Type.empty())
        LocationName = Utf8Truncate(Fulfilment.Type, 255);
    const int64_t LocationId = OnlineJsonInt64(Bill, "location_id", 0);
    const std::string DiscountCaption = CutText(OnlineJsonText(Bill, "discount_caption", ""), 255);
    std::string PaymentMethod = TrimText(OnlineJsonText(Bill, "payment_method", ""));
    if (Payment.Present) {
        if (Payment.Paid())
            PaymentMethod =
                Payment.Provider.empty() ? "ONLINE" : "ONLINE " + UpperText(Payment.Provider);
        else if (!Payment.Mode.empty())
            PaymentMethod = Payment.Mode;
    }
    if (PaymentMethod.empty())
        PaymentMethod = "ONLINE";
    PaymentMethod = Utf8Truncate(PaymentMethod, 50);

    std::string Notes;
    std::string Reference = !ExternalNumber.empty()     ? ExternalNumber
                            : !ConfirmationCode.empty() ? ConfirmationCode
                                                        : OrderId;
    AppendOnlineLine(Notes, Reference.empty() ? "Online order" : "Online order " + Reference);
    if (!Fulfilment.Type.empty())
        AppendOnlineLine(Notes, "Fulfilment: " + Fulfilment.Type);
    if (!Fulfilment.Address.empty())
        AppendOnlineLine(Notes, "Delivery address: " + Fulfilment.Address);
    if (!Fulfilment.Instructions.empty())
        AppendOnlineLine(Notes, "Fulfilment instructions: " + Fulfilment.Instructions);
    if (Payment.Present)
        AppendOnlineLine(Notes, PaymentNotesLine(Payment));
    AppendOnlineLine(Notes, OnlineJsonText(Bill, "notes", ""));
    Notes = Utf8Truncate(Notes, 2000);

    // The modifiers and tenders the write goes through, checked before it.
    for (const TOnlineLine &Line : OrderLines)
        if (Line.Modifiers)
            for (const TJson &Modifier : *Line.Modifiers)
                ReadModifier(Modifier, Line.Qty);
    if (!Payment.Present && Tenders)
        for (const TJson &Tender : *Tenders)
            ReadTender(Tender);
    if (KitchenMessages)
        for (const TJson &Element : *KitchenMessages)
            KitchenMessageText(Element);

    Content.Payment = std::move(Payment);
    Content.Fulfilment = Fulfilment;
    Content.Lines = std::move(OrderLines);
    Content.Tenders = Tenders;
    Content.KitchenMessages = KitchenMessages;
    Content.Discount = Discount;
    Content.ExactSubtotal = ExactSubtotal;
    Content.ExactTax = ExactTax;
    Content.ExactTotal = ExactTotal;
    Content.SubtotalPence = SubtotalPence;
    Content.TaxPence = TaxPence;
    Content.TotalPence = TotalPence;
    Content.CustomerName = CustomerName;
    Content.LocationName = LocationName;
    Content.LocationId = LocationId;
    Content.DiscountCaption = DiscountCaption;
    Content.PaymentMethod = PaymentMethod;
    Content.Notes = Notes;
    return Content;
}

} // namespace

void CheckOnlineOrder(const nlohmann::ordered_json &AOrder, const std::string *ATillCurrency)
{
    if (!AOrder.is_object())
        Refuse("The online order is not a JSON object.");
    ReadOnlineOrderContent(AOrder, ATillCurrency);
}

bool TSalesStore::ImportOnlineOrderFor(const nlohmann::ordered_json &AOrder, bool ATillReady,
                                       const std::string &ATillCurrency)
{
    if (!AOrder.is_object())
        return false;
    TOnlineOrderContent Keys;
    ReadOnlineOrderKeys(AOrder, Keys);
    const std::string &OrderKey = Keys.OrderKey;

    std::string Status;
    int64_t ExistingBillId = 0;
    std::string ExistingMessage;
    if (OnlineOrderReceiptExists(OrderKey, Status, ExistingBillId, ExistingMessage)) {
        Sql().ExecSQL(SALES, SQL_REQUEST_ACKNOWLEDGEMENT, {OrderKey});
        return true;
    }
    if (!ATillReady)
        return false;

    const TOnlineOrderContent Content = ReadOnlineOrderContent(AOrder, &ATillCurrency);
    const std::string &OrderId = Content.OrderId;
    const std::string &ConfirmationCode = Content.ConfirmationCode;
    const std::string &ExternalNumber = Content.ExternalNumber;
    const TOnlinePayment &Payment = Content.Payment;
    const std::vector<TOnlineLine> &OrderLines = Content.Lines;
    const TJson *Tenders = Content.Tenders;
    const TJson *KitchenMessages = Content.KitchenMessages;
    const Currency Discount = Content.Discount;
    const Currency ExactSubtotal = Content.ExactSubtotal;
    const Currency ExactTax = Content.ExactTax;
    const Currency ExactTotal = Content.ExactTotal;
    const int64_t SubtotalPence = Content.SubtotalPence;
    const int64_t TaxPence = Content.TaxPence;
    const int64_t TotalPence = Content.TotalPence;
    const std::string &CustomerName = Content.CustomerName;
    const std::string &LocationName = Content.LocationName;
    const int64_t LocationId = Content.LocationId;
    const std::string &DiscountCaption = Content.DiscountCaption;
    const std::string &PaymentMethod = Content.PaymentMethod;
    const std::string &Notes = Content.Notes;

    {
        // The numbers are taken inside the order's own write: a refusal or a crash before its
        // commit spends none of them.
        TDbWriteScope Write(FStore, SALES);
        const int32_t BillNo = FStore.NextCounter("bill_no");
        const int32_t DisplayBillNo = FStore.NextDisplayBillNumber();
        const std::string BusinessDate = FStore.CurrentBusinessDate();
        Sql().ExecSalesTransactionSQL(
            "INSERT INTO bills (bill_no,display_bill_no,external_order_number,business_date,"
            "table_id,user_id,user_name,status,payment_method,notes,customer_name,location_id,"
            "location_name,discount_amount,discount_caption,subtotal,tax,total,"
            "online_subtotal_pence,online_tax_pence,online_total_pence,currency_code) VALUES "
            "(:p1,:p2,:p3,:p4,NULL,0,'ONLINE','STORED',:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13,"
            ":p14,:p15,:p16,:p17,:p18);",
            {BillNo, DisplayBillNo, ExternalNumber, BusinessDate, PaymentMethod, Notes,
             CustomerName, LocationId, LocationName, Discount, DiscountCaption, ExactSubtotal,
             ExactTax, ExactTotal, SubtotalPence, TaxPence, TotalPence, ATillCurrency});
        const int64_t BillId =
            Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
        if (BillId < 1)
            Refuse("The till could not allocate a bill for the online order.");

        for (const TOnlineLine &Line : OrderLines) {
            Sql().ExecSalesTransactionSQL(
                "INSERT INTO bill_lines (bill_id,product_id,product_name,qty,unit_price,tax_rate,"
                "discount_amount,discount_caption,line_total) VALUES "
                "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9);",
                {BillId, Line.ProductId, Line.ProductName, Line.Qty, Line.UnitPrice, Line.TaxRate,
                 Line.Discount, Line.DiscountCaption, Line.LineTotal});
            if (!Line.Modifiers)
                continue;
            const int64_t LineId =
                Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
            for (const TJson &Modifier : *Line.Modifiers) {
                const TOnlineModifier Read = ReadModifier(Modifier, Line.Qty);
                Sql().ExecSalesTransactionSQL(
                    "INSERT INTO bill_line_modifiers (bill_line_id,modifier_id,modifier_code,"
                    "modifier_name,qty,price_delta,line_total) VALUES "
                    "(:p1,:p2,:p3,:p4,:p5,:p6,:p7);",
                    {LineId, Read.Id, Read.Code, Read.Name, Read.Qty, Read.PriceDelta, Read.Total});
            }
        }

        const char *SQL_INSERT_TENDER =
            "INSERT INTO bill_tenders (bill_id,tender_code,tender_caption,amount) VALUES "
            "(:p1,:p2,:p3,:p4);";
        if (Payment.Present) {
            if (Payment.Paid()) {
                std::string Caption = "Online payment";
                if (!Payment.Provider.empty())
                    Caption += " - " + Payment.Provider;
                Sql().ExecSalesTransactionSQL(SQL_INSERT_TENDER,
                                              {BillId, "ONLINE", Utf8Truncate(Caption, 255),
                                               Currency::FromMinorUnits(Payment.AmountPence)});
            }
        } else if (Tenders) {
            for (const TJson &Tender : *Tenders) {
                const TOnlineTender Read = ReadTender(Tender);
                Sql().ExecSalesTransactionSQL(SQL_INSERT_TENDER,
                                              {BillId, Read.Code, Read.Caption, Read.Amount});
            }
        }

        if (KitchenMessages)
            for (const TJson &Element : *KitchenMessages) {
                const std::string Text = KitchenMessageText(Element);
                if (!Text.empty())
                    Sql().ExecSalesTransactionSQL("INSERT INTO bill_kitchen_messages (bill_id,"
                                                  "message_text) VALUES (:p1,:p2);",
                                                  {BillId, Text});
            }

        Sql().ExecSalesTransactionSQL(
            "INSERT INTO online_order_receipts (order_key,order_id,confirmation_code,status,"
            "local_bill_id,message,print_state,print_message,ack_pending,received_at,updated_at) "
            "VALUES (:p1,:p2,:p3,'RECEIVED',:p4,:p5,'PENDING','',1,datetime('now'),"
            "datetime('now'));",
            {OrderKey, OrderId, ConfirmationCode, BillId,
             "Stored as bill " + std::to_string(DisplayBillNo) + "."});
        Write.Commit();
    }
    return true;
}
