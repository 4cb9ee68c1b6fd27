// Printer records, refund reasons and locations: list saves and loads, the receipt printer's
// settings and template lines, and the kitchen printers' normalisation.
#include "uCoreStore.h"
#include "uPrinterStore.h"
#include "uTestSupport.h"

#include <string>
#include <type_traits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The three simple lists share one shape and one set of rules.

struct TRefundReasonList {
    using TRecord = TRefundReason;
    // Table and TextColumn are spliced straight into SQL text by the fixture (the DELETE in SetUp,
    // the SELECT in StoredRows and the UPDATEs in the tests), so each must name a real table or
    // column of the core database.
    static constexpr const char *Table = "refund_reasons";
    static constexpr const char *TextColumn = "reason_text";
    // Returning a reference lets the generic fixture both set the text in Make and read it in
    // Texts without knowing which field holds it.
    static std::string &Text(TRecord &ARecord) { return ARecord.ReasonText; }
    // LoadAll returns inactive rows as well, in sort order with ties broken by text; LoadActive
    // returns only the active ones, as the update test shows.
    static std::vector<TRecord> LoadAll(TStore &AStore)
    {
        return AStore.Core().LoadRefundReasons();
    }
    static std::vector<TRecord> LoadActive(TStore &AStore)
    {
        return AStore.Core().LoadActiveRefundReasons();
    }
    static void Save(TStore &AStore, const std::vector<TRecord> &ARecords)
    {
        AStore.Core().SaveRefundReasons(ARecords);
    }
    // Ids below one are ignored rather than treated as an error, as DeletingIgnoresIdsBelowOne
    // checks.
    static void Delete(TStore &AStore, int32_t AId) { AStore.Core().DeleteRefundReason(AId); }
};

// Same shape as the refund reasons, but the text lives in location_name.
struct TOrderLocationList {
    using TRecord = TOrderLocation;
    static constexpr const char *Table = "order_locations";
    static constexpr const char *TextColumn = "location_name";
    static std::string &Text(TRecord &ARecord) { return ARecord.LocationName; }
    static std::vector<TRecord> LoadAll(TStore &AStore)
    {
        return AStore.Core().LoadOrderLocations();
    }
    static std::vector<TRecord> LoadActive(TStore &AStore)
    {
        return AStore.Core().LoadActiveOrderLocations();
    }
    static void Save(TStore &AStore, const std::vector<TRecord> &ARecords)
    {
        AStore.Core().SaveOrderLocations(ARecords);
    }
    static void Delete(TStore &AStore, int32_t AId) { AStore.Core().DeleteOrderLocation(AId); }
};

// Shares the location_name column with the order locations but keeps its own table, so the two
// lists never see each other's rows.
struct TTransferLocationList {
    using TRecord = TTransferLocation;
    static constexpr const char *Table = "transfer_locations";
    static constexpr const char *TextColumn = "location_name";
    static std::string &Text(TRecord &ARecord) { return ARecord.LocationName; }
    static std::vector<TRecord> LoadAll(TStore &AStore)
    {
        return AStore.Core().LoadTransferLocations();
    }
    static std::vector<TRecord> LoadActive(TStore &AStore)
    {
        return AStore.Core().LoadActiveTransferLocations();
    }
    static void Save(TStore &AStore, const std::vector<TRecord> &ARecords)
    {
        AStore.Core().SaveTransferLocations(ARecords);
    }
    static void Delete(TStore &AStore, int32_t AId) { AStore.Core().DeleteTransferLocation(AId); }
};

