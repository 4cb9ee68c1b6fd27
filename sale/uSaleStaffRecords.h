// What the clerk's operations take and give back: the sign-on keypad's answer and the
// editors a clerk may open. No Qt.
#pragma once

#include <cstdint>
#include <string>

// Who the sign-on keypad accepted.
struct TSignOnAnswer {
    int32_t UserId = 0;
    int32_t UserNumber = 0;
    std::string Name;
    bool IsManager = false;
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
