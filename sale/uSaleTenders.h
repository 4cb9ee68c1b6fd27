// Tenders: the cash, quick-cash, cheque and keyed tender keys, recording a tender and completing
// the bill, a trainee's bill thrown away, No Sale, the drawer and cancelling a partial tender.
#pragma once

#include "uAgeCheck.h"
#include "uSaleDialogPort.h"
#include "uSaleEntryRecords.h"
#include "uSaleEntryState.h"
#include "uSaleRecords.h"
#include "uSaleRefunds.h"
#include "uSaleSessionPart.h"
#include "uSaleSettlement.h"
#include "uSaleStaff.h"
#include "uSaleTables.h"
#include "uSettingsRecords.h"
#include "uTillState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICardReaderPort;

// A tender recorded on the current bill, on its way to settling the bill.
struct TTenderTaken {
    int32_t BillId = 0;
    // The tender row added; 0 when the store recorded none.
    int32_t TenderId = 0;
    std::string Caption;
    std::string PaymentMethod;
    // A cash tender opens the drawer: while some is still due, and once the bill is settled.
    bool OpensDrawer = false;
    // The balance once the bill was read again: below 0 is change due.
    Currency FinalBalance;
};

// Where a tender key left the bill.
enum TTenderStage {
    // The tender is recorded and some is still due (or nothing was recorded).
    tsBalanceDue,
    // The bill stays open without the tender: its journal or its settlement failed.
    tsKeptOpen,
    // The tender and the bill's settlement are stored together.
    tsSettled
};

struct TTenderResult {
    TTenderTaken Taken;
    TTenderStage Stage = tsBalanceDue;
    // The bar (and box) to show; after tsKeptOpen its JournalEvent is the correction of the
    // block, already written.
    TSaleOutcome Outcome;
};

// A payment a tender key takes: what the bill records, how it is paid and how much.
struct TTenderPayment {
    std::string Code;
    std::string Caption;
    std::string PaymentMethod;
    // What a keyed amount's refusals call it ("INVALID <Name> AMOUNT").
    std::string Name;
    Currency Amount;
};

enum TTenderKeyWay {
    // The refund is finished, paid by Payment's method under its caption.
    tkRefund,
    // The bill is paid already: Prepaid's refusal, or its question, instead of a payment.
    tkPrepaid,
    // A trainee's bill is thrown away instead of paid; Payment's caption names the key.
    tkTraining,
    // Payment is taken once the bill has its order location.
    tkTender,
    // Refusal says why.
    tkRefused,
};

struct TTenderKeyRoute {
    TTenderKeyWay Way = tkRefused;
    TSaleOutcome Refusal;
    TPrepaidOffer Prepaid;
    TTenderPayment Payment;
    // The cash key: the amount is asked first, offering Payment.Amount (the balance due).
    bool AskAmount = false;
};

class TSaleTenders : public TSaleSessionPart {
public:
    TSaleTenders(TStore &AStore, const TNumberFormat &ANumberFormat, TSaleCurrentBill &ACurrentBill,
                 TSaleStaff &AStaff, TSaleSettlement &ASettlement, TSaleRefunds &ARefunds,
                 TSaleTables &ATables)
        : TSaleSessionPart(AStore, ANumberFormat), FCurrentBill(ACurrentBill), FStaff(AStaff),
          FSettlement(ASettlement), FRefunds(ARefunds), FTables(ATables),
          FBill(ACurrentBill.Bill()), FClerk(AStaff.Clerk())
    {
    }
    // Sale entry's keypad and modes, built after the tenders.
    void Attach(ISaleEntryState &AEntry) { FEntry = &AEntry; }

    // Balances within this much of zero count as settled.
    static Currency BalanceTolerance();
    // A bill with lines to pay; else a box of ANoBillText, or of the bill having no items, then
    // the bar.
    TSaleOutcome CheckReadyForPayment(const std::string &ANoBillText) const;
    // The checks of a tender before anything is recorded: refund mode, a bill, its items.
    TSaleOutcome CheckTender() const;
    // One tender key's money on the current bill, read again afterwards. A tender that leaves
    // some due is one write; one that pays the bill writes its journal block, then stores the
    // tender with the bill's settlement in one write, so a crash leaves either the open bill
    // without the tender or the whole sale. Refused or failing, the bill stays open without it.
    TTenderResult ApplyTender(const std::string &ATenderCode, const std::string &ATenderCaption,
                              Currency AAmount, const std::string &APaymentMethod);
    // The settled bill's number stays on the register; its receipt names the clerk and, when
    // given, the payment method.
    void RememberSettledBill(const std::string &APaymentMethod = std::string());
    // An online order's kitchen ticket was printed when it came in.
    bool PrintsKitchenAtCompletion() const;
    // The bill leaves the session; the keypad entry stays.
    void ForgetCompletedBill();
    // The No Sale key: the clerk's right, never for a trainee; journalled, then the outcome
    // opens the drawer.
    TSaleOutcome NoSale();
    // The drawer opens for anyone but a trainee; a trainee's refusal says so on the bar.
    TSaleOutcome CheckDrawer() const;
    // Nothing is left to pay on the bill on show: the card key then finishes the bill instead.
    bool NothingDue() const;
    // The cheque or card key once the bill is ready: a trainee's bill is thrown away, anyone
    // else's takes APayment.
    TTenderKeyRoute KeyedTenderRoute(const TTenderPayment &APayment) const;
    // The cancel-tender key: its mode check, the bill read again and drawn, the partial tender
    // to cancel and its question, then the tenders cancelled and the bill drawn again.
    TSaleDraw PressCancelTender(ISaleDialogPort &ADialogs);
    // The drawer did not open: AError on the bar and in the warning.
    static TSaleOutcome DrawerNotOpened(const std::string &AError);
    // The cash, quick-cash and cheque keys (AKey.Kind fkCash, fkQuickCash with its amount, or
    // fkCheque): their checks and ways, the amount asked or keyed, the tender recorded and,
    // once nothing is left to pay, the bill completed, printed and drawn.
    TSaleDraw PressTenderKey(const TFunctionKey &AKey, const TAppPreferences &APreferences,
                             ISaleDialogPort &ADialogs);
    // A prepaid bill's offer shown and, once confirmed, the bill completed; false when the bill
    // is not prepaid.
    bool OfferPrepaid(const TPrepaidOffer &AOffer, const TAppPreferences &APreferences,
                      ISaleDialogPort &ADialogs);