// Each TYPED_TEST below runs once per traits struct, reaching storage only through TList's static
// members, so one set of tests pins the same rules on all three lists.
template <typename TList> class TSimpleListTest : public TStoreTest {
protected:
    using TRecord = typename TList::TRecord;

    void SetUp() override
    {
        // The base SetUp runs first because Store() is only usable once it has.
        TStoreTest::SetUp();
        // Start from an empty list, whatever the first run seeded.
        Store().Sql().ExecDirect(TDbKind::dbCore, std::string("DELETE FROM ") + TList::Table + ";");
    }

    // Builds an unsaved record; tests pass id 0 for new rows and get positive ids back after a
    // save and reload.
    static TRecord Make(int32_t AId, const std::string &AText, bool AIsActive)
    {
        TRecord Record;
        Record.Id = AId;
        TList::Text(Record) = AText;
        Record.IsActive = AIsActive;
        return Record;
    }
    // Takes the vector by value because TList::Text needs a non-const record; the copy lets
    // callers hand in const results such as Reordered.
    std::vector<std::string> Texts(std::vector<TRecord> ARecords)
    {
        std::vector<std::string> Result;
        for (TRecord &Record : ARecords)
            Result.push_back(TList::Text(Record));
        return Result;
    }
    // Each stored row as "text|sort_order|is_active", in id order.
    std::vector<std::string> StoredRows()
    {
        std::vector<std::string> Result;
        // sort_order and is_active come back as decimal text, so a stored row reads like
        // "Second|2|0".
        auto Query = Store().Sql().OpenQuery(
            TDbKind::dbCore, std::string("SELECT ") + TList::TextColumn +
                                 ", sort_order, is_active FROM " + TList::Table + " ORDER BY id;");
        // An empty table leaves the loop at once and yields an empty vector.
        while (!Query->Eof()) {
            Result.push_back(Query->AsStringAt(0) + "|" + Query->AsStringAt(1) + "|" +
                             Query->AsStringAt(2));
            Query->Next();
        }
        return Result;
    }
};

class TSimpleListNames {
public:
    // Gives googletest a readable suffix for each type; the int index is unused, and any type
    // other than the first two gets "TransferLocations".
    template <typename T> static std::string GetName(int)
    {
        if (std::is_same_v<T, TRefundReasonList>)
            return "RefundReasons";
        if (std::is_same_v<T, TOrderLocationList>)
            return "OrderLocations";
        return "TransferLocations";
    }
};

using TSimpleLists = ::testing::Types<TRefundReasonList, TOrderLocationList, TTransferLocationList>;
// Registers the three lists, so every TYPED_TEST in this section runs three times.
TYPED_TEST_SUITE(TSimpleListTest, TSimpleLists, TSimpleListNames);

// Blank and whitespace-only texts are dropped and the rest trimmed, but sort_order is the 1-based
// position in the list given, counted before skipping: "Second" was second, so it stores 2, and
// "Fourth" stores 4, not 1 and 2.
TYPED_TEST(TSimpleListTest, BlankTextIsSkippedAndItsPositionIsNotReused)
{
    TypeParam::Save(this->Store(), {this->Make(0, "   ", true), this->Make(0, "  Second  ", false),
                                    this->Make(0, "", true), this->Make(0, "Fourth", true)});
    EXPECT_EQ(this->StoredRows(), (std::vector<std::string>{"Second|2|0", "Fourth|4|1"}));
}

