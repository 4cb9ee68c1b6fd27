// The receipt printer settings screen offscreen: MAC and device id texts, what a save stores,
// every check in its order, a save that fails part-way, the fields each printer type uses,
// the connection test page on a local listener, "Find USB Devices" and the entry procedures.
#include "uEditorDialogs.h"
#include "uEditorFormTest.h"
#include "uModalDriver.h"
#include "uPrinterSandbox.h"
#include "uPrinterStore.h"
#include "uReceiptSettingsEditor.h"
#include "uResponsiveUi.h"
#include "uTcpListener.h"
#include "uTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <string>

namespace {

TEST(ReceiptSettingsText, MacAddresses)
{
    // Separators "-", "." and ":" and spaces are accepted and letters are upper-cased, giving six
    // colon-joined pairs. Five or seven pairs, a non-hex digit or underscores give an empty
    // string.
    const std::pair<const char *, const char *> Cases[] = {
        {"aa-bb-cc-dd-ee-ff", "AA:BB:CC:DD:EE:FF"},
        {" AABB.CCDD.EEFF ", "AA:BB:CC:DD:EE:FF"},
        {"00:11:22:33:44:55", "00:11:22:33:44:55"},
        {"a a b b c c d d e e f f", "AA:BB:CC:DD:EE:FF"},
        {"AA:BB:CC:DD:EE", ""},
        {"AA:BB:CC:DD:EE:FF:00", ""},
        {"AA:BB:CC:DD:EE:FG", ""},
        {"AA_BB_CC_DD_EE_FF", ""},
        {"", ""},
    };
    for (const auto &[Text, Expected] : Cases)
        EXPECT_EQ(NormalizeMacAddressText(Text), Expected) << Text;
}

TEST(ReceiptSettingsText, DeviceIds)
{
    // A "0x" prefix in either case reads hex, so 0x04B8 gives 1208; otherwise the trimmed text is
    // read as decimal. Bare hex digits, a bare prefix, inner spaces and empty text all give 0.
    const std::pair<const char *, int32_t> Cases[] = {
        {"0x04B8", 1208}, {"0X04b8", 1208}, {" 1208 ", 1208}, {"04B8", 0},
        {"0x", 0},        {"0xZZ", 0},      {"", 0},          {"12 3", 0},
    };
    for (const auto &[Text, Expected] : Cases)
        EXPECT_EQ(ParsePrinterDeviceId(Text), Expected) << Text;
}

// Each Open shows a fresh form over the same store, so a later Open shows what earlier saves
// stored.
class TReceiptSettingsEditorTest : public TEditorFormTest<TfrmReceiptSettingsEditor> {
public:
    TfrmReceiptSettingsEditor &Open()
    {
        return Show(std::make_unique<TfrmReceiptSettingsEditor>(Store(), FPrinters));
    }
    void ChooseType(int AIndex) { Child<QComboBox>("cbPrinterType")->setCurrentIndex(AIndex); }
    // Presses the button and hands back the texts of the message boxes that follow.
    std::vector<QString> PressForMessages(const char *AButton, int ACount)
    {
        std::vector<QString> Texts(static_cast<size_t>(ACount));
        // The handlers must be queued before the click, since each box blocks until it is
        // answered.
        QueueMessageBoxes(Texts, 0);
        ClickWidget(Child<QPushButton>(AButton));
        return Texts;
    }
    // Each box queues the answer to the next before it is answered.
    void QueueMessageBoxes(std::vector<QString> &ATexts, size_t AIndex)
    {
        // The last box uses the driver's plain text capture. Each earlier handler records its
        // box's text and queues the next handler before clicking the first button, so a handler is
        // already waiting when the following box appears.
        if (AIndex + 1 == ATexts.size()) {
            FDriver.QueueMessageBox(&ATexts[AIndex]);
            return;
        }
        FDriver.Queue([this, &ATexts, AIndex](QWidget *ABox) {
            ATexts[AIndex] = qobject_cast<QMessageBox *>(ABox)->text();
            QueueMessageBoxes(ATexts, AIndex + 1);
            ClickWidget(qobject_cast<QMessageBox *>(ABox)->buttons().first());
        });
    }
    std::string PrinterRow(const std::string &AColumns)
    {
        // Anything other than exactly one printer row yields a "<rows: N>" marker, so a missing or
        // extra row fails the comparison visibly.
        const auto Rows =
            QueryRows(Store(), PRINTERS, "SELECT " + AColumns + " FROM receipt_printers;");
        return Rows.size() == 1 ? Rows[0] : "<rows: " + std::to_string(Rows.size()) + ">";
    }
    void UseListener(uint16_t APort)
    {
        ChooseType(1);
        SetText("edtNetworkHost", "127.0.0.1");
        SetText("edtNetworkPort", QString::number(APort));
    }

