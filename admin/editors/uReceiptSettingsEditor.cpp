/*
 * A dialog for editing the receipt printer settings. It lays out the header and footer text lines,
 * the two logo paths and the printer connection fields, then loads them from the store's receipt
 * settings. It enables only the connection fields that match the chosen printer type. On a screen
 * too short for the full page, the text band and the connection band are each moved onto a tab of
 * their own. Saving checks the fields in a fixed order and writes them through the store; the
 * connection test saves first, so it prints with the values just entered.
 */
#include "uReceiptSettingsEditor.h"

#include "uAdminStyle.h"
#include "uEditorDialogs.h"
#include "uEscPosPrinter.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uPrinterStore.h"
#include "uStore.h"
#include "uStoredText.h"
#include "uSystem.h"
#include "uTouchComboRows.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

#include <exception>
#include <tuple>

namespace {

// Shown only when the user asks for a refresh and the combo ends up with no entries.
const char NO_USB_PRINTERS[] = "No connected USB printer devices were found.";
// The full page measures 980 by 840 DIPs. SHORT_HEIGHT is used instead when DialogRoomFor reports
// that the full height will not fit.
constexpr int32_t FULL_WIDTH = 980;
constexpr int32_t FULL_HEIGHT = 840;
constexpr int32_t SHORT_HEIGHT = 650;
// The bands of the full page: the header and footer text from the section titles down, the
// connection rows, and the commands.
constexpr int32_t TEXT_BAND_TOP = 60;
// These are the first control rows of each band: the section titles sit at 66, the Printer Type
// label at 514 and the command buttons at 770. The constructor's offsets use them to pull each
// band up to 8 below its tab page's top.
constexpr int32_t TEXT_FIRST_ROW = 66;
constexpr int32_t CONNECTION_BAND_TOP = 510;
constexpr int32_t CONNECTION_FIRST_ROW = 514;
constexpr int32_t COMMAND_ROW_TOP = 766;

// The trimmed text as an integer, ADefault when it is not one.
int32_t IntegerOr(const QLineEdit *AEdit, int32_t ADefault)
{
    // Text that toInt cannot read falls back to the default, so " 19200 " gives 19200, while "" or
    // "9600 baud" give ADefault.
    bool Read = false;
    const int Value = AEdit->text().trimmed().toInt(&Read);
    return Read ? Value : ADefault;
}

std::string Trimmed(const QString &AText)
{
    return AText.trimmed().toStdString();
}

QString IdText(int32_t AId)
{
    // Ids below 1 count as unset and show as an empty field rather than "0".
    return AId < 1 ? QString() : QString::number(AId);
}

} // namespace

// Accepts hex digits in any case, separated by spaces, dashes, dots or colons. Any other
// character, or a digit count other than 12, gives "". For example, "aabb.ccdd.eeff" and
// "aa-bb-cc-dd-ee-ff" both become "AA:BB:CC:DD:EE:FF", and blank input gives "".
std::string NormalizeMacAddressText(const std::string &S)
{
    std::string Digits;
    for (const char Raw : TrimText(S)) {
        const char C = static_cast<char>(std::toupper(static_cast<unsigned char>(Raw)));
        if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'))
            Digits += C;
        else if (C != ' ' && C != '-' && C != '.' && C != ':')
            return "";
    }
    if (Digits.size() != 12)
        return "";
    std::string Result;
    // The twelve digits are joined in pairs with colons, giving six groups.
    for (size_t Index = 0; Index < Digits.size(); Index += 2) {
        if (!Result.empty())
            Result += ':';
        Result += Digits.substr(Index, 2);
    }
    return Result;
}

// A "0x" prefix (any case) switches to base 16, so "0x1F" gives 31 while "1F" fails as a decimal.
// Unreadable text gives 0, which IdText then shows as an empty field.
int32_t ParsePrinterDeviceId(const std::string &S)
{
    const QString Text = QString::fromStdString(S).trimmed();
    bool Read = false;
    int Value = 0;
    if (Text.startsWith("0x", Qt::CaseInsensitive))
        Value = Text.mid(2).toInt(&Read, 16);
    else
        Value = Text.toInt(&Read, 10);
    return Read ? Value : 0;
}

