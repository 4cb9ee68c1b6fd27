// The one list-selection dialog and the pickers built on it.
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchPalette.h"

#include <QColor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor FORM_COLOR = TouchPalette::Background;
const QColor LIST_COLOR = TouchPalette::Field;

// Creates a strip button parented to the strip, but the caller must add it to the strip's layout.
// It has a fixed width and grows vertically, so it fills the strip's height minus the layout's top
// and bottom margins.
QPushButton *AddStripButton(QWidget *AStrip, const QString &AName, const QString &ACaption,
                            int32_t AWidth)
{
    auto *Button = new QPushButton(ACaption, AStrip);
    Button->setObjectName(AName);
    Button->setFixedWidth(AWidth);
    Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Only a tap chooses: the Return key must not press a button.
    Button->setAutoDefault(false);
    Button->setDefault(false);
    return Button;
}

std::string PriceDeltaText(Currency ADelta, const std::string &ACurrencyCode)
{
    if (ADelta > Currency())
        return "  +" + Money(ADelta, ACurrencyCode);
    if (ADelta < Currency())
        return "  -" + Money(-ADelta, ACurrencyCode);
    return "";
}

// An online order is labelled by its trimmed external number; any other bill is labelled "Bill N".
// Empty table and location fall back to placeholder words. CustomerName and UserName are inserted
// as they are, so an empty one leaves an empty field between separators.
std::string OpenBillRowText(const TPosBillSummary &ABill, const std::string &ACurrencyCode)
{
    const std::string External = TrimText(ABill.ExternalOrderNumber);
    // Screens show the daily number and fall back to the internal one when it is 0.
    const int32_t Number = ABill.DisplayBillNo != 0 ? ABill.DisplayBillNo : ABill.BillNo;
    const std::string Order =
        !External.empty() ? "Online " + External : "Bill " + std::to_string(Number);
    const std::string Table =
        !ABill.TableName.empty() ? "Table " + ABill.TableName : std::string("No table");
    const std::string Location =
        !ABill.LocationName.empty() ? ABill.LocationName : std::string("No location");
    return Order + "  |  " + Table + "  |  " + ABill.CustomerName + "  |  " + Location + "  |  " +
           ABill.UserName + "  |  " + Money(ABill.BalanceDue, ACurrencyCode);
}

// Only a nonzero ActiveBillId marks the table as occupied. That adds the bill number, balance and
// any location or customer. Example of a free table: "T4  |  Patio  |  6 seats  |  Available".
std::string TableRowText(const TPosTableSummary &ATable, const std::string &ACurrencyCode)
{
    std::string State = "Available";
    if (ATable.ActiveBillId != 0) {
        State = "Bill " + std::to_string(ATable.ActiveBillNo) + "  |  " +
                Money(ATable.Balance, ACurrencyCode);
        if (!ATable.LocationName.empty())
            State += "  |  " + ATable.LocationName;
        if (!ATable.CustomerName.empty())
            State += "  |  " + ATable.CustomerName;
    }
    return ATable.TableName + "  |  " + ATable.AreaName + "  |  " + std::to_string(ATable.Seats) +
           " seats  |  " + State;
}

} // namespace

