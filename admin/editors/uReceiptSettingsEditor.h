// The receipt printer settings screen: how the till's one receipt printer is reached, its cash
// drawer, the ten header and footer lines and the two logos, with a connection test page.
#pragma once

#include "uEscPosPrinter.h"

#include "uSettingsRecords.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TStore;
class TPrinterConnections;

// AA:BB:CC:DD:EE:FF from twelve hexadecimal digits separated by blanks, "-", "." or ":";
// empty for anything else.
std::string NormalizeMacAddressText(const std::string &S);
// "0x" hexadecimal or decimal; 0 when unreadable.
int32_t ParsePrinterDeviceId(const std::string &S);

class TfrmReceiptSettingsEditor : public QDialog {
public:
    // Lists and tests the printers reached through APrinters, which outlive the screen.
    TfrmReceiptSettingsEditor(TStore &AStore, const TPrinterConnections &APrinters,
                              QWidget *TheOwner = nullptr);
    // True once a save succeeded.
    bool Modified() const { return FModified; }

    void LoadSettings();
    // Checks the fields in order and stores them; false after the first fault's message.
    bool SaveSettingsToDb();
    void RefreshUsbDevices();
    void BrowseLogo(QLineEdit *AEdit);
    void TypeChanged();
    void RefreshUsbClick();
    void TestClick();

private:
    QLineEdit *AddEdit(const QString &AName, const QString &ACaption, int32_t AX, int32_t AY,
                       int32_t AWidth, int32_t ALabelWidth, int32_t ALabelOffset);
    void ShowBox(int AIcon, const QString &AText);

    TStore &FStore;
    const TPrinterConnections &FConnections;
    const TEscPosPrinter FPrinting;
    TReceiptSettings FSettings;
    bool FModified = false;

    QLabel *lblHeader = nullptr;
    QLineEdit *edtPrinterName = nullptr;
    QComboBox *cbPrinterType = nullptr;
    QCheckBox *chkCashDrawer = nullptr;
    QLineEdit *edtPortName = nullptr;
    QLineEdit *edtBaudRate = nullptr;
    QLineEdit *edtDataBits = nullptr;
    QLineEdit *edtParity = nullptr;
    QLineEdit *edtStopBits = nullptr;
    QLineEdit *edtNetworkMac = nullptr;
    QLineEdit *edtNetworkHost = nullptr;
    QLineEdit *edtNetworkPort = nullptr;
    QLineEdit *edtUsbVendorId = nullptr;
    QLineEdit *edtUsbProductId = nullptr;
    QComboBox *cbUsbDeviceName = nullptr;
    QLineEdit *edtHeaderLogo = nullptr;
    QLineEdit *edtFooterLogo = nullptr;
    std::array<QLineEdit *, RECEIPT_TEMPLATE_LINE_COUNT> edtHeaderLines{};
    std::array<QLineEdit *, RECEIPT_TEMPLATE_LINE_COUNT> edtFooterLines{};
    QPushButton *btnBrowseHeaderLogo = nullptr;
    QPushButton *btnClearHeaderLogo = nullptr;
    QPushButton *btnBrowseFooterLogo = nullptr;
    QPushButton *btnClearFooterLogo = nullptr;
    QPushButton *btnRefreshUsb = nullptr;
    QPushButton *btnTest = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;
};