// LoadAll returns rows in sort order; the saved ids must all be positive so the second save can
// match them.
TYPED_TEST(TSimpleListTest, SavingInANewOrderRewritesTheSortOrders)
{
    TypeParam::Save(this->Store(), {this->Make(0, "Alpha", true), this->Make(0, "Bravo", true),
                                    this->Make(0, "Charlie", true)});
    auto Loaded = TypeParam::LoadAll(this->Store());
    ASSERT_EQ(this->Texts(Loaded), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    for (const auto &Record : Loaded)
        EXPECT_GT(Record.Id, 0);

    // Saving records that carry ids updates their rows instead of adding new ones, and each gets
    // its new position as sort order.
    TypeParam::Save(this->Store(), {Loaded[2], Loaded[0], Loaded[1]});
    const auto Reordered = TypeParam::LoadAll(this->Store());
    EXPECT_EQ(this->Texts(Reordered), (std::vector<std::string>{"Charlie", "Alpha", "Bravo"}));
    // Same id for the first reloaded record shows Charlie's row was updated in place.
    EXPECT_EQ(Reordered[0].Id, Loaded[2].Id);
    // StoredRows lists rows by id, so creation order shows here with the new sort orders: Alpha 2,
    // Bravo 3, Charlie 1.
    EXPECT_EQ(this->StoredRows(),
              (std::vector<std::string>{"Alpha|2|1", "Bravo|3|1", "Charlie|1|1"}));
}

// With both rows forced to sort_order 5, LoadAll falls back to text order, so Mike comes before
// Zulu although Zulu was saved first.
TYPED_TEST(TSimpleListTest, EqualSortOrdersComeBackByText)
{
    TypeParam::Save(this->Store(), {this->Make(0, "Zulu", true), this->Make(0, "Mike", true)});
    this->Store().Sql().ExecDirect(TDbKind::dbCore, std::string("UPDATE ") + TypeParam::Table +
                                                        " SET sort_order=5;");
    EXPECT_EQ(this->Texts(TypeParam::LoadAll(this->Store())),
              (std::vector<std::string>{"Mike", "Zulu"}));
}

// Changing the text and flag of a loaded record keeps its id; the new text is trimmed on save, and
// LoadActive then leaves it out.
TYPED_TEST(TSimpleListTest, UpdatesKeepTheRowAndActiveLoadsSkipInactiveRows)
{
    TypeParam::Save(this->Store(), {this->Make(0, "Alpha", true), this->Make(0, "Bravo", true)});
    auto Loaded = TypeParam::LoadAll(this->Store());
    ASSERT_EQ(Loaded.size(), 2u);
    TypeParam::Text(Loaded[1]) = "  Bravo Two ";
    Loaded[1].IsActive = false;
    TypeParam::Save(this->Store(), Loaded);

    const auto All = TypeParam::LoadAll(this->Store());
    ASSERT_EQ(All.size(), 2u);
    EXPECT_EQ(All[1].Id, Loaded[1].Id);
    EXPECT_EQ(this->Texts(All), (std::vector<std::string>{"Alpha", "Bravo Two"}));
    EXPECT_TRUE(All[0].IsActive);
    EXPECT_FALSE(All[1].IsActive);
    EXPECT_EQ(this->Texts(TypeParam::LoadActive(this->Store())),
              (std::vector<std::string>{"Alpha"}));
}

// Writing 2 straight into is_active still loads as active, so any non-zero stored value counts as
// true.
TYPED_TEST(TSimpleListTest, AnyStoredNonZeroFlagIsActive)
{
    TypeParam::Save(this->Store(), {this->Make(0, "Alpha", true)});
    this->Store().Sql().ExecDirect(TDbKind::dbCore,
                                   std::string("UPDATE ") + TypeParam::Table + " SET is_active=2;");
    const auto All = TypeParam::LoadAll(this->Store());
    ASSERT_EQ(All.size(), 1u);
    EXPECT_TRUE(All[0].IsActive);
}

// Straight after SetUp's wipe both loads give an empty vector rather than failing.
TYPED_TEST(TSimpleListTest, EmptyTableLoadsAsAnEmptyList)
{
    EXPECT_TRUE(TypeParam::LoadAll(this->Store()).empty());
    EXPECT_TRUE(TypeParam::LoadActive(this->Store()).empty());
}

// Ids 0 and -1 remove nothing; a real id removes only its own row.
TYPED_TEST(TSimpleListTest, DeletingIgnoresIdsBelowOne)
{
    TypeParam::Save(this->Store(), {this->Make(0, "Alpha", true), this->Make(0, "Bravo", true)});
    const auto Loaded = TypeParam::LoadAll(this->Store());
    ASSERT_EQ(Loaded.size(), 2u);

    TypeParam::Delete(this->Store(), 0);
    TypeParam::Delete(this->Store(), -1);
    EXPECT_EQ(TypeParam::LoadAll(this->Store()).size(), 2u);

    TypeParam::Delete(this->Store(), Loaded[0].Id);
    EXPECT_EQ(this->Texts(TypeParam::LoadAll(this->Store())), (std::vector<std::string>{"Bravo"}));
}

// ---------------------------------------------------------------------------------------------
// The receipt printer

class TReceiptPrinterTest : public TStoreTest {
protected:
    // Finds the row flagged is_default=1; the last argument makes it 0 when there is none.
    int32_t DefaultPrinterId()
    {
        return Store().Sql().QueryInteger(
            TDbKind::dbPrinters, "SELECT id FROM receipt_printers WHERE is_default=1 LIMIT 1;", {},
            0);
    }
    // Reads the raw stored text of one column of the default printer, or "<missing>" when no row
    // matches, so a lost printer shows up as a plain mismatch.
    std::string StoredColumn(const std::string &AColumn)
    {
        // The column name is one of this test's own constants.
        return Store().Sql().QueryString(
            TDbKind::dbPrinters, "SELECT " + AColumn + " FROM receipt_printers WHERE id=:p1;",
            {DefaultPrinterId()}, "<missing>");
    }
    // The -1 fallback tells a failed query apart from a real count of zero.
    int32_t LineCount(const std::string &ALineType)
    {
        return Store().Sql().QueryInteger(TDbKind::dbPrinters,
                                          "SELECT COUNT(*) FROM receipt_printer_lines "
                                          "WHERE printer_id=:p1 AND line_type=:p2;",
                                          {DefaultPrinterId(), ALineType}, -1);
    }
};

// A fresh store seeds one default printer with these connection values and empty template lines.
TEST_F(TReceiptPrinterTest, FreshStoreLoadsTheDefaultPrinter)
{
    const TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    EXPECT_EQ(Settings.PrinterId, DefaultPrinterId());
    EXPECT_GT(Settings.PrinterId, 0);
    EXPECT_EQ(Settings.PrinterName, "Main Receipt Printer");
    EXPECT_EQ(Settings.PrinterType, "USB");
    EXPECT_EQ(Settings.PortName, "COM1");
    EXPECT_EQ(Settings.BaudRate, 9600);
    EXPECT_EQ(Settings.DataBits, 8);
    EXPECT_EQ(Settings.Parity, "N");
    EXPECT_EQ(Settings.StopBits, 1);
    EXPECT_TRUE(Settings.CashDrawerEnabled);
    EXPECT_EQ(Settings.NetworkPort, 9100);
    EXPECT_EQ(Settings.NetworkHost, "");
    EXPECT_EQ(Settings.UsbVendorId, 0);
    // The loop runs from 1 to RECEIPT_TEMPLATE_LINE_COUNT, so the header and footer arrays are
    // used 1-based.
    for (int32_t Line = 1; Line <= RECEIPT_TEMPLATE_LINE_COUNT; ++Line) {
        EXPECT_EQ(Settings.HeaderLines[Line], "");
        EXPECT_EQ(Settings.FooterLines[Line], "");
    }
}

// Emptying both tables forces the load to recreate the default printer together with ten HEADER
// and ten FOOTER line rows.
TEST_F(TReceiptPrinterTest, AMissingDefaultPrinterIsCreatedOnLoad)
{
    Store().Sql().ExecDirect(TDbKind::dbPrinters, "DELETE FROM receipt_printers;");
    Store().Sql().ExecDirect(TDbKind::dbPrinters, "DELETE FROM receipt_printer_lines;");
    const TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    EXPECT_GT(Settings.PrinterId, 0);
    EXPECT_EQ(Settings.PrinterId, DefaultPrinterId());
    EXPECT_EQ(Settings.PrinterName, "Main Receipt Printer");
    EXPECT_EQ(LineCount("HEADER"), 10);
    EXPECT_EQ(LineCount("FOOTER"), 10);
}

// On load the type is matched without regard to case or surrounding spaces: network and ip give
// IP, mac gives MAC, and anything else, empty included, gives USB.
TEST_F(TReceiptPrinterTest, StoredTypeLoadsNormalised)
{
    struct TCase {
        const char *Stored;
        const char *Expected;
    };
    const TCase Cases[] = {
        {"network", "IP"}, {" Network ", "IP"}, {"ip", "IP"},      {"MAC", "MAC"},
        {" mac", "MAC"},   {"USB", "USB"},      {"serial", "USB"}, {"", "USB"},
    };
    // Every case rewrites the same default row before reloading, so no case depends on the one
    // before; SCOPED_TRACE tags a failure with the stored value.
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::string("stored \"") + Case.Stored + "\"");
        Store().Sql().ExecSQL(TDbKind::dbPrinters,
                              "UPDATE receipt_printers SET printer_type=:p1 WHERE is_default=1;",
                              {Case.Stored});
        EXPECT_EQ(Store().Printers().LoadReceiptSettings().PrinterType, Case.Expected);
    }
}

