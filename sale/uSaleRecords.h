// What the sale session's operations take and give back: the bill on show, the outcome the
// screen draws, tenders, totals, tables, prepaid bills and the card reader's payments. No Qt.
#pragma once

#include "uBillRecords.h"
#include "uCatalogueRecords.h"
#include "uTillState.h"

#include <cstdint>
#include <functional>
#include <string>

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
    // The cash drawer opens (when one is enabled) and a back-office sync is asked for: after
    // the journal line, before the box and the bar.
    bool OpenDrawer = false;
    bool RequestSync = false;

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
    // The bar (and box) to show; after tsKeptOpen its JournalEvent corrects the block already
    // written: write it after the bar and the box.
    TSaleOutcome Outcome;
};

// Who the sign-on keypad accepted.
struct TSignOnAnswer {
    int32_t UserId = 0;
    int32_t UserNumber = 0;
    std::string Name;
    bool IsManager = false;
};

// The register's three totals lines as shown, and the paid line when it shows.
struct TBillTotals {
    std::string Subtotal;
    std::string Tax;
    std::string Total;
    // Empty while the paid line is hidden.
    std::string Paid;
};

// A bill on its way to a table: the table (0 until chosen), the free tables to choose from,
// and the customer's name (empty until given).
struct TTableStoring {
    int32_t TableId = 0;
    std::string TableName;
    TPosTableSummaryArray FreeTables;
    std::string CustomerName;
};

// The deliberate reprint of an online order's failed kitchen ticket.
struct TOnlineReprint {
    std::string Reference;
    std::string Question;
    std::string OrderKey;
};

// What the payment keys do with a bill already paid online or by its booking deposit:
// nothing when not Handled; else the refusal to show, or the question whose Yes completes it.
struct TPrepaidOffer {
    bool Handled = false;
    TSaleOutcome Refusal;
    std::string Question;
};

// Completing a prepaid bill: how it is paid and the balance the verified tender covers.
struct TPrepaidCompletion {
    std::string PaymentMethod;
    std::string PaymentCaption;
    Currency Balance;
};

// The card reader's money as its settings name it: the currency and its minor unit (0 to 4
// decimals).
struct TCardReaderMoney {
    std::string CurrencyCode;
    int32_t MinorUnit = 2;
};

// A card-reader payment the service verified, as its journal keeps it.
struct TCardReaderPayment {
    int32_t BillId = 0;
    int64_t AmountMinor = 0;
    std::string CurrencyCode;
    int32_t MinorUnit = 0;
    std::string TransactionId;
};

// The till's latest completed bill, read for its copy receipt.
struct TPreviousReceipt {
    int32_t BillId = 0;
    TPosBillSummary Summary;
    TPosBillLineArray Lines;
    TPosBillTenderArray Tenders;
};

// Where a booked party arriving now sits: the table chosen (0 for none), from the free tables
// when the booking is for a table and the till has tables.
struct TBookingSeat {
    bool AskTable = false;
    TPosTableSummaryArray FreeTables;
    int32_t TableId = 0;
    std::string TableName;
};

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

// One item of each of the product's option menus with items, as AChoose picks it, goes on
// the line just rung up (none when the store added no line, 0); a menu cancelled (AChoose
// false) ends the asking. AAdded runs after each item. True when an option was added.
using TOptionChooser =
    std::function<bool(const TPosOptionMenu &, const TPosModifierArray &, int32_t &)>;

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

// The prompts of a cash movement's count and reason.
struct TCashMovementPrompts {
    std::string CountTitle;
    std::string CountText;
    std::string ReasonTitle;
    std::string ReasonText;
};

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

// A cash count's dialog: its title and what it asks for.
struct TCountPrompt {
    std::string Title;
    std::string Text;
};

// The till-day printouts, and the box when one fails: the read or the closing it prints
// stays stored; a copy receipt not printed is not journalled.
enum TTillDayPrint { tpStandardZ, tpReconciledZ, tpCopyReceipt };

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
    std::function<bool(const TPosTableSummaryArray &AFreeTables, int32_t &ATableId)> ChooseTable;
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
