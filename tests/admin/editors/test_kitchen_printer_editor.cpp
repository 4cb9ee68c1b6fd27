// The kitchen printer settings screen offscreen: code rules and generated codes, the checks of
// one printer, the shared connection, queued deletions, a save that fails part-way and its
// retry, test pages of printers not yet stored, and the entry procedure.
#include "uEditorDialogs.h"
#include "uEditorFormTest.h"
#include "uKitchenPrinterEditor.h"
#include "uModalDriver.h"
#include "uPrinterSandbox.h"
#include "uPrinterStore.h"
#include "uResponsiveUi.h"
#include "uTcpListener.h"
#include "uTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <string>

namespace {

// Builds a printer that is USB, located in "Kitchen", on port 9100 and active. Tests save these to
// the store before opening the editor.
TKitchenPrinter Stored(const std::string &ACode, const std::string &AName)
{
    TKitchenPrinter Printer;
    Printer.PrinterCode = ACode;
    Printer.PrinterName = AName;
    Printer.PrinterType = "USB";
    Printer.Location = "Kitchen";
    Printer.NetworkPort = 9100;
    Printer.IsActive = true;
    return Printer;
}

class TKitchenPrinterEditorTest : public TEditorFormTest<TfrmKitchenPrinterEditor> {
protected:
    TfrmKitchenPrinterEditor &Open()
    {
        // Opens the editor with the sandbox printer connections instead of the base fixture's
        // default construction.
        return Show(std::make_unique<TfrmKitchenPrinterEditor>(Store(), FPrinters));
    }
    void ChooseType(const QString &AType) { Child<QComboBox>("cbType")->setCurrentText(AType); }
    // Changing the row switches the editor to that printer and drops unsaved edits of the one it
    // leaves.
    void Select(int ARow) { Child<QListWidget>("lstPrinters")->setCurrentRow(ARow); }
    QString CurrentEntry()
    {
        const QListWidgetItem *Item = Child<QListWidget>("lstPrinters")->currentItem();
        // Returns empty text when no row is current, as on a store with no printers.
        return Item ? Item->text() : QString();
    }
    void DeleteShown()
    {
        // The Yes click must be queued before the press, because the confirmation blocks.
        FDriver.Queue([](QWidget *AModal) { ClickWidget(FindButton(AModal, "Yes")); });
        Press("btnDelete");
    }
    std::vector<std::string> Rows()
    {
        // Columns are joined with '|' in this order: code, name, type, location, shared, MAC,
        // host, port, vendor id, device, active. For example: "KP002|Kitchen
        // Printer|MAC|Kitchen|1|||9100|0||1".
        return QueryRows(Store(), PRINTERS,
                         "SELECT printer_code, printer_name, printer_type, location, "
                         "use_receipt_printer, network_mac, network_host, network_port, "
                         "usb_vendor_id, usb_device_name, is_active FROM kitchen_printers "
                         "ORDER BY sort_order;");
    }

