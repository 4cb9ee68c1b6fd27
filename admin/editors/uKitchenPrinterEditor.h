// The kitchen printer settings screen: the list of kitchen printers with their codes, names,
// locations and connections. The list is edited in memory with deletions queued, and "Save
// Printers" writes everything in one go.
#pragma once

#include "uEscPosPrinter.h"

#include "uSettingsRecords.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TStore;
class TPrinterConnections;

class TfrmKitchenPrinterEditor : public QDialog {
public:
    // Lists and tests the printers reached through APrinters, which outlive the screen.
    TfrmKitchenPrinterEditor(TStore &AStore, const TPrinterConnections &APrinters,
                             QWidget *TheOwner = nullptr);
    // True once "Save Printers" stored the list.
    bool Modified() const { return FModified; }

    const TKitchenPrinterArray &Printers() const { return FPrinters; }
    const std::vector<int32_t> &DeletedPrinterIds() const { return FDeletedPrinterIds; }
    int32_t SelectedPrinterIndex() const;
    std::string GenerateNewKitchenPrinterCode() const;
    bool KitchenPrinterCodeInUse(const std::string &ACode, int32_t AExcludeIndex) const;
    void RebuildPrinterList(int32_t ASelectIndex);
    void LoadPrinters();
    void PopulatePrinterControls();
    void ApplyTypeVisibility();
    // Takes the fields into the selected printer of the list; false after the first fault.
    bool SaveCurrentPrinter();
    void RemovePrinterAt(int32_t AIndex);

    void AddPrinterClick();
    void DeletePrinterClick();
    void RefreshUsbClick(bool AFromButton);
    void TestClick();
    void SaveClick();

private:
    void PrinterChanged();
    QLineEdit *AddEdit(const QString &AName, const QString &ACaption, int32_t AX, int32_t AY,
                       int32_t AWidth);
    void ShowBox(int AIcon, const QString &AText);

    TStore &FStore;
    const TPrinterConnections &FConnections;
    const TEscPosPrinter FPrinting;
    TKitchenPrinterArray FPrinters;
    std::vector<int32_t> FDeletedPrinterIds;
    bool FModified = false;
    bool FLoading = false;

    QLabel *lblHeader = nullptr;
    QListWidget *lstPrinters = nullptr;
    QLineEdit *edtCode = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtLocation = nullptr;
    QComboBox *cbType = nullptr;
    QComboBox *cbUsbLocation = nullptr;
    QLineEdit *edtNetworkLocation = nullptr;
    QLineEdit *edtNetworkMac = nullptr;
    QLineEdit *edtNetworkPort = nullptr;
    QLineEdit *edtUsbVendorId = nullptr;
    QLineEdit *edtUsbProductId = nullptr;
    QCheckBox *chkUseReceiptPrinter = nullptr;
    QCheckBox *chkActive = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnTest = nullptr;
    QPushButton *btnRefreshUsb = nullptr;
    QPushButton *btnClose = nullptr;
};
