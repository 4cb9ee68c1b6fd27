// An online order read whole: its keys, payment, fulfilment, lines, modifiers, tenders and
// kitchen messages, each converted and checked the way the import stores them. Every reader
// throws EOnlineOrderRefused with the sentence the till reports.
#pragma once

#include "uCurrency.h"
#include "uOnlineOrderJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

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
    const nlohmann::ordered_json *Object = nullptr;
    double Qty = 1.0;
    Currency UnitPrice;
    Currency Discount;
    Currency LineTotal;
    double TaxRate = 0.0;
    const nlohmann::ordered_json *Modifiers = nullptr;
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

// Everything the import writes of an order, read and checked before anything is written.
struct TOnlineOrderContent {
    std::string OrderKey;
    std::string OrderId;
    std::string ConfirmationCode;
    std::string ExternalNumber;
    TOnlinePayment Payment;
    TOnlineFulfilment Fulfilment;
    std::vector<TOnlineLine> Lines;
    const nlohmann::ordered_json *Tenders = nullptr;
    const nlohmann::ordered_json *KitchenMessages = nullptr;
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

// The key and references of an order, checked as the import does first.
void ReadOnlineOrderKeys(const nlohmann::ordered_json &AOrder, TOnlineOrderContent &AContent);
// Everything the import writes of an order, read and checked before anything is written; the
// till's currency unknown (null) is not compared.
TOnlineOrderContent ReadOnlineOrderContent(const nlohmann::ordered_json &AOrder,
                                           const std::string *ATillCurrency);
// One modifier of a line of ALineQty.
TOnlineModifier ReadOnlineModifier(const nlohmann::ordered_json &AModifier, double ALineQty);
TOnlineTender ReadOnlineTender(const nlohmann::ordered_json &ATender);
// A kitchen message's text, cut to 1000 bytes; empty for none.
std::string OnlineKitchenMessageText(const nlohmann::ordered_json &AElement);
// The value as text; empty when it cannot be read, so a rejection is still recorded.
std::string OnlineReadableText(const nlohmann::ordered_json &AObject, const char *AName);