    // The editor's printers: the program's empty device tree.
    const TPrinterConnections FPrinters = SandboxPrinters();
};

TEST_F(TKitchenPrinterEditorTest, CodesAreCheckedAndStoredInUpperCase)
{
    // Codes are trimmed and uppercased. Only the "KP" prefix is required, so "KPX" passes. "kp001"
    // clashes with the stored KP001 once uppercased.
    Store().Printers().SaveKitchenPrinters({Stored("KP001", "Grill")});
    const struct {
        const char *Typed;
        const char *Message;
        const char *Stored;
    } Cases[] = {
        {" kp7 ", nullptr, "KP7"},
        {"KPX", nullptr, "KPX"},
        {"K-P1", "Kitchen printer index numbers must start with KP.", nullptr},
        {"kp001", "That kitchen printer index number is already in use.", nullptr},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        Open();
        Press("btnAdd");
        SetText("edtCode", Case.Typed);
        if (Case.Message) {
            EXPECT_EQ(PressForMessage("btnSave"), Case.Message);
            // After a rejection, the new entry keeps its generated code KP003: one stored printer
            // plus the new entry make 2, and the code takes the next number, 3.
            EXPECT_EQ(CurrentEntry(), "KP003 - Kitchen Printer");
            EXPECT_EQ(Rows().size(), 1u);
            continue;
        }
        EXPECT_EQ(PressForMessage("btnSave"), "Kitchen printers saved.");
        // Second row by sort order, stored with the new entry's defaults: shared with the receipt
        // printer, no MAC or host, port 9100, vendor id 0 and no device.
        EXPECT_EQ(Rows().at(1),
                  std::string(Case.Stored) + "|Kitchen Printer|USB|Kitchen|1||" + "|9100|0||1");
        // Clears the saved printer so that every case starts from KP001 alone.
        Store().Sql().ExecSQL(PRINTERS,
                              "DELETE FROM kitchen_printers WHERE printer_code<>'KP001';");
    }
}

TEST_F(TKitchenPrinterEditorTest, NewCodesCountTheListWithTheNewEntry)
{
    Open();
    EXPECT_EQ(CurrentEntry(), "");
    // The port field shows 9100 even while the list is empty.
    EXPECT_EQ(Edit("edtNetworkPort")->text(), "9100");
    Press("btnAdd");
    // The list holds only the new entry, which counts as 1, so the code is KP002. With three
    // stored printers, the new entry makes 4, giving KP005.
    EXPECT_EQ(CurrentEntry(), "KP002 - Kitchen Printer");
    EXPECT_TRUE(Child<QCheckBox>("chkUseReceiptPrinter")->isChecked());
    EXPECT_EQ(Edit("edtLocation")->text(), "Kitchen");

    Store().Printers().SaveKitchenPrinters(
        {Stored("KP001", "A"), Stored("KP002", "B"), Stored("KP003", "C")});
    Open();
    Press("btnAdd");
    EXPECT_EQ(CurrentEntry(), "KP005 - Kitchen Printer");
}

TEST_F(TKitchenPrinterEditorTest, EachCheckOfOnePrinter)
{
    const struct {
        const char *Type;
        bool Shared;
        const char *Name, *Location, *Port, *Mac, *Host;
        const char *Message;
    } Cases[] = {
        {"USB", false, " ", "Pass", "9100", "", "", "Please enter a kitchen printer name."},
        {"USB", false, "Grill", " ", "9100", "", "", "Please enter the kitchen printer location."},
        {"USB", false, "Grill", "Pass", "70000", "", "",
         "Enter a valid kitchen printer network port."},
        {"MAC Address", true, "Grill", "Pass", "0", "", "",
         "Enter a valid kitchen printer network port."},
        {"MAC Address", false, "Grill", "Pass", "9100", "AA:BB", "10.0.0.2",
         "Enter a valid kitchen printer MAC address."},
        {"MAC Address", false, "Grill", "Pass", "9100", "aabbccddeeff", "",
         "Enter the kitchen printer IP / last discovered IP address."},
        {"IP Address", false, "Grill", "Pass", "9100", "", " ",
         "Enter the kitchen printer IP / last discovered IP address."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Message);
        Open();
        Press("btnAdd");
        ChooseType(Case.Type);
        Child<QCheckBox>("chkUseReceiptPrinter")->setChecked(Case.Shared);
        SetText("edtName", Case.Name);
        SetText("edtLocation", Case.Location);
        SetText("edtNetworkPort", Case.Port);
        SetText("edtNetworkMac", Case.Mac);
        SetText("edtNetworkLocation", Case.Host);
        // Adding another printer runs the same checks and adds nothing.
        EXPECT_EQ(PressForMessage("btnAdd"), Case.Message);
        EXPECT_EQ(FForm->Printers().size(), 1u);
        EXPECT_EQ(PressForMessage("btnSave"), Case.Message);
        EXPECT_TRUE(Rows().empty());
    }
}

TEST_F(TKitchenPrinterEditorTest, ASharedConnectionNeedsNoAddressAndDisablesItsFields)
{
    Open();
    Press("btnAdd");
    ChooseType("MAC Address");
    SetText("edtNetworkMac", "not a mac");
    // While shared is ticked, which is the default for a new entry, the address fields, type and
    // USB controls are all disabled.
    for (const char *Field : {"edtNetworkLocation", "edtNetworkPort", "edtNetworkMac"})
        EXPECT_FALSE(Edit(Field)->isEnabled()) << Field;
    EXPECT_FALSE(Child<QComboBox>("cbType")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>("cbUsbLocation")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("btnRefreshUsb")->isEnabled());
    ClickWidget(FForm->findChild<QWidget *>("lblUseReceiptPrinter"));
    // Once the box is unticked, the MAC field is enabled, but the USB location stays disabled
    // because the type is MAC.
    EXPECT_TRUE(Edit("edtNetworkMac")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>("cbUsbLocation")->isEnabled());
    ClickWidget(FForm->findChild<QWidget *>("lblUseReceiptPrinter"));
    EXPECT_EQ(PressForMessage("btnSave"), "Kitchen printers saved.");
    // Saved while shared, the row keeps type MAC but stores an empty MAC. The invalid text never
    // reached the store.
    EXPECT_EQ(Rows(), std::vector<std::string>{"KP002|Kitchen Printer|MAC|Kitchen|1|||9100|0||1"});

    // A USB printer keeps its device path as typed and reads its ids in either form.
    ChooseType("USB");
    Child<QCheckBox>("chkUseReceiptPrinter")->setChecked(false);
    EXPECT_TRUE(Child<QComboBox>("cbUsbLocation")->isEnabled());
    EXPECT_FALSE(Edit("edtNetworkLocation")->isEnabled());
    Child<QComboBox>("cbUsbLocation")->setEditText(" /dev/usb/lp1 ");
    SetText("edtUsbVendorId", "0x04B8");
    EXPECT_EQ(PressForMessage("btnSave"), "Kitchen printers saved.");
    // The same row is updated. The device path is stored trimmed, and the hexadecimal vendor id
    // 0x04B8 is stored as 1208.
    EXPECT_EQ(Rows(), std::vector<std::string>{
                          "KP002|Kitchen Printer|USB|Kitchen|0|||9100|1208|/dev/usb/lp1|1"});
    // After the save, the field shows the id in decimal.
    EXPECT_EQ(Edit("edtUsbVendorId")->text(), "1208");
}

TEST_F(TKitchenPrinterEditorTest, DeletionsWaitForSaveAndOnlyASaveModifies)
{
    Store().Printers().SaveKitchenPrinters({Stored("KP001", "Grill"), Stored("KP002", "Bar")});
    TfrmKitchenPrinterEditor &Form = Open();
    // The id is read before the deletion removes Bar from the list.
    const int32_t BarId = Form.Printers()[1].Id;
    Select(1);
    DeleteShown();
    // Deleting only queues Bar's id, and the selection moves to KP001.
    EXPECT_EQ(Form.DeletedPrinterIds(), std::vector<int32_t>{BarId});
    EXPECT_EQ(CurrentEntry(), "KP001 - Grill");
    // A printer added and deleted in the same opening queues nothing.
    Press("btnAdd");
    DeleteShown();
    EXPECT_EQ(Form.DeletedPrinterIds(), std::vector<int32_t>{BarId});
    EXPECT_EQ(Rows().size(), 2u);
    // Nothing is written until Save, so Modified stays false.
    EXPECT_FALSE(Form.Modified());

    // Edits of a printer left for another are lost.
    Press("btnAdd");
    Select(0);
    SetText("edtName", "Changed");
    Select(1);
    Select(0);
    EXPECT_EQ(Edit("edtName")->text(), "Grill");

    // One save removes Bar and stores the second new entry as KP003 (KP001 plus the new entry make
    // 2, giving 3). It then empties the queue and sets Modified.
    EXPECT_EQ(PressForMessage("btnSave"), "Kitchen printers saved.");
    EXPECT_TRUE(Form.Modified());
    EXPECT_TRUE(Form.DeletedPrinterIds().empty());
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"KP001|Grill|USB|Kitchen|0|||9100|0||1",
                                        "KP003|Kitchen Printer|USB|Kitchen|1|||9100|0||1"}));
}

