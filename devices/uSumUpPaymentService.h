// The two steps of a card-reader payment: starting it, so the journal row exists before the
// reader is asked to take the card, and refreshing it, so every answer of the service is in
// the journal before anyone acts on it. All facts live in the journal row.
#pragma once

#include "uSumUpPaymentStore.h"

#include <cstdint>
#include <string>

class TSumUpCloudPaymentService {
public:
    // Neither is owned; throws EPosError for either missing.
    TSumUpCloudPaymentService(TSumUpCloudClient *AClient, TSumUpDbPaymentStore *AStore);

    // True when the journal holds this payment with a checkout the service accepted. A
    // reference already journalled is never sent again.
    bool StartPayment(const TSumUpCloudSettings &ASettings, int32_t ABillId, int32_t ABillNo,
                      int64_t AAmountMinor, const std::string &AForeignTransactionId,
                      const std::string &ADescription, TSumUpPaymentRecord &ARecord,
                      std::string &AError);
    // True when the row now holds the service's latest answer, or was already final.
    bool RefreshPayment(const TSumUpCloudSettings &ASettings,
                        const std::string &AForeignTransactionId, TSumUpPaymentRecord &ARecord,
                        std::string &AError);
    bool CanFinalizeBill(const TSumUpPaymentRecord &ARecord) const;

private:
    TSumUpCloudClient *FClient = nullptr;
    TSumUpDbPaymentStore *FStore = nullptr;
};
