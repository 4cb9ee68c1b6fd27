// A sale at the till without its screen: the signed-on clerk, the current bill as last read
// from the store, the keypad entry, the register rows and the modes the keys run in. The
// screen owns one, forwards the clerk's presses to it and draws what each press reports back.
// No Qt.
#pragma once

#include "uAgeCheck.h"
#include "uSaleDialogPort.h"
#include "uSaleRecords.h"
#include "uTillState.h"
#include "uposmodel.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICardReaderPort;
class TStore;

// A quantity as "0.##" with ADecimalPoint in place of the point.
std::string QuantityText(double AQuantity, const std::string &ADecimalPoint);
// The text of the register grid's first column: quantity, two blanks and description.
std::string RegisterRowDescriptionText(const TRegisterRow &ARow);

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

    // --- one call per key: the whole rule, its questions asked through ADialogs and what it
    // drew on the way drawn there; the result is drawn last ---
    // A product key once the clerk is signed on: priced in a price query, else rung up on the
    // current bill (opened when needed) at its price or at one keyed, then its options and
    // add-ons asked for.
    TSaleDraw PressProduct(const TPosActionButton &AButton, const TAppPreferences &APreferences,
                           ISaleDialogPort &ADialogs);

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
    // A product key during the price query: its price, then its add-ons asked about.
    TSaleDraw PriceQueryPress(const TPosActionButton &AButton, ISaleDialogPort &ADialogs);
    // Leaves the price query; Done is false when none was running.
    TSaleOutcome CancelPriceQuery();
    // The product asked about; Done is false when the query cannot take it.
    TSaleOutcome PriceQueryProduct(const TPosActionButton &AButton);
    // An add-on asked about with the product; Done is false outside a price query.
    TSaleOutcome PriceQueryModifier(const TPosModifier &AModifier);
    // The register rows of the price query.
    void BuildPriceQueryRows();

    // --- bills, tables, online orders, bookings and the till day (uSaleSessionBills.cpp,
    // uSaleSessionDay.cpp) ---
    // The new-bill key: the current bill while it is open and still empty, else a new one,
    // which the bar names. Either way the bill is current, claimed and read.
    TSaleOutcome OpenNewBill();
    // Makes ABillId the current bill, claimed for the signed-on clerk, and reads it.
    void OpenBill(int32_t ABillId);
    // Keeps a current bill still open in the store, else opens one as OpenNewBill; Redraw is
    // srRegister when the bill on show changed.
    TSaleOutcome EnsureBill();
    // The totals of the refund, the price query or the bill on show.
    TBillTotals Totals() const;
    // The bar over a bill drawn afresh: who must sign on, or that the till is ready when it
    // has no bill; none over a bill.
    TSaleOutcome ShownBillBar() const;
    // The guards of a bill's lines and discounts: a booking arrival still awaiting its
    // confirmation, an imported online order outside refund mode. Done when they may change.
    TSaleOutcome CheckOnlineBillChange();
    // A card-reader payment in hand locks the bill outside refund mode.
    TSaleOutcome CheckCardPaymentLock();
    // An imported online order is cancelled through the back office only.
    TSaleOutcome CheckOnlineBillCancel();
    // No other tender while a card-reader payment is unresolved.
    TSaleOutcome CheckUnresolvedCardPayment();
    // The error-correction key: the open bill's guards, then RemoveSelectedLine.
    TSaleOutcome ErrorCorrect();
    // The cancel key before its question: refused without a bill or when the bill is locked.
    TSaleOutcome CheckCancelBill();
    // The cancel key after Yes: a trainee's bill is discarded (Redraw srRegister: nothing of it
    // stays), any other closed with its journal block. The bill stays in the session for the
    // screen to hold its rows; forget it after.
    TSaleOutcome CancelBill();
    // The open bills to choose from; refused for a trainee or when there are none.
    TSaleOutcome ListOpenBills(TPosBillSummaryArray &ABills);
    // The bill chosen from the open bills, current and read; the bar names it.
    TSaleOutcome ReopenBill(int32_t ABillId);
    // The tables of the table plan; refused for a trainee or when there are none.
    TSaleOutcome ListTables(TPosTableSummaryArray &ATables);
    // The open bill of the table chosen, current and read; Done is false when it has none.
    TSaleOutcome OpenTableBill(int32_t ATableId);
    // Seats the current bill at the free table chosen; when another bill took the table
    // meanwhile, that one is opened instead. Redraw is srRegister when the bill was read.
    TSaleOutcome SeatBillAtTable(int32_t ATableId);
    // The store-table key's guards; Done with the bill's table and customer, or the free
    // tables to choose from when it has no table yet.
    TSaleOutcome PrepareTableStoring(TTableStoring &AStoring);
    void ChooseStoringTable(TTableStoring &AStoring, int32_t ATableId);
    // Parks the bill at its table under the customer's name (as typed, when asked): the bill
    // leaves the session.
    TSaleOutcome StoreBillAtTable(const TTableStoring &AStoring);
    // The current bill needs an order location before it is seated or paid.
    bool NeedsLocation(bool ALocationsEnabled) const;
    TSaleOutcome SetBillLocation(int32_t ALocationId, const std::string &ALocationName);
    static TSaleOutcome LocationRequired();
    // The current bill's failed online kitchen ticket: false when there is none to offer.
    bool OnlineReprintOffer(TOnlineReprint &AReprint);
    // After Yes: the reprint is claimed; refused when the print state changed meanwhile.
    TSaleOutcome BeginOnlineReprint(TOnlineReprint &AReprint);
    // The reprint's result, written back with the clerk's name: its bar and its box.
    TSaleOutcome FinishOnlineReprint(const TOnlineReprint &AReprint, bool APrinted,
                                     std::string AError);
    // A bill paid online, or a booking bill its deposit covers, takes no payment at the keys.
    TPrepaidOffer PrepaidOffer();
    // The guards of completing the prepaid bill before its location is settled; refused
    // silently when it is not one.
    TSaleOutcome PreparePrepaidCompletion(TPrepaidCompletion &ACompletion);
    // Refused when the verified tender does not cover the bill.
    TSaleOutcome CheckPrepaidCover(TPrepaidCompletion &ACompletion);
    // Journals and settles the prepaid bill, read back paid; a refusal leaves it open with
    // the reason (and a journal correction once its block was written). The bill stays in the
    // session, marked as paid, until forgotten.
    TSaleOutcome SettlePrepaidBill(const TPrepaidCompletion &ACompletion);
    // The bookings key works outside training, refund and price-query modes only.
    TSaleOutcome CheckBookingsAllowed() const;
    // A booking bill that may still be opened: open or stored.
    bool BookingBillOpen(int32_t ABillId);

    // The till day: each refusal carries its bar and box; the store's own refusals raise.
    TSaleOutcome CheckTillClosedForOpening();
    // The float prompt, naming the float the last day kept.
    std::string OpeningFloatPrompt();
    TSaleOutcome OpenTill(const TCashCount &ACount);
    TSaleOutcome CheckTillOpenForCash();
    // A cash movement of type CASH_IN puts money into the drawer; any other takes it out.
    static bool IsCashIn(const std::string &AMovementType);
    TSaleOutcome RecordCashMovement(const std::string &AMovementType, const TCashCount &ACount,
                                    const std::string &AReason);
    TSaleOutcome CheckTillOpenForClosing();
    TSaleOutcome CancelTillOpening();
    TSaleOutcome CheckReadCurrency();
    // Every clerk of the till group but administrators clocked out, unless the preferences
    // allow the Z read anyway.
    TSaleOutcome CheckNobodyClockedIn(const TAppPreferences &APreferences);
    // The drawer figures the X read adds with daily reconciliation; empty for none.
    std::string XReadDrawerText(bool ADailyReconciliation);
    TSaleOutcome XReadDone(const TPosReadSummary &ASummary) const;
    // Refused while any bill is open; ABar names it on the bar too.
    TSaleOutcome CheckNoOpenBills(bool ABar);
    TSaleOutcome SaveZRead(const TPosReadSummary &ASummary);
    // The confirmation of a reconciled Z read; false when the running figures cannot be read.
    bool ReconciledZQuestion(const TCashCount &ADrawer, const TCashCount &AFloat,
                             std::string &AQuestion);
    // Closes the till with its counts; the last bill of the day leaves the session and the
    // register.
    TSaleOutcome CloseTill(const TCashCount &ADrawer, const TCashCount &AFloat,
                           TPosReconciliationSummary &AClosed);
    // The clerk's shift closed by the signed-on manager, journalled and synced; Done is false,
    // with nothing to show, when the shift was closed already.
    TSaleOutcome ForceClockOff(int32_t AEntryId, const std::string &AUserName);

    // --- the clerk on screen: the guards' rules, the sign-offs, the register hold and the
    // texts of the header and the context line ---
    // Nobody signed on, no bill, no entry and no mode, as the till starts.
    void Reset();
    // After the sign-on keypad closed: a clerk is on who may trade.
    bool ClerkMayTrade() const;
    // Refuses with "TILL CLOSED" while daily reconciliation wants the till opened first.
    TSaleOutcome RequireOpenTill(bool ADailyReconciliation);
    // The idle sign-off watches a clerk with no bill on screen outside refund mode.
    bool IdleSignOffWatched() const;
    // Signs the clerk off after AIdleMs without input at a setting of ASeconds; Done is false
    // when it is not due (a setting of 0 never is).
    TSaleOutcome IdleSignOff(int32_t ASeconds, uint32_t AIdleMs);
    // After an order: signs the clerk off when the till is set to; Done is false otherwise.
    TSaleOutcome SignOffAfterOrder(bool ASignOffAfterOrder);
    // Reads the signed-on clerk again after the clerks were edited; a clerk no longer active
    // (or gone) is signed off without a journal line. True when still active.
    bool ReloadClerk();
    // The register rows of the current bill: lines, add-ons and discounts in whole pence that
    // add up to the total shown; "No items" for none.
    void BuildBillRows();
    // A completed bill stays on the register: its rows as they are now, held.
    void HoldRegister();
    void ReleaseRegister();
    // The completed bill's number is kept for the header once the bill has gone.
    void RememberCompletedBill();
    // "Clerk <name>", with " (TRAINING)" for a trainee, or "Clerk not signed on".
    std::string ClerkHeaderText() const;
    // The customer, table, online order or bill number; "Bill <n> complete" while a completed
    // bill is held; "No bill".
    std::string BillHeaderText() const;
    // The keypad entry, the change or refund of a held bill, or the bill's deposit credit,
    // change or remaining balance.
    std::string ContextText();
    // A product key is marked out of stock; a store that cannot say leaves it unmarked.
    bool KeyOutOfStock(const TPosActionButton &AButton);

    // --- tenders, bill completion and the refund ---
    // Balances within this much of zero count as settled.
    static Currency BalanceTolerance();
    // A keyed amount larger than this does not fit the money type with room to add it up.
    static constexpr double LargestKeyedAmount = 1.0e11;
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
    // Settles the bill the card reader paid in full, reads it back and (with AJournal) writes
    // its journal block; ACleanError makes a store failure fit for the clerk.
    TSaleOutcome
    SettleCardReaderBill(const std::string &ATransactionId, Currency AFinalBalance,
                         const std::function<std::string(const std::string &)> &ACleanError,
                         bool AJournal = true);
    // The journal block of a bill the card reader paid, once it reads back as paid.
    void JournalCardReaderSale(Currency AFinalBalance);
    // The verified payment pays what is due on the bill, within the tolerance.
    bool CardReaderPaymentPaysBill(const TCardReaderPayment &APayment) const;
    // Runs AWork as one write of the store: committed when it returns true, else undone whole.
    bool InOneWrite(const std::function<bool()> &AWork);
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
    // At start: a sale whose journal block an earlier run wrote but whose settlement it did not
    // store gets a journal line saying so.
    void CorrectUnsettledSale();

    // --- sale entry: what a function key does in each mode, the PLU and option keys, kitchen
    // messages, age checks, the managers' menus and the till's start (uSaleSessionEntry.cpp) ---
    // What a function key does.
    enum TFunctionKeyKind {
        // Keys that work with nobody signed on.
        fkClockInOut,
        fkSignOn,
        fkConfigMenu,
        fkManagerMenu,
        // Keys every mode allows.
        fkRefund,
        fkPriceQuery,
        fkPrintPreviousReceipt,
        fkAgeCheck,
        fkCancelTender,
        fkBookings,
        // What the price query and refund mode make of their cancel keys.
        fkCancelPriceQuery,
        fkCancelRefund,
        // The bill, keypad, tender and page keys.
        fkNewBill,
        fkOpenBills,
        fkTablePlan,
        fkStoreTable,
        fkKitchenMessage,
        fkDiscount,
        fkErrorCorrect,
        fkCancelBill,
        fkCash,
        fkCard,
        fkCheque,
        fkSubtotal,
        fkClearEntry,
        fkBackspace,
        fkUp,
        fkDown,
        fkDot,
        fkKeyIn,
        fkQuickCash,
        fkHome,
        fkPluLookup,
        fkProgramPlu,
        fkNoSale,
        // A key nothing stands behind: it only says so on the bar.
        fkMessage,
    };
    struct TFunctionKey {
        TFunctionKeyKind Kind = fkMessage;
        // The code as stored, upper-cased.
        std::string Code;
        // fkKeyIn: the digits typed.
        std::string Digits;
        // fkQuickCash: the cash tendered.
        Currency Amount;
        // fkMessage: what the bar says.
        TSaleOutcome Message;
    };
    // The key's function code read; ACaption is what a key nothing stands behind shows.
    static TFunctionKey FunctionKeyOf(const std::string &AFunctionCode,
                                      const std::string &ACaption);
    // The key under the price query or refund mode, once the clerk is signed on: refused with
    // the mode's bar when the mode does not let it through; a cancel key becomes the mode's.
    TSaleOutcome FunctionKeyInMode(TFunctionKey &AKey) const;
    // After the key ran: the card and cheque keys leave no keypad entry behind.
    void FinishFunctionKey(const TFunctionKey &AKey);
    // A product key in refund mode: the bill it goes on must be (or become) the refund bill.
    TSaleOutcome MarkRefundBillForSale();
    // One item of each of the product's option menus with items, as AChoose picks it, goes on
    // the line just rung up (none when the store added no line, 0); a menu cancelled (AChoose
    // false) ends the asking. AAdded runs after each item. True when an option was added.
    using TOptionChooser =
        std::function<bool(const TPosOptionMenu &, const TPosModifierArray &, int32_t &)>;
    bool AddProductOptions(int32_t ABillLineId, int32_t AProductId, const TOptionChooser &AChoose,
                           const std::function<void()> &AAdded);
    // The product's add-ons, offered after it was rung up on ABillLineId while the add-on
    // menu is enabled; empty when none is to be offered.
    TPosModifierArray AddOnsToOffer(int32_t ABillLineId, int32_t AProductId,
                                    bool AModifierMenuEnabled);
    // The add-ons of the product the price query asks about.
    TPosModifierArray PriceQueryAddOns();
    // The add-on pickers' reads and writes: an add-on as stored, and one more of it on a line.
    bool FindAddOn(int32_t AModifierId, TPosModifier &AModifier);
    void AddOneAddOn(int32_t ABillLineId, int32_t AModifierId);
    // The price query's total on the bar.
    TSaleOutcome PriceQueryTotal() const;
    // The PLU typed into the lookup box: the key of the active product with that exact code
    // (trimmed, any case), or the refusal saying there is none.
    TSaleOutcome FindPluKey(const std::string &ATyped, TPosActionButton &AButton);
    // The managers' keys and menus: refused with the bar unless the clerk may open them.
    TSaleOutcome CheckProgramPlu() const;
    // AGuardPassed: the sign-on guard let the clerk through; a clocked-out manager who may
    // still finish the day need not pass it.
    TSaleOutcome CheckManagerMenu(bool AGuardPassed) const;
    TSaleOutcome CheckConfigMenu() const;
    TSaleOutcome CheckLayoutEditor() const;
    // After the clerks were edited: the clerk read again (ReloadClerk); refused with the bar
    // when no longer signed on.
    TSaleOutcome ReloadEditedClerk();
    // The kitchen-message key before its box: refused silently with nobody signed on.
    TSaleOutcome CheckKitchenMessage() const;
    // The message goes on the current bill and in the journal.
    TSaleOutcome AddKitchenMessage(const std::string &AMessageText);
    // The age check given: refused when a trainee's (not recorded) or when the store did not
    // save it; else ARecordId is the row saved and the outcome its bar, to show once journalled.
    TSaleOutcome SaveAgeCheck(const TAgeCheckDetails &ADetails, int64_t &ARecordId);
    // The saved check's journal line; a journal that cannot be written is only reported, as
    // the check is saved by then.
    TSaleOutcome JournalAgeCheck(int64_t ARecordId, const TAgeCheckDetails &ADetails);
    // A clocked-out manager keeps the end-of-day actions only: the bill, the modes, the price
    // query and the register hold go; a refund bill still open is cancelled.
    void DetachTradingView();
    // The clerk the sign-on keypad accepted takes up the till: a clocked-out manager without
    // the trading view, anyone else with the register hold released. True when detached.
    bool TakeUpTill(const TSaleOutcome &ASignOn);
    // The till starts: the training bills and unsettled refunds an earlier run left go, and
    // the session starts as Reset leaves it.
    void Start();
    // The VAT lines of the totals show while VAT is charged at a rate.
    static bool ShowsVat(const TAppPreferences &APreferences);

    // --- the money keys' last rules: the drawer, the card reader's amounts and its verified
    // payment, the register selection, the till day's reads, clerks and copy receipt, online
    // print warnings and a booked party's table (the drawer and the card reader at the end of
    // uSaleSessionTender.cpp, the rest in uSaleSessionMoney.cpp) ---
    // The drawer opens for anyone but a trainee; a trainee's refusal says so on the bar.
    TSaleOutcome CheckDrawer() const;
    // A settled refund paid in cash opens the drawer.
    static bool RefundOpensDrawer(const std::string &APaymentMethod);
    // Nothing is left to pay on the bill on show: the card key then finishes the bill instead.
    bool NothingDue() const;
    // The card reader's charge in minor units: the keypad entry, or the whole balance due when
    // nothing is typed; refused for a currency other than the bill's, an entry that is no
    // amount, nothing to charge, or more than is due.
    TSaleOutcome CardReaderAmount(const TCardReaderMoney &AMoney, int64_t &AAmountMinor) const;
    // A verified payment's checks before its tender is recorded: the bill on show, an amount,
    // and the currency and minor unit of AMoney.
    TSaleOutcome CheckCardReaderPayment(const TCardReaderPayment &APayment,
                                        const TCardReaderMoney &AMoney) const;
    // The verified payment's tender on the bill, recorded once whatever the retries; AAmount is
    // what it paid. ACleanError makes a store failure fit for the clerk.
    TSaleOutcome
    RecordCardReaderTender(const TCardReaderPayment &APayment, Currency &AAmount,
                           const std::function<std::string(const std::string &)> &ACleanError);
    // A card-reader payment the service did not verify leaves the bill open: not taken (its
    // failure or cancellation reported), the bill may be tried again; else it stays locked
    // until the same payment is checked again. ARecovered for a payment found again after a
    // stop; ACleanError is the service's words fit for the clerk.
    TSaleOutcome CardReaderNotSettled(bool ANotTaken, bool ARecovered,
                                      const std::string &ACleanError) const;
    // A payment on its way, or one found again, takes the keypad entry with it.
    void PaymentUnderway();
    // The bill the card reader settled leaves the session, with the keypad entry and the
    // whole-bill discount mode.
    void ForgetCardReaderBill();
    // The register rows of the current bill drawn afresh, unless a completed bill holds them.
    void RefreshBillRows();
    // The order locations a bill may be given.
    TOrderLocationArray OrderLocations();
    // The register row ARow clicked: its line (or add-on) selected; rows held after a sale or a
    // cancellation, and rows past the end, select nothing.
    void SelectRegisterRow(int ARow);
    // The register row of the bill line itself (not its add-ons); -1 for none.
    int RegisterRowOfLine(int32_t ABillLineId) const;
    // Register row ARow shows as selected: the selected line's own row, or the selected add-on's;
    // never a held row.
    bool RegisterRowSelected(int ARow) const;
    // The register row drawn as selected; -1 for none.
    int SelectedRegisterRow() const;
    // The figures of the current period, for the X and Z reads.
    TPosReadSummary CurrentReadSummary();
    // The clerks clocked in on the till group; refused with its box and bar when none are.
    TSaleOutcome ClockedInUsers(int32_t ATillGroupNumber, TAttendanceShiftArray &AShifts);
    // The till's latest completed bill; refused with its box and bar when there is none.
    TSaleOutcome PreviousReceipt(TPreviousReceipt &AReceipt);
    // The copy receipt printed: journalled and named on the bar.
    TSaleOutcome PreviousReceiptPrinted(const TPreviousReceipt &AReceipt) const;
    // The warnings about online tickets a stop cut short, once each; empty for none.
    std::string OnlinePrintWarnings();
    // A booked party's table: a table booking on a till with tables chooses from the free
    // ones (AskTable), refused when none are free; any other sits at no table.
    TSaleOutcome PrepareBookingSeat(const std::string &ABookingType, TBookingSeat &ASeat);
    void ChooseBookingTable(TBookingSeat &ASeat, int32_t ATableId) const;
    // The back office's answer to a booked party's arrival, refused unless it checked the party
    // in (AReleased: the reservation was let go) and its bill was loaded here; else the bar
    // names the party's table and a sync is asked for.
    static TSaleOutcome BookingArrival(bool ACheckedIn, bool AReleased, bool ABillLoaded,
                                       const std::string &AError, const std::string &ATableName);

    // --- the card key: its way by the active provider, and the card reader's payment from its
    // journal to the settled bill (uSaleSessionCard.cpp) ---
    // The card provider as the card key tells them apart.
    enum TCardProvider {
        cpExternalTerminal,
        cpCardReader,
        // One with an integrated connector this till does not have.
        cpIntegrated,
        // One whose connector is still to come.
        cpPlanned,
        cpUnsupported,
    };
    enum TCardKeyWay {
        // The refund is settled by card.
        ckRefund,
        // The card tender is only recorded; the payment is taken on a separate terminal.
        ckExternalTerminal,
        ckCardReader,
        // Refusal says why.
        ckRefused,
    };
    struct TCardKeyRoute {
        TCardKeyWay Way = ckRefused;
        TSaleOutcome Refusal;
    };
    // The card key's way with AProvider active; AProviderName names it when it cannot take the
    // key. The external terminal is refused while a card-reader payment is unresolved.
    TCardKeyRoute CardKeyRoute(TCardProvider AProvider, const std::string &AProviderName);
    // The active provider, or the card reader's settings, could not be read: nothing is sent.
    static TSaleOutcome CardProviderUnreadable(const std::string &AError);
    static TSaleOutcome CardReaderSettingsUnreadable(const std::string &AError);
    // Where the card reader's payment left the bill.
    struct TCardReaderResult {
        enum TNext {
            // Outcome is shown; its RedrawPage asks for the action page.
            crShow,
            // The bill is settled and still in the session for its receipt.
            crSettled,
            // Nothing is due and no verified payment settles the bill: the external terminal's
            // card key takes it.
            crExternalTerminal,
        };
        TNext Next = crShow;
        TSaleOutcome Outcome;
        // The bill is read again and drawn once Outcome is shown.
        bool ReadBillAfter = false;
        // crSettled: the balance the bill was settled at.
        Currency FinalBalance;
    };
    // The card reader's payment of the current bill, just read: an unfinished payment in the
    // journal is finalised when verified or checked again, never charged twice; a bill with
    // nothing due is finalised by its latest verified payment; else a new payment of the keyed
    // amount (or the balance) runs. ATenderSaved runs (asking for a sync) once a verified payment's
    // tender and recovery marker are saved and the bill read again, before its balance is looked
    // at.
    TCardReaderResult
    TakeCardReaderPayment(ICardReaderPort &AReader,
                          const std::function<void(const TSaleOutcome &)> &ATenderSaved);

    // --- the manager menu, the till day and the rest of the screen's rules: which action a
    // manager's choice runs, the guards of the reads, the prompts and questions of the till day,
    // a cancelled sign-on, the locks of the line keys and a booked party's arrival
    // (uSaleSessionMenus.cpp) ---
    // What the manager menu offers, as the till runs it: the Z read is the standard one or, with
    // daily reconciliation, the one that counts the drawer and closes the till.
    enum TManagerAction {
        maNone,
        maOpenTill,
        maCashIn,
        maCashOut,
        maCancelTillOpening,
        maRefund,
        maXRead,
        maZRead,
        maReconciledZRead,
        maReports,
        maClockedInUsers,
    };
    // Only the clocked-in users and the final Z read are open to a clocked-out manager.
    static bool ManagerActionAllowedWhileClockedOut(TManagerAction AAction);
    // The action the till runs for the manager's choice (maNone runs nothing): refused with
    // "END OF DAY ACCESS ONLY" when a clocked-out manager may not run it, and for a refund while
    // daily reconciliation wants the till opened first.
    TSaleOutcome ManagerActionToRun(TManagerAction AChosen, bool ADailyReconciliation,
                                    TManagerAction &ARun);
    // The guards of each read, in the order the clerk meets them; Done when it may run.
    TSaleOutcome CheckXRead();
    TSaleOutcome CheckStandardZRead(const TAppPreferences &APreferences);
    TSaleOutcome CheckReconciledZRead(const TAppPreferences &APreferences);
    // The prompts of a cash movement's count and reason.
    struct TCashMovementPrompts {
        std::string CountTitle;
        std::string CountText;
        std::string ReasonTitle;
        std::string ReasonText;
    };
    // Refused while the till is closed; else APrompts for the movement's type.
    TSaleOutcome PrepareCashMovement(const std::string &AMovementType,
                                     TCashMovementPrompts &APrompts);
    // The sign-on keypad closed without a clerk: refused with "CLERK NOT SIGNED ON" unless a
    // clerk is still signed on, who stays.
    TSaleOutcome SignOnCancelled() const;
    // The question before the partial tender of APaid is cancelled.
    std::string CancelPartialTenderQuestion(Currency APaid) const;
    // The clocked-in clerk AEntryId names among AShifts, and the question before the clerk is
    // forced off the clock; false when the entry is not among them.
    static bool ForceClockOffQuestion(const TAttendanceShiftArray &AShifts, int32_t AEntryId,
                                      std::string &AUserName, std::string &AQuestion);
    // The keys that change the bill's lines, with the guards that lock an online-order, booking
    // or card-payment bill: a product key's once its bill is current, the add-on, discount and
    // subtotal keys'.
    TSaleOutcome CheckProductKeySale();
    TSaleOutcome AddOnKey(const TPosActionButton &AButton);
    TSaleOutcome DiscountKey(const std::string &AFunctionCode, const std::string &ACaption);
    TSaleOutcome SubtotalKey();
    // A booked party whose bill was imported already: refused with a box once the bill was
    // completed; else open it.
    TSaleOutcome CheckImportedBookingBill(int32_t ABillId);
    // The back office's part of a booked party's arrival, which the screen supplies.
    struct TBookingArrivalSteps {
        // The back office checks the party in; false with AError when it did not, and
        // ASafeToRelease when it marked the refusal safe.
        std::function<bool(std::string &AError, bool &ASafeToRelease)> CheckIn;
        // The reserved bill and table let go after a refusal; true when released.
        std::function<bool(bool ASafeToRelease)> Release;
        // The confirmed booking's items on the reserved bill; false with AError.
        std::function<bool(std::string &AError)> Import;
        // The failure noted on the reservation.
        std::function<void(const std::string &AError)> RecordError;
    };
    // Checks the party in: a refusal lets the reservation go, a check-in imports the bill, and a
    // reservation neither let go nor imported keeps the error for the retry. The outcome is
    // BookingArrival's for ATableName.
    static TSaleOutcome ArriveBookedParty(const TBookingArrivalSteps &ASteps,
                                          const std::string &ATableName);

    // --- the tender keys: which way the cash, quick-cash and cheque keys go, in the order the
    // clerk meets their checks and dialogs, the refund-reason box's answer, the cancel-tender
    // key's question and the drawer's failure (uSaleSessionKeys.cpp) ---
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
    // The cash key: a bill with items, no card-reader payment unresolved, then refund mode's
    // cash refund, a prepaid bill's offer, and the balance due (nothing due is refused).
    TTenderKeyRoute CashKeyRoute();
    // A quick-cash key of AAmount: in refund mode the cash key's way, else the tender of AAmount.
    TTenderKeyRoute QuickCashKeyRoute(Currency AAmount);
    // The cheque key: refund mode's cheque refund first, then the cash key's checks and the
    // keyed tender's way. A tender's amount is read with KeyedTenderAmount.
    TTenderKeyRoute ChequeKeyRoute();
    // The cheque or card key once the bill is ready: a trainee's bill is thrown away, anyone
    // else's takes APayment.
    TTenderKeyRoute KeyedTenderRoute(const TTenderPayment &APayment) const;
    // The tender about to be recorded: CheckTender, no card-reader payment unresolved, no
    // prepaid bill, and a trainee's bill thrown away instead.
    TTenderKeyRoute TenderRoute(const TTenderPayment &APayment);
    // The refund-reason box closed: without a reason (AChosen false) refund mode ends as
    // CancelRefund ends it, and Done is false with its bar and redraw; with one the refund's
    // journal block is written before the refund is settled.
    TSaleOutcome RefundReasonAnswered(bool AChosen, const std::string &APaymentMethod,
                                      const std::string &AReason);
    // The cancel-tender key with the bill read again: the partial tender to cancel (APaid),
    // refused while a card-reader payment is unresolved too; Done when its question is asked.
    TSaleOutcome AskCancelPartialTender(Currency &APaid);
    // The drawer did not open: AError on the bar and in the warning.
    static TSaleOutcome DrawerNotOpened(const std::string &AError);

    // --- the till day's and the bookings' last rules: the till day's fixed questions and count
    // prompts, the movement a cash key records, a booked party's way to its bill, what the till
    // brings up to date after an editor and the card reader's footer line
    // (uSaleSessionDayKeys.cpp) ---
    // A cash count's dialog: its title and what it asks for.
    struct TCountPrompt {
        std::string Title;
        std::string Text;
    };
    // The opening float's count, naming the float the last day kept.
    TCountPrompt OpeningCountPrompt();
    // The movement type the cash in or cash out action records; empty for any other action.
    static std::string CashMovementType(TManagerAction AAction);
    // The question before an opening counted wrongly is undone.
    static std::string CancelTillOpeningQuestion();
    // The questions before the standard and the reconciled Z read.
    static std::string StandardZReadQuestion();
    static std::string ReconciledZReadQuestion();
    // A Z read confirmed opens the drawer: to take the day's cash, or to count it.
    static TSaleOutcome ZReadConfirmed();
    // The reconciled read's counts: the drawer as it is, then the float for the next day.
    static TCountPrompt DrawerCountPrompt();
    static TCountPrompt NextFloatCountPrompt();
    // The till-day printouts, and the box when one fails: the read or the closing it prints
    // stays stored; a copy receipt not printed is not journalled.
    enum TTillDayPrint { tpStandardZ, tpReconciledZ, tpCopyReceipt };
    static TSaleOutcome TillDayPrintFailed(TTillDayPrint APrint, const std::string &AError);
    // No bookings are cached on the till yet: a sync is asked for and the box says to try
    // again after it.
    static TSaleOutcome NoBookingsCached();
    // The id of a cached booking; 0 when it has no whole-number id.
    static int64_t BookingIdOf(const nlohmann::ordered_json &ABooking);
    // A booked party's reservation on this till: its bill, table and arrival key.
    struct TBookingReservation {
        int32_t BillId = 0;
        int32_t TableId = 0;
        std::string TableName;
        std::string Key;
        bool Imported = false;
    };
    // The reads and writes of seating a booked party, which the screen supplies.
    struct TBookedPartySteps {
        // The booking's reservation on this till; false when it has none.
        std::function<bool(int64_t ABookingId, TBookingReservation &AReservation)> LoadReservation;
        // The free table the clerk chose; false when none was chosen.
        std::function<bool(const TPosTableSummaryArray &AFreeTables, int32_t &ATableId)>
            ChooseTable;
        // An empty bill and an arrival key reserved for the party at AReservation's table (0
        // for none); false with AError.
        std::function<bool(TBookingReservation &AReservation, std::string &AError)> Reserve;
    };
    // Where a booked party goes: refused with what Outcome shows (nothing when no table was
    // chosen); else its reservation, which is checked in (CheckIn) or, imported already, whose
    // bill only opens.
    struct TBookedParty {
        TSaleOutcome Outcome;
        int64_t BookingId = 0;
        TBookingReservation Reservation;
        bool CheckIn = false;
    };
    // A booking reserved already keeps its bill and table; else the party is seated (at a table
    // chosen from the free ones for a table booking) and a bill reserved for it.
    TBookedParty SeatBookedParty(const nlohmann::ordered_json &ABooking,
                                 const TBookedPartySteps &ASteps);
    // The editors and stock entries of the configuration menu, as far as what a save brings up
    // to date.
    enum TEditorKind {
        ekPreferences,
        ekClerks,
        ekRefundReasons,
        ekOrderLocations,
        ekMenuLevels,
        ekStockIn,
        ekWaste,
        ekTransferStock,
        ekTransferLocations,
        ekPlus,
        ekAddOns,
        ekOptionItems,
        ekOptionMenus,
        ekReceiptSettings,
        ekTestReceiptPrinter,
        ekCardPayments,
        ekKitchenPrinters,
    };
    // What the till brings up to date once an editor stored something, in this order: the
    // default page made the page on show, the page drawn again, the bill read again, the card
    // reader's footer line; then Outcome, with its sync and its bar.
    struct TEditorSaved {
        bool DefaultPage = false;
        bool ReloadPage = false;
        bool ReloadBill = false;
        bool CardFooter = false;
        TSaleOutcome Outcome;
    };
    static TEditorSaved EditorSaved(TEditorKind AEditor);
    // The layout of the page APageTitle names was saved; the page is drawn again after.
    static TSaleOutcome LayoutSaved(const std::string &APageTitle);
    // The footer's card-reader line for the active provider, which AProviderCode names
    // ("SUMUP", "WORLDPAY", ...), and the line while the provider cannot be read.
    static std::string CardProviderFooter(TCardProvider AProvider,
                                          const std::string &AProviderCode);
    static std::string CardProviderUnreadableFooter();

    // --- the till day, one call per manager action (uSaleSessionDayKeys.cpp) ---
    // The till day's manager actions. A store refusal of the step that writes ends the action
    // in a warning box, with nothing after it done.
    TSaleDraw OpenTillDay(ISaleDialogPort &ADialogs);
    // Cash in or out (AAction maCashIn or maCashOut): its count and reason asked, then stored.
    TSaleDraw MoveTillCash(TManagerAction AAction, ISaleDialogPort &ADialogs);
    // An opening counted wrongly undone, once confirmed.
    TSaleDraw CancelTillOpeningDay(ISaleDialogPort &ADialogs);
    TSaleDraw XRead(bool ADailyReconciliation, ISaleDialogPort &ADialogs);
    // A Z read stored: print Summary (Print), then draw Draw.
    struct TZRead {
        TSaleDraw Draw;
        bool Print = false;
        TPosReadSummary Summary;
    };
    // The standard Z read: its guards and question, the drawer opened, the figures shown and
    // the read stored.
    TZRead StandardZRead(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The till closed by the reconciled Z read: print Summary (Print), then draw Draw.
    struct TReconciledZRead {
        TSaleDraw Draw;
        bool Print = false;
        TPosReconciliationSummary Summary;
    };
    // The reconciled Z read: its guards and question, the drawer opened, the drawer and the next
    // day's float counted, the figures confirmed, the till closed.
    TReconciledZRead ReconciledZRead(const TAppPreferences &APreferences,
                                     ISaleDialogPort &ADialogs);
    // The clocked-in clerks of the till group, each chosen forced off the clock once confirmed,
    // until none is chosen.
    TSaleDraw ForceClockOffs(int32_t ATillGroupNumber, ISaleDialogPort &ADialogs);

    // --- the tender keys, one call each (uSaleSessionKeys.cpp): a refund finished, a prepaid
    // bill completed or a trainee's bill thrown away where the key goes that way ---
    TSaleDraw PressCash(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    TSaleDraw PressQuickCash(Currency AAmount, const TAppPreferences &APreferences,
                             ISaleDialogPort &ADialogs);
    TSaleDraw PressCheque(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The cheque or card key's payment keyed (or the balance due) once the bill is ready.
    TSaleDraw PressKeyedTender(const TTenderPayment &APayment, const TAppPreferences &APreferences,
                               ISaleDialogPort &ADialogs);
    // Goes a tender key's way; true when the payment is to be taken.
    bool FollowTenderRoute(const TTenderKeyRoute &ARoute, const TAppPreferences &APreferences,
                           ISaleDialogPort &ADialogs);
    // The bill's order location asked for when it needs one; false when none was given.
    bool EnsureLocation(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // A refund finished by a tender key: its reason asked, settled, drawn.
    void FinishRefundKey(const std::string &APaymentMethod, const std::string &APaymentCaption,
                         const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // A prepaid bill's offer shown and, once confirmed, the bill completed; false when the bill
    // is not prepaid.
    bool OfferPrepaid(const TPrepaidOffer &AOffer, const TAppPreferences &APreferences,
                      ISaleDialogPort &ADialogs);
    // A bill the store did not settle drawn as read again, then the outcome; its journal
    // correction last.
    void DrawKeptOpen(const TSaleOutcome &AOutcome, ISaleDialogPort &ADialogs);
    // The completed bill's message, its change on the context line.
    void DrawFinalized(Currency AFinalBalance, bool AReceiptPrinted, ISaleDialogPort &ADialogs);
    // After an order: the clerk signed off when the till is set to.
    void DrawPostOrderSignOff(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);

private:
    // The tender keys' shared steps.
    TSaleDraw TakeKeyedTender(TTenderPayment APayment, const TAppPreferences &APreferences,
                              ISaleDialogPort &ADialogs);
    // The tender recorded and, once nothing is left to pay, the bill completed and printed.
    void TakeTender(const TTenderPayment &APayment, const TAppPreferences &APreferences,
                    ISaleDialogPort &ADialogs);
    void ThrowAwayTrainingBill(const std::string &APaymentCaption,
                               const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    void CompletePrepaid(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);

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