    // The editor's printers: the program's empty device tree.
    const TPrinterConnections FPrinters = SandboxPrinters();
};

TEST_F(TReceiptSettingsEditorTest, SavingStoresTheNormalisedFields)
{
    // The type is left at its first entry, stored as "USB". An unreadable port, baud rate "fast"
    // and empty stop bits fall back to 9100, 9600 and 1. Parity is trimmed and upper-cased, the
    // MAC is normalised, and the name and logo path are trimmed.
    TfrmReceiptSettingsEditor &Form = Open();
    EXPECT_EQ(Form.windowTitle(), "Receipt Settings");
    SetText("edtPrinterName", " Front Till ");
    SetText("edtNetworkMac", "aa-bb-cc-dd-ee-ff");
    SetText("edtNetworkPort", "x");
    SetText("edtUsbVendorId", "0x04B8");
    SetText("edtUsbProductId", "1208");
    SetText("edtParity", " e ");
    SetText("edtBaudRate", "fast");
    SetText("edtDataBits", "7");
    SetText("edtStopBits", "");
    Child<QComboBox>("cbUsbDeviceName")->setEditText(" /dev/usb/lp3 ");
    SetText("edtHeaderLine1", "  The Crown  ");
    SetText("edtHeaderLine2", "");
    SetText("edtFooterLine10", "Thank you");
    // The logo file only has to exist; its contents are not an image.
    const std::string Logo = FDir->Path() + "/logo.txt";
    WriteFileText(Logo, "not an image");
    SetText("edtHeaderLogo", QString::fromStdString(" " + Logo + " "));
    EXPECT_EQ(PressForMessage("btnSave"), "Receipt settings saved.");
    EXPECT_TRUE(Form.Modified());
    EXPECT_EQ(PrinterRow("printer_name, printer_type, network_mac, network_port, usb_vendor_id, "
                         "usb_product_id, parity, baud_rate, data_bits, stop_bits, "
                         "usb_device_name, header_logo_path, footer_logo_path"),
              "Front Till|USB|AA:BB:CC:DD:EE:FF|9100|1208|1208|E|9600|7|1|/dev/usb/lp3|" + Logo +
                  "|");
    // Header and footer texts are stored with their spaces kept.
    EXPECT_EQ(QueryRows(Store(), PRINTERS,
                        "SELECT line_type, line_order, line_text FROM receipt_printer_lines "
                        "WHERE line_text<>'' ORDER BY line_type DESC, line_order;"),
              (std::vector<std::string>{"HEADER|1|  The Crown  ", "FOOTER|10|Thank you"}));

    // The next opening shows the stored values; an unreadable id shows empty.
    SetText("edtUsbVendorId", "zz");
    // An unreadable vendor id is stored as 0 and an empty parity as "N".
    SetText("edtParity", "");
    SetText("edtNetworkMac", "AABB.CCDD.EEFF");
    EXPECT_EQ(PressForMessage("btnSave"), "Receipt settings saved.");
    EXPECT_EQ(PrinterRow("usb_vendor_id, parity, network_mac"), "0|N|AA:BB:CC:DD:EE:FF");
    // Reopening reads back the stored values: id 0 shows empty, the header line keeps its spaces,
    // and the device path stays trimmed.
    Open();
    EXPECT_EQ(Edit("edtUsbVendorId")->text(), "");
    EXPECT_EQ(Edit("edtUsbProductId")->text(), "1208");
    EXPECT_EQ(Edit("edtHeaderLine1")->text(), "  The Crown  ");
    EXPECT_EQ(Child<QComboBox>("cbUsbDeviceName")->currentText(), "/dev/usb/lp3");
}

TEST_F(TReceiptSettingsEditorTest, EachCheckInItsOrderStoresNothing)
{
    // The header logo must exist so that the bottom-logo case reaches its own check.
    const std::string Logo = FDir->Path() + "/logo.bmp";
    WriteFileText(Logo, "BM");
    // Each case opens a fresh form, changes the name, then breaks one rule, and the message shows
    // which check ran first. A typed MAC is checked even with the USB type, and type 1 needs a
    // host. Type 2 needs a MAC and then a host, and the top logo is checked before the bottom one.
    const struct {
        std::function<void(TReceiptSettingsEditorTest &)> Fill;
        const char *Message;
    } Cases[] = {
        // Two faults: the name comes first.
        {[](auto &T) { T.SetText("edtPrinterName", "  "), T.SetText("edtNetworkPort", "0"); },
         "Enter a receipt printer name."},
        {[](auto &T) { T.SetText("edtNetworkPort", "70000"); },
         "Enter a valid network printer port from 1 to 65535."},
        {[](auto &T) { T.SetText("edtNetworkMac", "AA:BB:CC:DD:EE"); },
         "Enter the printer MAC address as AA:BB:CC:DD:EE:FF."},
        {[](auto &T) { T.ChooseType(1), T.SetText("edtNetworkMac", "AA:BB:CC:DD:EE:FG"); },
         "Enter the printer MAC address as AA:BB:CC:DD:EE:FF."},
        {[](auto &T) { T.ChooseType(1), T.SetText("edtNetworkHost", " "); },
         "Enter the receipt printer IP address."},
        {[](auto &T) { T.ChooseType(2), T.SetText("edtNetworkHost", "10.0.0.9"); },
         "Enter the receipt printer MAC address."},
        {[](auto &T) { T.ChooseType(2), T.SetText("edtNetworkMac", "AABBCCDDEEFF"); },
         "Enter the last discovered IP address for this MAC printer."},
        {[](auto &T) { T.SetText("edtHeaderLogo", "/no/such/top.bmp"); },
         "The top logo file could not be found."},
        {[&Logo](auto &T) {
             T.SetText("edtHeaderLogo", QString::fromStdString(Logo));
             T.SetText("edtFooterLogo", "/no/such/bottom.png");
         },
         "The bottom logo file could not be found."},
    };
    // No refused save may change this snapshot of the printer row or mark the form modified.
    const std::string Before = PrinterRow("*");
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Message);
        TfrmReceiptSettingsEditor &Form = Open();
        SetText("edtPrinterName", "Changed");
        Case.Fill(*this);
        EXPECT_EQ(PressForMessage("btnSave"), Case.Message);
        EXPECT_FALSE(Form.Modified());
        EXPECT_EQ(PrinterRow("*"), Before);
    }
}

