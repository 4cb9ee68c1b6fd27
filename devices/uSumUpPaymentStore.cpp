/*
 * Keeps the journal of card-reader payments in the sales database, one row per till reference.
 * BeginPayment checks its input and inserts the row before any request goes out. Every later
 * change goes through ChangeRow, which loads the row, lets the change inspect it and write, then
 * reads it back, so the caller always sees what was stored. EnsureSchema runs once per store
 * before database access. The change methods turn database exceptions into one-line messages; the
 * public load methods let them through.
 */
#include "uSumUpPaymentStore.h"

#include "uCardPaymentJournal.h"
#include "uMoneyText.h"
#include "uPosError.h"
#include "uSalesStore.h"
#include "uSumUpRoutines.h"

#include <functional>

namespace {

const char *const RECORD_NOT_FOUND = "The local SumUp payment record could not be found.";

// Final means verified success, failure or cancellation. A successful state that is not yet
// verified is not final and can still be overwritten.
bool IsFinal(const TSumUpPaymentRecord &ARecord)
{
    return (ARecord.State == supsSuccessful && ARecord.VerifiedSuccessful) ||
           ARecord.State == supsFailed || ARecord.State == supsCancelled;
}

std::string DatabaseError(const std::exception &AError)
{
    // Database texts are cut to one line of at most 500 characters before they reach the caller.
    return CleanSingleLine(AError.what(), 500);
}

// What a change does with the row it was given.
enum class TRowChange { Refused, Unchanged, Written };

// One change to the journal row saved under the reference: the row is read (ANotFound when
// there is none), AChange checks it and writes (setting AError when it refuses), and a written
// row is read back into ARecord (ANotReloaded when it cannot be). A database failure leaves
// ARecord empty with the failure's text in AError.
bool ChangeRow(TSumUpDbPaymentStore &AStore, const std::string &AForeignTransactionId,
               const char *ANotFound, const char *ANotReloaded, TSumUpPaymentRecord &ARecord,
               std::string &AError,
               const std::function<TRowChange(const TSumUpPaymentRecord &AExisting)> &AChange)
{
    const std::string Reference = TrimText(AForeignTransactionId);
    ARecord = TSumUpPaymentRecord();
    AError.clear();
    try {
        // The schema check sits inside the try, so its failure also becomes AError.
        AStore.EnsureSchema();
        TSumUpPaymentRecord Existing;
        if (!AStore.LoadByForeignReference(Reference, Existing)) {
            AError = ANotFound;
            return false;
        }
        switch (AChange(Existing)) {
        case TRowChange::Refused:
            return false;
        case TRowChange::Unchanged:
            ARecord = Existing;
            return true;
        case TRowChange::Written:
            break;
        }
        // The row is read back after a write, so ARecord shows what the database holds rather than
        // what the change meant to write.
        if (!AStore.LoadByForeignReference(Reference, ARecord)) {
            AError = ANotReloaded;
            return false;
        }
        return true;
    } catch (const std::exception &Error) {
        // Cleared again, because a change may have filled ARecord before the exception.
        ARecord = TSumUpPaymentRecord();
        AError = DatabaseError(Error);
        return false;
    }
}

// Used only when the provider sent no message of its own; any state not listed falls to the
// default text.
std::string VerifiedStateMessage(TSumUpPaymentState AState)
{
    switch (AState) {
    case supsSuccessful:
        return "SumUp verified the payment as successful.";
    case supsFailed:
        return "SumUp reported that the payment failed.";
    case supsCancelled:
        return "SumUp reported that the payment was cancelled.";
    case supsPending:
        return "SumUp payment is still pending.";
    default:
        return "SumUp returned an unrecognised payment status; verification is required.";
    }
}

} // namespace

TSumUpDbPaymentStore::TSumUpDbPaymentStore(TStore *ADb) : FDb(ADb)
{
    if (!FDb)
        throw EPosError("The SumUp payment database is unavailable.");
}

