/*
 * Lists the given bookings in a grid of six columns, one row per array element, shows the detail
 * lines of the current row below it, and lets the clerk accept with "Arrived / open bill". Cell
 * clicks and changes of the current cell both lead to SelectionChanged, which finds the booking
 * through the 1-based index from CurrentBookingRow. SelectBookingArrival runs the form modally and
 * copies out the booking at that index, but only when the form is accepted with a booking row
 * current.
 */
#include "uBookingDialogs.h"

#include "uBookingArrivals.h"
#include "uBookingListTexts.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

using TJson = nlohmann::ordered_json;

constexpr int FORM_WIDTH_DIP = 1000;
constexpr int FORM_HEIGHT_DIP = 650;
constexpr int SPACING_DIP = 8;
// One width per title, in the same order as COLUMN_TITLES; both arrays hold six entries to match
// setColumnCount(6).
constexpr int COLUMN_WIDTHS_DIP[] = {180, 115, 215, 70, 125, 180};
const char *const COLUMN_TITLES[] = {
    "Date / local time", "Booking type", "Name", "People", "Status", "Table"};

} // namespace

TBookingListForm::TBookingListForm(TStore &AStore, QWidget *AOwner, const TJson &ABookings)
    : QDialog(AOwner), FStore(AStore), FBookings(ABookings)
{
    CreateList();
}

void TBookingListForm::CreateList()
{
    setObjectName("frmBookingList");
    setWindowTitle("Bookings and preparation");
    setFont(TouchDialogFont("Segoe UI", 11));
    const int Spacing = ScaleDipFor(this, SPACING_DIP);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(Spacing, Spacing, Spacing, Spacing);
    Layout->setSpacing(Spacing);

    // The download time comes from a TBookingArrivals made on the store and is shown with a " UTC"
    // suffix.
    FHeader = new QLabel(QString::fromStdString(
                             "Last booking download: " + TBookingArrivals(FStore).CacheUpdatedAt() +
                             " UTC. Select a booking for preparation details. Arrival needs an "
                             "online confirmation."),
                         this);
    FHeader->setObjectName("lblBookingDownload");
    FHeader->setWordWrap(true);
    FHeader->setFixedHeight(ScaleDipFor(this, 48));
    Layout->addWidget(FHeader);

    FGrid = new QTableWidget(this);
    FGrid->setObjectName("grdBookings");
    FGrid->setColumnCount(6);
    FGrid->verticalHeader()->setVisible(false);
    FGrid->verticalHeader()->setDefaultSectionSize(ScaleDipFor(this, 34));
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setShowGrid(true);
    FGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int Column = 0; Column < 6; ++Column) {
        FGrid->setHorizontalHeaderItem(Column, new QTableWidgetItem(COLUMN_TITLES[Column]));
        FGrid->setColumnWidth(Column, ScaleDipFor(this, COLUMN_WIDTHS_DIP[Column]));
    }
    Layout->addWidget(FGrid, 1);

    FDetails = new QPlainTextEdit(this);
    FDetails->setObjectName("memBookingDetails");
    FDetails->setReadOnly(true);
    FDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    FDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FDetails->setFixedHeight(ScaleDipFor(this, 230));
    Layout->addWidget(FDetails);

    auto *Panel = new QWidget(this);
    Panel->setObjectName("pnlBookingButtons");
    Panel->setFixedHeight(ScaleDipFor(this, 56));
    auto *Buttons = new QHBoxLayout(Panel);
    Buttons->setContentsMargins(0, 0, 0, 0);
    Buttons->addStretch(1);
    FArrived = new QPushButton("Arrived / open bill", Panel);
    FArrived->setObjectName("btnBookingArrived");
    FArrived->setFixedWidth(ScaleDipFor(this, 230));
    // Enabled only when the bookings value is a non-empty array, because otherwise there is no
    // booking to choose.
    FArrived->setEnabled(FBookings.is_array() && !FBookings.empty());
    // Not auto-default, so Enter in the dialog does not press this button on its own.
    FArrived->setAutoDefault(false);
    FClose = new QPushButton("Close", Panel);
    FClose->setObjectName("btnBookingClose");
    FClose->setFixedWidth(ScaleDipFor(this, 120));
    FClose->setAutoDefault(false);
    for (QPushButton *Button : {FArrived, FClose})
        Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    Buttons->addWidget(FArrived);
    Buttons->addWidget(FClose);
    Layout->addWidget(Panel);
    // Arrived only accepts the dialog; SelectBookingArrival reads the current row afterwards.
    connect(FArrived, &QPushButton::clicked, this, &QDialog::accept);
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);

    // The grid is filled before the selection signals are connected, so filling it raises no
    // SelectionChanged calls.
    FillGrid();
    connect(FGrid, &QTableWidget::cellClicked, this, [this] { SelectionChanged(); });
    connect(FGrid, &QTableWidget::currentCellChanged, this,
            [this](int ARow, int ACol, int, int) { GridSelection(ACol, ARow); });
    if (FGrid->rowCount() > 0)
        FGrid->setCurrentCell(0, 0);
    // Also called directly, so the details match the current row even if setCurrentCell raised no
    // change.
    SelectionChanged();
    // Its title shows on a till without a window manager too.
    ApplyTouchDialogFrame(this);
    InstallResponsiveFormFit(this, FORM_WIDTH_DIP, FORM_HEIGHT_DIP, 400, 350, true);
}

