/*
 * Builds the admin, manager and end-of-day menus as touch dialogs whose action buttons sit on a
 * fixed two-column grid, each tagged with the ordinal of its action. Tapping any tagged button
 * stores the tag as the choice and accepts the dialog. Close rejects it, so the entry procedures
 * at the end turn a reject into the "none" value. Captions come from two tables indexed by ordinal
 * minus one, so the enumerations and the tables must stay in the same order. The manager menu
 * reads the preferences once, when it is built, to pick its full or reduced layout.
 */
#include "uAdminMenus.h"

#include "uAdminStyle.h"
#include "uCoreStore.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uStore.h"
#include "uTouchPalette.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Name of the dynamic property that holds each choice button's action ordinal; ChoiceButtonClick
// reads it back.
const char TAG_PROPERTY[] = "tag";
constexpr int HEADING_POINT_SIZE = 16;
constexpr int32_t HEADING_HEIGHT = 72;
// Design sizes in 96-DPI units; StyleDialog scales them for the form's monitor.
constexpr int32_t ADMIN_MENU_WIDTH = 760;
constexpr int32_t ADMIN_MENU_HEIGHT = 780;
// The nine rows of choices end at 620.
constexpr int32_t ADMIN_MENU_SHORT_HEIGHT = 696;

// In the order of the enumerations, from the first value after "none".
const std::array<const char *, 18> ADMIN_CAPTIONS = {"Preferences",
                                                     "Edit Clerks",
                                                     "Refund Reasons",
                                                     "Order Locations",
                                                     "Menu Levels",
                                                     "Stock In",
                                                     "Waste",
                                                     "Transfer Stock",
                                                     "Transfer Locations",
                                                     "Edit PLUs",
                                                     "Edit Addons",
                                                     "Edit Option Items",
                                                     "Edit Option Menus",
                                                     "Receipt Settings",
                                                     "Test Receipt Printer",
                                                     "Card Payments",
                                                     "Kitchen Printers",
                                                     "Edit Layout"};
// Ordinals 1 to 9 of TManagerMenuAction; the first four, up to "Close Till", are the till-day
// actions the reduced menu drops.
const std::array<const char *, 9> MANAGER_CAPTIONS = {"Open Till",  "Cash In", "Cash Out",
                                                      "Close Till", "Refund",  "X Read",
                                                      "Z Read",     "Reports", "Clocked In Users"};

// Control names follow the caption: "Edit PLUs" is btnEditPLUs.
QString ButtonName(const QString &ACaption)
{
    // remove works in place, hence the copy. Only blanks go, so "Clocked In Users" gives
    // btnClockedInUsers and "Close Menu" gives btnCloseMenu.
    return "btn" + QString(ACaption).remove(' ');
}

// Every menu button is placed before it is styled and is never added to a layout, so
// StyleActionButton finds it unaligned and raises it to the minimum touch height.
QPushButton *AddButton(QWidget *AParent, const QString &ACaption, int32_t ALeft, int32_t ATop,
                       int32_t AWidth, int32_t AHeight, bool APrimary)
{
    auto *Button = new QPushButton(AParent);
    Button->setObjectName(ButtonName(ACaption));
    SetDipBounds(Button, ALeft, ATop, AWidth, AHeight);
    StyleActionButton(Button, ACaption, APrimary);
    return Button;
}

// The menu heading stretched across the top of the client.
void AddTopHeading(QWidget *AClient, const QString &ACaption)
{
    // The layout holds only the heading and a stretch below it; the buttons added later with
    // absolute geometry stay outside it.
    auto *Layout = new QVBoxLayout(AClient);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    auto *Heading =
        CreateLabel(AClient, "lblHeading", TouchDialogFont("Segoe UI Semibold", HEADING_POINT_SIZE),
                    TouchPalette::Text, Qt::AlignCenter);
    Heading->setText(ACaption);
    // The heading band is 72 design units, and the first row of buttons starts below it at 88.
    Heading->setFixedHeight(ScaleDipFor(AClient, HEADING_HEIGHT));
    Layout->addWidget(Heading);
    Layout->addStretch(1);
}

} // namespace