TEST_F(TReceiptSettingsEditorTest, AFailedSaveLeavesNoHalfWrittenPrinter)
{
    Store().Sql().ExecDirect(PRINTERS,
                             "CREATE TRIGGER no_line BEFORE UPDATE ON receipt_printer_lines "
                             "WHEN NEW.line_order=5 BEGIN SELECT RAISE(ABORT, 'disk full'); "
                             "END;");
    const std::string Before = PrinterRow("*");
    TfrmReceiptSettingsEditor &Form = Open();
    SetText("edtPrinterName", "Changed");
    SetText("edtHeaderLine1", "New first line");
    SetText("edtHeaderLine5", "New fifth line");
    // The database's error text reaches the message box, and the form is not marked modified.
    EXPECT_TRUE(PressForMessage("btnSave").contains("disk full"));
    EXPECT_FALSE(Form.Modified());
    EXPECT_EQ(PrinterRow("*"), Before);
    EXPECT_TRUE(QueryRows(Store(), PRINTERS,
                          "SELECT id FROM receipt_printer_lines WHERE line_text LIKE 'New%';")
                    .empty());
    // The screen keeps what was typed, and a retry stores it.
    Store().Sql().ExecDirect(PRINTERS, "DROP TRIGGER no_line;");
    EXPECT_EQ(PressForMessage("btnSave"), "Receipt settings saved.");
    EXPECT_EQ(PrinterRow("printer_name"), "Changed");
}