// Each row's text is paired with a value stored under Qt::UserRole. The result is true only when
// Choose was tapped, a row was selected and its value is nonzero. A row whose value is 0 therefore
// counts as no choice. ASelectedValue is cleared first, so it reads 0 on every false return.
bool RunSelectionDialog(const std::string &ATitle, const std::vector<std::string> &AItems,
                        const std::vector<int32_t> &AValues, const std::string &AChooseCaption,
                        int32_t &ASelectedValue)
{
    ASelectedValue = 0;
    QDialog Form;
    Form.setObjectName("SelectionForm");
    Form.setWindowTitle(QString::fromStdString(ATitle));
    ConfigureResponsiveDialog(&Form, 720, 560);
    SetTouchDialogColors(&Form, FORM_COLOR, Qt::white);
    Form.setFont(TouchDialogFont("Segoe UI", 0));

    auto *Layout = new QVBoxLayout(&Form);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    auto *Heading = new QLabel(QString::fromStdString(ATitle), &Form);
    Heading->setObjectName("lblHeading");
    // Pixel sizes go through ScaleDipFor so they follow the density of the dialog's monitor.
    Heading->setFixedHeight(ScaleDipFor(&Form, 52));
    Heading->setAlignment(Qt::AlignCenter);
    Heading->setFont(TouchDialogFont("Segoe UI Semibold", 16));
    Layout->addWidget(Heading);

    auto *List = new QListWidget(&Form);
    List->setObjectName("lstItems");
    List->setFrameShape(QFrame::NoFrame);
    SetTouchDialogColors(List, LIST_COLOR, Qt::white);
    List->setFont(TouchDialogFont("Segoe UI", 12));
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row gets the same 48-dip height through the list's item delegate.
    SetListItemHeight(List, ScaleDipFor(&Form, 48));
    // Items and values are paired by index; whatever lies beyond the shorter vector is dropped.
    const size_t Count = std::min(AItems.size(), AValues.size());
    for (size_t Index = 0; Index < Count; ++Index) {
        auto *Item = new QListWidgetItem(QString::fromStdString(AItems[Index]), List);
        Item->setData(Qt::UserRole, AValues[Index]);
    }
    // The first row is preselected so Choose works without a tap. An empty list has no selection,
    // so Choose then returns false.
    if (List->count() > 0)
        List->setCurrentRow(0);
    // Stretch factor 1 gives the list all the height the heading and button strip leave over.
    Layout->addWidget(List, 1);

    auto *Strip = new QWidget(&Form);
    Strip->setObjectName("pnlButtons");
    SetTouchDialogColors(Strip, FORM_COLOR, Qt::white);
    Strip->setFixedHeight(ScaleDipFor(&Form, 72));
    auto *StripLayout = new QHBoxLayout(Strip);
    StripLayout->setContentsMargins(ScaleDipFor(&Form, 8), ScaleDipFor(&Form, 12),
                                    ScaleDipFor(&Form, 8), ScaleDipFor(&Form, 12));
    StripLayout->setSpacing(0);
    QPushButton *Cancel = AddStripButton(Strip, "btnCancel", "Cancel", ScaleDipFor(&Form, 88));
    QPushButton *Choose = AddStripButton(Strip, "btnChoose", QString::fromStdString(AChooseCaption),
                                         ScaleDipFor(&Form, 128));
    StripLayout->addWidget(Cancel);
    // The stretch pushes Cancel to the left edge and Choose to the right.
    StripLayout->addStretch(1);
    StripLayout->addWidget(Choose);
    Layout->addWidget(Strip);
    QObject::connect(Cancel, &QPushButton::clicked, &Form, &QDialog::reject);
    QObject::connect(Choose, &QPushButton::clicked, &Form, &QDialog::accept);

    if (Form.exec() != QDialog::Accepted)
        return false;
    // Single selection means at most one item can be returned here.
    const QList<QListWidgetItem *> Selected = List->selectedItems();
    if (Selected.isEmpty())
        return false;
    ASelectedValue = Selected.first()->data(Qt::UserRole).toInt();
    return ASelectedValue != 0;
}

// Each row shows user number, name and clock-in time, and carries the shift Id. An empty shift
// array still opens the dialog, and Choose then returns false.
bool SelectClockedInUser(const TAttendanceShiftArray &AShifts, int32_t &AEntryId)
{
    AEntryId = 0;
    std::vector<std::string> Items;
    std::vector<int32_t> Values;
    for (const TAttendanceShift &Shift : AShifts) {
        Items.push_back(std::to_string(Shift.UserNumber) + " - " + Shift.UserName +
                        "  |  clocked in " + Shift.ClockInAt);
        Values.push_back(Shift.Id);
    }
    return RunSelectionDialog("Clocked In Users", Items, Values, "Force Clock Off", AEntryId);
}

