// A sale at the till without its screen: the signed-on clerk, the current bill as last read
// from the store, the keypad entry, the register rows and the modes the keys run in. The
// screen owns one, forwards the clerk's presses to it and draws what each press reports back.
// No Qt.
#pragma once

#include "uTillState.h"
#include "uposmodel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStore;

// A quantity as "0.##" with ADecimalPoint in place of the point.
std::string QuantityText(double AQuantity, const std::string &ADecimalPoint);

// The bill on screen, as the store held it when it was last read.
struct TCurrentBill {
    // The bill the screen works on; Summary.Id stays 0 until it is read.
    int32_t Id = 0;
    TPosBillSummary Summary;
    TPosBillLineArray Lines;
    TPosBillTenderArray Tenders;
    TBillKitchenMessageArray KitchenMessages;
    // The completed bill the register still shows: its number, its change, and the total
    // of a finished refund; 0 when there is none.
    int32_t CompletedDisplayNo = 0;
    Currency CompletedChange;
    Currency CompletedRefundTotal;
};

// What the screen does after a press: the message bar's texts, a box to show, and what to draw
// again.
enum TSaleRedraw : unsigned {
    srNone = 0,
    // The register rows and totals, from the state as it is.
    srRegister = 1,
    // The totals and the context line only.
    srTotals = 2,
};

enum TSaleBoxKind { sbWarning, sbInformation, sbError };

struct TSaleOutcome {
    // False when the operation refused before it changed anything.
    bool Done = true;
    // The message bar is set only when HasBar.
    bool HasBar = false;
    std::string BarTitle;
    std::string BarValue;
    // A box shown after the bar (before it with BoxFirst); empty for none.
    std::string Box;
    TSaleBoxKind BoxKind = sbWarning;
    bool BoxFirst = false;
    // A line for the daily sales journal, written for the signed-on clerk; empty for none.
    std::string JournalEvent;
    unsigned Redraw = srNone;
    // The bill line to select once the bill is drawn again; 0 for none.
    int32_t SelectLineId = 0;
    // The action page is drawn again (its stock marks may have changed).
    bool RedrawPage = false;
    // The clerk changed: the header and the context line are drawn again.
    bool ClerkChanged = false;
    // A clocked-out manager keeps the end-of-day actions only: the bill leaves the screen.
    bool DetachTradingView = false;

    void Show(TSaleBoxKind AKind, const std::string &AText, bool ABeforeBar = false)
    {
        BoxKind = AKind;
        Box = AText;
        BoxFirst = ABeforeBar;
    }

    void Bar(const std::string &ATitle, const std::string &AValue)
    {
        HasBar = true;
        BarTitle = ATitle;
        BarValue = AValue;
    }
};

// A tender recorded on the current bill, on its way to settling the bill.
struct TTenderTaken {
    int32_t BillId = 0;
    // The tender row added; 0 when the store recorded none.
    int32_t TenderId = 0;
    std::string Caption;
    std::string PaymentMethod;
    bool IsCash = false;
    // The balance once the bill was read again: below 0 is change due.
    Currency FinalBalance;
};

// An amount keyed on the keypad as the till reads it; false for an entry that is not one.
using TKeyedAmountReader = std::function<bool(const std::string &, Currency &)>;

// Who the sign-on keypad accepted.
struct TSignOnAnswer {
    int32_t UserId = 0;
    int32_t UserNumber = 0;
    std::string Name;
    bool IsManager = false;
};

class TSaleSession {
public:
    explicit TSaleSession(TStore &AStore);
    TSaleSession(const TSaleSession &) = delete;
    TSaleSession &operator=(const TSaleSession &) = delete;

    TClerkSession &Clerk() { return FClerk; }
    const TClerkSession &Clerk() const { return FClerk; }
    TCurrentBill &Bill() { return FBill; }
    const TCurrentBill &Bill() const { return FBill; }
    TKeypadEntry &Keypad() { return FKeypad; }
    const TKeypadEntry &Keypad() const { return FKeypad; }
    TRegisterView &Register() { return FRegister; }
    const TRegisterView &Register() const { return FRegister; }
    TPriceQuery &PriceQuery() { return FPriceQuery; }
    const TPriceQuery &PriceQuery() const { return FPriceQuery; }
    TSaleModes &Modes() { return FModes; }
    const TSaleModes &Modes() const { return FModes; }