// Loading leaves these values as stored: the name stays untrimmed, parity stays lower case, and
// zero port and baud are not replaced, unlike what saving does.
TEST_F(TReceiptPrinterTest, OtherStoredValuesLoadAsTheyAre)
{
    Store().Sql().ExecSQL(TDbKind::dbPrinters,
                          "UPDATE receipt_printers SET printer_name=' Bar ', parity='e', "
                          "network_port=0, baud_rate=0, cash_drawer_enabled=0, usb_vendor_id=1208, "
                          "network_mac='aa:bb', footer_logo_path='/x/logo.bmp' WHERE id=:p1;",
                          {DefaultPrinterId()});
    const TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    EXPECT_EQ(Settings.PrinterName, " Bar ");
    EXPECT_EQ(Settings.Parity, "e");
    EXPECT_EQ(Settings.NetworkPort, 0);
    EXPECT_EQ(Settings.BaudRate, 0);
    EXPECT_FALSE(Settings.CashDrawerEnabled);
    EXPECT_EQ(Settings.UsbVendorId, 1208);
    EXPECT_EQ(Settings.NetworkMac, "aa:bb");
    EXPECT_EQ(Settings.FooterLogoPath, "/x/logo.bmp");
}

// Each case changes one field and checks the stored text of its column: ports 0 and 70000 fall
// back to 9100 while 1 and 65535 are kept, zero baud, -1 data bits and 0 stop bits take 9600, 8
// and 1, text is trimmed, parity and MAC are uppercased, and USB ids are stored as given, even -5.
TEST_F(TReceiptPrinterTest, SavingNormalisesTheConnectionSettings)
{
    struct TCase {
        const char *Name;
        void (*Change)(TReceiptSettings &);
        const char *Column;
        const char *Stored;
    };
    const TCase Cases[] = {
        {"port 0", [](TReceiptSettings &S) { S.NetworkPort = 0; }, "network_port", "9100"},
        {"port 70000", [](TReceiptSettings &S) { S.NetworkPort = 70000; }, "network_port", "9100"},
        {"port 65535", [](TReceiptSettings &S) { S.NetworkPort = 65535; }, "network_port", "65535"},
        {"port 1", [](TReceiptSettings &S) { S.NetworkPort = 1; }, "network_port", "1"},
        {"baud 0", [](TReceiptSettings &S) { S.BaudRate = 0; }, "baud_rate", "9600"},
        {"baud 19200", [](TReceiptSettings &S) { S.BaudRate = 19200; }, "baud_rate", "19200"},
        {"data bits -1", [](TReceiptSettings &S) { S.DataBits = -1; }, "data_bits", "8"},
        {"data bits 7", [](TReceiptSettings &S) { S.DataBits = 7; }, "data_bits", "7"},
        {"stop bits 0", [](TReceiptSettings &S) { S.StopBits = 0; }, "stop_bits", "1"},
        {"stop bits 2", [](TReceiptSettings &S) { S.StopBits = 2; }, "stop_bits", "2"},
        {"type network", [](TReceiptSettings &S) { S.PrinterType = "Network"; }, "printer_type",
         "IP"},
        {"type mac", [](TReceiptSettings &S) { S.PrinterType = " mac "; }, "printer_type", "MAC"},
        {"type unknown", [](TReceiptSettings &S) { S.PrinterType = "serial"; }, "printer_type",
         "USB"},
        {"parity", [](TReceiptSettings &S) { S.Parity = " e "; }, "parity", "E"},
        {"mac address", [](TReceiptSettings &S) { S.NetworkMac = " aa:bb:cc "; }, "network_mac",
         "AA:BB:CC"},
        {"name", [](TReceiptSettings &S) { S.PrinterName = "  Front  "; }, "printer_name", "Front"},
        {"port name", [](TReceiptSettings &S) { S.PortName = " COM3 "; }, "port_name", "COM3"},
        {"host", [](TReceiptSettings &S) { S.NetworkHost = " 10.0.0.9 "; }, "network_host",
         "10.0.0.9"},
        {"usb device", [](TReceiptSettings &S) { S.UsbDeviceName = " lp0 "; }, "usb_device_name",
         "lp0"},
        {"header logo", [](TReceiptSettings &S) { S.HeaderLogoPath = " /a.bmp "; },
         "header_logo_path", "/a.bmp"},
        {"footer logo", [](TReceiptSettings &S) { S.FooterLogoPath = " /b.bmp "; },
         "footer_logo_path", "/b.bmp"},
        {"vendor id as given", [](TReceiptSettings &S) { S.UsbVendorId = -5; }, "usb_vendor_id",
         "-5"},
        {"product id as given", [](TReceiptSettings &S) { S.UsbProductId = 515; }, "usb_product_id",
         "515"},
        {"drawer off", [](TReceiptSettings &S) { S.CashDrawerEnabled = false; },
         "cash_drawer_enabled", "0"},
    };
    // Each case starts from a fresh load, so earlier cases' changes stay saved; that does not
    // matter because each case checks only its own column.
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
        Case.Change(Settings);
        Store().Printers().SaveReceiptSettings(Settings);
        EXPECT_EQ(StoredColumn(Case.Column), Case.Stored);
    }
}

