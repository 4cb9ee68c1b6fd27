// A bill as it is read back: its summary, lines with their modifiers, tenders and kitchen
// messages, and the tables bills are open on.
#pragma once

#include "uMoneyText.h"

#include <cstdint>
#include <string>
#include <vector>

// The notes of a training bill; only this exact text marks one.
inline constexpr char TRAINING_BILL_NOTES[] = "__TRAINING__";
// The notes of an open bill rung up in refund mode, written before its first line: refund
// mode itself lives in memory, so after a restart only this tells the bill from a sale.
inline constexpr char REFUND_BILL_NOTES[] = "__REFUND__";

struct TPosBillLineModifier {
    int32_t Id = 0;
    int32_t BillLineId = 0;
    int32_t ModifierId = 0;
    std::string ModifierCode;
    std::string ModifierName;
    double Qty = 0.0;
    Currency PriceDelta;
    Currency LineTotal;
};
using TPosBillLineModifierArray = std::vector<TPosBillLineModifier>;

struct TPosBillLine {
    int32_t Id = 0;
    int32_t ProductId = 0;
    std::string ProductName;
    double Qty = 0.0;
    Currency UnitPrice;
    // Stock units per unit sold are always greater than 0.
    double StockMultiplier = 1.0;
    double TaxRate = 0.0;
    Currency BaseLineTotal;
    Currency ModifierTotal;
    Currency DiscountAmount;
    std::string DiscountCaption;
    Currency LineTotal;
    TPosBillLineModifierArray Modifiers;
};
using TPosBillLineArray = std::vector<TPosBillLine>;

struct TPosBillSummary {
    int32_t Id = 0;
    int32_t BillNo = 0;
    int32_t DisplayBillNo = 0;
    std::string ExternalOrderNumber;
    int32_t TableId = 0;
    std::string TableName;
    int32_t UserId = 0;
    std::string UserName;
    std::string Status;
    std::string OpenedAt;
    std::string ClosedAt;
    std::string PaymentMethod;
    std::string Notes;
    std::string CustomerName;
    int32_t LocationId = 0;
    std::string LocationName;
    Currency DiscountAmount;
    std::string DiscountCaption;
    Currency Subtotal;
    Currency Tax;
    Currency Total;
    Currency PaidAmount;
    Currency BalanceDue;
    std::string CurrencyCode;
};
using TPosBillSummaryArray = std::vector<TPosBillSummary>;

struct TPosBillTender {
    int32_t Id = 0;
    int32_t BillId = 0;
    std::string TenderCode;
    std::string TenderCaption;
    Currency Amount;
    std::string CreatedAt;
};
using TPosBillTenderArray = std::vector<TPosBillTender>;

struct TBillKitchenMessage {
    int32_t Id = 0;
    int32_t BillId = 0;
    std::string MessageText;
    std::string CreatedAt;
};
using TBillKitchenMessageArray = std::vector<TBillKitchenMessage>;

struct TPosTableSummary {
    int32_t Id = 0;
    std::string TableName;
    std::string AreaName;
    int32_t Seats = 0;
    int32_t ActiveBillId = 0;
    int32_t ActiveBillNo = 0;
    std::string CustomerName;
    std::string LocationName;
    Currency Balance;
};
using TPosTableSummaryArray = std::vector<TPosTableSummary>;