void TBookingListForm::FillGrid()
{
    const int Count = FBookings.is_array() ? static_cast<int>(FBookings.size()) : 0;
    // At least one row, so an empty list shows one blank row rather than an empty grid.
    FGrid->setRowCount(std::max(Count, 1));
    for (int Row = 0; Row < Count; ++Row) {
        const TJson &Booking = FBookings[static_cast<size_t>(Row)];
        // A fresh TBookingArrivals made on the store is passed with each booking to produce that
        // row's six cell texts.
        const std::array<std::string, 6> Cells = BookingRowTexts(TBookingArrivals(FStore), Booking);
        for (int Column = 0; Column < 6; ++Column)
            FGrid->setItem(Row, Column,
                           new QTableWidgetItem(QString::fromStdString(Cells[Column])));
    }
}

void TBookingListForm::GridSelection(int, int)
{
    SelectionChanged();
}

int TBookingListForm::CurrentBookingRow() const
{
    const int Count = FBookings.is_array() ? static_cast<int>(FBookings.size()) : 0;
    // currentRow is -1 when no row is current, which gives 0 and falls outside 1..Count;
    // currentRow 2 with 5 bookings gives 3.
    const int Row = FGrid->currentRow() + 1;
    return Row >= 1 && Row <= Count ? Row : 0;
}

void TBookingListForm::SelectionChanged()
{
    // Cleared first, so the blank row or no row leaves the details empty.
    FDetails->clear();
    const int Row = CurrentBookingRow();
    if (Row == 0)
        return;
    QStringList Lines;
    for (const std::string &Line : BookingDetailLines(FBookings[static_cast<size_t>(Row - 1)]))
        Lines << QString::fromStdString(Line);
    FDetails->setPlainText(Lines.join('\n'));
}

bool SelectBookingArrival(TStore &AStore, const TJson &ABookings, TJson &ABooking)
{
    // Cleared at the start, so every false return leaves an empty value.
    ABooking = TJson();
    const auto Form = std::make_unique<TBookingListForm>(AStore, nullptr, ABookings);
    if (Form->exec() != QDialog::Accepted)
        return false;
    const int Row = Form->CurrentBookingRow();
    // Accepting with no booking row current still returns false.
    if (Row == 0)
        return false;
    ABooking = ABookings[static_cast<size_t>(Row - 1)];
    return true;
}
