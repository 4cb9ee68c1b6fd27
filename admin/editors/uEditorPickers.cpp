/*
 * Builds the modal pickers that the catalogue editors open from grid cells. Each TEditorPickers
 * method loads rows from the store, turns them into choices, runs one of three window builders and
 * maps the confirmed result back to ids and texts. The builders are a drop-down, a scrolling
 * column of check boxes and a check list. Output parameters are set from the incoming values
 * before the window opens, so a cancel returns those values. The drop-down pickers put
 * "Unassigned" with id 0 first, so a choice index i above 0 stands for loaded row i - 1.
 */
#include "uEditorPickers.h"

#include "uAdminStyle.h"
#include "uCatalogLists.h"
#include "uCatalogStore.h"
#include "uEditorGridValues.h"
#include "uModifierStore.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uStore.h"
#include "uTouchComboRows.h"
#include "uTouchPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

const QColor LIST_BACKGROUND(0x1D, 0x23, 0x30);
const QColor STRIP_BACKGROUND(0x12, 0x17, 0x1F);
const char UNASSIGNED[] = "Unassigned";
const char INACTIVE_SUFFIX[] = " (inactive)";
// Row pitch of the add-on picker, in unscaled units.
constexpr int32_t CHECK_ROW_HEIGHT = 40;

// One drop-down entry: the id it stands for and the text shown.
struct TChoice {
    int32_t Id = 0;
    std::string Text;
};