void TSumUpDbPaymentStore::EnsureSchema()
{
    // The flag is set only after success, so a failed attempt is tried again on the next call.
    if (FSchemaReady)
        return;
    FDb->Sales().CardPayments().EnsureSchema();
    FSchemaReady = true;
}

bool TSumUpDbPaymentStore::BeginPayment(int32_t ABillId, int32_t ABillNo, int64_t AAmountMinor,
                                        const std::string &ACurrency, int32_t AMinorUnit,
                                        const std::string &AForeignTransactionId,
                                        TSumUpPaymentRecord &ARecord, bool &AWasCreated,
                                        std::string &AError)
{
    const std::string Reference = TrimText(AForeignTransactionId);
    ARecord = TSumUpPaymentRecord();
    AWasCreated = false;
    AError.clear();
    // The checks run in order and the first failure wins.
    if (ABillId <= 0)
        AError = "A valid bill is required for SumUp payment.";
    else if (AAmountMinor <= 0)
        AError = "The SumUp payment amount must be greater than zero.";
    else if (Reference.empty())
        AError = "The SumUp foreign transaction id is missing.";
    else if (AMinorUnit < 0 || AMinorUnit > 4)
        AError = "The SumUp currency minor unit is invalid.";
    if (!AError.empty())
        return false;
    // The currency is normalised once and used for both the comparison and the insert.
    const std::string Currency = NormalizeCurrency(ACurrency);
    try {
        EnsureSchema();
        TSumUpPaymentRecord Existing;
        // A reference that is already journalled is a repeat of the same payment only if the bill,
        // amount, currency (in any case) and minor unit all match. A repeat returns the row with
        // AWasCreated false; any difference is refused.
        if (LoadByForeignReference(Reference, Existing)) {
            if (Existing.BillId != ABillId || Existing.AmountMinor != AAmountMinor ||
                !SameTextIgnoringCase(Existing.Currency, Currency) ||
                Existing.MinorUnit != AMinorUnit) {
                AError = "That SumUp payment reference is already assigned to different bill "
                         "details.";
                return false;
            }
            ARecord = Existing;
            return true;
        }
        // The bill is checked for another unfinished payment only after the reference lookup, so a
        // retry under the same reference is not blocked by its own row.
        if (LoadUnfinishedForBill(ABillId, Existing)) {
            ARecord = Existing;
            AError = "This bill already has a SumUp payment that must be recovered before "
                     "taking another payment.";
            return false;
        }
        const int32_t Changed = FDb->Sales().CardPayments().InsertUnknown(
            ABillId, ABillNo, AAmountMinor, Currency, AMinorUnit, Reference);
        if (!LoadByForeignReference(Reference, ARecord)) {
            AError = "The pending SumUp payment could not be saved.";
            return false;
        }
        // If the insert changed no row, the row read back was written earlier, so its bill and
        // amount are checked again.
        if (ARecord.BillId != ABillId || ARecord.AmountMinor != AAmountMinor) {
            AError = "The SumUp payment reference was saved with different bill details.";
            return false;
        }
        // Only a row this call inserted counts as created, so StartPayment sends at most one
        // checkout per reference. For example, Changed 0 gives false.
        AWasCreated = Changed == 1;
        return true;
    } catch (const std::exception &Error) {
        AError = DatabaseError(Error);
        return false;
    }
}