    // The regional decimal separator of the quantities the session writes; "." until set.
    void SetDecimalPoint(const std::string &ADecimalPoint) { FDecimalPoint = ADecimalPoint; }

    // --- the clerk ---
    bool SignedOn() const { return FClerk.SignedOn(); }
    bool ClerkIsTrainee() const;
    // "STANDARD" for an unknown user; else the stored type, trimmed and upper-cased.
    std::string UserTypeOf(int32_t AUserId);
    bool UserAllowsRefunds(int32_t AUserId);
    bool UserAllowsNoSale(int32_t AUserId);
    // The clerk number still names this user, an active one with manager access.
    bool ManagerStillValid();
    // Whether the store has an open till session.
    bool TillSessionOpen();
    // The trading keys that need the till opened for the day (never during a price query).
    bool FunctionNeedsOpenTill(const std::string &AFunctionCode) const;
    // The sign-on key with "0" typed signs the clerk off; Done is false when the key should
    // open the sign-on keypad instead.
    TSaleOutcome SignOffWithKeypad();
    // The clerk the sign-on keypad accepted, on the till group ATillGroupNumber.
    TSaleOutcome SignOn(const TSignOnAnswer &AAnswer, int32_t ATillGroupNumber);
    // Signs the clerk off without a message; Done is false when nobody was signed on.
    TSaleOutcome SignOff();
    // The guard every till action passes once a clerk is signed on: a restricted manager
    // still valid, the compulsory clock-in. Done when the clerk may trade.
    TSaleOutcome CheckSignedOnClerk(int32_t ATillGroupNumber);
    // The clock-in/out key with the clerk number typed in its box.
    TSaleOutcome ToggleAttendance(const std::string &AClerkNumberText);

    // --- the daily sales journal, written for the signed-on clerk ---
    std::vector<std::string> TransactionLog(const std::string &AStatusText,
                                            Currency AFinalBalance) const;
    std::vector<std::string> RefundLog(const std::string &APaymentMethod,
                                       const std::string &ARefundReason) const;
    void AppendSalesLog(const std::vector<std::string> &ALines);
    void AppendJournalEvent(const std::string &AEventText);

    // --- the current bill ---
    bool HasBill() const;
    // A current bill that is still "OPEN": the only bill whose lines may change.
    bool BillIsOpen() const;
    // The selected line belongs to the open bill on screen.
    bool SelectedLineIsOnOpenBill() const;
    // Drops the bill from the session only; the bill stays as it is in the store. The keypad
    // entry goes too unless kept.
    void ForgetBill(bool AKeepKeypadEntry = false);
    // Reads the current bill afresh: its summary, lines, tenders and kitchen messages; the
    // selection goes. False when the store has no such bill, which leaves none of its rows.
    bool ReloadBill();
    // The current bill is still open in the store; its summary is read again when it is.
    bool CurrentBillStillOpen();
    // The current bill when it is open and has no lines yet, else 0.
    int32_t EmptyOpenBillId();
    // A new bill of the signed-on clerk, a training bill for a trainee.
    int32_t CreateBill();
    // Makes ABillId the current bill, claimed for the signed-on clerk; read it with ReloadBill.
    void TakeBill(int32_t ABillId);
    // Refuses with "OPEN A BILL FIRST" unless the current bill is open.
    TSaleOutcome RequireOpenBill() const;
    // Refuses with "REFUND MODE ACTIVE" and AValue while refund mode is on.
    TSaleOutcome RefuseInRefundMode(const std::string &AValue) const;
    // The balance due of the bill on show; 0 without one.
    Currency BalanceDue() const;
    // The product's stock units already on the bill as last read.
    double BillProductUnits(int32_t AProductId) const;
    // One more unit at AStockMultiplier would sell stock the product does not have. AProduct
    // is the product as read; false for an unknown product.
    bool OutOfStock(int32_t AProductId, double AStockMultiplier, TPosProduct &AProduct);

