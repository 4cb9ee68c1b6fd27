// The preferences editor: every preference of the till on one page, the state of the Back
// Office link, and the irreversible reset of the local sales data behind a typed
// confirmation. The window stays open after a save or a reset, so several can follow.
#pragma once

#include <QDialog>
#include <QMessageBox>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBackOfficeLink;
class TStore;
class TPeerPresence;

class TfrmPreferencesEditor : public QDialog {
public:
    // Builds the window and fills it from the stored preferences; shows the state of
    // ABackOffice and restarts APresence after a save.
    TfrmPreferencesEditor(TStore &AStore, TBackOfficeLink &ABackOffice, TPeerPresence &APresence,
                          QWidget *AOwner);
    // True once a save or a sales reset succeeded; never false again in one run.
    bool Modified() const { return FModified; }

    void LoadPreferences();
    // Validates field by field, stopping at the first bad one with a warning; stores nothing
    // until every field is good.
    void SaveClick();
    // Refusals, the warning question and the typed "RESET SALES", then the store's reset.
    void ResetSalesClick();

protected:
    // Touching a field opens the on-screen keyboard or a keypad, so no keyboard is needed.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QLineEdit *AddEdit(const QString &AName, const QString &ACaption, int32_t ATop, int32_t AWidth,
                       const QString &AHint);
    QComboBox *AddCombo(const QString &AName, const QString &ACaption, int32_t ATop,
                        const QString &ATrueItem, const QString &AFalseItem);
    void AddCaption(const QString &AName, const QString &ACaption, int32_t ALeft, int32_t ATop,
                    int32_t AWidth);
    // Where the row the full page puts at ATop goes: the same place on a screen tall enough,
    // else in one of two columns.
    struct TRowPlace {
        int32_t LabelLeft;
        int32_t ControlLeft;
        int32_t Top;
    };
    TRowPlace RowPlace(int32_t ATop) const;
    // A field the full page makes AWidth wide, as wide as its column allows.
    int32_t FieldWidth(int32_t AWidth) const;
    void EnterField(QLineEdit *AEdit);
    void ShowBox(QMessageBox::Icon AIcon, const std::string &AText);

    TStore &FStore;
    TBackOfficeLink &FBackOffice;
    TPeerPresence &FPresence;
    bool FModified = false;
    bool FTwoColumns = false;
    QLineEdit *edtTillName = nullptr;
    QLineEdit *edtTillLocation = nullptr;
    QLineEdit *edtTillGroupNumber = nullptr;
    QComboBox *cbCurrency = nullptr;
    QLineEdit *edtBackOfficePollTime = nullptr;
    QLineEdit *edtClerkIdleLogout = nullptr;
    QComboBox *cbSignOffAfterOrder = nullptr;
    QComboBox *cbModifierPersists = nullptr;
    QComboBox *cbModifierMenu = nullptr;
    QLineEdit *edtVatRate = nullptr;
    QComboBox *cbChargeVat = nullptr;
    QComboBox *cbAllowNegativeStock = nullptr;
    QComboBox *cbLocations = nullptr;
    QLineEdit *edtSaleNo = nullptr;
    QComboBox *cbKioskMode = nullptr;
    QComboBox *cbDailyReconciliation = nullptr;
    QComboBox *cbAllowZReadWhileClockedIn = nullptr;
    QLabel *lblBackOfficeStatus = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnResetSales = nullptr;
    QPushButton *btnClose = nullptr;
};
