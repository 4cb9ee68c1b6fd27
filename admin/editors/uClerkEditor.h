// The clerk editor: adds, changes and deletes the clerks who sign on at the till. Each save or
// delete goes to the store at once; added clerks stay in memory until saved.
#pragma once

#include "uStaffRecords.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TStore;

// "Admin", "Manager", "Trainee", else "Standard".
std::string UserTypeDisplayName(const std::string &AUserType);
bool UserTypeIsAdmin(const std::string &AUserType);
// Not blank, and every character a digit.
bool IsDigitsOnly(const std::string &S);

class TfrmClerkEditor : public QDialog {
public:
    explicit TfrmClerkEditor(TStore &AStore, QWidget *TheOwner = nullptr);
    // True once a clerk was saved or deleted.
    bool Modified() const { return FModified; }

    const TPosUserArray &Users() const { return FUsers; }
    int32_t SelectedUserIndex() const;
    // Stored administrators only.
    int32_t AdminUserCount() const;
    bool LoginCodeInUse(const std::string &ALoginCode, int32_t AExcludeIndex) const;
    int32_t NextUserNumber() const;
    void RebuildClerkList(int32_t ASelectIndex);
    void PopulateUserControls();
    void SaveCurrentUser();
    void RemoveUserAt(int32_t AIndex);

    void AddClerkClick();
    void DeleteClerkClick();

private:
    void LoadUsers();
    void ClerkChanged();
    void ShowBox(int AIcon, const QString &AText);

    TStore &FStore;
    TPosUserArray FUsers;
    bool FModified = false;
    bool FLoading = false;

    QLabel *lblHeader = nullptr;
    QLabel *lblClerk = nullptr;
    QLabel *lblCode = nullptr;
    QLabel *lblLoginCode = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblType = nullptr;
    QComboBox *cbClerk = nullptr;
    QLineEdit *edtLoginCode = nullptr;
    QLineEdit *edtName = nullptr;
    QComboBox *cbUserType = nullptr;
    QCheckBox *chkActive = nullptr;
    QCheckBox *chkRefunds = nullptr;
    QCheckBox *chkXRead = nullptr;
    QCheckBox *chkYRead = nullptr;
    QCheckBox *chkNoSale = nullptr;
    QCheckBox *chkCompulsoryClockIn = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;
};
