/*
 * Runs a card payment through the SumUp client and the journal store, writing every step to the
 * journal row keyed by the till's reference. StartPayment journals the payment first with
 * BeginPayment. It sends a checkout only when that call created a new row, then records the result
 * as accepted, refused or unknown. RefreshPayment reloads the row and, unless the row is already
 * final, reads the checkout back and stores the state the service reported. Whether a bill may be
 * finalised is left to the store.
 */
#include "uSumUpPaymentService.h"

#include "uMoneyText.h"
#include "uPosError.h"

TSumUpCloudPaymentService::TSumUpCloudPaymentService(TSumUpCloudClient *AClient,
                                                     TSumUpDbPaymentStore *AStore)
    : FClient(AClient), FStore(AStore)
{
    if (!FClient)
        throw EPosError("The SumUp Cloud client is unavailable.");
    if (!FStore)
        throw EPosError("The SumUp payment store is unavailable.");
}

bool TSumUpCloudPaymentService::StartPayment(const TSumUpCloudSettings &ASettings, int32_t ABillId,
                                             int32_t ABillNo, int64_t AAmountMinor,
                                             const std::string &AForeignTransactionId,
                                             const std::string &ADescription,
                                             TSumUpPaymentRecord &ARecord, std::string &AError)
{
    // The reference may be a field of ARecord itself.
    const std::string Reference = AForeignTransactionId;
    // The reference is copied before the reset, so clearing ARecord cannot empty it.
    ARecord = TSumUpPaymentRecord();
    AError.clear();
    if (!ValidateSumUpCloudSettings(ASettings, AError))
        return false;
    bool WasCreated = false;
    // A matching row already under this reference comes back with WasCreated false. Different
    // details, or another unfinished payment for the bill, fail here instead.
    if (!FStore->BeginPayment(ABillId, ABillNo, AAmountMinor, ASettings.Currency,
                              ASettings.MinorUnit, Reference, ARecord, WasCreated, AError))
        return false;
    // An existing row is never sent again. One with a checkout id is returned as it is, for
    // RefreshPayment to follow up. One without a checkout id may belong to a request that reached
    // SumUp, so it is refused.
    if (!WasCreated) {
        if (!TrimText(ARecord.CheckoutId).empty())
            return true;
        AError = "This SumUp payment has an unknown outcome and no checkout id. Check the SumUp "
                 "dashboard before retrying.";
        return false;
    }
    TSumUpCheckout Checkout;
    std::string ClientError;
    if (!FClient->CreateCheckout(ASettings, AAmountMinor, Reference, ADescription, Checkout,
                                 ClientError)) {
        std::string StoreError;
        // Read straight after the failed call, which set it. For example, a 422 answer marks the
        // row refused, while a timeout after sending, or a 503, marks it unknown.
        const int32_t Status = FClient->LastStatusCode();
        // Only a request that never left the till, or one the service refused outright, proves
        // no checkout exists; anything else may have charged the card and stays unknown.
        if (!FClient->LastRequestLeftTill() || (Status >= 400 && Status <= 499))
            FStore->MarkCheckoutRefused(Reference, ClientError, ARecord, StoreError);
        else
            FStore->MarkUnknown(Reference, "Checkout request outcome unknown: " + ClientError,
                                ARecord, StoreError);
        AError = ClientError;
        return false;
    }
    // The accepted checkout's ids are written to the row, and the reloaded row is returned.
    return FStore->RecordCheckoutAccepted(Reference, Checkout, ARecord, AError);
}

bool TSumUpCloudPaymentService::RefreshPayment(const TSumUpCloudSettings &ASettings,
                                               const std::string &AForeignTransactionId,
                                               TSumUpPaymentRecord &ARecord, std::string &AError)
{
    // The reference may be a field of ARecord itself.
    const std::string Reference = TrimText(AForeignTransactionId);
    // The reference is copied before the reset, so clearing ARecord cannot empty it.
    ARecord = TSumUpPaymentRecord();
    AError.clear();
    // A database exception while loading becomes AError, like every other failure here.
    try {
        if (!FStore->LoadByForeignReference(Reference, ARecord)) {
            AError = "The pending SumUp payment could not be found.";
            return false;
        }
    } catch (const std::exception &Error) {
        AError = Error.what();
        return false;
    }
    // The same test as the store's IsFinal. A final row is returned without asking SumUp, while a
    // successful row that is not yet verified is checked again.
    if ((ARecord.State == supsSuccessful && ARecord.VerifiedSuccessful) ||
        ARecord.State == supsFailed || ARecord.State == supsCancelled)
        return true;
    if (TrimText(ARecord.CheckoutId).empty()) {
        AError = "This SumUp payment has no checkout id. Check the SumUp dashboard before "
                 "taking another payment.";
        return false;
    }
    TSumUpCheckout Checkout;
    std::string ClientError;
    if (!FClient->GetCheckout(ASettings, TrimText(ARecord.CheckoutId), Reference, Checkout,
                              ClientError)) {
        std::string StoreError;
        // Any failed read marks the row unknown; MarkUnknown leaves a successful, failed or
        // cancelled row as it is.
        FStore->MarkUnknown(Reference, "Status check failed: " + ClientError, ARecord, StoreError);
        AError = ClientError;
        return false;
    }
    // The row is updated only through RecordVerifiedState, which refuses an answer for a different
    // checkout and never changes a final row.
    return FStore->RecordVerifiedState(Reference, Checkout, ARecord, AError);
}

bool TSumUpCloudPaymentService::CanFinalizeBill(const TSumUpPaymentRecord &ARecord) const
{
    return FStore->CanFinalizeBill(ARecord);
}