    // The card payments take the keyed tender's way and finish their bills here too.
    // The cheque or card key's payment keyed (or the balance due) once the bill is ready.
    TSaleDraw PressKeyedTender(const TTenderPayment &APayment, const TAppPreferences &APreferences,
                               ISaleDialogPort &ADialogs);
    // Goes a tender key's way; true when the payment is to be taken.
    bool FollowTenderRoute(const TTenderKeyRoute &ARoute, const TAppPreferences &APreferences,
                           ISaleDialogPort &ADialogs);
    // The completed bill's message, its change on the context line.
    void DrawFinalized(Currency AFinalBalance, bool AReceiptPrinted, ISaleDialogPort &ADialogs);

    // The refusal of a payment on a bill settled already.
    TSaleOutcome AlreadyPaid();

private:
    // What the cash key takes: more than a fraction of a penny due is asked for (AAskAmount),
    // a fraction is tendered exactly so the bill cannot stick; nothing due is refused.
    TSaleOutcome CashKeyDue(Currency &ADue, bool &AAskAmount) const;
    // The card or cheque amount keyed, or the balance due when nothing is; the entry goes once
    // read. A bad entry is refused on the bar ("INVALID <ATenderName> AMOUNT").
    TSaleOutcome KeyedTenderAmount(const std::string &ATenderName, Currency &AAmount);
    // A trainee's bill is thrown away instead of paid; APaymentCaption names the key.
    TSaleOutcome DiscardTrainingBill(const std::string &APaymentCaption);
    // The completed bill's message: its change stays on show.
    TSaleOutcome FinalizedOutcome(Currency AFinalBalance, bool AReceiptPrinted);
    // The cancel-tender key's first check: no refund or price query running.
    TSaleOutcome CheckCancelTenderMode() const;
    // The partial tender of the bill as read again (APaid); refused when nothing or everything
    // is paid.
    TSaleOutcome PartialTenderToCancel(Currency &APaid) const;
    // Cancels the bill's partial tenders of APaid, with a journal line; read the bill again.
    TSaleOutcome CancelPartialTender(Currency APaid);
    // The question before the partial tender of APaid is cancelled.
    std::string CancelPartialTenderQuestion(Currency APaid) const;
    // The cash key: a bill with items, no card-reader payment unresolved, then refund mode's
    // cash refund, a prepaid bill's offer, and the balance due (nothing due is refused).
    TTenderKeyRoute CashKeyRoute();
    // A quick-cash key of AAmount: in refund mode the cash key's way, else the tender of AAmount.
    TTenderKeyRoute QuickCashKeyRoute(Currency AAmount);
    // The cheque key: refund mode's cheque refund first, then the cash key's checks and the
    // keyed tender's way. A tender's amount is read with KeyedTenderAmount.
    TTenderKeyRoute ChequeKeyRoute();
    // The tender about to be recorded: CheckTender, no card-reader payment unresolved, no
    // prepaid bill, and a trainee's bill thrown away instead.
    TTenderKeyRoute TenderRoute(const TTenderPayment &APayment);
    // The card key and a refund finished by a tender key go the tender keys' ways.
    // The cancel-tender key with the bill read again: the partial tender to cancel (APaid),
    // refused while a card-reader payment is unresolved too; Done when its question is asked.
    TSaleOutcome AskCancelPartialTender(Currency &APaid);
    TSaleDraw PressCash(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    TSaleDraw PressQuickCash(Currency AAmount, const TAppPreferences &APreferences,
                             ISaleDialogPort &ADialogs);
    TSaleDraw PressCheque(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The current bill read again and drawn afresh, the register no longer held.
    TSaleDraw ReadBillAgain();
    // The tender keys' shared steps.
    TSaleDraw TakeKeyedTender(TTenderPayment APayment, const TAppPreferences &APreferences,
                              ISaleDialogPort &ADialogs);
    // The tender recorded and, once nothing is left to pay, the bill completed and printed.
    void TakeTender(const TTenderPayment &APayment, const TAppPreferences &APreferences,
                    ISaleDialogPort &ADialogs);
    void ThrowAwayTrainingBill(const std::string &APaymentCaption,
                               const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    void CompletePrepaid(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);

    TSaleCurrentBill &FCurrentBill;
    TSaleStaff &FStaff;
    TSaleSettlement &FSettlement;
    TSaleRefunds &FRefunds;
    TSaleTables &FTables;
    // What the objects that own them hold, to read.
    const TCurrentBill &FBill;
    const TClerkSession &FClerk;
    ISaleEntryState *FEntry = nullptr;
};
