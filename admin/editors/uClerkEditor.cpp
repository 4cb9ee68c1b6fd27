/*
 * A dialog that lists the till's clerks, fills its fields from the chosen one and writes each save
 * or delete straight to the store. FUsers is the working list; each row of cbClerk carries its
 * index into FUsers as item data, and SelectedUserIndex turns the current row back into that
 * index. Saving checks the name, a digits-only login code unique across the list and that one
 * stored admin remains, then writes through the staff store before changing FUsers. FLoading is
 * raised while the combo is rebuilt so that its index-change signal does not refill the fields
 * halfway through.
 */
#include "uClerkEditor.h"

#include "uAdminStyle.h"
#include "uEditorDialogs.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uStaffStore.h"
#include "uStore.h"
#include "uStoredText.h"
#include "uTouchComboRows.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <exception>

namespace {

// Also the order of the user-type combo; saving upper-cases the chosen text, so "Admin" is stored
// as "ADMIN", which UserTypeIsAdmin recognises.
const char *const USER_TYPE_NAMES[] = {"Admin", "Manager", "Standard", "Trainee"};

// A clerk numbered 3 with the name "New Clerk" is shown as "3 - New Clerk".
QString ClerkItemText(const TPosUser &AUser)
{
    return QString::number(AUser.UserNumber) + " - " + QString::fromStdString(AUser.DisplayName);
}

} // namespace

std::string UserTypeDisplayName(const std::string &AUserType)
{
    // Trimmed and upper-cased first, so " manager " maps to "Manager"; any other text, blank
    // included, maps to "Standard".
    const std::string Type = UpperText(TrimText(AUserType));
    if (Type == "ADMIN")
        return "Admin";
    if (Type == "MANAGER")
        return "Manager";
    if (Type == "TRAINEE")
        return "Trainee";
    return "Standard";
}

bool UserTypeIsAdmin(const std::string &AUserType)
{
    // Ignores case and surrounding spaces.
    return UpperText(TrimText(AUserType)) == "ADMIN";
}

