/*
 * Shows the cached bookings in a modal touch dialog. A six-column grid lists each booking, and a
 * read-only pane gives the selected booking's contact details, deposit and preparation items. Each
 * row's status and table come in layers: first the booking's own fields, then its "arrival"
 * object, then the locally reserved arrival and its bill. SelectBookingArrival runs the form and,
 * when "Arrived / open bill" accepts it, returns the booking on the current row. Inside the form,
 * rows are numbered from 1, and 0 means no booking is selected.
 */
#include "uBookingDialogs.h"

#include "uBookingArrivals.h"
#include "uDbManager.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

using TJson = nlohmann::ordered_json;

// Sizes are device-independent and pass through ScaleDipFor against this form before use.
constexpr int FORM_WIDTH_DIP = 1000;
constexpr int FORM_HEIGHT_DIP = 650;
constexpr int SPACING_DIP = 8;
// Each width matches the title at the same index in COLUMN_TITLES.
constexpr int COLUMN_WIDTHS_DIP[] = {180, 115, 215, 70, 125, 180};
const char *const COLUMN_TITLES[] = {"Date / local time", "Booking type", "Name",
                                     "People", "Status", "Table"};
const char NOT_ALLOCATED[] = "Not allocated";

// A string is returned as it is, and a missing key, a null or a non-object gives "". Any other
// value gives its JSON text, so a number 4 gives "4" and a nested object gives its serialised
// form.
std::string Text(const TJson &AObject, const char *AKey)
{
    if (!AObject.is_object())
        return "";
    const auto Found = AObject.find(AKey);
    if (Found == AObject.end() || Found->is_null())
        return "";
    if (Found->is_string())
        return Found->get<std::string>();
    return Found->dump();
}

// The pointer points into AObject and is valid only while AObject lives unchanged. A key that is
// present but null still gives a non-null pointer.
const TJson *Member(const TJson &AObject, const char *AKey)
{
    if (!AObject.is_object())
        return nullptr;
    const auto Found = AObject.find(AKey);
    return Found == AObject.end() ? nullptr : &*Found;
}

// Only JSON numbers count, so a numeric string such as "12" gives 0.
double Number(const TJson &AObject, const char *AKey)
{
    const TJson *Value = Member(AObject, AKey);
    return Value && Value->is_number() ? Value->get<double>() : 0.0;
}

// The C locale keeps month names in English whatever the system locale is. When
// BookingLocalDateTime raises on an unreadable time, the raw "starts_at" text is shown instead.
std::string StartsAtText(const TJson &ABooking)
{
    const std::string StartsAt = Text(ABooking, "starts_at");
    try {
        return QLocale::c()
            .toString(BookingLocalDateTime(StartsAt), "dd MMM yyyy hh:mm")
            .toStdString();
    } catch (const std::exception &) {
        return StartsAt;
    }
}

// "0.##": up to two decimals, trailing zeros dropped.
std::string QuantityText(double AValue)
{
    char Buffer[64];
    // "%.2f" always writes a decimal point for finite values, so the zero-stripping below stops at
    // it. For example, 10 becomes "10.00", then "10.", then "10", and 2.5 becomes "2.5".
    std::snprintf(Buffer, sizeof(Buffer), "%.2f", AValue);
    std::string Result = Buffer;
    while (!Result.empty() && Result.back() == '0')
        Result.pop_back();
    if (!Result.empty() && Result.back() == '.')
        Result.pop_back();
    // A small negative such as -0.001 prints as "-0.00" and strips to "-0", which is shown as "0".
    return Result == "-0" ? "0" : Result;
}

void StatusAndTable(const TJson &ABooking, std::string &AStatus, std::string &ATable)
{
    AStatus = Text(ABooking, "status");
    ATable = NOT_ALLOCATED;
    const TJson *Arrival = Member(ABooking, "arrival");
    // A "table_name" that is present but null gives an empty table cell rather than NOT_ALLOCATED.
    if (Arrival && Arrival->is_object()) {
        AStatus = Text(*Arrival, "state");
        const TJson *TableName = Member(*Arrival, "table_name");
        ATable = TableName ? Text(*Arrival, "table_name") : NOT_ALLOCATED;
    }
    int32_t BillId = 0;
    int32_t TableId = 0;
    std::string TableName;
    std::string Key;
    bool Imported = false;
    const TJson *Id = Member(ABooking, "id");
    // Without an integer "id", the local reservation is not looked up and the booking's own values
    // stay.
    if (!Id || !Id->is_number_integer() ||
        !LoadBookingArrival(Id->get<int64_t>(), BillId, TableId, TableName, Key, Imported))
        return;
    AStatus = Imported ? "ARRIVED" : "Arrival pending";
    TPosBillSummary Bill;
    // When the bill is found, its table name replaces the reservation's. If that name is blank,
    // the table chosen above stays.
    if (DbManager->LoadBillSummary(BillId, Bill)) {
        // A paid bill shows "PAID" whatever the case of the stored status and whether or not the
        // arrival was imported.
        if (SameTextIgnoringCase(Bill.Status, "PAID"))
            AStatus = "PAID";
        TableName = Bill.TableName;
    }
    if (!TrimText(TableName).empty())
        ATable = TableName;
}

} // namespace