TEST_F(TReceiptPrinterTest, OnlyLineOrdersOneToTenAreLoaded)
{
    const int32_t PrinterId = DefaultPrinterId();
    const char *const Insert = "INSERT INTO receipt_printer_lines (printer_id, line_type, "
                               "line_order, line_text) VALUES (:p1, :p2, :p3, :p4);";
    Store().Sql().ExecSQL(TDbKind::dbPrinters, Insert, {PrinterId, "HEADER", 11, "eleven"});
    Store().Sql().ExecSQL(TDbKind::dbPrinters, Insert, {PrinterId, "HEADER", 0, "zero"});
    Store().Sql().ExecSQL(TDbKind::dbPrinters, Insert,
                          {PrinterId + 1, "HEADER", 1, "other printer"});
    Store().Sql().ExecSQL(TDbKind::dbPrinters,
                          "UPDATE receipt_printer_lines SET line_text=:p1 WHERE printer_id=:p2 "
                          "AND line_type='FOOTER' AND line_order=10;",
                          {"Thank you", PrinterId});

    const TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    EXPECT_EQ(Settings.HeaderLines[1], "");
    EXPECT_EQ(Settings.HeaderLines[10], "");
    EXPECT_EQ(Settings.FooterLines[10], "Thank you");
}

// Starting from three rows per kind, a save must leave exactly ten of each and keep line text as
// given, spaces included, unlike the trimmed settings fields.
TEST_F(TReceiptPrinterTest, SavingWritesExactlyTenLinesOfEachKindAsGiven)
{
    Store().Sql().ExecSQL(TDbKind::dbPrinters,
                          "DELETE FROM receipt_printer_lines WHERE line_order > 3;", {});
    ASSERT_EQ(LineCount("HEADER"), 3);

    TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    Settings.HeaderLines[1] = "  The Crown  ";
    Settings.HeaderLines[7] = "VAT 123";
    Settings.FooterLines[10] = " Thanks ";
    Store().Printers().SaveReceiptSettings(Settings);
    // Saving twice in a row must not duplicate the line rows; the counts below would rise above
    // ten if it did.
    Store().Printers().SaveReceiptSettings(Settings);

    EXPECT_EQ(LineCount("HEADER"), 10);
    EXPECT_EQ(LineCount("FOOTER"), 10);

    // Values read back after Restart() show the lines were stored, not just held by the earlier
    // load.
    Restart();
    const TReceiptSettings Loaded = Store().Printers().LoadReceiptSettings();
    EXPECT_EQ(Loaded.HeaderLines[1], "  The Crown  ");
    EXPECT_EQ(Loaded.HeaderLines[7], "VAT 123");
    EXPECT_EQ(Loaded.HeaderLines[2], "");
    EXPECT_EQ(Loaded.FooterLines[10], " Thanks ");
}

