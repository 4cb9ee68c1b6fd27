// The keys sale entry reads: a function key's kind and what it carries, and the chooser of a
// product's options. No Qt.
#pragma once

#include "uCatalogueRecords.h"
#include "uCurrency.h"

#include <cstdint>
#include <functional>
#include <string>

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