TfrmReceiptSettingsEditor::TfrmReceiptSettingsEditor(TStore &AStore,
                                                     const TPrinterConnections &APrinters,
                                                     QWidget *TheOwner)
    : QDialog(TheOwner), FStore(AStore), FConnections(APrinters), FPrinting(AStore, APrinters)
{
    setObjectName("frmReceiptSettingsEditor");
    // Roomy picks the full or the short height. The controls are always placed at their full-page
    // positions first and moved afterwards.
    const bool Roomy = DialogRoomFor(this, FULL_WIDTH, FULL_HEIGHT);
    StyleDialog(this, "Receipt Settings", FULL_WIDTH, Roomy ? FULL_HEIGHT : SHORT_HEIGHT);
    QWidget *Client = DialogClient(this);

    lblHeader = AddDialogHeading(Client, "lblHeader", "Receipt Settings", 24, 20, 320);

    // The titles sit at TEXT_FIRST_ROW (66), so the text band's shift brings them to y 8 on their
    // tab.
    for (const auto &[Name, Caption, X] : {std::tuple{"lblHeaderSection", "Header", 24},
                                           std::tuple{"lblFooterSection", "Footer", 500}}) {
        QLabel *Section = CreateLabel(Client, Name, TouchDialogFont("Segoe UI Semibold", 12),
                                      TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
        Section->setText(Caption);
        SetDipBounds(Section, X, 66, 420, 24);
    }

    // Header column: the top logo, then the ten lines.
    edtHeaderLogo = AddEdit("edtHeaderLogo", "Top Logo", 96, 96, 250, 120, 0);
    btnBrowseHeaderLogo = AddActionButton(DialogClient(this), "btnBrowseHeaderLogo", "Browse", 356,
                                          96, 76, 30, false);
    btnClearHeaderLogo =
        AddActionButton(DialogClient(this), "btnClearHeaderLogo", "Clear", 438, 96, 48, 30, false);
    for (int32_t N = 1; N <= RECEIPT_TEMPLATE_LINE_COUNT; ++N)
        edtHeaderLines[N - 1] =
            AddEdit(QString("edtHeaderLine%1").arg(N), QString("Line %1").arg(N), 96,
                    146 + 34 * (N - 1), 390, 64, 0);
    // Footer column: the ten lines, then the bottom logo.
    for (int32_t N = 1; N <= RECEIPT_TEMPLATE_LINE_COUNT; ++N)
        edtFooterLines[N - 1] =
            AddEdit(QString("edtFooterLine%1").arg(N), QString("Line %1").arg(N), 572,
                    96 + 34 * (N - 1), 380, 64, 0);
    edtFooterLogo = AddEdit("edtFooterLogo", "Bottom Logo", 592, 458, 240, 120, 0);
    btnBrowseFooterLogo = AddActionButton(DialogClient(this), "btnBrowseFooterLogo", "Browse", 840,
                                          458, 76, 30, false);
    btnClearFooterLogo =
        AddActionButton(DialogClient(this), "btnClearFooterLogo", "Clear", 922, 458, 48, 30, false);

    // Connection rows, each label above its field.
    edtPrinterName = AddEdit("edtPrinterName", "Printer Name", 24, 534, 250, 250, 20);
    auto *TypeLabel = new QLabel(Client);
    TypeLabel->setObjectName("lblPrinterType");
    StyleLabel(TypeLabel, "Printer Type", 300, 514, 160);
    cbPrinterType = new QComboBox(Client);
    cbPrinterType->setObjectName("cbPrinterType");
    SetDipBounds(cbPrinterType, 300, 534, 160, 30);
    StyleCombo(cbPrinterType);
    UseTouchComboRows(cbPrinterType);
    // The item order fixes the index meaning used by LoadSettings, TypeChanged and
    // SaveSettingsToDb: 0 is USB, 1 is IP and 2 is MAC.
    cbPrinterType->addItems({"USB", "IP Address", "MAC Address"});
    chkCashDrawer =
        AddCaptionedCheckBox(Client, "chkCashDrawer", "Cash Drawer Enabled", 500, 536, 220);

    edtPortName = AddEdit("edtPortName", "Serial Port", 24, 594, 140, 150, 20);
    edtBaudRate = AddEdit("edtBaudRate", "Baud Rate", 180, 594, 100, 100, 20);
    edtDataBits = AddEdit("edtDataBits", "Data Bits", 300, 594, 90, 90, 20);
    edtParity = AddEdit("edtParity", "Parity", 410, 594, 90, 90, 20);
    edtStopBits = AddEdit("edtStopBits", "Stop Bits", 520, 594, 90, 90, 20);
    edtNetworkMac = AddEdit("edtNetworkMac", "Printer MAC Address", 24, 654, 210, 210, 20);
    edtNetworkHost =
        AddEdit("edtNetworkHost", "Printer IP / Last Discovered IP", 250, 654, 260, 260, 20);
    edtNetworkPort = AddEdit("edtNetworkPort", "Network Port", 530, 654, 110, 110, 20);
    edtUsbVendorId = AddEdit("edtUsbVendorId", "USB Vendor ID", 24, 714, 110, 120, 20);
    edtUsbProductId = AddEdit("edtUsbProductId", "USB Product ID", 150, 714, 110, 120, 20);
    auto *DeviceLabel = new QLabel(Client);
    DeviceLabel->setObjectName("lblUsbDeviceName");
    StyleLabel(DeviceLabel, "USB Device Name / Device Path", 280, 694, 520);
    cbUsbDeviceName = new QComboBox(Client);
    cbUsbDeviceName->setObjectName("cbUsbDeviceName");
    SetDipBounds(cbUsbDeviceName, 280, 714, 520, 30);
    StyleCombo(cbUsbDeviceName);
    UseTouchComboRows(cbUsbDeviceName);
    // The combo is editable so a device path that is not listed can still be typed.
    // RefreshUsbDevices keeps that text when it rebuilds the list.
    cbUsbDeviceName->setEditable(true);
    cbUsbDeviceName->setFont(TouchDialogFont("Segoe UI", 9));
    OfferTouchEntry(cbUsbDeviceName->lineEdit(), "USB Device Name / Device Path", tekText);

    btnRefreshUsb = AddActionButton(DialogClient(this), "btnRefreshUsb", "Find USB Devices", 810,
                                    714, 146, 30, false);
    btnSave = AddActionButton(DialogClient(this), "btnSave", "Save", 24, 770, 180, 38, true);
    btnTest = AddActionButton(DialogClient(this), "btnTest", "Print Connection Test", 400, 770, 180,
                              38, false);
    btnClose = AddActionButton(DialogClient(this), "btnClose", "Close", 776, 770, 180, 38, false);

    // Each call moves the controls of one band onto a target with an x and y shift. For example,
    // the connection band's first row at 514 goes to 8 on its tab. The commands move by 650 - 64 -
    // 766 = -180, so the buttons at 770 end up at 590 and finish at 628, below the tabs' bottom at
    // 56 + 514 = 570.
    if (!Roomy) {
        // A screen too short for the whole page: the receipt's text and the printer's
        // connection each on a page of their own, the commands under them.
        QTabWidget *Pages = AddTabs(Client, "pgSections", 12, 56, 956, SHORT_HEIGHT - 136);
        MoveControlBand(Client, TEXT_BAND_TOP, CONNECTION_BAND_TOP,
                        AddTabPage(Pages, "tabReceiptText", "Receipt Text"), -20,
                        8 - TEXT_FIRST_ROW);
        MoveControlBand(Client, CONNECTION_BAND_TOP, COMMAND_ROW_TOP,
                        AddTabPage(Pages, "tabConnection", "Printer Connection"), -20,
                        8 - CONNECTION_FIRST_ROW);
        MoveControlBand(Client, COMMAND_ROW_TOP, FULL_HEIGHT, Client, 0,
                        SHORT_HEIGHT - 64 - COMMAND_ROW_TOP);
    }

    // LoadSettings calls TypeChanged itself as well, because setCurrentIndex emits no change
    // signal when the index stays the same.
    connect(cbPrinterType, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    connect(btnBrowseHeaderLogo, &QPushButton::clicked, this,
            [this] { BrowseLogo(edtHeaderLogo); });
    connect(btnClearHeaderLogo, &QPushButton::clicked, edtHeaderLogo, &QLineEdit::clear);
    connect(btnBrowseFooterLogo, &QPushButton::clicked, this,
            [this] { BrowseLogo(edtFooterLogo); });
    connect(btnClearFooterLogo, &QPushButton::clicked, edtFooterLogo, &QLineEdit::clear);
    connect(btnRefreshUsb, &QPushButton::clicked, this, [this] { RefreshUsbClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveSettingsToDb(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { TestClick(); });
    // Close only rejects the dialog. Anything not yet saved is dropped.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Loading must come before the refresh. The refresh clears the combo but puts back its edit
    // text, so the stored device name survives.
    LoadSettings();
    RefreshUsbDevices();
}

// ALabelOffset 0 puts the caption to the left at the column's edge, otherwise that far above.
QLineEdit *TfrmReceiptSettingsEditor::AddEdit(const QString &AName, const QString &ACaption,
                                              int32_t AX, int32_t AY, int32_t AWidth,
                                              int32_t ALabelWidth, int32_t ALabelOffset)
{
    // The caption's object name swaps the "edt" prefix for "lbl". With a zero offset the caption
    // goes to column 24 when AX is below 500, and to 500 otherwise. For example, a footer line at
    // x 572 gets its caption at 500, 5 below the field's top.
    QWidget *Client = DialogClient(this);
    auto *Caption = new QLabel(Client);
    Caption->setObjectName("lbl" + AName.mid(3));
    if (ALabelOffset > 0)
        StyleLabel(Caption, ACaption, AX, AY - ALabelOffset, ALabelWidth);
    else
        StyleLabel(Caption, ACaption, AX < 500 ? 24 : 500, AY + 5, ALabelWidth);
    auto *Edit = new QLineEdit(Client);
    Edit->setObjectName(AName);
    SetDipBounds(Edit, AX, AY, AWidth, 30);
    StyleEdit(Edit);
    // Counts and ports take the keypad; ids may be typed in hexadecimal.
    const bool Digits = AName == "edtBaudRate" || AName == "edtDataBits" ||
                        AName == "edtStopBits" || AName == "edtNetworkPort";
    // Only these four fields get the digit keypad. The USB ids stay as text because
    // ParsePrinterDeviceId also reads a "0x" hexadecimal form.
    OfferTouchEntry(Edit, ACaption, Digits ? tekDigits : tekText);
    return Edit;
}

void TfrmReceiptSettingsEditor::ShowBox(int AIcon, const QString &AText)
{
    // The int is cast back to a QMessageBox icon, and the box takes the dialog's window title.
    ShowTouchMessageBox(this, static_cast<QMessageBox::Icon>(AIcon), windowTitle(), AText,
                        QMessageBox::Ok);
}

void TfrmReceiptSettingsEditor::LoadSettings()
{
    // Replaces FSettings, which SaveSettingsToDb later uses both as its starting record and for
    // its fallbacks.
    FSettings = FStore.Printers().LoadReceiptSettings();
    edtPrinterName->setText(QString::fromStdString(FSettings.PrinterName));
    const std::string Type = UpperText(TrimText(FSettings.PrinterType));
    // "MAC" maps to 2, "IP" or "NETWORK" to 1, and anything else, including blank, to 0 (USB). A
    // stored "NETWORK" is therefore written back as "IP" on the next save.
    cbPrinterType->setCurrentIndex(Type == "MAC" ? 2 : (Type == "IP" || Type == "NETWORK") ? 1 : 0);
    chkCashDrawer->setChecked(FSettings.CashDrawerEnabled);
    edtPortName->setText(QString::fromStdString(FSettings.PortName));
    edtBaudRate->setText(QString::number(FSettings.BaudRate));
    edtDataBits->setText(QString::number(FSettings.DataBits));
    edtParity->setText(QString::fromStdString(FSettings.Parity));
    edtStopBits->setText(QString::number(FSettings.StopBits));
    edtNetworkMac->setText(QString::fromStdString(FSettings.NetworkMac));
    edtNetworkHost->setText(QString::fromStdString(FSettings.NetworkHost));
    edtNetworkPort->setText(QString::number(FSettings.NetworkPort));
    edtUsbVendorId->setText(IdText(FSettings.UsbVendorId));
    edtUsbProductId->setText(IdText(FSettings.UsbProductId));
    cbUsbDeviceName->setEditText(QString::fromStdString(FSettings.UsbDeviceName));
    edtHeaderLogo->setText(QString::fromStdString(FSettings.HeaderLogoPath));
    edtFooterLogo->setText(QString::fromStdString(FSettings.FooterLogoPath));
    for (int32_t N = 1; N <= RECEIPT_TEMPLATE_LINE_COUNT; ++N) {
        // The settings' line arrays are indexed from 1, while the edit arrays start at 0.
        edtHeaderLines[N - 1]->setText(QString::fromStdString(FSettings.HeaderLines[N]));
        edtFooterLines[N - 1]->setText(QString::fromStdString(FSettings.FooterLines[N]));
    }
    TypeChanged();
}

void TfrmReceiptSettingsEditor::TypeChanged()
{
    const int Index = cbPrinterType->currentIndex();
    // An index of -1 (no selection) counts as USB.
    const bool Usb = Index <= 0;
    const bool Mac = Index == 2;
    // The serial and USB fields are live only for USB. Host and port serve both IP and MAC, and
    // the MAC field serves MAC alone.
    for (QWidget *Control : std::initializer_list<QWidget *>{
             edtPortName, edtBaudRate, edtDataBits, edtParity, edtStopBits, edtUsbVendorId,
             edtUsbProductId, cbUsbDeviceName, btnRefreshUsb})
        Control->setEnabled(Usb);
    edtNetworkMac->setEnabled(Mac);
    edtNetworkHost->setEnabled(!Usb);
    edtNetworkPort->setEnabled(!Usb);
}

void TfrmReceiptSettingsEditor::RefreshUsbDevices()
{
    // The current text is saved first, because clear() also empties the edit text.
    const QString Text = cbUsbDeviceName->currentText();
    TStringList Paths;
    ListUsbPrinterDevicePaths(FConnections, &Paths);
    // Painting is suspended while the list is rebuilt, then turned back on.
    cbUsbDeviceName->setUpdatesEnabled(false);
    cbUsbDeviceName->clear();
    for (const std::string &Path : Paths)
        cbUsbDeviceName->addItem(QString::fromStdString(Path));
    cbUsbDeviceName->setUpdatesEnabled(true);
    cbUsbDeviceName->setEditText(Text);
}

void TfrmReceiptSettingsEditor::RefreshUsbClick()
{
    RefreshUsbDevices();
    // The message comes only from the button. The refresh done during construction stays silent.
    if (cbUsbDeviceName->count() == 0)
        ShowBox(QMessageBox::Information, NO_USB_PRINTERS);
}

void TfrmReceiptSettingsEditor::BrowseLogo(QLineEdit *AEdit)
{
    // A field holding only spaces opens the dialog without a start path. Cancelling returns an
    // empty path, which leaves the field as it was.
    const QString Start = AEdit->text().trimmed().isEmpty() ? QString() : AEdit->text();
    const QString Path = QFileDialog::getOpenFileName(
        this, "Select Receipt Logo", Start, "Image Files (*.bmp *.png *.jpg *.jpeg);;All Files (*)",
        nullptr, QFileDialog::DontUseNativeDialog);
    if (!Path.isEmpty())
        AEdit->setText(Path);
}

bool TfrmReceiptSettingsEditor::SaveSettingsToDb()
{
    const auto Fail = [this](const char *AText) {
        ShowBox(QMessageBox::Critical, AText);
        return false;
    };
    // The new record starts as a copy of FSettings, so values this page does not show keep their
    // stored contents. The first check that fails shows an error and returns false, and nothing is
    // written.
    TReceiptSettings Settings = FSettings;
    Settings.PrinterName = StoredOrShownTrimmed(edtPrinterName->text(), FSettings.PrinterName);
    if (Settings.PrinterName.empty())
        return Fail("Enter a receipt printer name.");
    const int Index = cbPrinterType->currentIndex();
    Settings.PrinterType = Index == 1 ? "IP" : Index == 2 ? "MAC" : "USB";
    Settings.CashDrawerEnabled = chkCashDrawer->isChecked();
    Settings.PortName = StoredOrShownTrimmed(edtPortName->text(), FSettings.PortName);
    // Unreadable serial values fall back to 9600, 8 and 1 with no range check. Only the network
    // port is range-checked, and an empty port first becomes 9100.
    Settings.BaudRate = IntegerOr(edtBaudRate, 9600);
    Settings.DataBits = IntegerOr(edtDataBits, 8);
    // Parity is upper-cased, and a blank value becomes "N".
    Settings.Parity = UpperText(StoredOrShownTrimmed(edtParity->text(), FSettings.Parity));
    if (Settings.Parity.empty())
        Settings.Parity = "N";
    Settings.StopBits = IntegerOr(edtStopBits, 1);
    Settings.NetworkPort = IntegerOr(edtNetworkPort, 9100);
    if (Settings.NetworkPort < 1 || Settings.NetworkPort > 65535)
        return Fail("Enter a valid network printer port from 1 to 65535.");
    Settings.NetworkHost = StoredOrShownTrimmed(edtNetworkHost->text(), FSettings.NetworkHost);
    Settings.NetworkMac = NormalizeMacAddressText(edtNetworkMac->text().toStdString());
    // Typed text that does not normalize fails here. A blank MAC is allowed unless the type is
    // MAC.
    if (!Trimmed(edtNetworkMac->text()).empty() && Settings.NetworkMac.empty())
        return Fail("Enter the printer MAC address as AA:BB:CC:DD:EE:FF.");
    if (Settings.PrinterType == "IP" && Settings.NetworkHost.empty())
        return Fail("Enter the receipt printer IP address.");
    if (Settings.PrinterType == "MAC" && Settings.NetworkMac.empty())
        return Fail("Enter the receipt printer MAC address.");
    // A MAC printer needs both its address and the last IP it was found at.
    if (Settings.PrinterType == "MAC" && Settings.NetworkHost.empty())
        return Fail("Enter the last discovered IP address for this MAC printer.");
    // An unreadable id is stored as 0.
    Settings.UsbVendorId = ParsePrinterDeviceId(edtUsbVendorId->text().toStdString());
    Settings.UsbProductId = ParsePrinterDeviceId(edtUsbProductId->text().toStdString());
    Settings.UsbDeviceName =
        StoredOrShownTrimmed(cbUsbDeviceName->currentText(), FSettings.UsbDeviceName);
    Settings.HeaderLogoPath = StoredOrShownTrimmed(edtHeaderLogo->text(), FSettings.HeaderLogoPath);
    Settings.FooterLogoPath = StoredOrShownTrimmed(edtFooterLogo->text(), FSettings.FooterLogoPath);
    // A logo file is checked only when a path has been given.
    if (!Settings.HeaderLogoPath.empty() && !FileExists(Settings.HeaderLogoPath))
        return Fail("The top logo file could not be found.");
    if (!Settings.FooterLogoPath.empty() && !FileExists(Settings.FooterLogoPath))
        return Fail("The bottom logo file could not be found.");
    for (int32_t N = 1; N <= RECEIPT_TEMPLATE_LINE_COUNT; ++N) {
        Settings.HeaderLines[N] =
            StoredOrShownText(edtHeaderLines[N - 1]->text(), FSettings.HeaderLines[N]);
        Settings.FooterLines[N] =
            StoredOrShownText(edtFooterLines[N - 1]->text(), FSettings.FooterLines[N]);
    }
    // If the store throws, the exception text is shown, and FSettings and FModified stay
    // unchanged.
    try {
        FStore.Printers().SaveReceiptSettings(Settings);
    } catch (const std::exception &E) {
        ShowBox(QMessageBox::Critical, QString::fromStdString(E.what()));
        return false;
    }
    // FSettings is updated only after a successful write, so later saves fall back to what was
    // actually stored.
    FSettings = Settings;
    FModified = true;
    ShowBox(QMessageBox::Information, "Receipt settings saved.");
    return true;
}

void TfrmReceiptSettingsEditor::TestClick()
{
    // A failed check or failed write stops the test. A successful save shows its own confirmation
    // box before the test's result box.
    if (!SaveSettingsToDb())
        return;
    std::string Error;
    if (FPrinting.PrintReceiptConnectionTest(Error))
        ShowBox(QMessageBox::Information, "Test receipt printed.");
    else
        ShowBox(QMessageBox::Critical, QString::fromStdString(Error));
}