bool TSumUpDbPaymentStore::RecordCheckoutAccepted(const std::string &AForeignTransactionId,
                                                  const TSumUpCheckout &ACheckout,
                                                  TSumUpPaymentRecord &ARecord, std::string &AError)
{
    const std::string CheckoutId = TrimText(ACheckout.CheckoutId);
    const std::string ClientTransactionId = TrimText(ACheckout.ClientTransactionId);
    return ChangeRow(*this, AForeignTransactionId, RECORD_NOT_FOUND,
                     "The accepted SumUp checkout could not be reloaded.", ARecord, AError,
                     [&](const TSumUpPaymentRecord &AExisting) {
                         // Both ids are required before anything is written.
                         if (CheckoutId.empty() || ClientTransactionId.empty()) {
                             AError = "SumUp did not return all checkout identifiers.";
                             return TRowChange::Refused;
                         }
                         // An id already saved must match: the checkout id ignoring case, the
                         // client transaction id exactly. A blank saved id accepts any value.
                         if ((!AExisting.CheckoutId.empty() &&
                              !SameTextIgnoringCase(AExisting.CheckoutId, CheckoutId)) ||
                             (!AExisting.ClientTransactionId.empty() &&
                              AExisting.ClientTransactionId != ClientTransactionId)) {
                             AError =
                                 "The SumUp checkout identifiers conflict with the saved payment.";
                             return TRowChange::Refused;
                         }
                         // The row is addressed by the saved reference, not by the argument's
                         // text.
                         FDb->Sales().CardPayments().SetCheckoutAccepted(
                             AExisting.ForeignTransactionId, CheckoutId, ClientTransactionId,
                             TrimText(ACheckout.ProviderStatus),
                             "Checkout accepted; awaiting verified payment status.");
                         return TRowChange::Written;
                     });
}

bool TSumUpDbPaymentStore::RecordVerifiedState(const std::string &AForeignTransactionId,
                                               const TSumUpCheckout &ACheckout,
                                               TSumUpPaymentRecord &ARecord, std::string &AError)
{
    const std::string CheckoutId = TrimText(ACheckout.CheckoutId);
    const std::string ClientTransactionId = TrimText(ACheckout.ClientTransactionId);
    return ChangeRow(
        *this, AForeignTransactionId, RECORD_NOT_FOUND,
        "The verified SumUp status could not be reloaded.", ARecord, AError,
        [&](const TSumUpPaymentRecord &AExisting) {
            // The ids are compared only when both sides have one, so an answer without ids still
            // updates the row.
            if (!AExisting.CheckoutId.empty() && !CheckoutId.empty() &&
                !SameTextIgnoringCase(AExisting.CheckoutId, CheckoutId)) {
                AError = "The SumUp status belongs to a different checkout.";
                return TRowChange::Refused;
            }
            if (!AExisting.ClientTransactionId.empty() && !ClientTransactionId.empty() &&
                !SameTextIgnoringCase(AExisting.ClientTransactionId, ClientTransactionId)) {
                AError = "The SumUp status belongs to a different client transaction.";
                return TRowChange::Refused;
            }
            // A final row is returned unchanged, so a late or repeated answer cannot overturn a
            // verified outcome.
            if (IsFinal(AExisting))
                return TRowChange::Unchanged;
            // Verified is set only for a successful state. For example, a pending answer is
            // written as pending with Verified false.
            const bool Verified = ACheckout.State == supsSuccessful;
            std::string Message = CleanSingleLine(ACheckout.MessageText, 500);
            if (Message.empty())
                Message = VerifiedStateMessage(ACheckout.State);
            FDb->Sales().CardPayments().SetVerifiedState(
                AExisting.ForeignTransactionId, CheckoutId, ClientTransactionId,
                SumUpPaymentStateText(ACheckout.State), TrimText(ACheckout.ProviderStatus), Message,
                Verified);
            return TRowChange::Written;
        });
}

bool TSumUpDbPaymentStore::MarkUnknown(const std::string &AForeignTransactionId,
                                       const std::string &AMessage, TSumUpPaymentRecord &ARecord,
                                       std::string &AError)
{
    return ChangeRow(*this, AForeignTransactionId, RECORD_NOT_FOUND,
                     "The unknown SumUp status could not be reloaded.", ARecord, AError,
                     [&](const TSumUpPaymentRecord &AExisting) {
                         // Unlike IsFinal, this counts an unverified success as well, so an
                         // unknown outcome never replaces a success.
                         if (AExisting.State == supsSuccessful || AExisting.State == supsFailed ||
                             AExisting.State == supsCancelled)
                             return TRowChange::Unchanged;
                         std::string Message = CleanSingleLine(AMessage, 500);
                         if (Message.empty())
                             Message = "The SumUp payment outcome is unknown and must be checked.";
                         FDb->Sales().CardPayments().SetUnknown(AExisting.ForeignTransactionId,
                                                                Message);
                         return TRowChange::Written;
                     });
}

