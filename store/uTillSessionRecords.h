// A till session from its opening float to its closing count, and the read summaries the
// X, Y and Z reads print.
#pragma once

#include "uMoneyText.h"

#include <cstdint>
#include <string>

struct TPosReadSummary {
    std::string CurrencyCode;
    std::string LastZReadAt;
    std::string PeriodStartAt;
    std::string PeriodEndAt;
    int32_t FromSaleId = 0;
    int32_t ToSaleId = 0;
    int32_t TransactionCount = 0;
    Currency CashTotal;
    Currency CashRefundTotal;
    Currency CardTotal;
    Currency CardRefundTotal;
    Currency OnlineTotal;
    Currency OnlineRefundTotal;
    Currency TotalSales;
};

// Every ...Pence field is in minor units of the session's currency.
struct TPosTillSession {
    int32_t Id = 0;
    std::string Status;
    std::string CurrencyCode;
    std::string OpenedAt;
    int32_t OpenedByUserId = 0;
    std::string OpenedByUserName;
    int64_t OpeningFloatPence = 0;
    TCashCount OpeningCount;
    int32_t OpeningSaleId = 0;
    std::string ClosedAt;
    int32_t ClosedByUserId = 0;
    std::string ClosedByUserName;
    int64_t NetCashSalesPence = 0;
    int64_t CashInPence = 0;
    int64_t CashOutPence = 0;
    int64_t ExpectedCashPence = 0;
    int64_t ClosingCountPence = 0;
    TCashCount ClosingCount;
    int64_t VariancePence = 0;
    int64_t RetainedFloatPence = 0;
    TCashCount RetainedFloat;
    int64_t RemovedCashPence = 0;
    int64_t AddedFloatPence = 0;
};

struct TPosReconciliationSummary {
    TPosTillSession Session;
    TPosReadSummary ReadSummary;
};
