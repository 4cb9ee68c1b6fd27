// The current bill: the screen's copy kept in step with the store, its totals and selected
// row, removing a line, cancelling, the open-bill list, the table plan, parking a bill at a
// table, the order location, and the guards that keep online-order, booking and card-payment
// bills from being changed.
#include "uMainPOS.h"

#include "uCoreStore.h"
#include "uPosDialogs.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStore.h"
#include "uSumUpRoutines.h"

#include <QLabel>
#include <QString>
#include <QTableWidget>

namespace {

const char CANCEL_ORDER_REASON[] = "CANCEL ORDER";
const char ONLINE_ORDERING_SERVICE[] = "Online Orders";
constexpr int CUSTOMER_NAME_CHARACTERS = 160;
constexpr int SAFE_ERROR_CHARACTERS = 500;
// A paid amount within 0.0040 of zero is not shown.
const Currency PAID_TOLERANCE = Currency::FromRaw(40);

Currency Absolute(Currency AValue)
{
    return AValue < Currency() ? -AValue : AValue;
}

// At most ACount whole characters of UTF-8 text.
std::string FirstCharacters(const std::string &AText, int ACount)
{
    const QString Text = QString::fromStdString(AText);
    if (Text.size() <= ACount)
        return AText;
    // Cut between code points, never inside a surrogate pair.
    int Units = 0;
    int Characters = 0;
    while (Units < Text.size() && Characters < ACount) {
        Units += Text.at(Units).isHighSurrogate() && Units + 1 < Text.size() ? 2 : 1;
        ++Characters;
    }
    return Text.left(Units).toStdString();
}

std::string BillNumberText(const TPosBillSummary &ABill)
{
    return "BILL " + std::to_string(ABill.DisplayBillNo);
}

} // namespace

bool TfrmMainPOS::HasCurrentBill() const
{
    return FSale.HasBill();
}

bool TfrmMainPOS::CurrentBillIsOpen() const
{
    return FSale.BillIsOpen();
}

bool TfrmMainPOS::SelectedLineIsOnOpenBill() const
{
    return FSale.SelectedLineIsOnOpenBill();
}

void TfrmMainPOS::ForgetCurrentBillOnScreen(bool AKeepKeypadEntry)
{
    FSale.ForgetBill(AKeepKeypadEntry);
}

// --- opening and loading ---

void TfrmMainPOS::EnsureCurrentBill()
{
    if (!FSale.CurrentBillStillOpen())
        OpenNewBill();
}

void TfrmMainPOS::OpenNewBill()
{
    ClearRegisterHold();
    if (const int32_t EmptyBillId = FSale.EmptyOpenBillId()) {
        OpenBillById(EmptyBillId);
        return;
    }
    OpenBillById(FSale.CreateBill());
    ShowMessageBar("NEW BILL OPENED", BillNumberText(FSale.Bill().Summary));
}

void TfrmMainPOS::OpenBillById(int32_t ABillId)
{
    ClearRegisterHold();
    FSale.TakeBill(ABillId);
    RefreshCurrentBill();
}

void TfrmMainPOS::RefreshCurrentBill()
{
    if (FSale.ReloadBill())
        ClearRegisterHold();
    RefreshBillGrid();
    UpdateTotals();
    UpdateHeader();
    UpdateContext();
    if (!FSale.SignedOn())
        ShowMessageBar("CLERK NOT SIGNED ON", "");
    else if (!HasCurrentBill())
        ShowMessageBar("READY", "");
}

// --- drawing ---

void TfrmMainPOS::RefreshBillGrid()
{
    if (!FSale.Register().Held)
        BuildRegisterRowsForCurrentBill();
    ApplyRegisterRowsToGrid();
}