// ---------------------------------------------------------------------------------------------
// Kitchen printers

class TKitchenPrinterTest : public TStoreTest {
protected:
    // Emptying kitchen_printers first means the sort orders and rows each test checks come only
    // from its own saves.
    void SetUp() override
    {
        TStoreTest::SetUp();
        Store().Sql().ExecDirect(TDbKind::dbPrinters, "DELETE FROM kitchen_printers;");
    }

    // Fills the code, a name derived from it, the type, the port and the active flag; every other
    // field keeps its default, which shows as empty text and zeros in StoredRows.
    static TKitchenPrinter Make(const std::string &ACode, const std::string &AType, int32_t APort)
    {
        TKitchenPrinter Printer;
        Printer.PrinterCode = ACode;
        Printer.PrinterName = ACode + " printer";
        Printer.PrinterType = AType;
        Printer.NetworkPort = APort;
        Printer.IsActive = true;
        return Printer;
    }
    // Keeps the array's order, so comparisons also check load order.
    std::vector<std::string> Codes(const TKitchenPrinterArray &APrinters)
    {
        std::vector<std::string> Result;
        for (const TKitchenPrinter &Printer : APrinters)
            Result.push_back(Printer.PrinterCode);
        return Result;
    }
    // Every stored row, in id order, as "code|name|type|location|use_receipt|mac|host|port|
    // vendor|product|usb name|sort|active".
    std::vector<std::string> StoredRows()
    {
        std::vector<std::string> Result;
        auto Query = Store().Sql().OpenQuery(
            TDbKind::dbPrinters,
            "SELECT printer_code, printer_name, printer_type, location, use_receipt_printer, "
            "network_mac, network_host, network_port, usb_vendor_id, usb_product_id, "
            "usb_device_name, sort_order, is_active FROM kitchen_printers ORDER BY id;");
        // The "Column ?" test puts "|" before every column but the first; empty text and zero
        // still take their place, as in "BAR|BAR printer|MAC||0|||70000|0|0||2|0".
        while (!Query->Eof()) {
            std::string Row;
            for (int Column = 0; Column < Query->FieldCount(); ++Column)
                Row += (Column ? "|" : "") + Query->AsStringAt(Column);
            Result.push_back(Row);
            Query->Next();
        }
        return Result;
    }
};