    // --- the keypad ---
    // Digits and "00" as typed.
    TSaleOutcome KeyIn(const std::string &AText);
    // The decimal point, once per entry.
    TSaleOutcome KeyDot();
    TSaleOutcome ClearEntry();
    // Drops the last character typed; with nothing typed Done is false and the key removes
    // the selected line instead.
    TSaleOutcome Backspace();
    // The next discount key applies to the whole bill.
    TSaleOutcome Subtotal();

    // --- the sale of a product or an add-on ---
    // A product or add-on key whose stored price is not money: the bar and the warning.
    static TSaleOutcome UnreadablePrice(const TPosActionButton &AButton);
    // The name a product key rings up: the product's own for one plain unit, else the key's.
    static std::string SoldName(const TPosActionButton &AButton, const TPosProduct &AProduct);
    // The key's product as stored; refused with "PLU NOT FOUND" when there is none.
    TSaleOutcome FindKeyProduct(const TPosActionButton &AButton, TPosProduct &AProduct);
    // Rings one unit of the key's product up on the current bill at AUnitPrice, once every
    // guard has let it through. Refused when the stock is short (outside refund mode); else
    // SelectLineId is the line added (0 when the store added none).
    TSaleOutcome RingUpProduct(const TPosActionButton &AButton, const TPosProduct &AProduct,
                               Currency AUnitPrice);
    // The add-on key: one of the add-on on the selected line of the open bill.
    TSaleOutcome AddModifierToSelectedLine(const TPosActionButton &AButton);
    // The selected line, or the selected add-on under it, taken off the open bill.
    TSaleOutcome RemoveSelectedLine();
    // A "DISCOUNT:<percent>" key on the selected line, or on the whole bill after SUBTOTAL.
    TSaleOutcome ApplyDiscount(const std::string &AFunctionCode, const std::string &ACaption);

    // --- the price query ---
    TSaleOutcome StartPriceQuery();
    // Leaves the price query; Done is false when none was running.
    TSaleOutcome CancelPriceQuery();
    // The product asked about; Done is false when the query cannot take it.
    TSaleOutcome PriceQueryProduct(const TPosActionButton &AButton);
    // An add-on asked about with the product; Done is false outside a price query.
    TSaleOutcome PriceQueryModifier(const TPosModifier &AModifier);
    // The register rows of the price query.
    void BuildPriceQueryRows();