TEST_F(TKitchenPrinterEditorTest, AFailedSaveLeavesTheDatabaseAndARetryWritesOnce)
{
    Store().Printers().SaveKitchenPrinters({Stored("KP001", "Grill"), Stored("KP002", "Bar")});
    const std::vector<std::string> Before = Rows();
    // Only an insert of code KP005 is rejected, so the save fails after its earlier steps have
    // run.
    Store().Sql().ExecDirect(PRINTERS,
                             "CREATE TRIGGER second_insert BEFORE INSERT ON kitchen_printers "
                             "WHEN NEW.printer_code='KP005' "
                             "BEGIN SELECT RAISE(ABORT, 'printer store full'); END;");
    TfrmKitchenPrinterEditor &Form = Open();
    // Deletes the first shown printer, KP001. The two adds then become KP003 and KP004, and the
    // second is recoded to KP005.
    DeleteShown();
    Press("btnAdd");
    Press("btnAdd");
    SetText("edtCode", "KP005");
    SetText("edtName", "Pizza");
    EXPECT_TRUE(PressForMessage("btnSave").contains("printer store full"));
    // Nothing of the failed save remains in the store. The editor keeps its three printers, the
    // queued deletion and the typed code, ready for a retry.
    EXPECT_EQ(Rows(), Before);
    EXPECT_FALSE(Form.Modified());
    EXPECT_EQ(Form.Printers().size(), 3u);
    EXPECT_EQ(Form.DeletedPrinterIds().size(), 1u);
    EXPECT_EQ(Edit("edtCode")->text(), "KP005");

    Store().Sql().ExecDirect(PRINTERS, "DROP TRIGGER second_insert;");
    EXPECT_EQ(PressForMessage("btnSave"), "Kitchen printers saved.");
    // The retry deletes KP001 and inserts each new printer once, so KP003 is not written twice.
    EXPECT_EQ(QueryRows(Store(), PRINTERS,
                        "SELECT printer_code, printer_name FROM kitchen_printers "
                        "ORDER BY sort_order;"),
              (std::vector<std::string>{"KP002|Bar", "KP003|Kitchen Printer", "KP005|Pizza"}));
}