// Saving trims every text field, uppercases the MAC and maps the type as the receipt printer does,
// but only ports 0 and -3 become 9100 while 70000 is kept; an all-blank printer is still stored,
// and sort orders run 1, 2, 3 by position.
TEST_F(TKitchenPrinterTest, SavingNormalisesEveryElementBlankOrNot)
{
    TKitchenPrinter Grill = Make(" GRILL ", "network", 0);
    Grill.PrinterName = "  Grill  ";
    Grill.Location = " Kitchen ";
    Grill.UseReceiptPrinter = true;
    Grill.NetworkMac = " aa:bb:cc ";
    Grill.NetworkHost = " 10.0.0.5 ";
    Grill.UsbVendorId = 1208;
    Grill.UsbProductId = 514;
    Grill.UsbDeviceName = " lp0 ";
    TKitchenPrinter Bar = Make("BAR", " mac ", 70000);
    Bar.IsActive = false;
    TKitchenPrinter Blank = Make("", "", -3);
    Blank.PrinterName = "";
    Store().Printers().SaveKitchenPrinters({Grill, Bar, Blank});

    EXPECT_EQ(StoredRows(), (std::vector<std::string>{
                                "GRILL|Grill|IP|Kitchen|1|AA:BB:CC|10.0.0.5|9100|1208|514|lp0|1|1",
                                "BAR|BAR printer|MAC||0|||70000|0|0||2|0",
                                "||USB||0|||9100|0|0||3|1",
                            }));
}

// Loading only trims and uppercases the type without mapping it (" network " stays NETWORK) and
// replaces ports 0 and -1 with 9100; location keeps its spaces and a stored 2 reads as
// UseReceiptPrinter true.
TEST_F(TKitchenPrinterTest, LoadingNormalisesOnlyTheTypeAndAMissingPort)
{
    struct TCase {
        const char *StoredType;
        int32_t StoredPort;
        const char *Type;
        int32_t Port;
    };
    const TCase Cases[] = {
        {" network ", 0, "NETWORK", 9100},
        {"ip", -1, "IP", 9100},
        {"mac", 70000, "MAC", 70000},
        {"", 9101, "", 9101},
    };
    // One row is saved once; each case then rewrites it with an UPDATE that has no WHERE clause,
    // which is enough with a single row.
    Store().Printers().SaveKitchenPrinters({Make("K1", "USB", 9100)});
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.StoredType);
        Store().Sql().ExecSQL(TDbKind::dbPrinters,
                              "UPDATE kitchen_printers SET printer_type=:p1, network_port=:p2, "
                              "use_receipt_printer=2, location=' Back ';",
                              {Case.StoredType, Case.StoredPort});
        const TKitchenPrinterArray Loaded = Store().Printers().LoadKitchenPrinters();
        ASSERT_EQ(Loaded.size(), 1u);
        EXPECT_EQ(Loaded[0].PrinterType, Case.Type);
        EXPECT_EQ(Loaded[0].NetworkPort, Case.Port);
        EXPECT_TRUE(Loaded[0].UseReceiptPrinter);
        EXPECT_EQ(Loaded[0].Location, " Back ");
    }
}

