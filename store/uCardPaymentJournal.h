// The card-reader payment journal of the sales database ("sumup_cloud_transactions"): one row
// per payment attempt, found by the till's own reference for it.
#pragma once

#include <cstdint>
#include <string>

class TStore;

enum TSumUpPaymentState {
    supsPending = 0,
    supsSuccessful = 1,
    supsFailed = 2,
    supsCancelled = 3,
    supsUnknown = 4
};

// Trimmed and upper-cased: "PROCESSING", "ACCEPTED", "IN_PROGRESS" and "AWAITING_PAYMENT" are
// pending too; anything unrecognised is unknown.
TSumUpPaymentState ClassifySumUpPaymentState(const std::string &AStatus);
// A stored state text read back; unexpected text reads as unknown.
TSumUpPaymentState DbTextToState(const std::string &AText);
// "PENDING", "SUCCESSFUL", "FAILED", "CANCELLED", "UNKNOWN".
std::string SumUpPaymentStateText(TSumUpPaymentState AState);

// One journal row; an empty record stands for no row.
struct TSumUpPaymentRecord {
    int64_t Id = 0;
    int32_t BillId = 0;
    int32_t BillNo = 0;
    int64_t AmountMinor = 0;
    std::string Currency;
    int32_t MinorUnit = 0;
    std::string ForeignTransactionId;
    std::string CheckoutId;          // empty until the checkout is accepted
    std::string ClientTransactionId; // empty until the checkout is accepted
    TSumUpPaymentState State = supsPending;
    std::string ProviderStatus;
    std::string MessageText;
    bool VerifiedSuccessful = false;
    bool TenderRecorded = false;
    std::string CreatedAt;
    std::string UpdatedAt;
    std::string VerifiedAt;
};

class TCardPaymentJournal {
public:
    explicit TCardPaymentJournal(TStore &AStore) : FStore(AStore) {}

    // Creates the table, or adds what an older one lacks.
    void EnsureSchema();
    // Each gives the newest matching row; true when one was found.
    bool LoadByForeignReference(const std::string &AReference, TSumUpPaymentRecord &ARow);
    // Pending, unknown, or verified successful but not yet recorded as a tender.
    bool LoadUnfinishedForBill(int32_t ABillId, TSumUpPaymentRecord &ARow);
    bool LoadLatestVerifiedForBill(int32_t ABillId, TSumUpPaymentRecord &ARow);

    // A new "UNKNOWN" row unless the reference is stored already; the rows added (1 or 0).
    int32_t InsertUnknown(int32_t ABillId, int32_t ABillNo, int64_t AAmountMinor,
                          const std::string &ACurrency, int32_t AMinorUnit,
                          const std::string &AReference);
    // "PENDING" with the checkout's identifiers, while the row is unknown or pending.
    void SetCheckoutAccepted(const std::string &AReference, const std::string &ACheckoutId,
                             const std::string &AClientTransactionId,
                             const std::string &AProviderStatus, const std::string &AMessage);
    // The provider's verified status; blank identifiers keep the stored ones.
    void SetVerifiedState(const std::string &AReference, const std::string &ACheckoutId,
                          const std::string &AClientTransactionId, const std::string &AStatus,
                          const std::string &AProviderStatus, const std::string &AMessage,
                          bool AVerified);
    void SetUnknown(const std::string &AReference, const std::string &AMessage);
    // "FAILED", only while the row is unknown and has no checkout id.
    void SetCheckoutRefused(const std::string &AReference, const std::string &AMessage);
    // One commit; false, with nothing kept, unless exactly one verified row took the mark.
    bool MarkTenderRecorded(int64_t ARowId);

private:
    TStore &FStore;
};
