// What the sale session asks the clerk while a key's rule runs, and what it has the screen draw
// before it asks again. The till answers with its touch dialogs; the sale tests with a script.
// No Qt.
#pragma once

#include "uAgeCheck.h"
#include "uBillRecords.h"
#include "uCatalogueRecords.h"
#include "uMoneyText.h"
#include "uSaleRecords.h"
#include "uSaleStaffRecords.h"
#include "uSaleTillDayRecords.h"
#include "uStaffRecords.h"
#include "uTillSessionRecords.h"

#include <cstdint>
#include <functional>
#include <string>

// What the screen draws of an operation, in this order: the bill, the register rows as the
// session holds them, the totals, the outcome (its journal line, drawer, sync, box and bar), the
// price query's rows, the action page, the header, the context line, and the register row of a
// bill line selected.
struct TSaleDraw {
    // The current bill drawn afresh: rows, totals, header, context line and its bar.
    bool Bill = false;
    bool Rows = false;
    bool Totals = false;
    TSaleOutcome Outcome;
    // The outcome is a change of clerk: a detached trading view, the header and context line.
    bool Clerk = false;
    bool PriceQueryRows = false;
    bool ActionPage = false;
    bool Header = false;
    bool Context = false;
    int32_t SelectLineId = 0;

    static TSaleDraw Of(const TSaleOutcome &AOutcome)
    {
        TSaleDraw Draw;
        Draw.Outcome = AOutcome;
        return Draw;
    }
};

// The add-on picker over one product: picking adds each tap to the bill line, a price query's
// only reports it.
struct TAddOnPick {
    std::string ItemName;
    TPosModifierArray AddOns;
    // The line the picks go on; 0 in a price query.
    int32_t BillLineId = 0;
    // The picker stays open after a pick.
    bool Persist = false;
    // The add-on as stored now; false when it is gone.
    std::function<bool(int32_t AModifierId, TPosModifier &AModifier)> Find;
    // Picking: one more of the add-on on the line, then Added once it is there.
    std::function<void(int32_t AModifierId)> Add;
    std::function<void()> Added;
    // A price query: the add-on tapped.
    std::function<void(const TPosModifier &AModifier)> Report;
};

// A settled bill's last work on the till's devices.
struct TBillFinish {
    bool OpenDrawer = false;
    // The receipt of the bill still in the session, at this balance (below 0 is change).
    Currency FinalBalance;
    bool KitchenTicket = false;
};

class ISaleDialogPort {
public:
    virtual ~ISaleDialogPort() = default;

    // The price an open-price product is sold at; false when the clerk cancelled.
    virtual bool KeyPrice(const std::string &AProductName, Currency &APrice) = 0;
    // One item of an option menu for AItemName; false when cancelled or all are out of stock.
    virtual bool ChooseOption(const std::string &AItemName, const TPosOptionMenu &AMenu,
                              const TPosModifierArray &AItems, int32_t &AItemId) = 0;
    // The add-on picker on a line just rung up; true when at least one was added.
    virtual bool PickAddOns(const TAddOnPick &APick) = 0;
    // The add-ons of the product a price query asks about, each tap reported.
    virtual void QueryAddOns(const TAddOnPick &APick) = 0;
    // A Yes or No question; true for Yes.
    virtual bool Confirm(const std::string &AQuestion) = 0;
    // A Yes or No question in a box of its own title; true for Yes.
    virtual bool ConfirmTitled(const std::string &ATitle, const std::string &AQuestion) = 0;
    // A cash count; false when cancelled.
    virtual bool CountCash(const std::string &ATitle, const std::string &AText,
                           TCashCount &ACount) = 0;
    // A reason typed in a text box; false when cancelled.
    virtual bool KeyReason(const std::string &ATitle, const std::string &AText,
                           std::string &AReason) = 0;
    // The cash handed over for ADue; false when cancelled.
    virtual bool KeyCashAmount(Currency ADue, Currency &AAmount) = 0;
    // A refund's reason from the stored ones; false when none was chosen.
    virtual bool ChooseRefundReason(const TRefundReasonArray &AReasons, std::string &AReason) = 0;
    // A clocked-in clerk's shift; false when none was chosen.
    virtual bool ChooseClockedInClerk(const TAttendanceShiftArray &AShifts, int32_t &AEntryId) = 0;
    // A table of the plan; false when none was chosen.
    virtual bool ChooseTable(const TPosTableSummaryArray &ATables, int32_t &ATableId) = 0;
    // The bill's order location; false when none was chosen.
    virtual bool ChooseLocation(const TOrderLocationArray &ALocations, int32_t &ALocationId,
                                std::string &ALocationName) = 0;
    // The drawer opened when asked, then the receipt (and the kitchen ticket when asked)
    // printed, waiting for a dead printer once between them; true when the receipt printed.
    virtual bool FinishBill(const TBillFinish &AFinish) = 0;
    // A copy of a completed bill's receipt printed; false with the printer's words.
    virtual bool PrintReceiptCopy(const TPreviousReceipt &AReceipt, std::string &AError) = 0;
    // A read's figures shown until the clerk closes them.
    virtual void ShowRead(const std::string &ATitle, const TPosReadSummary &ASummary) = 0;
    // A number typed in a keypad box; false when cancelled. AText is as typed.
    virtual bool KeyNumber(const std::string &ATitle, const std::string &APrompt,
                           std::string &AText) = 0;
    // The clerk the sign-on keypad accepted; false when it closed without one.
    virtual bool SignOn(TSignOnAnswer &AAnswer) = 0;
    // A kitchen message typed on the keyboard; false when cancelled.
    virtual bool KeyKitchenMessage(std::string &AMessageText) = 0;
    // The age check the clerk filled in; false when cancelled.
    virtual bool CheckAge(TAgeCheckDetails &ADetails) = 0;
    // The manager menu's choice, from the end-of-day menu alone when ARestrictedEndOfDay;
    // maNone when it closed without one.
    virtual TManagerAction ChooseManagerAction(bool ARestrictedEndOfDay) = 0;
    // A bill of the open bills; false when none was chosen.
    virtual bool ChooseOpenBill(const TPosBillSummaryArray &ABills, int32_t &ABillId) = 0;
    // A Yes or No warning in a box of its own title; true for Yes.
    virtual bool ConfirmWarning(const std::string &ATitle, const std::string &AQuestion) = 0;
    // The kitchen ticket of the bill in the session printed; false with AError when it was not.
    virtual bool PrintKitchenTicket(std::string &AError) = 0;

    // The operation so far, drawn before it asks again.
    virtual void Draw(const TSaleDraw &ADraw) = 0;
};