TBookingListForm::TBookingListForm(QWidget *AOwner, const TJson &ABookings)
    : QDialog(AOwner), FBookings(ABookings)
{
    // The whole form, including the filled grid, is built inside the constructor.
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

    // The download time is read once here and is not refreshed while the dialog stays open.
    FHeader = new QLabel(QString::fromStdString(
                             "Last booking download: " + BookingCacheUpdatedAt() +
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
    // With no bookings the grid still shows one blank row, so the button is disabled to keep
    // accept from being reached with nothing to choose.
    FArrived->setEnabled(FBookings.is_array() && !FBookings.empty());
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
    // Accepting does nothing else: SelectBookingArrival reads the current row after exec returns.
    connect(FArrived, &QPushButton::clicked, this, &QDialog::accept);
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);

    FillGrid();
    // Both a click and a change of current cell refresh the details pane, so keyboard moves update
    // it too.
    connect(FGrid, &QTableWidget::cellClicked, this, [this] { SelectionChanged(); });
    connect(FGrid, &QTableWidget::currentCellChanged, this,
            [this](int ARow, int ACol, int, int) { GridSelection(ACol, ARow); });
    // The first row is selected up front so its details show as soon as the form opens.
    if (FGrid->rowCount() > 0)
        FGrid->setCurrentCell(0, 0);
    // This call clears the pane when the grid has no booking rows.
    SelectionChanged();
    InstallResponsiveFormFit(this, FORM_WIDTH_DIP, FORM_HEIGHT_DIP, 400, 350, true);
}

void TBookingListForm::FillGrid()
{
    const int Count = FBookings.is_array() ? static_cast<int>(FBookings.size()) : 0;
    // The minimum of one row produces the blank placeholder row for an empty list.
    // CurrentBookingRow maps that row to 0.
    FGrid->setRowCount(std::max(Count, 1));
    for (int Row = 0; Row < Count; ++Row) {
        const TJson &Booking = FBookings[static_cast<size_t>(Row)];
        std::string Status;
        std::string Table;
        StatusAndTable(Booking, Status, Table);
        const std::string Cells[] = {StartsAtText(Booking),
                                     Text(Booking, "type"),
                                     Text(Booking, "name"),
                                     Member(Booking, "party_size") ? Text(Booking, "party_size")
                                                                   : "0",
                                     Status,
                                     Table};
        for (int Column = 0; Column < 6; ++Column)
            FGrid->setItem(Row, Column, new QTableWidgetItem(QString::fromStdString(Cells[Column])));
    }
}

// The row and column arguments are unused; the current row is read again in SelectionChanged.
void TBookingListForm::GridSelection(int, int)
{
    SelectionChanged();
}

int TBookingListForm::CurrentBookingRow() const
{
    const int Count = FBookings.is_array() ? static_cast<int>(FBookings.size()) : 0;
    // The result is 1-based. No current row (-1) gives 0, and with 3 bookings the top row gives 1.
    // With 0 bookings, the placeholder row gives 1, which is above the count and so gives 0.
    const int Row = FGrid->currentRow() + 1;
    return Row >= 1 && Row <= Count ? Row : 0;
}

void TBookingListForm::SelectionChanged()
{
    FDetails->clear();
    const int Row = CurrentBookingRow();
    if (Row == 0)
        return;
    const TJson &Booking = FBookings[static_cast<size_t>(Row - 1)];
    QStringList Lines;
    const auto Add = [&Lines](const std::string &ALine) {
        Lines << QString::fromStdString(ALine);
    };
    Add("Booking " + Text(Booking, "reference") + " | " + Text(Booking, "name"));
    Add(Text(Booking, "email") + " | " + Text(Booking, "phone"));
    Add(Text(Booking, "address"));
    char Deposit[64];
    // The deposit is stored in pence, so 1250 shows as "12.50". A missing or non-numeric value
    // shows "0.00".
    std::snprintf(Deposit, sizeof(Deposit), "%.2f", Number(Booking, "deposit_paid_pence") / 100.0);
    Add("Deposit paid: " + std::string(Deposit) + " " + Text(Booking, "currency_code"));
    Add("Preparation items:");
    const TJson *Items = Member(Booking, "items");
    if (Items && Items->is_array() && !Items->empty()) {
        for (const auto &Item : *Items)
            Add(QuantityText(Number(Item, "quantity")) + " x " + Text(Item, "name"));
    } else {
        Add("No items ordered in advance.");
    }
    const TJson *Preorder = Member(Booking, "preorder");
    const TJson *Covers = Preorder ? Member(*Preorder, "covers") : nullptr;
    // Covers are numbered from 1 in array order. Each cover's items are indented under its line by
    // name only, without quantities.
    if (Covers && Covers->is_array()) {
        int Number = 0;
        for (const auto &Cover : *Covers) {
            Add("Person " + std::to_string(++Number) + " - " + Text(Cover, "cover_type"));
            const TJson *CoverItems = Member(Cover, "items");
            if (CoverItems && CoverItems->is_array())
                for (const auto &Item : *CoverItems)
                    Add("  " + Text(Item, "name"));
        }
    }
    FDetails->setPlainText(Lines.join('\n'));
}

bool SelectBookingArrival(const TJson &ABookings, TJson &ABooking)
{
    // ABooking is reset first, so every false return leaves it as a JSON null.
    ABooking = TJson();
    // The form has no parent and is destroyed by the unique_ptr when this function returns. That
    // is after the row has been read.
    const auto Form = std::make_unique<TBookingListForm>(nullptr, ABookings);
    if (Form->exec() != QDialog::Accepted)
        return false;
    const int Row = Form->CurrentBookingRow();
    if (Row == 0)
        return false;
    // The form was built from ABookings, so its 1-based row indexes the same array.
    ABooking = ABookings[static_cast<size_t>(Row - 1)];
    return true;
}