QLabel *AddHeading(QWidget *AParent, const QString &AText)
{
    QLabel *Heading = CreateLabel(AParent, "lblHeading", TouchDialogFont("Segoe UI Semibold", 15),
                                  TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Heading->setText(AText);
    return Heading;
}

// Cancel on the left and the primary button that confirms on the right, each 170 by 42.
void AddPickerButtons(QDialog &AForm, int32_t ACancelX, int32_t AConfirmX, int32_t AY,
                      const QString &AName, const QString &AConfirm)
{
    QWidget *Client = DialogClient(&AForm);
    QPushButton *Cancel =
        AddActionButton(Client, "btnCancel", "Cancel", ACancelX, AY, 170, 42, false);
    QPushButton *Confirm = AddActionButton(Client, AName, AConfirm, AConfirmX, AY, 170, 42, true);
    // Accept and reject only close the window; the caller reads the widgets after exec returns.
    QObject::connect(Cancel, &QPushButton::clicked, &AForm, &QDialog::reject);
    QObject::connect(Confirm, &QPushButton::clicked, &AForm, &QDialog::accept);
}

// A drop-down picker: "Unassigned" and the choices; true with the chosen index on "Select".
bool RunComboPicker(const QString &ACaption, const std::vector<TChoice> &AChoices,
                    int32_t ASelected, int32_t &AChosen)
{
    QDialog Form;
    Form.setObjectName("frmSelectPicker");
    StyleDialog(&Form, ACaption, 520, 230);
    QWidget *Client = DialogClient(&Form);
    SetDipBounds(AddHeading(Client, ACaption), 24, 20, 470, 30);
    auto *Combo = new QComboBox(Client);
    Combo->setObjectName("cbChoice");
    SetDipBounds(Combo, 24, 70, 470, 36);
    StyleCombo(Combo);
    UseTouchComboRows(Combo);
    Combo->setFont(TouchDialogFont("Segoe UI", 11));
    // The id is stored as item data, but the caller reads only the index, which matches AChoices
    // because items are added in order.
    for (const TChoice &Choice : AChoices)
        Combo->addItem(QString::fromStdString(Choice.Text), Choice.Id);
    // ASelected is an index into AChoices, not an id.
    Combo->setCurrentIndex(ASelected);
    AddPickerButtons(Form, 24, 324, 150, "btnSelect", "Select");
    if (Form.exec() != QDialog::Accepted)
        return false;
    AChosen = Combo->currentIndex();
    // An index of -1, when nothing is current, or any index past the choices falls back to 0, the
    // Unassigned entry.
    if (AChosen < 0 || AChosen >= static_cast<int32_t>(AChoices.size()))
        AChosen = 0;
    return true;
}

// One check row: the id, the shown text and whether its box is ticked. The pickers update Ticked
// in place on Save.
struct TCheckChoice {
    int32_t Id = 0;
    std::string Text;
    bool Ticked = false;
};

// Ticked ids come out in AChoices order, not in the order of the incoming list.
std::string JoinTicked(const std::vector<TCheckChoice> &AChoices)
{
    std::vector<int32_t> Ids;
    for (const TCheckChoice &Choice : AChoices)
        if (Choice.Ticked)
            Ids.push_back(Choice.Id);
    return JoinIdList(Ids);
}

// Compares decimal texts. The ticked lists come from AddModifierIdsToList, which writes "007" as
// "7", so ids with leading zeros still match.
bool Listed(const std::vector<std::string> &AIds, int32_t AId)
{
    return std::find(AIds.begin(), AIds.end(), std::to_string(AId)) != AIds.end();
}

// The add-on picker: a box per row in a scrolling area, Cancel and Save in a strip below.
bool RunModifierCheckPicker(std::vector<TCheckChoice> &AChoices)
{
    QDialog Form;
    Form.setObjectName("frmSelectModifiers");
    StyleDialog(&Form, "Select Modifiers", 580, 620);
    QWidget *Client = DialogClient(&Form);
    auto *Layout = new QVBoxLayout(Client);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    QLabel *Heading = AddHeading(Client, "Select Modifiers");
    Heading->setAlignment(Qt::AlignCenter);
    Heading->setFixedHeight(58);
    Layout->addWidget(Heading);

    auto *Scroll = new QScrollArea(Client);
    Scroll->setObjectName("sbxModifiers");
    Scroll->setFrameShape(QFrame::NoFrame);
    Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Scroll->setWidgetResizable(true);
    SetTouchDialogColors(Scroll->viewport(), LIST_BACKGROUND, TouchPalette::Text);
    Scroll->viewport()->setAutoFillBackground(true);
    auto *Rows = new QWidget(Scroll);
    SetTouchDialogColors(Rows, LIST_BACKGROUND, TouchPalette::Text);
    Rows->setAutoFillBackground(true);
    std::vector<QCheckBox *> Boxes;
    const int32_t RowCount = static_cast<int32_t>(AChoices.size());
    for (int32_t Index = 0; Index < RowCount; ++Index) {
        // Rows are placed by hand, 40 apart below a top margin of 19, so row 3 starts at 139.
        const int32_t Top = 19 + Index * CHECK_ROW_HEIGHT;
        // A tap on the words ticks the row, as a finger expects.
        QCheckBox *Box =
            AddCaptionedCheckBox(Rows, "chkModifier" + QString::number(AChoices[Index].Id),
                                 QString::fromStdString(AChoices[Index].Text), 18, Top, 490);
        Box->setChecked(AChoices[Index].Ticked);
        Boxes.push_back(Box);
    }
    // The scroll area needs the content's height to know when to scroll. For example, 10 rows need
    // 19 + 400 + 10 = 429 units, scaled for the screen.
    Rows->setMinimumHeight(ScaleDipFor(Rows, 19 + RowCount * CHECK_ROW_HEIGHT + 10));
    Scroll->setWidget(Rows);
    Layout->addWidget(Scroll, 1);

    auto *Strip = new TPanel(Client, "pnlButtons", STRIP_BACKGROUND);
    Strip->setFixedHeight(72);
    auto *StripLayout = new QHBoxLayout(Strip);
    StripLayout->setContentsMargins(18, 14, 18, 14);
    auto *Cancel = new QPushButton(Strip);
    Cancel->setObjectName("btnCancel");
    StyleActionButton(Cancel, "Cancel", false);
    Cancel->setFixedWidth(170);
    auto *Save = new QPushButton(Strip);
    Save->setObjectName("btnSave");
    StyleActionButton(Save, "Save", true);
    Save->setFixedWidth(190);
    StripLayout->addWidget(Cancel);
    StripLayout->addStretch(1);
    StripLayout->addWidget(Save);
    Layout->addWidget(Strip);
    QObject::connect(Cancel, &QPushButton::clicked, &Form, &QDialog::reject);
    QObject::connect(Save, &QPushButton::clicked, &Form, &QDialog::accept);
    if (Form.exec() != QDialog::Accepted)
        return false;
    // Boxes holds one box per choice in the same order, so the index maps back directly. Ticks are
    // copied only on Save.
    for (int32_t Index = 0; Index < RowCount; ++Index)
        AChoices[Index].Ticked = Boxes[Index]->isChecked();
    return true;
}

// The option menu and option item pickers: one check list.
bool RunCheckListPicker(const QString &ACaption, std::vector<TCheckChoice> &AChoices)
{
    QDialog Form;
    Form.setObjectName("frmSelectIdList");
    StyleDialog(&Form, ACaption, 580, 620);
    QWidget *Client = DialogClient(&Form);
    SetDipBounds(AddHeading(Client, ACaption), 20, 18, 530, 30);
    auto *List = new QListWidget(Client);
    List->setObjectName("lstChoices");
    SetDipBounds(List, 20, 60, 540, 480);
    SetTouchDialogColors(List, LIST_BACKGROUND, TouchPalette::Text);
    List->setFont(TouchDialogFont("Segoe UI", 11));
    // A box that shows on the dark list, filled blue when ticked.
    List->setStyleSheet("QListWidget::item { min-height: 40px; }"
                        "QListWidget::indicator { width: 16px; height: 16px; "
                        "border: 2px solid #A0A7B5; border-radius: 3px; "
                        "background: #1D2330; }"
                        "QListWidget::indicator:checked { background: #1595F8; "
                        "border-color: white; }");
    for (const TCheckChoice &Choice : AChoices) {
        auto *Item = new QListWidgetItem(QString::fromStdString(Choice.Text), List);
        // Without ItemIsSelectable a tap does not highlight the row; only the box changes.
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        Item->setCheckState(Choice.Ticked ? Qt::Checked : Qt::Unchecked);
    }
    // A tap anywhere on a row ticks it.
    QObject::connect(List, &QListWidget::itemClicked, List, [](QListWidgetItem *AItem) {
        AItem->setCheckState(AItem->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    AddPickerButtons(Form, 20, 390, 555, "btnSave", "Save");
    if (Form.exec() != QDialog::Accepted)
        return false;
    // Items were added in AChoices order, so list row Index is choice Index.
    for (int32_t Index = 0; Index < List->count(); ++Index)
        AChoices[Index].Ticked = List->item(Index)->checkState() == Qt::Checked;
    return true;
}

void ShowNothingToPick(const char *AText)
{
    ShowTouchMessageBox(nullptr, QMessageBox::Information, "Information", AText, QMessageBox::Ok);
}

// "7  Salad (inactive)": the id, two blanks and the name.
std::string ListedText(int32_t AId, const std::string &AName, bool AActive)
{
    return std::to_string(AId) + "  " + AName + (AActive ? "" : INACTIVE_SUFFIX);
}

// The check-list pickers: the listed ids of CurrentIds start ticked.
bool PickIdList(const QString &ACaption, const char *ANothingText,
                std::vector<TCheckChoice> &AChoices, const std::string &CurrentIds,
                std::string &SelectedIds)
{
    // Preset so that an empty list or a cancel returns the incoming ids unchanged.
    SelectedIds = CurrentIds;
    if (AChoices.empty()) {
        ShowNothingToPick(ANothingText);
        return false;
    }
    std::vector<std::string> Ticked;
    // Ids in CurrentIds that match no choice are never ticked, so they drop out of SelectedIds on
    // Save.
    AddModifierIdsToList(CurrentIds, &Ticked);
    for (TCheckChoice &Choice : AChoices)
        Choice.Ticked = Listed(Ticked, Choice.Id);
    if (!RunCheckListPicker(ACaption, AChoices))
        return false;
    SelectedIds = JoinTicked(AChoices);
    return true;
}

} // namespace

bool TEditorPickers::SelectProductGroup(int32_t ACurrentId, int32_t &AGroupId,
                                        std::string &AGroupName) const
{
    AGroupId = ACurrentId;
    AGroupName.clear();
    std::vector<TChoice> Choices = {{0, UNASSIGNED}};
    for (const TProductDepartmentRow &Department :
         FStore.Catalog().Lists().LoadProductDepartments()) {
        // A department with a blank name is shown by its code.
        std::string Text = TrimText(Department.Name);
        if (Text.empty())
            Text = TrimText(Department.Code);
        if (!Department.IsActive)
            Text += INACTIVE_SUFFIX;
        Choices.push_back({Department.Id, Text});
    }
    int32_t Selected = 0;
    // Starts at 1 to skip Unassigned, and only the first match is kept. An id of 0, or one that is
    // not listed, leaves Unassigned selected.
    for (size_t Index = 1; Index < Choices.size(); ++Index)
        if (Choices[Index].Id == ACurrentId && Selected == 0)
            Selected = static_cast<int32_t>(Index);
    int32_t Chosen = 0;
    if (!RunComboPicker("Select Group", Choices, Selected, Chosen))
        return false;
    // Choosing Unassigned returns id 0 and an empty name.
    AGroupId = Choices[Chosen].Id;
    if (Chosen > 0)
        AGroupName = Choices[Chosen].Text;
    return true;
}

bool TEditorPickers::SelectSalesDepartment(int32_t ACurrentId, const std::string &ACurrentCode,
                                           int32_t &ADepartmentId, std::string &ADepartmentCode,
                                           std::string &ADepartmentName) const
{
    ADepartmentId = ACurrentId;
    ADepartmentCode = ACurrentCode;
    ADepartmentName.clear();
    const TPosSalesDepartmentArray Departments = FStore.Catalog().LoadSalesDepartments(false);
    std::vector<TChoice> Choices = {{0, UNASSIGNED}};
    int32_t Selected = 0;
    for (const TPosSalesDepartment &Department : Departments) {
        std::string Text = Department.DepartmentName;
        if (!Department.DepartmentCode.empty())
            Text += " [" + Department.DepartmentCode + "]";
        if (!Department.IsActive)
            Text += INACTIVE_SUFFIX;
        Choices.push_back({Department.Id, Text});
        // Index of the entry just added.
        const int32_t Index = static_cast<int32_t>(Choices.size()) - 1;
        // Matched by id when the current id is set, otherwise by code ignoring case, but a blank
        // code matches nothing. A later match replaces an earlier one.
        if (ACurrentId != 0 ? Department.Id == ACurrentId
                            : SameTextIgnoringCase(Department.DepartmentCode, ACurrentCode) &&
                                  !TrimText(ACurrentCode).empty())
            Selected = Index;
    }
    int32_t Chosen = 0;
    if (!RunComboPicker("Select Department", Choices, Selected, Chosen))
        return false;
    if (Chosen == 0) {
        ADepartmentId = 0;
        ADepartmentCode.clear();
        return true;
    }
    // Choices holds Unassigned before the departments, so choice Chosen is department Chosen - 1.
    const TPosSalesDepartment &Department = Departments[Chosen - 1];
    ADepartmentId = Department.Id;
    ADepartmentCode = Department.DepartmentCode;
    // Unlike the shown text, the name returned has no code and no inactive suffix.
    ADepartmentName = Department.DepartmentName;
    return true;
}

bool TEditorPickers::SelectModifierIdList(const std::string &CurrentIds,
                                          std::string &SelectedIds) const
{
    SelectedIds = CurrentIds;
    const TPosModifierArray Modifiers = FStore.Modifiers().LoadAllModifiers();
    // An empty modifier table shows a message and returns false with SelectedIds equal to
    // CurrentIds.
    if (Modifiers.empty()) {
        ShowNothingToPick("Add modifiers before assigning them to PLUs.");
        return false;
    }
    std::vector<std::string> Ticked;
    AddModifierIdsToList(CurrentIds, &Ticked);
    std::vector<TCheckChoice> Choices;
    for (const TPosModifier &Modifier : Modifiers) {
        // Three blanks separate the id, name and amount here, where ListedText uses two.
        std::string Text = std::to_string(Modifier.Id) + "   " + Modifier.Name;
        // Only a positive delta is shown with a plus and its amount; any other delta shows the
        // zero amount.
        Text += Modifier.PriceDelta > Currency()
                    ? "   +" + Money(Modifier.PriceDelta, FStore.CurrencyCode())
                    : "   " + Money(Currency(), FStore.CurrencyCode());
        if (!Modifier.IsActive)
            Text += "   (inactive)";
        Choices.push_back({Modifier.Id, Text, Listed(Ticked, Modifier.Id)});
    }
    if (!RunModifierCheckPicker(Choices))
        return false;
    SelectedIds = JoinTicked(Choices);
    return true;
}

bool TEditorPickers::SelectOptionMenuIdList(const std::string &CurrentIds,
                                            std::string &SelectedIds) const
{
    std::vector<TCheckChoice> Choices;
    for (const TPosOptionMenu &Menu : FStore.Modifiers().LoadAllOptionMenus())
        Choices.push_back({Menu.Id, ListedText(Menu.Id, Menu.Name, Menu.IsActive)});
    return PickIdList("Select Option Menus", "Add option menus before assigning them to PLUs.",
                      Choices, CurrentIds, SelectedIds);
}

bool TEditorPickers::SelectOptionItemIdList(const std::string &CurrentIds,
                                            std::string &SelectedIds) const
{
    std::vector<TCheckChoice> Choices;
    // Only modifiers of the option-item type are offered.
    for (const TPosModifier &Item :
         FStore.Modifiers().LoadAllModifiersByType(MODIFIER_TYPE_OPTION_ITEM))
        Choices.push_back({Item.Id, ListedText(Item.Id, Item.Name, Item.IsActive)});
    return PickIdList("Select Option Items",
                      "Add option items before assigning them to an option menu.", Choices,
                      CurrentIds, SelectedIds);
}