void TfrmMainPOS::UpdateTotals()
{
    if (!lblSubTotal || !lblTax || !lblDisplayTotal || !lblTotal)
        return;
    const auto SetLine = [this](QLabel *ALabel, const std::string &APrefix, Currency AAmount) {
        ALabel->setText(QString::fromStdString(APrefix + Money(AAmount, FStore.CurrencyCode())));
    };
    const auto HidePaid = [this] {
        lblTotal->clear();
        lblTotal->hide();
    };
    // The subtotal shown is the total shown less the VAT shown, so the three add up.
    if (FSale.Modes().Refund) {
        SetLine(lblSubTotal, "Subtotal  -", ShownSubtotal(FSale.Bill().Summary));
        SetLine(lblTax, "VAT  -", FSale.Bill().Summary.Tax);
        SetLine(lblDisplayTotal, "Refund  -", FSale.Bill().Summary.Total);
        HidePaid();
    } else if (FSale.PriceQuery().Active) {
        SetLine(lblSubTotal, "Subtotal  ", Currency());
        SetLine(lblTax, "VAT  ", Currency());
        // The price-query total: the product's price and the add-ons picked with it.
        const Currency Total =
            FSale.PriceQuery().ProductId == 0
                ? Currency()
                : FSale.PriceQuery().BasePrice + FSale.PriceQuery().ModifierTotal;
        SetLine(lblDisplayTotal, "Total  ", Total);
        HidePaid();
    } else if (FSale.Bill().Summary.Id != 0) {
        SetLine(lblSubTotal, "Subtotal  ", ShownSubtotal(FSale.Bill().Summary));
        SetLine(lblTax, "VAT  ", FSale.Bill().Summary.Tax);
        SetLine(lblDisplayTotal, "Total  ", FSale.Bill().Summary.Total);
        if (Absolute(FSale.Bill().Summary.PaidAmount) > PAID_TOLERANCE) {
            SetLine(lblTotal, "Paid  ", FSale.Bill().Summary.PaidAmount);
            lblTotal->show();
        } else {
            HidePaid();
        }
    } else {
        SetLine(lblSubTotal, "Subtotal  ", Currency());
        SetLine(lblTax, "VAT  ", Currency());
        SetLine(lblDisplayTotal, "Total  ", Currency());
        HidePaid();
    }
    LayoutRegisterTotals();
    UpdateKeypadDisplay();
}

// --- register selection ---

void TfrmMainPOS::BillGridClick()
{
    FSale.Register().ClearSelection();
    if (!grdBill)
        return;
    const int Row = grdBill->currentRow();
    // Rows held after a sale or a cancellation belong to a finished bill: nothing to select.
    if (!FSale.Register().Held && HasCurrentBill() && Row >= 0 &&
        Row < static_cast<int>(FSale.Register().Rows.size())) {
        const TRegisterRow &Selected = FSale.Register().Rows[static_cast<size_t>(Row)];
        FSale.Register().SelectedLineId = Selected.BillLineId;
        FSale.Register().SelectedModifierLineId = Selected.ModifierLineId;
    }
    grdBill->viewport()->update();
}

void TfrmMainPOS::SelectRegisterRowForBillLine(int32_t ABillLineId)
{
    if (ABillLineId == 0 || !grdBill)
        return;
    for (size_t Index = 0; Index < FSale.Register().Rows.size(); ++Index) {
        const TRegisterRow &Row = FSale.Register().Rows[Index];
        if (Row.BillLineId == ABillLineId && Row.Kind != rrModifier) {
            grdBill->setCurrentCell(static_cast<int>(Index), 0);
            BillGridClick();
            return;
        }
    }
}

void TfrmMainPOS::ModifierPickerChanged(int32_t ABillLineId)
{
    RefreshCurrentBill();
    SelectRegisterRowForBillLine(ABillLineId);
}

// --- changing and closing the bill ---

void TfrmMainPOS::RemoveSelectedLine()
{
    if (!ShowRefusal(FSale.RequireOpenBill()))
        return;
    if (OnlineBillMutationBlocked() || SumUpBillMutationBlocked())
        return;
    const TSaleOutcome Outcome = FSale.RemoveSelectedLine();
    ShowOutcome(Outcome);
    if (Outcome.Done)
        RefreshCurrentBill();
}

void TfrmMainPOS::CancelCurrentBill()
{
    if (!HasCurrentBill()) {
        ShowMessageBar("OPEN A BILL FIRST", "");
        return;
    }
    if (OnlineBillCancellationBlocked())
        return;
    if (FStore.Sales().BillHasBookingArrival(FSale.Bill().Id, false)) {
        ShowWarningBox("An arrived booking stays open until its bill is paid. Pending arrivals "
                       "can be recovered from Bookings.");
        return;
    }
    if (SumUpBillMutationBlocked())
        return;
    if (!ConfirmBox("Cancel this order and close the bill?"))
        return;
    // The bill may have changed while the question was open.
    if (OnlineBillCancellationBlocked() || SumUpBillMutationBlocked())
        return;

    if (FSale.ClerkIsTrainee()) {
        FStore.Sales().DiscardTrainingBill(FSale.Bill().Id);
        ForgetCurrentBillOnScreen();
        // Nothing of the discarded bill stays in the register.
        RefreshBillGrid();
        UpdateTotals();
        UpdateHeader();
        UpdateContext();
        ShowMessageBar("TRAINING ORDER DISCARDED", "");
        return;
    }
    const std::string Reason = CANCEL_ORDER_REASON;
    const std::string Status = "BILL CLOSED | " + Reason;
    FSale.AppendSalesLog(FSale.TransactionLog(Status, Currency()));
    CaptureFinalRegisterSnapshot(Status, Currency());
    FStore.Sales().CancelOpenBill(FSale.Bill().Id, FSale.Clerk().UserId, FSale.Clerk().UserName,
                                  Reason);
    ForgetCurrentBillOnScreen();
    UpdateHeader();
    UpdateContext();
    ShowMessageBar("ORDER CANCELLED", "");
}