TEST_F(TKitchenPrinterEditorTest, TestPagesOfPrintersNotYetStored)
{
    // Two local listeners stand in for the receipt printer and the kitchen printer.
    TTcpListener Receipt;
    TTcpListener Kitchen;
    TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    Settings.PrinterType = "IP";
    Settings.NetworkHost = "127.0.0.1";
    // The receipt printer is pointed at the receipt listener, so shared test pages can be caught
    // there.
    Settings.NetworkPort = Receipt.Port();
    Store().Printers().SaveReceiptSettings(Settings);

    Open();
    Press("btnAdd");
    SetText("edtName", "Pizza Oven");
    Child<QCheckBox>("chkUseReceiptPrinter")->setChecked(false);
    ChooseType("IP Address");
    SetText("edtNetworkLocation", "127.0.0.1");
    SetText("edtNetworkPort", QString::number(Kitchen.Port()));
    // The unsaved printer's own host and port receive the page, and the page names the printer.
    EXPECT_EQ(PressForMessage("btnTest"), "Kitchen printer test printed.");
    const auto Jobs = Kitchen.WaitForJobs(1);
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_NE(Jobs[0].find("KITCHEN PRINTER TEST"), std::string::npos);
    EXPECT_NE(Jobs[0].find("Connection: Pizza Oven"), std::string::npos);

    Child<QCheckBox>("chkUseReceiptPrinter")->setChecked(true);
    // Once shared is ticked, the page goes to the receipt printer instead.
    EXPECT_EQ(PressForMessage("btnTest"), "Kitchen printer test printed.");
    const auto Shared = Receipt.WaitForJobs(1);
    ASSERT_EQ(Shared.size(), 1u);
    EXPECT_NE(Shared[0].find("KITCHEN PRINTER TEST"), std::string::npos);

    Child<QCheckBox>("chkUseReceiptPrinter")->setChecked(false);
    const uint16_t Closed = ClosedLocalPort();
    SetText("edtNetworkPort", QString::number(Closed));
    // A port with no listener makes the test fail with a message that names that port.
    EXPECT_TRUE(PressForMessage("btnTest").contains(QString::number(Closed)));
    EXPECT_TRUE(Rows().empty());
    // None of the tests stored a printer, and the kitchen listener saw just the one connection.
    EXPECT_EQ(Kitchen.StopAndCountConnections(), 1u);
}

TEST_F(TKitchenPrinterEditorTest, FitsTheLargeAndTheSmallScreen)
{
    Store().Printers().SaveKitchenPrinters({Stored("KP001", "Grill"), Stored("KP002", "Bar")});
    for (const QRect &Screen : {QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 768)}) {
        FWorkRect = Screen;
        TfrmKitchenPrinterEditor &Form = Open();
        EXPECT_LE(Form.width(), Screen.width());
        EXPECT_LE(Form.height(), Screen.height());
        SaveGrab(&Form, "kitchen-" + std::to_string(Screen.width()) + ".png");
    }
}

TEST_F(TKitchenPrinterEditorTest, TheEntryProcedureIsTrueOnlyAfterASave)
{
    Store().Printers().SaveKitchenPrinters({Stored("KP001", "Grill")});
    FDriver.Queue([this](QWidget *AModal) {
        // The confirmation of Delete is queued from inside the handler, so it is answered while
        // the editor is open.
        FDriver.Queue([](QWidget *ABox) { ClickWidget(FindButton(ABox, "Yes")); });
        ClickCaption(AModal, "Delete Printer");
        ClickCaption(AModal, "Close");
    });
    EXPECT_FALSE(TEditorDialogs(Store(), FPrinters, {}).EditKitchenPrinters());
    // Closing without a save leaves the deletion unapplied, so the row remains.
    EXPECT_EQ(Rows().size(), 1u);

    QString Saved;
    FDriver.Queue([this, &Saved](QWidget *AModal) {
        EXPECT_EQ(AModal->windowTitle(), "Kitchen Printers");
        FDriver.QueueMessageBox(&Saved);
        // A save with no changes is still enough to make EditKitchenPrinters return true.
        ClickCaption(AModal, "Save Printers");
        ClickCaption(AModal, "Close");
    });
    EXPECT_TRUE(TEditorDialogs(Store(), FPrinters, {}).EditKitchenPrinters());
    EXPECT_EQ(Saved, "Kitchen printers saved.");
}

} // namespace
