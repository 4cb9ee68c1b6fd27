// The current bill: drawing it from the session's view of it, opening one, its selected row,
// removing a line, cancelling, the open-bill list, the table plan and parking a bill at a table.
#include "uMainPOS.h"

#include "uPosDialogs.h"
#include "uStore.h"

#include <QLabel>
#include <QString>
#include <QTableWidget>

// The answer comes from the session's view of the current bill, not from what the grid last drew.
bool TfrmMainPOS::HasCurrentBill() const
{
    return FSale.CurrentBill().View().HasBill;
}

// --- opening and loading ---

void TfrmMainPOS::EnsureCurrentBill()
{
    // StartBill is asked with boKeepOpen here and with boNewBill in OpenNewBill; in both cases the
    // screen draws whatever the session hands back.
    DrawSale(FSale.CurrentBill().StartBill(boKeepOpen));
}

void TfrmMainPOS::OpenNewBill()
{
    DrawSale(FSale.CurrentBill().StartBill(boNewBill));
}

void TfrmMainPOS::ShowReadBill(const TSaleOutcome &AOutcome)
{
    // The given outcome is shown after the drawing, so it replaces the bar message that
    // DrawCurrentBill shows from the view.
    FSale.CurrentBill().Refresh(brRelease);
    DrawCurrentBill();
    ShowOutcome(AOutcome);
}

void TfrmMainPOS::RefreshCurrentBill()
{
    // Uses brRead, where ShowCurrentBill and RefreshBillGrid use brRows; the drawing that follows
    // is the same.
    FSale.CurrentBill().Refresh(brRead);
    DrawCurrentBill();
}

void TfrmMainPOS::ShowCurrentBill()
{
    FSale.CurrentBill().Refresh(brRows);
    DrawCurrentBill();
}

// --- drawing ---

void TfrmMainPOS::DrawCurrentBill()
{
    // The grid is filled from the register rows first, then one view, taken after any refresh,
    // feeds the totals, header, context and bar.
    ApplyRegisterRowsToGrid();
    const TBillView View = FSale.CurrentBill().View();
    DrawTotals(View);
    DrawHeader(View);
    DrawContext(View);
    ShowOutcome(View.Bar);
}

void TfrmMainPOS::RefreshBillGrid()
{
    // Only the rows are refreshed and redrawn; totals, header and context keep what they last
    // showed.
    FSale.CurrentBill().Refresh(brRows);
    ApplyRegisterRowsToGrid();
}

void TfrmMainPOS::UpdateTotals()
{
    DrawTotals(FSale.CurrentBill().View());
}

void TfrmMainPOS::DrawTotals(const TBillView &AView)
{
    // If any of the four labels is missing, nothing is drawn, not even the context.
    if (!lblSubTotal || !lblTax || !lblDisplayTotal || !lblTotal)
        return;
    const TBillTotals &Totals = AView.Totals;
    lblSubTotal->setText(QString::fromStdString(Totals.Subtotal));
    lblTax->setText(QString::fromStdString(Totals.Tax));
    lblDisplayTotal->setText(QString::fromStdString(Totals.Total));
    // An empty paid text hides the paid label, and any other text shows it; the register totals
    // are laid out again afterwards, because the label's visibility may have changed.
    if (Totals.Paid.empty()) {
        lblTotal->clear();
        lblTotal->hide();
    } else {
        lblTotal->setText(QString::fromStdString(Totals.Paid));
        lblTotal->show();
    }
    LayoutRegisterTotals();
    DrawContext(AView);
}

// --- register selection ---

void TfrmMainPOS::BillGridClick()
{
    // With no grid, the session is told row -1.
    FSale.CurrentBill().SelectRegisterRow(grdBill ? grdBill->currentRow() : -1);
    if (grdBill)
        grdBill->viewport()->update();
}

void TfrmMainPOS::SelectRegisterRowForBillLine(int32_t ABillLineId)
{
    // A negative row means the line is not in the register; setCurrentCell alone does not tell the
    // session, so BillGridClick passes the row on and repaints.
    const int Row = FSale.Register().RowOfLine(ABillLineId);
    if (Row < 0 || !grdBill)
        return;
    grdBill->setCurrentCell(Row, 0);
    BillGridClick();
}

// --- changing and closing the bill ---

void TfrmMainPOS::RemoveSelectedLine()
{
    DrawSale(FSale.Tables().PressErrorCorrect(FDialogs));
}

void TfrmMainPOS::CancelCurrentBill()
{
    DrawSale(FSale.Tables().PressCancelBill(FDialogs));
}

// --- open bills and tables ---

void TfrmMainPOS::ShowOpenBills()
{
    DrawSale(FSale.Tables().PressOpenBills(CurrentPreferences(), FDialogs));
}

void TfrmMainPOS::ShowTablePlan()
{
    DrawSale(FSale.Tables().PressTablePlan(CurrentPreferences(), FDialogs));
}

void TfrmMainPOS::StoreCurrentBillAtTable()
{
    DrawSale(FSale.Tables().PressStoreTable(CurrentPreferences(), FDialogs));
}

bool TfrmMainPOS::EnsureBillLocation()
{
    // The session's answer is returned without drawing anything.
    return FSale.Tables().EnsureLocation(CurrentPreferences(), FDialogs);
}
