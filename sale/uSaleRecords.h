// What the sale session's operations take and give back: the bill on show, the outcome the
// screen draws, tenders, totals, tables, prepaid bills and the card reader's payments. No Qt.
#pragma once

#include "uTillState.h"
#include "uposmodel.h"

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

// An amount keyed on the keypad as the till reads it; false for an entry that is not one.
using TKeyedAmountReader = std::function<bool(const std::string &, Currency &)>;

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