// --- open bills and tables ---

void TfrmMainPOS::ShowOpenBills()
{
    if (FSale.ClerkIsTrainee()) {
        ShowMessageBar("LIVE BILLS DISABLED", "TRAINING MODE");
        return;
    }
    const TPosBillSummaryArray Bills = FStore.Sales().LoadOpenBills();
    if (Bills.empty()) {
        ShowInformationBox("There are no open bills.");
        ShowMessageBar("NO OPEN BILLS", "");
        return;
    }
    int32_t BillId = 0;
    if (!SelectOpenBill(Bills, FStore.CurrencyCode(), BillId))
        return;
    OpenBillById(BillId);
    const std::string OrderNumber = TrimText(FSale.Bill().Summary.ExternalOrderNumber);
    if (!OrderNumber.empty())
        ShowMessageBar("ONLINE ORDER OPENED", OrderNumber);
    else
        ShowMessageBar("BILL REOPENED", BillNumberText(FSale.Bill().Summary));
    if (!OfferFailedOnlineOrderReprint())
        OfferPrepaidOnlineCompletion();
}

void TfrmMainPOS::ShowTablePlan()
{
    if (FSale.ClerkIsTrainee()) {
        ShowMessageBar("TABLES DISABLED", "TRAINING MODE");
        return;
    }
    const TPosTableSummaryArray Tables = FStore.Sales().LoadRestaurantTables();
    if (Tables.empty()) {
        ShowInformationBox("There are no tables configured.");
        ShowMessageBar("NO TABLES CONFIGURED", "");
        return;
    }
    int32_t TableId = 0;
    if (!SelectTablePlan(Tables, FStore.CurrencyCode(), TableId))
        return;
    const int32_t TableBillId = FStore.Sales().LoadOpenBillByTable(TableId);
    if (TableBillId != 0) {
        OpenBillById(TableBillId);
        ShowMessageBar("TABLE OPENED", FSale.Bill().Summary.TableName);
        return;
    }
    EnsureCurrentBill();
    if (!EnsureBillLocation())
        return;
    if (FStore.Sales().AssignBillToTable(FSale.Bill().Id, TableId)) {
        RefreshCurrentBill();
        ShowMessageBar("TABLE ASSIGNED", FSale.Bill().Summary.TableName);
        return;
    }
    // Another bill took the table meanwhile: open that one instead.
    const int32_t OtherBillId = FStore.Sales().LoadOpenBillByTable(TableId);
    if (OtherBillId != 0)
        OpenBillById(OtherBillId);
}

void TfrmMainPOS::StoreCurrentBillAtTable()
{
    if (FSale.ClerkIsTrainee()) {
        ShowMessageBar("STORE TABLE DISABLED", "TRAINING MODE");
        return;
    }
    if (FSale.Modes().Refund) {
        ShowMessageBar("FINISH OR CANCEL REFUND", "");
        return;
    }
    if (FSale.Bill().Id == 0 || !FStore.Sales().BillHasLines(FSale.Bill().Id)) {
        ShowInformationBox("There is no open order to store at a table.");
        ShowMessageBar("NO ORDER TO STORE", "");
        return;
    }
    if (!FStore.Sales().LoadBillSummary(FSale.Bill().Id, FSale.Bill().Summary)) {
        ShowWarningBox("The open bill could not be loaded.");
        return;
    }

    int32_t TableId = FSale.Bill().Summary.TableId;
    std::string TableName = FSale.Bill().Summary.TableName;
    if (TableId == 0) {
        TPosTableSummaryArray Available;
        for (const TPosTableSummary &Table : FStore.Sales().LoadRestaurantTables())
            if (Table.ActiveBillId == 0 || Table.ActiveBillId == FSale.Bill().Id)
                Available.push_back(Table);
        if (Available.empty()) {
            ShowInformationBox("There are no available tables.");
            ShowMessageBar("NO AVAILABLE TABLES", "");
            return;
        }
        if (!SelectTablePlan(Available, FStore.CurrencyCode(), TableId))
            return;
        for (const TPosTableSummary &Table : Available)
            if (Table.Id == TableId)
                TableName = Table.TableName;
    }

    std::string CustomerName =
        FirstCharacters(TrimText(FSale.Bill().Summary.CustomerName), CUSTOMER_NAME_CHARACTERS);
    if (CustomerName.empty()) {
        std::string Answer;
        if (!InputTextBox("Store Table", "Customer name:", Answer))
            return;
        CustomerName = FirstCharacters(TrimText(Answer), CUSTOMER_NAME_CHARACTERS);
        if (CustomerName.empty()) {
            ShowWarningBox("Enter the customer name before storing the table.");
            return;
        }
    }

    if (!FStore.Sales().StoreBillAtTable(FSale.Bill().Id, TableId, CustomerName)) {
        ShowWarningBox("That table already has an open bill.");
        ShowMessageBar("TABLE ALREADY IN USE", "");
        return;
    }
    FSale.Bill().Id = 0;
    RefreshCurrentBill();
    ShowMessageBar("TABLE STORED", TableName + " | " + CustomerName);
    ApplyPostOrderSignOff();
}

