/*
 * A touch dialog editing the kitchen printer list. The list on the left selects one printer, and
 * its fields fill the edits on the right. Changes stay in the dialog's copy, FPrinters, and in a
 * queue of deleted ids until Save writes both in one store call and reloads. Add, Test and Save
 * first copy the shown fields back into the selected printer through SaveCurrentPrinter, which
 * refuses bad input with a message. FLoading stops the list's row-change signal from refilling the
 * fields while the list is rebuilt.
 */
#include "uKitchenPrinterEditor.h"

#include "uAdminStyle.h"
#include "uEditorDialogs.h"
#include "uEscPosPrinter.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uPrinterStore.h"
#include "uReceiptSettingsEditor.h"
#include "uResponsiveUi.h"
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
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

// Shown only when the device search was started by the button, not when the dialog opens.
const char NO_USB_PRINTERS[] = "No connected USB printer devices were found.";
// List rows tall enough for a finger.
constexpr int32_t LIST_ROW_HEIGHT = 40;

// An id of zero or below shows as an empty edit; 1208 shows as "1208".
QString IdText(int32_t AId)
{
    return AId <= 0 ? QString() : QString::number(AId);
}

} // namespace

TfrmKitchenPrinterEditor::TfrmKitchenPrinterEditor(TStore &AStore,
                                                   const TPrinterConnections &APrinters,
                                                   QWidget *TheOwner)
    : QDialog(TheOwner), FStore(AStore), FConnections(APrinters), FPrinting(AStore, APrinters)
{
    setObjectName("frmKitchenPrinterEditor");
    StyleDialog(this, "Kitchen Printers", 980, 700);
    QWidget *Client = DialogClient(this);

    lblHeader = AddDialogHeading(Client, "lblHeader", "Kitchen Printers", 24, 20, 320);

    lstPrinters = new QListWidget(Client);
    lstPrinters->setObjectName("lstPrinters");
    SetDipBounds(lstPrinters, 24, 66, 270, 500);
    SetTouchDialogColors(lstPrinters, QColor(0x1D, 0x23, 0x30), Qt::white);
    lstPrinters->setFont(TouchDialogFont("Segoe UI", 0));
    lstPrinters->setUniformItemSizes(true);
    btnAdd = AddActionButton(DialogClient(this), "btnAdd", "Add Printer", 24, 580, 128, 36, false);
    btnDelete = AddActionButton(DialogClient(this), "btnDelete", "Delete Printer", 166, 580, 128,
                                36, false);

    edtCode = AddEdit("edtCode", "Printer Code", 330, 98, 180);
    edtName = AddEdit("edtName", "Printer Name", 540, 98, 390);
    edtLocation = AddEdit("edtLocation", "Printer Location", 330, 168, 600);
    edtLocation->setPlaceholderText("Kitchen");
    chkUseReceiptPrinter = AddCaptionedCheckBox(DialogClient(this), "chkUseReceiptPrinter",
                                                "Use Receipt Printer Connection", 330, 216, 250);
    chkActive = AddCaptionedCheckBox(DialogClient(this), "chkActive", "Active", 650, 216, 120);

    auto *TypeLabel = new QLabel(Client);
    TypeLabel->setObjectName("lblType");
    StyleLabel(TypeLabel, "Connection Type", 330, 252, 180);
    cbType = new QComboBox(Client);
    cbType->setObjectName("cbType");
    SetDipBounds(cbType, 330, 276, 180, 30);
    StyleCombo(cbType);
    UseTouchComboRows(cbType);
    // The item order matters: PopulatePrinterControls picks by index (0 USB, 1 IP, 2 MAC), while
    // ApplyTypeVisibility and SaveCurrentPrinter compare these exact texts.
    cbType->addItems({"USB", "IP Address", "MAC Address"});
    edtNetworkLocation =
        AddEdit("edtNetworkLocation", "Printer IP / Last Discovered IP", 540, 276, 260);
    edtNetworkLocation->setPlaceholderText("192.168.1.50");
    edtNetworkPort = AddEdit("edtNetworkPort", "Port", 820, 276, 110);
    edtNetworkMac = AddEdit("edtNetworkMac", "Printer MAC Address", 540, 340, 260);
    edtNetworkMac->setPlaceholderText("AA:BB:CC:DD:EE:FF");

    auto *UsbLabel = new QLabel(Client);
    UsbLabel->setObjectName("lblUsbLocation");
    StyleLabel(UsbLabel, "USB Device Name / Device Path", 330, 382, 460);
    cbUsbLocation = new QComboBox(Client);
    cbUsbLocation->setObjectName("cbUsbLocation");
    SetDipBounds(cbUsbLocation, 330, 406, 460, 30);
    StyleCombo(cbUsbLocation);
    UseTouchComboRows(cbUsbLocation);
    // Editable, so a device path that the search did not find can still be typed.
    cbUsbLocation->setEditable(true);
    OfferTouchEntry(cbUsbLocation->lineEdit(), "USB Device Name / Device Path", tekText);
    edtUsbVendorId = AddEdit("edtUsbVendorId", "USB Vendor ID", 330, 470, 180);
    edtUsbProductId = AddEdit("edtUsbProductId", "USB Product ID", 540, 470, 180);

    btnRefreshUsb = AddActionButton(DialogClient(this), "btnRefreshUsb", "Find USB Devices", 804,
                                    406, 126, 30, false);
    btnTest = AddActionButton(DialogClient(this), "btnTest", "Print Connection Test", 750, 470, 180,
                              38, false);
    btnSave =
        AddActionButton(DialogClient(this), "btnSave", "Save Printers", 330, 624, 180, 38, true);
    btnClose = AddActionButton(DialogClient(this), "btnClose", "Close", 750, 624, 180, 38, false);

    // This signal also fires while RebuildPrinterList clears and refills the list; PrinterChanged
    // ignores it then through FLoading.
    connect(lstPrinters, &QListWidget::currentRowChanged, this, [this] { PrinterChanged(); });
    connect(cbType, &QComboBox::currentIndexChanged, this, [this] { ApplyTypeVisibility(); });
    connect(chkUseReceiptPrinter, &QCheckBox::toggled, this, [this] { ApplyTypeVisibility(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddPrinterClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeletePrinterClick(); });
    connect(btnRefreshUsb, &QPushButton::clicked, this, [this] { RefreshUsbClick(true); });
    connect(btnTest, &QPushButton::clicked, this, [this] { TestClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    // Close rejects the dialog without saving, so edits made since the last save are dropped.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // False, so an empty device list shows no message when the dialog opens.
    RefreshUsbClick(false);
    LoadPrinters();
}

QLineEdit *TfrmKitchenPrinterEditor::AddEdit(const QString &AName, const QString &ACaption,
                                             int32_t AX, int32_t AY, int32_t AWidth)
{
    QWidget *Client = DialogClient(this);
    auto *Caption = new QLabel(Client);
    // The label's name swaps the edit's three-letter prefix: "edtCode" gives "lblCode".
    Caption->setObjectName("lbl" + AName.mid(3));
    // The caption sits 24 units above its edit.
    StyleLabel(Caption, ACaption, AX, AY - 24, AWidth);
    auto *Edit = new QLineEdit(Client);
    Edit->setObjectName(AName);
    SetDipBounds(Edit, AX, AY, AWidth, 30);
    StyleEdit(Edit);
    // Only the port edit gets the digit keypad; every other edit gets the text keyboard.
    OfferTouchEntry(Edit, ACaption, AName == "edtNetworkPort" ? tekDigits : tekText);
    return Edit;
}

void TfrmKitchenPrinterEditor::ShowBox(int AIcon, const QString &AText)
{
    ShowTouchMessageBox(this, static_cast<QMessageBox::Icon>(AIcon), windowTitle(), AText,
                        QMessageBox::Ok);
}

int32_t TfrmKitchenPrinterEditor::SelectedPrinterIndex() const
{
    const QListWidgetItem *Item = lstPrinters->currentItem();
    if (!Item || lstPrinters->currentRow() < 0)
        return -1;
    // The item's user data holds the FPrinters index set in RebuildPrinterList. An index out of
    // range gives -1, which callers treat as no selection.
    const int Index = Item->data(Qt::UserRole).toInt();
    return Index >= 0 && Index < static_cast<int>(FPrinters.size()) ? Index : -1;
}

std::string TfrmKitchenPrinterEditor::GenerateNewKitchenPrinterCode() const
{
    // The search starts at the printer count plus one: with 2 printers the first try is KP003,
    // then KP004 if that is taken. An exclude index of -1 checks every printer.
    for (int32_t N = static_cast<int32_t>(FPrinters.size()) + 1;; ++N) {
        char Candidate[32];
        std::snprintf(Candidate, sizeof(Candidate), "KP%03d", N);
        if (!KitchenPrinterCodeInUse(Candidate, -1))
            return Candidate;
    }
}

bool TfrmKitchenPrinterEditor::KitchenPrinterCodeInUse(const std::string &ACode,
                                                       int32_t AExcludeIndex) const
{
    // Both sides are trimmed and upper-cased, so " kp001" clashes with "KP001". AExcludeIndex
    // skips the printer being checked, so it never clashes with itself.
    const std::string Code = UpperText(TrimText(ACode));
    for (size_t Index = 0; Index < FPrinters.size(); ++Index)
        if (static_cast<int32_t>(Index) != AExcludeIndex &&
            UpperText(TrimText(FPrinters[Index].PrinterCode)) == Code)
            return true;
    return false;
}

void TfrmKitchenPrinterEditor::RebuildPrinterList(int32_t ASelectIndex)
{
    // Clearing and selecting emit row changes. With the flag set they are ignored, and the fields
    // are filled once at the end.
    FLoading = true;
    lstPrinters->clear();
    for (size_t Index = 0; Index < FPrinters.size(); ++Index) {
        auto *Item =
            new QListWidgetItem(QString::fromStdString(FPrinters[Index].PrinterCode + " - " +
                                                       FPrinters[Index].PrinterName),
                                lstPrinters);
        Item->setData(Qt::UserRole, static_cast<int>(Index));
        Item->setSizeHint(QSize(0, ScaleDipFor(this, LIST_ROW_HEIGHT)));
    }
    if (lstPrinters->count() > 0)
        lstPrinters->setCurrentRow(
            ASelectIndex < 0 ? 0 : std::min(ASelectIndex, lstPrinters->count() - 1));
    FLoading = false;
    PopulatePrinterControls();
}

void TfrmKitchenPrinterEditor::LoadPrinters()
{
    FPrinters = FStore.Printers().LoadKitchenPrinters();
    // The queue is emptied with every load, so ids already written are not queued twice.
    FDeletedPrinterIds.clear();
    RebuildPrinterList(0);
}

void TfrmKitchenPrinterEditor::PopulatePrinterControls()
{
    // The caller's flag is restored rather than cleared, so a call made during a rebuild leaves
    // the flag set.
    const bool WasLoading = FLoading;
    FLoading = true;
    const int32_t Index = SelectedPrinterIndex();
    if (Index < 0) {
        for (QLineEdit *Edit : {edtCode, edtName, edtLocation, edtNetworkLocation, edtNetworkMac,
                                edtUsbVendorId, edtUsbProductId})
            Edit->clear();
        cbType->setCurrentIndex(0);
        cbUsbLocation->setEditText("");
        // With no printer selected, the port shows 9100.
        edtNetworkPort->setText("9100");
        chkUseReceiptPrinter->setChecked(false);
        chkActive->setChecked(false);
    } else {
        const TKitchenPrinter &Printer = FPrinters[Index];
        edtCode->setText(QString::fromStdString(Printer.PrinterCode));
        edtName->setText(QString::fromStdString(Printer.PrinterName));
        edtLocation->setText(QString::fromStdString(Printer.Location));
        const std::string Type = UpperText(TrimText(Printer.PrinterType));
        // The stored type is matched trimmed and upper-cased: "MAC" gives 2, "IP" or "NETWORK"
        // gives 1, and anything else, even empty, gives USB.
        cbType->setCurrentIndex(Type == "MAC" ? 2 : (Type == "IP" || Type == "NETWORK") ? 1 : 0);
        edtNetworkLocation->setText(QString::fromStdString(Printer.NetworkHost));
        edtNetworkMac->setText(QString::fromStdString(Printer.NetworkMac));
        edtNetworkPort->setText(QString::number(Printer.NetworkPort));
        cbUsbLocation->setEditText(QString::fromStdString(Printer.UsbDeviceName));
        edtUsbVendorId->setText(IdText(Printer.UsbVendorId));
        edtUsbProductId->setText(IdText(Printer.UsbProductId));
        chkUseReceiptPrinter->setChecked(Printer.UseReceiptPrinter);
        chkActive->setChecked(Printer.IsActive);
    }
    FLoading = WasLoading;
    // Runs after every field is set, so the enabled states follow the loaded type and shared flag.
    ApplyTypeVisibility();
}

void TfrmKitchenPrinterEditor::PrinterChanged()
{
    if (!FLoading)
        PopulatePrinterControls();
}

void TfrmKitchenPrinterEditor::ApplyTypeVisibility()
{
    // A shared connection disables every connection field. IP enables host and port; MAC enables
    // host, port and MAC; USB enables only the device controls.
    const bool Shared = chkUseReceiptPrinter->isChecked();
    const bool Usb = cbType->currentText() == "USB";
    const bool Mac = cbType->currentText().compare("MAC Address", Qt::CaseInsensitive) == 0;
    cbType->setEnabled(!Shared);
    edtNetworkLocation->setEnabled(!Shared && !Usb);
    edtNetworkPort->setEnabled(!Shared && !Usb);
    edtNetworkMac->setEnabled(!Shared && Mac);
    for (QWidget *Control : std::initializer_list<QWidget *>{cbUsbLocation, edtUsbVendorId,
                                                             edtUsbProductId, btnRefreshUsb})
        Control->setEnabled(!Shared && Usb);
}

bool TfrmKitchenPrinterEditor::SaveCurrentPrinter()
{
    const int32_t Index = SelectedPrinterIndex();
    // With no selection there is nothing to copy, so this counts as success and Add still works on
    // an empty list.
    if (Index < 0)
        return true;
    const auto Fail = [this](const char *AText) {
        ShowBox(QMessageBox::Critical, AText);
        return false;
    };
    const TKitchenPrinter &Stored = FPrinters[Index];
    // Upper-cased before the checks, so a typed "kp004" is accepted and stored as "KP004".
    const std::string Code = UpperText(StoredOrShownTrimmed(edtCode->text(), Stored.PrinterCode));
    // rfind at position 0 tests only the prefix.
    if (Code.rfind("KP", 0) != 0)
        return Fail("Kitchen printer index numbers must start with KP.");
    if (KitchenPrinterCodeInUse(Code, Index))
        return Fail("That kitchen printer index number is already in use.");
    const std::string Name = StoredOrShownTrimmed(edtName->text(), Stored.PrinterName);
    if (Name.empty())
        return Fail("Please enter a kitchen printer name.");
    const std::string Location = StoredOrShownTrimmed(edtLocation->text(), Stored.Location);
    if (Location.empty())
        return Fail("Please enter the kitchen printer location.");
    const std::string Type = cbType->currentText() == "MAC Address"  ? "MAC"
                             : cbType->currentText() == "IP Address" ? "IP"
                                                                     : "USB";
    bool Read = false;
    // An empty or unreadable port falls back to 9100. A number such as 70000 reads fine and then
    // fails the range check.
    int32_t Port = edtNetworkPort->text().trimmed().toInt(&Read);
    if (!Read)
        Port = 9100;
    if (Port < 1 || Port > 65535)
        return Fail("Enter a valid kitchen printer network port.");
    const bool Shared = chkUseReceiptPrinter->isChecked();
    const std::string Mac = NormalizeMacAddressText(edtNetworkMac->text().toStdString());
    // The MAC address and the host are required only when the printer does not share the receipt
    // printer's connection.
    if (Type == "MAC" && Mac.empty() && !Shared)
        return Fail("Enter a valid kitchen printer MAC address.");
    const std::string Host = StoredOrShownTrimmed(edtNetworkLocation->text(), Stored.NetworkHost);
    if ((Type == "IP" || Type == "MAC") && Host.empty() && !Shared)
        return Fail("Enter the kitchen printer IP / last discovered IP address.");

    // Fields are written only after every check has passed, so a refusal leaves the stored copy
    // unchanged.
    TKitchenPrinter &Printer = FPrinters[Index];
    Printer.PrinterCode = Code;
    Printer.PrinterName = Name;
    Printer.PrinterType = Type;
    Printer.Location = Location;
    Printer.UseReceiptPrinter = Shared;
    Printer.NetworkMac = Mac;
    Printer.NetworkHost = Host;
    Printer.NetworkPort = Port;
    Printer.UsbVendorId = ParsePrinterDeviceId(edtUsbVendorId->text().toStdString());
    Printer.UsbProductId = ParsePrinterDeviceId(edtUsbProductId->text().toStdString());
    Printer.UsbDeviceName =
        StoredOrShownTrimmed(cbUsbLocation->currentText(), Printer.UsbDeviceName);
    Printer.IsActive = chkActive->isChecked();
    return true;
}

void TfrmKitchenPrinterEditor::RemovePrinterAt(int32_t AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FPrinters.size()))
        return;
    FPrinters.erase(FPrinters.begin() + AIndex);
}

void TfrmKitchenPrinterEditor::AddPrinterClick()
{
    // The shown fields go into the current printer first; a refusal cancels the add and keeps the
    // selection.
    if (!SaveCurrentPrinter())
        return;
    FPrinters.emplace_back();
    TKitchenPrinter &Printer = FPrinters.back();
    Printer.PrinterCode = GenerateNewKitchenPrinterCode();
    Printer.PrinterName = "Kitchen Printer";
    Printer.PrinterType = "USB";
    Printer.Location = "Kitchen";
    // A new printer starts on the receipt printer's connection, so its USB type needs no device
    // until that is unticked.
    Printer.UseReceiptPrinter = true;
    Printer.NetworkPort = 9100;
    Printer.IsActive = true;
    // Selects the new last row; the rebuild then fills the fields from the new printer.
    RebuildPrinterList(static_cast<int32_t>(FPrinters.size()) - 1);
}

void TfrmKitchenPrinterEditor::DeletePrinterClick()
{
    const int32_t Index = SelectedPrinterIndex();
    if (Index < 0)
        return;
    if (ShowTouchMessageBox(this, QMessageBox::Question, windowTitle(),
                            "Delete this kitchen printer?", QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return;
    // An id of 0 marks a printer never stored, so there is nothing to delete in the store.
    if (FPrinters[Index].Id != 0)
        FDeletedPrinterIds.push_back(FPrinters[Index].Id);
    // List rows match FPrinters indexes one to one, so the row above can be chosen after removal:
    // deleting row 3 selects row 2, and deleting row 0 selects the new row 0.
    const int32_t Position = lstPrinters->currentRow();
    RemovePrinterAt(Index);
    // Nothing is stored until "Save Printers", so the opening is not yet modified.
    RebuildPrinterList(std::max(0, Position - 1));
}

void TfrmKitchenPrinterEditor::RefreshUsbClick(bool AFromButton)
{
    // The shown text is kept across the refill and put back, so a search does not wipe the chosen
    // device.
    const QString Text = cbUsbLocation->currentText();
    TStringList Paths;
    ListUsbPrinterDevicePaths(FConnections, &Paths);
    // Repaints are held off while the items are cleared and added.
    cbUsbLocation->setUpdatesEnabled(false);
    cbUsbLocation->clear();
    for (const std::string &Path : Paths)
        cbUsbLocation->addItem(QString::fromStdString(Path));
    cbUsbLocation->setUpdatesEnabled(true);
    cbUsbLocation->setEditText(Text);
    if (AFromButton && cbUsbLocation->count() == 0)
        ShowBox(QMessageBox::Information, NO_USB_PRINTERS);
}

void TfrmKitchenPrinterEditor::TestClick()
{
    // The test uses the shown fields, copied into FPrinters but not into the store.
    if (!SaveCurrentPrinter())
        return;
    const int32_t Index = SelectedPrinterIndex();
    if (Index < 0)
        return;
    std::string Error;
    // On failure Error holds the message that is shown.
    if (FPrinting.PrintKitchenConnectionTest(FPrinters[Index], Error))
        ShowBox(QMessageBox::Information, "Kitchen printer test printed.");
    else
        ShowBox(QMessageBox::Critical, QString::fromStdString(Error));
}

void TfrmKitchenPrinterEditor::SaveClick()
{
    if (!SaveCurrentPrinter())
        return;
    try {
        // Deletions and saves in one write: a failure keeps the screen's list and queue.
        FStore.Printers().SaveKitchenPrinterChanges(FPrinters, FDeletedPrinterIds);
    } catch (const std::exception &E) {
        ShowBox(QMessageBox::Critical, QString::fromStdString(E.what()));
        return;
    }
    // Reached only after a successful write. It replaces FPrinters with the store's list, empties
    // the queue and selects the first printer again.
    LoadPrinters();
    // Set only here, after a stored save.
    FModified = true;
    ShowBox(QMessageBox::Information, "Kitchen printers saved.");
}