// Reordering loaded printers and saving them again updates rows by id, keeps the inactive one in
// the load, and adds no rows, as the final count of three checks.
TEST_F(TKitchenPrinterTest, LoadsInListOrderAndUpdatesByIdIncludingInactive)
{
    Store().Printers().SaveKitchenPrinters(
        {Make("K1", "USB", 9100), Make("K2", "IP", 9100), Make("K3", "USB", 9100)});
    TKitchenPrinterArray Loaded = Store().Printers().LoadKitchenPrinters();
    ASSERT_EQ(Codes(Loaded), (std::vector<std::string>{"K1", "K2", "K3"}));

    Loaded[0].IsActive = false;
    Loaded[0].PrinterName = "Renamed";
    Store().Printers().SaveKitchenPrinters({Loaded[2], Loaded[0], Loaded[1]});

    const TKitchenPrinterArray Reordered = Store().Printers().LoadKitchenPrinters();
    EXPECT_EQ(Codes(Reordered), (std::vector<std::string>{"K3", "K1", "K2"}));
    EXPECT_EQ(Reordered[1].Id, Loaded[0].Id);
    EXPECT_EQ(Reordered[1].PrinterName, "Renamed");
    EXPECT_FALSE(Reordered[1].IsActive);
    EXPECT_EQ(StoredRows().size(), 3u);
}

// With equal sort orders the load falls back to code order, so ALF comes before ZED.
TEST_F(TKitchenPrinterTest, EqualSortOrdersComeBackByCode)
{
    Store().Printers().SaveKitchenPrinters({Make("ZED", "USB", 9100), Make("ALF", "USB", 9100)});
    Store().Sql().ExecDirect(TDbKind::dbPrinters, "UPDATE kitchen_printers SET sort_order=1;");
    EXPECT_EQ(Codes(Store().Printers().LoadKitchenPrinters()),
              (std::vector<std::string>{"ALF", "ZED"}));
}

// " K1 " trims to K1 and clashes with the row just written, so the save throws; the first K1 stays
// stored and K3 is never reached, so a failed save is not rolled back.
TEST_F(TKitchenPrinterTest, ADuplicateCodeFailsPartWayAndKeepsTheEarlierRows)
{
    EXPECT_ANY_THROW(Store().Printers().SaveKitchenPrinters(
        {Make("K1", "USB", 9100), Make(" K1 ", "USB", 9100), Make("K3", "USB", 9100)}));
    EXPECT_EQ(Codes(Store().Printers().LoadKitchenPrinters()), (std::vector<std::string>{"K1"}));
}

// Ids 0 and -7 delete nothing; a real id removes only that printer.
TEST_F(TKitchenPrinterTest, DeletingIgnoresIdsBelowOne)
{
    Store().Printers().SaveKitchenPrinters({Make("K1", "USB", 9100), Make("K2", "USB", 9100)});
    const TKitchenPrinterArray Loaded = Store().Printers().LoadKitchenPrinters();
    ASSERT_EQ(Loaded.size(), 2u);

    Store().Printers().DeleteKitchenPrinter(0);
    Store().Printers().DeleteKitchenPrinter(-7);
    EXPECT_EQ(Store().Printers().LoadKitchenPrinters().size(), 2u);

    Store().Printers().DeleteKitchenPrinter(Loaded[0].Id);
    EXPECT_EQ(Codes(Store().Printers().LoadKitchenPrinters()), (std::vector<std::string>{"K2"}));
}

} // namespace