bool TfrmMainPOS::EnsureBillLocation()
{
    if (FSale.Modes().Refund || FSale.Bill().Summary.LocationId != 0 ||
        !CurrentPreferences().LocationsEnabled)
        return true;
    int32_t LocationId = 0;
    std::string LocationName;
    if (!SelectOrderLocation(FStore.Core().LoadActiveOrderLocations(), LocationId, LocationName)) {
        ShowMessageBar("ORDER LOCATION REQUIRED", "");
        return false;
    }
    FStore.Sales().SetBillLocation(FSale.Bill().Id, LocationId, LocationName);
    RefreshCurrentBill();
    ShowMessageBar("ORDER LOCATION", LocationName);
    return true;
}

// --- guards ---

bool TfrmMainPOS::OnlineBillMutationBlocked()
{
    if (FStore.Sales().BillHasBookingArrival(FSale.Bill().Id, true)) {
        ShowWarningBox("This booking arrival is awaiting confirmation. Open Bookings and retry "
                       "the same booking before changing its bill.");
        return true;
    }
    if (!FSale.Modes().Refund && FSale.Bill().Id > 0 &&
        FStore.Sales().IsOnlineOrderBill(FSale.Bill().Id)) {
        FSale.Modes().SubtotalDiscount = false;
        ShowMessageBar("ONLINE ORDER LOCKED", "ITEMS AND DISCOUNTS CANNOT BE CHANGED");
        ShowWarningBox("This imported online order is read-only. Items, quantities, options, "
                       "modifiers and discounts cannot be changed. You can still take payment, "
                       "complete or print the order.");
        return true;
    }
    return false;
}

bool TfrmMainPOS::OnlineBillCancellationBlocked()
{
    if (FSale.Bill().Id <= 0 || !FStore.Sales().IsOnlineOrderBill(FSale.Bill().Id))
        return false;
    ShowMessageBar("ONLINE ORDER CANNOT BE CANCELLED", "USE ONLINE ORDERS / BACK OFFICE");
    ShowWarningBox(std::string("This imported online order cannot be cancelled at the till. "
                               "Cancel or refund it through ") +
                   ONLINE_ORDERING_SERVICE + " / Back Office so every system remains in sync.");
    return true;
}

bool TfrmMainPOS::SumUpBillMutationBlocked()
{
    if (FSale.Modes().Refund || FSale.Bill().Id <= 0 ||
        !FStore.Sales().BillHasLockedSumUpPayment(FSale.Bill().Id))
        return false;
    ShowMessageBar("SUMUP PAYMENT LOCK", "CHECK OR COMPLETE THE PAYMENT FIRST");
    ShowWarningBox("This bill has a pending, unknown, or verified SumUp payment. Items, options, "
                   "modifiers, discounts and cancellation are locked so the amount sent to the "
                   "reader cannot change. Use Card to check or complete the saved payment.");
    return true;
}

bool TfrmMainPOS::UnresolvedSumUpTenderBlocked()
{
    if (FSale.Bill().Id <= 0 || !FStore.Sales().BillHasUnresolvedSumUpPayment(FSale.Bill().Id))
        return false;
    ShowMessageBar("SUMUP PAYMENT PENDING", "PRESS CARD TO CHECK STATUS");
    ShowWarningBox("A SumUp payment for this bill is pending, has an unknown outcome, or was "
                   "verified but has not yet been recorded locally. Do not take cash, cheque, "
                   "or another card payment. Press Card to recover and complete the saved SumUp "
                   "payment first.");
    return true;
}

std::string SafeSumUpError(const std::string &AValue, const std::string &AApiKey,
                           const std::string &AAffiliateKey)
{
    const std::string Text = FirstCharacters(
        SingleLineText(RedactSecrets(AValue, {AApiKey, AAffiliateKey})), SAFE_ERROR_CHARACTERS);
    if (Text.empty())
        return "The SumUp operation did not complete.";
    return Text;
}
