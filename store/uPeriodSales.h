// The sales of a trading period as the X and Z reads and the drawer count walk them: each paid
// or refunded sale after a sale id, with its bill's payment method and tenders. The period is
// found by the sale id alone and each bill and its tenders through their indexes, so the walk
// costs the same however much history lies before the period.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPeriodTender {
    std::string Code;
    std::string Caption;
    // As stored, for the caller to round by its own rule.
    double Amount = 0.0;
};

struct TPeriodSale {
    int32_t Id = 0;
    // As stored: negative for a refund.
    double Total = 0.0;
    bool IsRefund = false;
    std::string SaleDateTimeUtc;
    // 0, with no payment method and no tenders, when the sale's bill is gone.
    int32_t BillId = 0;
    std::string PaymentMethod;
    // In entry order.
    std::vector<TPeriodTender> Tenders;
};