TEST_F(TReceiptSettingsEditorTest, EachTypeEnablesItsFields)
{
    Open();
    // These fields are enabled only for type 0, the USB type.
    const char *const UsbFields[] = {"edtPortName", "edtBaudRate",    "edtDataBits",    "edtParity",
                                     "edtStopBits", "edtUsbVendorId", "edtUsbProductId"};
    const struct {
        int Type;
        bool Usb, Mac, Network;
    } Cases[] = {{0, true, false, false}, {1, false, false, true}, {2, false, true, true}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Type);
        ChooseType(Case.Type);
        for (const char *Field : UsbFields)
            EXPECT_EQ(Edit(Field)->isEnabled(), Case.Usb) << Field;
        EXPECT_EQ(Child<QComboBox>("cbUsbDeviceName")->isEnabled(), Case.Usb);
        EXPECT_EQ(Child<QPushButton>("btnRefreshUsb")->isEnabled(), Case.Usb);
        EXPECT_EQ(Edit("edtNetworkMac")->isEnabled(), Case.Mac);
        EXPECT_EQ(Edit("edtNetworkHost")->isEnabled(), Case.Network);
        EXPECT_EQ(Edit("edtNetworkPort")->isEnabled(), Case.Network);
        EXPECT_TRUE(Edit("edtPrinterName")->isEnabled());
        EXPECT_TRUE(Child<QCheckBox>("chkCashDrawer")->isEnabled());
    }
}

TEST_F(TReceiptSettingsEditorTest, TheTestPageSavesFirstThenPrints)
{
    TTcpListener Printer;
    TfrmReceiptSettingsEditor &Form = Open();
    UseListener(Printer.Port());
    // The test button saves and then prints: two boxes in that order, and one job carrying the
    // test header and the connection type, after which the form is marked modified.
    EXPECT_EQ(PressForMessages("btnTest", 2),
              (std::vector<QString>{"Receipt settings saved.", "Test receipt printed."}));
    const auto Jobs = Printer.WaitForJobs(1);
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_NE(Jobs[0].find("RECEIPT PRINTER TEST"), std::string::npos);
    EXPECT_NE(Jobs[0].find("Connection: IP"), std::string::npos);
    EXPECT_TRUE(Form.Modified());

    // A bad field prints nothing.
    SetText("edtPrinterName", "");
    // Validation stops the test before any connection, so the listener counts only the first one.
    EXPECT_EQ(PressForMessage("btnTest"), "Enter a receipt printer name.");
    EXPECT_EQ(Printer.StopAndCountConnections(), 1u);

    // A printer that refuses: its error, and the settings stay saved.
    const uint16_t Closed = ClosedLocalPort();
    // The save still happens before the print fails, and the error names the refused port.
    SetText("edtPrinterName", "Bar");
    SetText("edtNetworkPort", QString::number(Closed));
    const auto Texts = PressForMessages("btnTest", 2);
    EXPECT_EQ(Texts[0], "Receipt settings saved.");
    EXPECT_TRUE(Texts[1].contains(QString::number(Closed))) << Texts[1].toStdString();
    EXPECT_EQ(PrinterRow("printer_name, network_port"), "Bar|" + std::to_string(Closed));
}

