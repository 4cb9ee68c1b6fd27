// The current bill: the screen's copy kept in step with the store, its totals and selected
// row, removing a line, cancelling, the open-bill list, the table plan, parking a bill at a
// table, the order location, and the guards that keep online-order, booking and card-payment
// bills from being changed.
#include "uMainPOS.h"

#include "uPosDialogs.h"
#include "uStore.h"

#include <QLabel>
#include <QString>
#include <QTableWidget>

bool TfrmMainPOS::HasCurrentBill() const
{
    return FSale.CurrentBill().HasBill();
}

bool TfrmMainPOS::CurrentBillIsOpen() const
{
    return FSale.CurrentBill().BillIsOpen();
}

bool TfrmMainPOS::SelectedLineIsOnOpenBill() const
{
    return FSale.CurrentBill().SelectedLineIsOnOpenBill();
}

void TfrmMainPOS::ForgetCurrentBillOnScreen(bool AKeepKeypadEntry)
{
    FSale.CurrentBill().ForgetBill(AKeepKeypadEntry);
}

// --- opening and loading ---

void TfrmMainPOS::EnsureCurrentBill()
{
    const TSaleOutcome Outcome = FSale.CurrentBill().EnsureBill();
    if (Outcome.Redraw != srNone)
        ShowOpenedBill(Outcome);
}

void TfrmMainPOS::OpenNewBill()
{
    ShowOpenedBill(FSale.CurrentBill().OpenNewBill());
}

void TfrmMainPOS::OpenBillById(int32_t ABillId)
{
    FSale.CurrentBill().OpenBill(ABillId);
    ShowOpenedBill(TSaleOutcome());
}

void TfrmMainPOS::ShowOpenedBill(const TSaleOutcome &AOutcome)
{
    FSale.CurrentBill().ReleaseRegister();
    ShowCurrentBill();
    ShowOutcome(AOutcome);
}

void TfrmMainPOS::ShowReadBill(const TSaleOutcome &AOutcome)
{
    if (FSale.CurrentBill().HasBill())
        FSale.CurrentBill().ReleaseRegister();
    ShowCurrentBill();
    ShowOutcome(AOutcome);
}

void TfrmMainPOS::RefreshCurrentBill()
{
    FSale.CurrentBill().ReloadBill();
    ShowReadBill(TSaleOutcome());
}

void TfrmMainPOS::ShowCurrentBill()
{
    RefreshBillGrid();
    UpdateTotals();
    UpdateHeader();
    UpdateContext();
    ShowOutcome(FSale.CurrentBill().ShownBillBar());
}

// --- drawing ---

void TfrmMainPOS::RefreshBillGrid()
{
    FSale.CurrentBill().RefreshBillRows();
    ApplyRegisterRowsToGrid();
}

void TfrmMainPOS::UpdateTotals()
{
    if (!lblSubTotal || !lblTax || !lblDisplayTotal || !lblTotal)
        return;
    const TBillTotals Totals = FSale.CurrentBill().Totals();
    lblSubTotal->setText(QString::fromStdString(Totals.Subtotal));
    lblTax->setText(QString::fromStdString(Totals.Tax));
    lblDisplayTotal->setText(QString::fromStdString(Totals.Total));
    if (Totals.Paid.empty()) {
        lblTotal->clear();
        lblTotal->hide();
    } else {
        lblTotal->setText(QString::fromStdString(Totals.Paid));
        lblTotal->show();
    }
    LayoutRegisterTotals();
    UpdateKeypadDisplay();
}

// --- register selection ---

void TfrmMainPOS::BillGridClick()
{
    FSale.CurrentBill().SelectRegisterRow(grdBill ? grdBill->currentRow() : -1);
    if (grdBill)
        grdBill->viewport()->update();
}

void TfrmMainPOS::SelectRegisterRowForBillLine(int32_t ABillLineId)
{
    const int Row = FSale.CurrentBill().RegisterRowOfLine(ABillLineId);
    if (Row < 0 || !grdBill)
        return;
    grdBill->setCurrentCell(Row, 0);
    BillGridClick();
}

// --- changing and closing the bill ---

void TfrmMainPOS::RemoveSelectedLine()
{
    FDialogs.Draw(FSale.Tables().PressErrorCorrect(FDialogs));
}

void TfrmMainPOS::CancelCurrentBill()
{
    FDialogs.Draw(FSale.Tables().PressCancelBill(FDialogs));
}

// --- open bills and tables ---

void TfrmMainPOS::ShowOpenBills()
{
    TPosBillSummaryArray Bills;
    if (!ShowRefusal(FSale.Tables().ListOpenBills(Bills)))
        return;
    int32_t BillId = 0;
    if (!SelectOpenBill(Bills, FStore.CurrencyCode(), BillId))
        return;
    ShowOpenedBill(FSale.Tables().ReopenBill(BillId));
    if (!OfferFailedOnlineOrderReprint())
        OfferPrepaidOnlineCompletion();
}

void TfrmMainPOS::ShowTablePlan()
{
    TPosTableSummaryArray Tables;
    if (!ShowRefusal(FSale.Tables().ListTables(Tables)))
        return;
    int32_t TableId = 0;
    if (!SelectTablePlan(Tables, FStore.CurrencyCode(), TableId))
        return;
    const TSaleOutcome Opened = FSale.Tables().OpenTableBill(TableId);
    if (Opened.Done) {
        ShowOpenedBill(Opened);
        return;
    }
    EnsureCurrentBill();
    if (!EnsureBillLocation())
        return;
    const TSaleOutcome Seated = FSale.Tables().SeatBillAtTable(TableId);
    if (Seated.Redraw != srNone)
        ShowOpenedBill(Seated);
}

void TfrmMainPOS::StoreCurrentBillAtTable()
{
    FDialogs.Draw(FSale.Tables().PressStoreTable(CurrentPreferences(), FDialogs));
}

bool TfrmMainPOS::EnsureBillLocation()
{
    return FSale.Tenders().EnsureLocation(CurrentPreferences(), FDialogs);
}