bool IsDigitsOnly(const std::string &S)
{
    // Only the blank test trims; the digit test runs on S as given, so " 12" fails while "12"
    // passes.
    if (TrimText(S).empty())
        return false;
    return std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Signals are connected before LoadUsers, so the first fill runs through RebuildClerkList with
// FLoading raised and the fields are filled once at the end.
TfrmClerkEditor::TfrmClerkEditor(TStore &AStore, QWidget *TheOwner)
    : QDialog(TheOwner), FStore(AStore)
{
    setObjectName("frmClerkEditor");
    StyleDialog(this, "Edit Clerks", 700, 520);
    QWidget *Client = DialogClient(this);

    lblHeader = AddDialogHeading(Client, "lblHeader", "Edit Clerks", 24, 20, 280);

    lblClerk = new QLabel(Client);
    lblClerk->setObjectName("lblClerk");
    StyleLabel(lblClerk, "Select Clerk", 24, 72, 180);
    cbClerk = new QComboBox(Client);
    cbClerk->setObjectName("cbClerk");
    SetDipBounds(cbClerk, 24, 96, 360, 30);
    StyleCombo(cbClerk);
    UseTouchComboRows(cbClerk);

    lblCode = new QLabel(Client);
    lblCode->setObjectName("lblCode");
    StyleLabel(lblCode, "Clerk Number", 410, 102, 240);
    QFont CodeFont = lblCode->font();
    CodeFont.setFamily("Segoe UI Semibold");
    lblCode->setFont(CodeFont);

    btnAdd = new QPushButton(Client);
    btnAdd->setObjectName("btnAdd");
    SetDipBounds(btnAdd, 24, 140, 170, 36);
    StyleActionButton(btnAdd, "Add New Clerk", false);
    btnDelete = new QPushButton(Client);
    btnDelete->setObjectName("btnDelete");
    SetDipBounds(btnDelete, 214, 140, 170, 36);
    StyleActionButton(btnDelete, "Delete Clerk", false);

    lblLoginCode = new QLabel(Client);
    lblLoginCode->setObjectName("lblLoginCode");
    StyleLabel(lblLoginCode, "Login Code", 24, 196, 160);
    edtLoginCode = new QLineEdit(Client);
    edtLoginCode->setObjectName("edtLoginCode");
    SetDipBounds(edtLoginCode, 24, 220, 220, 30);
    StyleEdit(edtLoginCode);
    // Sign-on codes are not shown to whoever opens the editor; typing replaces the code.
    edtLoginCode->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    OfferTouchEntry(edtLoginCode, "Login Code", tekSecret);

    lblName = new QLabel(Client);
    lblName->setObjectName("lblName");
    StyleLabel(lblName, "Display Name", 270, 196, 160);
    edtName = new QLineEdit(Client);
    edtName->setObjectName("edtName");
    SetDipBounds(edtName, 270, 220, 320, 30);
    StyleEdit(edtName);
    OfferTouchEntry(edtName, "Display Name", tekText);

    lblType = new QLabel(Client);
    lblType->setObjectName("lblType");
    StyleLabel(lblType, "User Type", 24, 274, 160);
    cbUserType = new QComboBox(Client);
    cbUserType->setObjectName("cbUserType");
    SetDipBounds(cbUserType, 24, 298, 220, 30);
    StyleCombo(cbUserType);
    UseTouchComboRows(cbUserType);
    for (const char *Name : USER_TYPE_NAMES)
        cbUserType->addItem(Name);

    chkActive = AddCaptionedCheckBox(DialogClient(this), "chkActive", "Clerk Active", 24, 350, 140);
    chkRefunds = AddCaptionedCheckBox(DialogClient(this), "chkRefunds", "Allow Clerk to Use Refund",
                                      220, 350, 240);
    chkXRead = AddCaptionedCheckBox(DialogClient(this), "chkXRead", "X Read", 24, 382, 140);
    chkYRead = AddCaptionedCheckBox(DialogClient(this), "chkYRead", "Y Read", 220, 382, 140);
    chkNoSale = AddCaptionedCheckBox(DialogClient(this), "chkNoSale", "No Sale", 24, 414, 140);
    chkCompulsoryClockIn = AddCaptionedCheckBox(DialogClient(this), "chkCompulsoryClockIn",
                                                "Compulsory Clock In", 220, 414, 210);

    btnSave = new QPushButton(Client);
    btnSave->setObjectName("btnSave");
    SetDipBounds(btnSave, 24, 456, 180, 38);
    StyleActionButton(btnSave, "Save Clerk", true);
    btnClose = new QPushButton(Client);
    btnClose->setObjectName("btnClose");
    SetDipBounds(btnClose, 496, 456, 180, 38);
    StyleActionButton(btnClose, "Close", false);

    // Fires on every clear and addItem during a rebuild; ClerkChanged drops those calls while
    // FLoading is set.
    connect(cbClerk, &QComboBox::currentIndexChanged, this, [this] { ClerkChanged(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClerkClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClerkClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveCurrentUser(); });
    // Close rejects the dialog at once; field edits not yet saved are dropped.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    LoadUsers();
}

void TfrmClerkEditor::ShowBox(int AIcon, const QString &AText)
{
    // AIcon must hold a QMessageBox::Icon value; the box takes the window's title.
    ShowTouchMessageBox(this, static_cast<QMessageBox::Icon>(AIcon), windowTitle(), AText,
                        QMessageBox::Ok);
}

int32_t TfrmClerkEditor::SelectedUserIndex() const
{
    // No current row, unreadable item data or an index outside FUsers all give -1.
    if (cbClerk->currentIndex() < 0)
        return -1;
    bool Read = false;
    const int Index = cbClerk->currentData().toInt(&Read);
    if (!Read || Index < 0 || Index >= static_cast<int>(FUsers.size()))
        return -1;
    return Index;
}

int32_t TfrmClerkEditor::AdminUserCount() const
{
    return static_cast<int32_t>(std::count_if(FUsers.begin(), FUsers.end(), [](const TPosUser &U) {
        // Only users with a non-zero Id count, so an admin present only in the working list is
        // left out.
        return U.Id != 0 && UserTypeIsAdmin(U.UserType);
    }));
}

bool TfrmClerkEditor::LoginCodeInUse(const std::string &ALoginCode, int32_t AExcludeIndex) const
{
    // The comparison ignores case and surrounding spaces, and covers unsaved clerks in the list
    // too; pass -1 as AExcludeIndex to check against every clerk.
    const std::string Code = UpperText(TrimText(ALoginCode));
    for (size_t Index = 0; Index < FUsers.size(); ++Index)
        if (static_cast<int32_t>(Index) != AExcludeIndex &&
            UpperText(TrimText(FUsers[Index].LoginCode)) == Code)
            return true;
    return false;
}

int32_t TfrmClerkEditor::NextUserNumber() const
{
    int32_t Highest = 0;
    for (const TPosUser &User : FUsers)
        Highest = std::max(Highest, User.UserNumber);
    return Highest + 1;
}

void TfrmClerkEditor::RebuildClerkList(int32_t ASelectIndex)
{
    // Keeps the combo's own index-change signals from refilling the fields while the list is half
    // built.
    FLoading = true;
    cbClerk->clear();
    for (size_t Index = 0; Index < FUsers.size(); ++Index)
        cbClerk->addItem(ClerkItemText(FUsers[Index]), static_cast<int>(Index));
    if (cbClerk->count() > 0) {
        // A negative index selects the first clerk; an index past the end is clamped to the last,
        // so 9 in a list of 4 selects row 3.
        if (ASelectIndex < 0)
            cbClerk->setCurrentIndex(0);
        else
            cbClerk->setCurrentIndex(std::min(ASelectIndex, cbClerk->count() - 1));
    }
    FLoading = false;
    // Called once here, after FLoading is lowered, so the fields match the final selection.
    PopulateUserControls();
}

void TfrmClerkEditor::LoadUsers()
{
    // Replaces the working list completely, including clerks added but not saved.
    FUsers = FStore.Staff().LoadUsers();
    RebuildClerkList(0);
}

void TfrmClerkEditor::PopulateUserControls()
{
    FLoading = true;
    const int32_t Index = SelectedUserIndex();
    if (Index < 0) {
        lblCode->setText("Clerk Number");
        edtLoginCode->clear();
        edtName->clear();
        // With no clerk chosen the form is blanked and shows Standard.
        cbUserType->setCurrentIndex(cbUserType->findText("Standard"));
        for (QCheckBox *Box :
             {chkActive, chkRefunds, chkXRead, chkYRead, chkNoSale, chkCompulsoryClockIn})
            Box->setChecked(false);
    } else {
        const TPosUser &User = FUsers[Index];
        lblCode->setText("Clerk Number: " + QString::number(User.UserNumber));
        edtLoginCode->setText(QString::fromStdString(User.LoginCode));
        edtName->setText(QString::fromStdString(User.DisplayName));
        const int TypeIndex =
            cbUserType->findText(QString::fromStdString(UserTypeDisplayName(User.UserType)));
        cbUserType->setCurrentIndex(TypeIndex >= 0 ? TypeIndex : cbUserType->findText("Standard"));
        chkActive->setChecked(User.IsActive);
        chkRefunds->setChecked(User.AllowRefunds);
        chkXRead->setChecked(User.AllowXRead);
        chkYRead->setChecked(User.AllowYRead);
        chkNoSale->setChecked(User.AllowNoSale);
        chkCompulsoryClockIn->setChecked(User.CompulsoryClockIn);
    }
    FLoading = false;
}

void TfrmClerkEditor::ClerkChanged()
{
    // Ignores the index changes made by RebuildClerkList; those end with their own
    // PopulateUserControls call.
    if (!FLoading)
        PopulateUserControls();
}

void TfrmClerkEditor::AddClerkClick()
{
    TPosUser User;
    // With clerks 1 to 4 present this gives 5, and the login code becomes "5"; a clash with an
    // existing code is only caught on save.
    User.UserNumber = NextUserNumber();
    User.LoginCode = std::to_string(User.UserNumber);
    User.DisplayName = "New Clerk";
    User.UserType = "STANDARD";
    User.IsActive = true;
    // Nothing is written to the store here; the clerk lives only in FUsers until it is saved.
    FUsers.push_back(User);
    RebuildClerkList(static_cast<int32_t>(FUsers.size()) - 1);
}

void TfrmClerkEditor::SaveCurrentUser()
{
    const int32_t Index = SelectedUserIndex();
    if (Index < 0)
        return;
    const std::string Name =
        TrimText(StoredOrShownText(edtName->text(), FUsers[Index].DisplayName));
    if (Name.empty()) {
        ShowBox(QMessageBox::Information, "Please enter a clerk name.");
        return;
    }
    std::string LoginCode =
        TrimText(StoredOrShownText(edtLoginCode->text(), FUsers[Index].LoginCode));
    if (LoginCode.empty())
        LoginCode = std::to_string(FUsers[Index].UserNumber);
    if (!IsDigitsOnly(LoginCode)) {
        ShowBox(QMessageBox::Information, "Login code must contain digits only.");
        return;
    }
    // The saved clerk's own row is excluded, so saving it again with the same code passes.
    if (LoginCodeInUse(LoginCode, Index)) {
        ShowBox(QMessageBox::Information, "That login code is already in use.");
        return;
    }
    const std::string NewType = cbUserType->currentIndex() < 0
                                    ? "STANDARD"
                                    : UpperText(cbUserType->currentText().toStdString());
    // Demoting an admin is refused while fewer than two stored admins exist: with one stored admin
    // the count is 1 and the save stops.
    if (UserTypeIsAdmin(FUsers[Index].UserType) && !UserTypeIsAdmin(NewType) &&
        AdminUserCount() < 2) {
        ShowBox(QMessageBox::Warning, "At least 1 admin user required.");
        return;
    }

    // The editor's copy changes only once the store has taken the new values.
    TPosUser User = FUsers[Index];
    User.DisplayName = Name;
    User.LoginCode = LoginCode;
    User.UserType = NewType;
    User.IsManager = UserTypeHasManagerAccess(NewType);
    User.IsActive = chkActive->isChecked();
    User.AllowRefunds = chkRefunds->isChecked();
    User.AllowXRead = chkXRead->isChecked();
    User.AllowYRead = chkYRead->isChecked();
    User.AllowNoSale = chkNoSale->isChecked();
    // An admin is never stored with compulsory clock-in, even when the box is ticked.
    User.CompulsoryClockIn = chkCompulsoryClockIn->isChecked() && !UserTypeIsAdmin(NewType);
    try {
        // A non-zero Id updates the stored clerk; otherwise the new Id returned by CreateUser is
        // kept, so the next save updates the same row instead of creating another.
        if (User.Id != 0)
            FStore.Staff().SaveUser(User);
        else
            User.Id = FStore.Staff().CreateUser(User);
    } catch (const std::exception &E) {
        // On a failed write FUsers and the combo keep their old values.
        ShowBox(QMessageBox::Critical, QString::fromStdString(E.what()));
        return;
    }
    FUsers[Index] = User;
    // Renames the current row in place instead of rebuilding, so the selection stays put.
    cbClerk->setItemText(cbClerk->currentIndex(), ClerkItemText(User));
    FModified = true;
    ShowBox(QMessageBox::Information, "Clerk saved.");
}

void TfrmClerkEditor::RemoveUserAt(int32_t AIndex)
{
    // An out-of-range index does nothing; only the working list changes, not the store or the
    // combo.
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FUsers.size()))
        return;
    FUsers.erase(FUsers.begin() + AIndex);
}

void TfrmClerkEditor::DeleteClerkClick()
{
    const int32_t Index = SelectedUserIndex();
    if (Index < 0)
        return;
    // Deleting the last stored admin is refused before the question is asked.
    if (UserTypeIsAdmin(FUsers[Index].UserType) && AdminUserCount() <= 1) {
        ShowBox(QMessageBox::Warning, "At least 1 admin user required.");
        return;
    }
    // No is the default button, so a stray confirm keeps the clerk.
    if (ShowTouchMessageBox(this, QMessageBox::Question, windowTitle(), "Delete this clerk?",
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return;
    // A clerk with Id 0 exists only in FUsers, so it is removed without a store call.
    if (FUsers[Index].Id != 0) {
        try {
            FStore.DeleteUser(FUsers[Index].Id);
        } catch (const std::exception &E) {
            ShowBox(QMessageBox::Critical, QString::fromStdString(E.what()));
            return;
        }
    }
    // Read before the rows change; deleting row 3 then selects row 2, and deleting row 0 selects
    // the new first row.
    const int32_t Position = cbClerk->currentIndex();
    RemoveUserAt(Index);
    RebuildClerkList(std::max(0, Position - 1));
    FModified = true;
}
