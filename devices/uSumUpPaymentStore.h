// The card-payment journal: one row per card-reader payment attempt in the sales database,
// written before the checkout is sent, so that the till can always find out afterwards what
// became of a payment and never charges a card twice. A successful and verified, failed or
// cancelled row never changes again; a bill has at most one unfinished payment.
#pragma once

#include "uCardPaymentJournal.h"
#include "uSumUpCloud.h"

#include <cstdint>
#include <string>

class TStore;

class TSumUpDbPaymentStore {
public:
    // Throws EPosError without a store.
    explicit TSumUpDbPaymentStore(TStore *ADb);

    // Creates or upgrades the table, once per object.
    void EnsureSchema();
    // A new row "UNKNOWN", or the row already saved under this reference for the same bill,
    // amount, currency and minor unit.
    bool BeginPayment(int32_t ABillId, int32_t ABillNo, int64_t AAmountMinor,
                      const std::string &ACurrency, int32_t AMinorUnit,
                      const std::string &AForeignTransactionId, TSumUpPaymentRecord &ARecord,
                      bool &AWasCreated, std::string &AError);
    bool RecordCheckoutAccepted(const std::string &AForeignTransactionId,
                                const TSumUpCheckout &ACheckout, TSumUpPaymentRecord &ARecord,
                                std::string &AError);
    bool RecordVerifiedState(const std::string &AForeignTransactionId,
                             const TSumUpCheckout &ACheckout, TSumUpPaymentRecord &ARecord,
                             std::string &AError);
    bool MarkUnknown(const std::string &AForeignTransactionId, const std::string &AMessage,
                     TSumUpPaymentRecord &ARecord, std::string &AError);
    // Only for an "UNKNOWN" row that never got a checkout id, once it is known that no checkout
    // can exist (the request never left the till, or the service refused it): the row becomes
    // "FAILED" and no longer locks the bill. Any other row is returned unchanged, false.
    bool MarkCheckoutRefused(const std::string &AForeignTransactionId, const std::string &AMessage,
                             TSumUpPaymentRecord &ARecord, std::string &AError);
    bool MarkTenderRecorded(const std::string &AForeignTransactionId, TSumUpPaymentRecord &ARecord,
                            std::string &AError);

    // Each gives the newest matching row; true when one was found.
    bool LoadByForeignReference(const std::string &AForeignTransactionId,
                                TSumUpPaymentRecord &ARecord);
    // Pending, unknown, or verified successful but not yet recorded as a tender.
    bool LoadUnfinishedForBill(int32_t ABillId, TSumUpPaymentRecord &ARecord);
    bool LoadLatestVerifiedForBill(int32_t ABillId, TSumUpPaymentRecord &ARecord);

    // Only a successful payment the provider verified may settle a bill.
    bool CanFinalizeBill(const TSumUpPaymentRecord &ARecord) const;

private:
    TStore *FDb = nullptr;
    bool FSchemaReady = false;
};