bool TSumUpDbPaymentStore::MarkCheckoutRefused(const std::string &AForeignTransactionId,
                                               const std::string &AMessage,
                                               TSumUpPaymentRecord &ARecord, std::string &AError)
{
    return ChangeRow(
        *this, AForeignTransactionId, RECORD_NOT_FOUND,
        "The refused SumUp checkout could not be reloaded.", ARecord, AError,
        [&](const TSumUpPaymentRecord &AExisting) {
            // Only an unknown row with no checkout id can be marked refused, meaning its request
            // never produced a checkout.
            if (AExisting.State != supsUnknown || !TrimText(AExisting.CheckoutId).empty()) {
                // The caller is shown the row that stays as it was.
                ARecord = AExisting;
                AError = "Only a SumUp payment that never reached a checkout can be marked as "
                         "refused.";
                return TRowChange::Refused;
            }
            std::string Message = CleanSingleLine(AMessage, 500);
            if (Message.empty())
                Message = "SumUp did not accept the checkout request.";
            FDb->Sales().CardPayments().SetCheckoutRefused(AExisting.ForeignTransactionId, Message);
            return TRowChange::Written;
        });
}

bool TSumUpDbPaymentStore::MarkTenderRecorded(const std::string &AForeignTransactionId,
                                              TSumUpPaymentRecord &ARecord, std::string &AError)
{
    const char *const NOT_SAVED = "The verified SumUp tender marker could not be saved.";
    const bool Changed =
        ChangeRow(*this, AForeignTransactionId, "The verified SumUp payment could not be found.",
                  NOT_SAVED, ARecord, AError, [&](const TSumUpPaymentRecord &AExisting) {
                      // The tender marker is written only for a row that CanFinalizeBill accepts.
                      if (!CanFinalizeBill(AExisting)) {
                          AError = "SumUp has not verified this payment as successful.";
                          return TRowChange::Refused;
                      }
                      // The marker is keyed by the row's id, not its reference.
                      if (!FDb->Sales().CardPayments().MarkTenderRecorded(AExisting.Id)) {
                          AError = "The verified SumUp tender marker did not update exactly one "
                                   "payment.";
                          return TRowChange::Refused;
                      }
                      return TRowChange::Written;
                  });
    // The reloaded row must show the marker; a write that did not stick is reported as not saved.
    if (Changed && !ARecord.TenderRecorded) {
        AError = NOT_SAVED;
        return false;
    }
    return Changed;
}

// Each load ensures the schema and trims the reference first; database exceptions go to the
// caller.
bool TSumUpDbPaymentStore::LoadByForeignReference(const std::string &AForeignTransactionId,
                                                  TSumUpPaymentRecord &ARecord)
{
    EnsureSchema();
    return FDb->Sales().CardPayments().LoadByForeignReference(TrimText(AForeignTransactionId),
                                                              ARecord);
}

bool TSumUpDbPaymentStore::LoadUnfinishedForBill(int32_t ABillId, TSumUpPaymentRecord &ARecord)
{
    // The same pattern as the reference load: the schema first, with exceptions passed on.
    EnsureSchema();
    return FDb->Sales().CardPayments().LoadUnfinishedForBill(ABillId, ARecord);
}

bool TSumUpDbPaymentStore::LoadLatestVerifiedForBill(int32_t ABillId, TSumUpPaymentRecord &ARecord)
{
    EnsureSchema();
    return FDb->Sales().CardPayments().LoadLatestVerifiedForBill(ABillId, ARecord);
}

bool TSumUpDbPaymentStore::CanFinalizeBill(const TSumUpPaymentRecord &ARecord) const
{
    // The same rule the client side uses: a successful state that SumUp verified.
    return SumUpStateAllowsBillFinalization(ARecord.State, ARecord.VerifiedSuccessful);
}