TEST_F(TReceiptSettingsEditorTest, FindingNoUsbPrinterKeepsTheTypedPath)
{
    Open();
    // The device box is editable so a path can be typed; a search that finds nothing empties the
    // list but keeps the typed text.
    QComboBox *Devices = Child<QComboBox>("cbUsbDeviceName");
    EXPECT_TRUE(Devices->isEditable());
    Devices->setEditText("/dev/usb/lp9");
    EXPECT_EQ(PressForMessage("btnRefreshUsb"), "No connected USB printer devices were found.");
    EXPECT_EQ(Devices->count(), 0);
    EXPECT_EQ(Devices->currentText(), "/dev/usb/lp9");
}

TEST_F(TReceiptSettingsEditorTest, FitsTheLargeAndTheSmallScreen)
{
    for (const QRect &Screen : {QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 768)}) {
        // FWorkRect is set before Open, so each form is sized for that work area.
        FWorkRect = Screen;
        TfrmReceiptSettingsEditor &Form = Open();
        EXPECT_LE(Form.width(), Screen.width());
        EXPECT_LE(Form.height(), Screen.height());
        SaveGrab(&Form, "receipt-" + std::to_string(Screen.width()) + ".png");
    }
}

TEST_F(TReceiptSettingsEditorTest, TheEntryProceduresTellWhatHappened)
{
    // Closing without saving makes EditReceiptSettings return false.
    FDriver.Queue([](QWidget *AModal) { ClickCaption(AModal, "Close"); });
    EXPECT_FALSE(TEditorDialogs(Store(), FPrinters, {}).EditReceiptSettings());

    // A save, then a test that fails validation: still true.
    std::vector<QString> Texts(2);
    // Inside the dialog, a footer line is saved, then a port of 0 fails the test's validation
    // before the dialog closes; that earlier save alone makes the call return true.
    FDriver.Queue([this, &Texts](QWidget *AModal) {
        AModal->findChild<QLineEdit *>("edtFooterLine1")->setText("Goodbye");
        FDriver.QueueMessageBox(&Texts[0]);
        ClickCaption(AModal, "Save");
        AModal->findChild<QLineEdit *>("edtNetworkPort")->setText("0");
        FDriver.QueueMessageBox(&Texts[1]);
        ClickCaption(AModal, "Print Connection Test");
        ClickCaption(AModal, "Close");
    });
    EXPECT_TRUE(TEditorDialogs(Store(), FPrinters, {}).EditReceiptSettings());
    EXPECT_EQ(Texts, (std::vector<QString>{"Receipt settings saved.",
                                           "Enter a valid network printer port from 1 to 65535."}));
    // The footer line from the in-dialog save is in the store.
    EXPECT_EQ(QueryRows(Store(), PRINTERS,
                        "SELECT line_text FROM receipt_printer_lines WHERE line_type='FOOTER' "
                        "AND line_order=1;"),
              std::vector<std::string>{"Goodbye"});

    TTcpListener Printer;
    // TestReceiptPrinter uses the stored settings, so they are saved straight to the store. It
    // returns true with the listener's port and false with a closed port, whose number appears in
    // the message.
    TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    Settings.PrinterType = "IP";
    Settings.NetworkHost = "127.0.0.1";
    Settings.NetworkPort = Printer.Port();
    Store().Printers().SaveReceiptSettings(Settings);
    QString Shown;
    FDriver.QueueMessageBox(&Shown);
    EXPECT_TRUE(TEditorDialogs(Store(), FPrinters, {}).TestReceiptPrinter());
    EXPECT_EQ(Shown, "Test receipt printed.");
    Settings.NetworkPort = ClosedLocalPort();
    Store().Printers().SaveReceiptSettings(Settings);
    FDriver.QueueMessageBox(&Shown);
    EXPECT_FALSE(TEditorDialogs(Store(), FPrinters, {}).TestReceiptPrinter());
    EXPECT_TRUE(Shown.contains(QString::number(Settings.NetworkPort)));
}

} // namespace