bool SelectOptionItem(const std::string &AProductName, const std::string &AMenuName,
                      const TPosModifierArray &AItems, const std::string &ACurrencyCode,
                      int32_t &AModifierId)
{
    AModifierId = 0;
    std::vector<std::string> Items;
    std::vector<int32_t> Values;
    for (const TPosModifier &Item : AItems) {
        // Out-of-stock modifiers are not offered at all.
        if (ModifierIsOutOfStock(Item))
            continue;
        Items.push_back(Item.Name + PriceDeltaText(Item.PriceDelta, ACurrencyCode));
        Values.push_back(Item.Id);
    }
    // With nothing left to offer, no dialog is shown.
    if (Items.empty())
        return false;
    return RunSelectionDialog(AProductName + " - " + AMenuName, Items, Values, "Choose Option",
                              AModifierId);
}

// The dialog returns an Id, which is mapped back to its text by scanning AReasons. If Ids repeat,
// the first match wins. An empty array only shows a notice.
bool SelectRefundReason(const TRefundReasonArray &AReasons, std::string &AReasonText)
{
    AReasonText.clear();
    if (AReasons.empty()) {
        ShowDialogInformation("No active refund reasons have been set up.");
        return false;
    }
    std::vector<std::string> Items;
    std::vector<int32_t> Values;
    for (const TRefundReason &Reason : AReasons) {
        Items.push_back(Reason.ReasonText);
        Values.push_back(Reason.Id);
    }
    int32_t ReasonId = 0;
    if (!RunSelectionDialog("Refund Reason", Items, Values, "Use Reason", ReasonId))
        return false;
    for (const TRefundReason &Reason : AReasons) {
        if (Reason.Id == ReasonId) {
            AReasonText = Reason.ReasonText;
            return true;
        }
    }
    return false;
}

// Works like the refund-reason picker: the chosen Id is looked up again to return both Id and
// name, and the first match wins.
bool SelectOrderLocation(const TOrderLocationArray &ALocations, int32_t &ALocationId,
                         std::string &ALocationName)
{
    ALocationId = 0;
    ALocationName.clear();
    if (ALocations.empty()) {
        ShowDialogInformation("No active order locations have been set up.");
        return false;
    }
    std::vector<std::string> Items;
    std::vector<int32_t> Values;
    for (const TOrderLocation &Location : ALocations) {
        Items.push_back(Location.LocationName);
        Values.push_back(Location.Id);
    }
    int32_t ChosenId = 0;
    if (!RunSelectionDialog("Order Location", Items, Values, "Use Location", ChosenId))
        return false;
    for (const TOrderLocation &Location : ALocations) {
        if (Location.Id == ChosenId) {
            ALocationId = Location.Id;
            ALocationName = Location.LocationName;
            return true;
        }
    }
    return false;
}

// One row per bill, built by OpenBillRowText; the bill Id is the value returned.
bool SelectOpenBill(const TPosBillSummaryArray &ABills, const std::string &ACurrencyCode,
                    int32_t &ABillId)
{
    ABillId = 0;
    std::vector<std::string> Items;
    std::vector<int32_t> Values;
    for (const TPosBillSummary &Bill : ABills) {
        Items.push_back(OpenBillRowText(Bill, ACurrencyCode));
        Values.push_back(Bill.Id);
    }
    return RunSelectionDialog("Open Bills", Items, Values, "Reopen Bill", ABillId);
}

// One row per table, built by TableRowText; the table Id is the value returned.
bool SelectTablePlan(const TPosTableSummaryArray &ATables, const std::string &ACurrencyCode,
                     int32_t &ATableId)
{
    ATableId = 0;
    std::vector<std::string> Items;
    std::vector<int32_t> Values;
    for (const TPosTableSummary &Table : ATables) {
        Items.push_back(TableRowText(Table, ACurrencyCode));
        Values.push_back(Table.Id);
    }
    return RunSelectionDialog("Table Plan", Items, Values, "Open Selected Table", ATableId);
}