    // --- tenders, bill completion and the refund ---
    // Balances within this much of zero count as settled.
    static Currency BalanceTolerance();
    // How the keyed card and cheque amounts are read, in the till's regional format; until
    // set, a point or a comma is the decimal point.
    void SetKeyedAmountReader(TKeyedAmountReader AReader) { FKeyedAmountReader = AReader; }
    // A bill with lines to pay; else ANoBillText (or the no-items text) in a box, then the bar.
    TSaleOutcome CheckReadyForPayment(const std::string &ANoBillText) const;
    // What the cash key takes: more than a fraction of a penny due is asked for (AAskAmount),
    // a fraction is tendered exactly so the bill cannot stick; nothing due is refused.
    TSaleOutcome CashKeyDue(Currency &ADue, bool &AAskAmount) const;
    // The card or cheque amount keyed, or the balance due when nothing is; the entry goes once
    // read. A bad entry is refused on the bar ("INVALID <ATenderName> AMOUNT").
    TSaleOutcome KeyedTenderAmount(const std::string &ATenderName, Currency &AAmount);
    // The checks of a tender before anything is recorded: refund mode, a bill, its items.
    TSaleOutcome CheckTender() const;
    // A trainee's bill is thrown away instead of paid; APaymentCaption names the key.
    TSaleOutcome DiscardTrainingBill(const std::string &APaymentCaption);
    // Records the tender on the current bill; read the bill again before BalanceAfterTender.
    TTenderTaken TakeTender(const std::string &ATenderCode, const std::string &ATenderCaption,
                            Currency AAmount, const std::string &APaymentMethod);
    // The balance now due on the bill read again; refused with "BALANCE DUE" while some is.
    TSaleOutcome BalanceAfterTender(TTenderTaken &ATaken) const;
    // The journal block of the bill about to be settled; when it cannot be written the tender
    // is taken back (read the bill again) and the bill stays open.
    TSaleOutcome JournalTenderedBill(const TTenderTaken &ATaken);
    // The store's settlement of the tendered bill; a refusal takes the tender back, and its
    // JournalEvent corrects the block already written: write it after the bar and the box.
    TSaleOutcome SettleTenderedBill(const TTenderTaken &ATaken);
    // The settled bill's number stays on the register; its receipt names the clerk and, when
    // given, the payment method.
    void RememberCompletedBill(const std::string &APaymentMethod = std::string());
    // An online order's kitchen ticket was printed when it came in.
    bool PrintsKitchenAtCompletion() const;
    // The bill leaves the session; the keypad entry stays.
    void ForgetCompletedBill();
    // The completed bill's message: its change stays on show.
    TSaleOutcome FinalizedOutcome(Currency AFinalBalance, bool AReceiptPrinted);
    // A card provider whose connector this till does not have: nothing is sent or recorded.
    TSaleOutcome CardProviderUnavailable(const std::string &AProviderName, bool AUnsupported) const;
    // The card reader's checks of the bill: one, open, with items.
    TSaleOutcome CheckCardReaderBill() const;
    // The stock of the bill before the card reader is asked for money.
    TSaleOutcome CheckCardReaderStock();
    // The card reader's verified tender of AAmount recorded, with the bill read again: refused
    // while some is still due (the keypad entry goes) or when more was paid than due.
    TSaleOutcome CardReaderBalance(Currency AAmount, Currency &AFinalBalance);
    // Settles the bill the card reader paid in full, reads it back and writes its journal
    // block; ACleanError makes a store failure fit for the clerk.
    TSaleOutcome
    SettleCardReaderBill(const std::string &ATransactionId, Currency AFinalBalance,
                         const std::function<std::string(const std::string &)> &ACleanError);
    // The No Sale key: the clerk's right, never for a trainee; journalled before the drawer
    // opens.
    TSaleOutcome NoSale();
    // The cancel-tender key's first check: no refund or price query running.
    TSaleOutcome CheckCancelTenderMode() const;
    // The partial tender of the bill as read again (APaid); refused when nothing or everything
    // is paid.
    TSaleOutcome PartialTenderToCancel(Currency &APaid) const;
    // Cancels the bill's partial tenders of APaid, with a journal line; read the bill again.
    TSaleOutcome CancelPartialTender(Currency APaid);
    // The refund key's checks, from a booking bill to a sale still on screen.
    TSaleOutcome CheckStartRefund();
    // Puts the refund mark on the current bill unless it has it; false when the bill cannot
    // become a refund bill.
    bool MarkBillForRefund();
    // Refund mode on the current bill, which must be empty and open.
    TSaleOutcome StartRefund();
    // Leaves refund mode, cancelling the refund bill while it is open; Done is false outside
    // refund mode.
    TSaleOutcome CancelRefund();
    // A tender key in refund mode: a refund bill with items; Done is false, with nothing to
    // show, outside refund mode.
    TSaleOutcome CheckRefundReady() const;
    TRefundReasonArray RefundReasons();
    // The refund's journal block, written before it is settled.
    void JournalRefund(const std::string &APaymentMethod, const std::string &AReason);
    // The store's refund settlement; a refusal keeps refund mode and the bill, and its
    // JournalEvent corrects the block: write it after the bar and the box.
    TSaleOutcome SettleRefund(const std::string &APaymentMethod, const std::string &APaymentCaption,
                              const std::string &AReason);
    // The settled refund leaves refund mode and the session; its total stays on show.
    TSaleOutcome FinishRefund();
    // At start: cancels each refund bill an earlier run left unsettled, with a journal line.
    void CancelUnsettledRefunds();

private:
    TStore &FStore;
    TClerkSession FClerk;
    TCurrentBill FBill;
    TKeypadEntry FKeypad;
    TRegisterView FRegister;
    TPriceQuery FPriceQuery;
    TSaleModes FModes;
    std::string FDecimalPoint = ".";
    TKeyedAmountReader FKeyedAmountReader;
};