std::string AdminMenuActionCaption(TAdminMenuAction AAction)
{
    // amaNone gives index -1 and anything past the table gives an index out of range, so both
    // return empty. amaEditLayout (18) gives index 17, "Edit Layout".
    const int Index = static_cast<int>(AAction) - 1;
    if (Index < 0 || Index >= static_cast<int>(ADMIN_CAPTIONS.size()))
        return {};
    return ADMIN_CAPTIONS[static_cast<size_t>(Index)];
}

std::string ManagerMenuActionCaption(TManagerMenuAction AAction)
{
    // Same mapping as the admin captions: mmaReports (8) gives index 7, "Reports"; mmaNone returns
    // empty.
    const int Index = static_cast<int>(AAction) - 1;
    if (Index < 0 || Index >= static_cast<int>(MANAGER_CAPTIONS.size()))
        return {};
    return MANAGER_CAPTIONS[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------------------------
// Admin menu

TfrmAdminMenu::TfrmAdminMenu(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName("frmAdminMenu");
    // On a screen too short for the full menu the close button comes up under the last row.
    const bool Roomy = DialogRoomFor(this, ADMIN_MENU_WIDTH, ADMIN_MENU_HEIGHT);
    // The short height is used only when DialogRoomFor finds the full 760 by 780 does not fit.
    StyleDialog(this, "Admin Menu", ADMIN_MENU_WIDTH,
                Roomy ? ADMIN_MENU_HEIGHT : ADMIN_MENU_SHORT_HEIGHT);
    QWidget *Client = DialogClient(this);
    AddTopHeading(Client, "Admin Menu");

    // Even indexes go in the left column at 44 and odd ones at 394, with rows 60 apart from 88.
    // Index 17 lands in row 8 at 568 and ends at 620. Only index 0, Preferences, is primary.
    for (int32_t Index = 0; Index < static_cast<int32_t>(ADMIN_CAPTIONS.size()); ++Index) {
        const int32_t Left = Index % 2 == 0 ? 44 : 394;
        const int32_t Top = 88 + (Index / 2) * 60;
        QPushButton *Button = AddButton(Client, ADMIN_CAPTIONS[static_cast<size_t>(Index)], Left,
                                        Top, 300, 52, Index == 0);
        // The tag is Index + 1 so it equals the enumeration value: index 0 is amaPreferences (1).
        Button->setProperty(TAG_PROPERTY, Index + 1);
        // The lambda passes the button itself, since ChoiceButtonClick takes the sender as a
        // parameter.
        connect(Button, &QPushButton::clicked, this, [this, Button] { ChoiceButtonClick(Button); });
    }
    QPushButton *Close =
        AddButton(Client, "Close", 284, Roomy ? 696 : ADMIN_MENU_SHORT_HEIGHT - 64, 190, 40, false);
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAdminMenu::ChoiceButtonClick(QObject *ASender)
{
    // A sender that is not a button changes nothing, and the menu stays open.
    auto *Button = qobject_cast<QPushButton *>(ASender);
    if (!Button)
        return;
    // done(Accepted) makes exec return, and the entry procedure then reads FChoice.
    FChoice = static_cast<TAdminMenuAction>(Button->property(TAG_PROPERTY).toInt());
    done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------
// Manager and end-of-day menus

TfrmManagerMenu::TfrmManagerMenu(TStore &AStore, QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName("frmManagerMenu");
    // The preferences are loaded each time the menu is built, so a change shows the next time it
    // opens.
    const bool Full = AStore.Core().LoadPreferences().DailyReconciliationEnabled;
    StyleDialog(this, "Manager Menu", Full ? 620 : 420, Full ? 470 : 390);
    QWidget *Client = DialogClient(this);
    AddTopHeading(Client, "Manager Menu");

    // The reduced menu leaves out the till-day actions, the first four.
    const int32_t First = Full ? 0 : 4;
    // Full layout: nine buttons 278 wide, in columns at 24 and 318. Reduced: five buttons 180
    // wide, in columns at 24 and 216.
    const int32_t Width = Full ? 278 : 180;
    const int32_t Pitch = Full ? 294 : 192;
    // Reduced menu: index 0 is action 5 (Refund) at (24, 88), and index 4 is action 9 (Clocked In
    // Users) at (24, 212). Close then fills (216, 212). In the full menu index 8 is at (24, 336),
    // and Close fills (318, 336).
    const int32_t Count = static_cast<int32_t>(MANAGER_CAPTIONS.size()) - First;
    for (int32_t Index = 0; Index < Count; ++Index)
        AddChoiceButton(static_cast<TManagerMenuAction>(First + Index + 1),
                        24 + (Index % 2) * Pitch, 88 + (Index / 2) * 62, Width, Index == 0);
    // The closing button takes the free cell after the last action.
    QPushButton *Close = Full ? AddButton(Client, "Close Menu", 318, 336, 278, 50, false)
                              : AddButton(Client, "Close", 216, 212, 180, 50, false);
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);
}

// This private constructor, selected by the tag type, reads no preferences; only CreateEndOfDay
// reaches it.
TfrmManagerMenu::TfrmManagerMenu(QWidget *AOwner, TEndOfDay) : QDialog(AOwner)
{
    setObjectName("frmManagerMenu");
    StyleDialog(this, "End Of Day Manager Access", 430, 300);
    QWidget *Client = DialogClient(this);

    auto *Heading =
        CreateLabel(Client, "lblHeading", TouchDialogFont("Segoe UI Semibold", HEADING_POINT_SIZE),
                    TouchPalette::Text, Qt::AlignCenter);
    Heading->setText("End Of Day Access Only");
    // The dialog has no layout, so the heading is placed absolutely, unlike the other two menus.
    SetDipBounds(Heading, 20, 18, 390, 34);

    auto *Explanation =
        CreateLabel(Client, "lblExplanation", font(), AdminPalette::NoteText, Qt::AlignCenter);
    Explanation->setWordWrap(true);
    Explanation->setText("This manager is clocked out. Only clocked-in user management and the "
                         "final Z read are available.");
    SetDipBounds(Explanation, 28, 60, 374, 58);

    AddChoiceButton(mmaClockedInUsers, 24, 132, 180, true);
    AddChoiceButton(mmaZRead, 226, 132, 180, false);
    QPushButton *Close = AddButton(Client, "Close", 125, 202, 180, 50, false);
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);
}

std::unique_ptr<TfrmManagerMenu> TfrmManagerMenu::CreateEndOfDay(QWidget *AOwner)
{
    // The constructor is private, so make_unique cannot reach it and the object is built with new
    // inside the class.
    return std::unique_ptr<TfrmManagerMenu>(new TfrmManagerMenu(AOwner, TEndOfDay{}));
}

QPushButton *TfrmManagerMenu::AddChoiceButton(TManagerMenuAction AAction, int32_t ALeft,
                                              int32_t ATop, int32_t AWidth, bool APrimary)
{
    // All manager buttons are 50 high, and their caption comes from the enumeration table.
    QPushButton *Button =
        AddButton(DialogClient(this), QString::fromStdString(ManagerMenuActionCaption(AAction)),
                  ALeft, ATop, AWidth, 50, APrimary);
    Button->setProperty(TAG_PROPERTY, static_cast<int>(AAction));
    connect(Button, &QPushButton::clicked, this, [this, Button] { ChoiceButtonClick(Button); });
    return Button;
}

void TfrmManagerMenu::ChoiceButtonClick(QObject *ASender)
{
    auto *Button = qobject_cast<QPushButton *>(ASender);
    if (!Button)
        return;
    FChoice = static_cast<TManagerMenuAction>(Button->property(TAG_PROPERTY).toInt());
    done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------
// Entry procedures

TAdminMenuAction SelectAdminAction()
{
    // The form is built on the stack with no owner. Its choice is read after exec returns and
    // before the form is destroyed.
    TfrmAdminMenu Form(nullptr);
    return Form.exec() == QDialog::Accepted ? Form.Choice() : amaNone;
}

TManagerMenuAction SelectManagerAction(TStore &AStore)
{
    TfrmManagerMenu Form(AStore, nullptr);
    return Form.exec() == QDialog::Accepted ? Form.Choice() : mmaNone;
}

TManagerMenuAction SelectEndOfDayManagerAction()
{
    // The unique pointer frees the menu when the procedure returns.
    const std::unique_ptr<TfrmManagerMenu> Form = TfrmManagerMenu::CreateEndOfDay(nullptr);
    return Form->exec() == QDialog::Accepted ? Form->Choice() : mmaNone;
}
