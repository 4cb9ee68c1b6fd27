// The bill on show: opening, reading and forgetting it, its totals and the register rows drawn
// for it, the row selection and the header and context texts.
#pragma once

#include "uAgeCheck.h"
#include "uBillRecords.h"
#include "uSaleDialogPort.h"
#include "uSaleEntryState.h"
#include "uSaleRecords.h"
#include "uSaleSessionPart.h"
#include "uSettingsRecords.h"
#include "uTillState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICardReaderPort;
class TSaleStaff;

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

// The register's three totals lines as shown, and the paid line when it shows.
struct TBillTotals {
    std::string Subtotal;
    std::string Tax;
    std::string Total;
    // Empty while the paid line is hidden.
    std::string Paid;
};

// The text of the register grid's first column: quantity, two blanks and description.
std::string RegisterRowDescriptionText(const TRegisterRow &ARow);

// What the screen draws of the bill on show, read in one go; the register rows and their
// selection are the session's register.
struct TBillView {
    bool HasBill = false;
    // A bill still "OPEN": the only one whose lines may change.
    bool Open = false;
    // The customer, table, online order or bill number; "Bill <n> complete"; "No bill".
    std::string Header;
    // The keypad entry, change, refund, deposit credit or remaining balance; empty for none.
    std::string Context;
    TBillTotals Totals;
    // Who must sign on, or that the till is ready without a bill; no bar over a bill.
    TSaleOutcome Bar;
};

// How the register rows are brought up to date with the bill before they are drawn.
enum TBillRefresh {
    // Built afresh from the bill, unless a completed bill holds them.
    brRows,
    // Built from the bill and held: a completed or cancelled bill stays on show.
    brHold,
    // A bill just read: the register released when there is one, then built afresh.
    brRelease,
    // The bill read afresh from the store, then as brRelease.
    brRead,
};

// Which open bill a key rings onto.
enum TBillOpening {
    // The new-bill key: the current bill while it is open and still empty, else a new one.
    boNewBill,
    // The current bill while it is still open in the store, else a new one.
    boKeepOpen,
};

class TSaleCurrentBill : public TSaleSessionPart {
public:
    TSaleCurrentBill(TStore &AStore, const TNumberFormat &ANumberFormat)
        : TSaleSessionPart(AStore, ANumberFormat)
    {
    }
    // The clerk who claims and opens bills, and the keypad entry, price query and modes the
    // bill on show draws; both are built after the bill, which they use.
    void Attach(const TSaleStaff &AStaff, ISaleEntryState &AEntry);

    // The bill as last read and the register rows drawn for it; only this object changes them.
    const TCurrentBill &Bill() const { return FBill; }
    const TRegisterView &Register() const { return FRegister; }
    // Nothing on show, as the till starts.
    void Reset();

    // The bill on show as the screen draws it.
    TBillView View() const;
    void Refresh(TBillRefresh AHow);
    // An open bill made current, claimed and read, the register released and the bill drawn
    // when it changed; the bar names a new bill.
    TSaleDraw StartBill(TBillOpening AOpening);

    bool HasBill() const;
    // A current bill that is still "OPEN": the only bill whose lines may change.
    bool BillIsOpen() const;
    // A bill is current and, as last read, settled: paid or refunded.
    bool BillIsSettled() const;
    // The selected line belongs to the open bill on screen.
    bool SelectedLineIsOnOpenBill() const;
    // Drops the bill from the session only; the bill stays as it is in the store. The keypad
    // entry goes too unless kept.
    void ForgetBill(bool AKeepKeypadEntry = false);
    // Reads the current bill afresh: its summary, lines, tenders and kitchen messages; the
    // selection goes. False when the store has no such bill, which leaves none of its rows.
    bool ReloadBill();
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
    // The new-bill key: the current bill while it is open and still empty, else a new one,
    // which the bar names. Either way the bill is current, claimed and read.
    TSaleOutcome OpenNewBill();
    // Makes ABillId the current bill, claimed for the signed-on clerk, and reads it.
    void OpenBill(int32_t ABillId);
    // The bill as last read is open in the signed-on clerk's name, so claiming it would
    // change nothing.
    bool HeldBySignedOnClerk() const;
    // Keeps a current bill still open in the store, else opens one as OpenNewBill; Redraw is
    // srRegister when the bill on show changed.
    TSaleOutcome EnsureBill();
    // The totals of the refund, the price query or the bill on show.
    TBillTotals Totals() const;
    // A completed bill stays on the register: its rows as they are now, held.
    void HoldRegister();
    void ReleaseRegister();
    // The completed bill's number is kept for the header once the bill has gone.
    void RememberCompletedBill();
    // The customer, table, online order or bill number; "Bill <n> complete" while a completed
    // bill is held; "No bill".
    std::string BillHeaderText() const;
    // The VAT lines of the totals show while VAT is charged at a rate.
    static bool ShowsVat(const TAppPreferences &APreferences);
    // The register rows of the current bill drawn afresh, unless a completed bill holds them.
    void RefreshBillRows();
    // The register row ARow clicked: its line (or add-on) selected; rows held after a sale or a
    // cancellation, and rows past the end, select nothing.
    void SelectRegisterRow(int ARow);
    // The line ALineId (or its add-on AModifierLineId) selected, as a row touch selects it.
    void SelectLine(int32_t ALineId, int32_t AModifierLineId = 0);
    void ClearSelection();
    // The selected line, or the selected add-on under it, taken off the open bill.
    TSaleOutcome RemoveSelectedLine();
    // The lines, or the summary, of the bill on show read again; false when the store has no
    // such bill.
    void ReloadLines();
    bool ReloadSummary();
    // The bill on show is marked for refund.
    void MarkRefundNotes(const std::string &ANotes);
    // The settled bill as the receipt names it: who took it and how it was paid (kept when
    // APaymentMethod is empty, unless AEvenEmpty).
    void RecordSettlement(const std::string &APaymentMethod, bool AEvenEmpty = false);
    // The change, and a finished refund's total, the register shows for the completed bill.
    void RememberChange(Currency AChange);
    void RememberRefundTotal(Currency ATotal);
    // The bill stops being current but its lines stay on show until read again (a bill stored
    // at a table, the day's last bill).
    void LetGoOfBill();
    // The price query's rows on the register: the product asked about, its add-ons and their
    // total.
    void ShowPriceQuery(const TPriceQuery &AQuery);
    // The register's rows kept as they are (a price query runs) or let go, without building
    // them or forgetting the completed bill.
    void HoldRows(bool AHeld);

private:
    const TClerkSession &Clerk() const;
    bool SignedOn() const;
    // The current bill is still open in the store; its summary is read again when it is.
    bool CurrentBillStillOpen();
    // The current bill when it is open and has no lines yet, else 0.
    int32_t EmptyOpenBillId();
    // The bar over a bill drawn afresh: who must sign on, or that the till is ready when it
    // has no bill; none over a bill.
    TSaleOutcome ShownBillBar() const;
    // The register rows of the current bill: lines, add-ons and discounts in whole pence that
    // add up to the total shown; "No items" for none.
    void BuildBillRows();
    // The keypad entry, the change or refund of a held bill, or the bill's deposit credit,
    // change or remaining balance.
    std::string ContextText() const;

    TCurrentBill FBill;
    TRegisterView FRegister;
    const TSaleStaff *FStaff = nullptr;
    ISaleEntryState *FEntry = nullptr;
};
