// A configuration deployed by the back office: validated whole before any write, then each
// database replaced in its own atomic write.
#include "uBackOfficeConfiguration.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uCatalogStore.h"
#include "uEscPosPrinter.h"
#include "uPrinterSandbox.h"
#include "uTestSupport.h"

#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// Tests TBackOfficeConfiguration::Apply, which deploys a configuration sent by the back office,
// and the catalogue store's menu-layout replacement. Deploy turns a refusal into its message so
// each test can compare the text and then compare DumpStore images taken before and after. This
// shows a refused configuration leaves every database unmoved. Table cases run through a
// parameterised fixture that adds an active administrator when a case brings no users. Later tests
// cover normalised preferences, replacement of lists, printers and tables, a write that fails
// partway, and layout replacement inside the caller's catalogue transaction.
class TDeploymentTest : public TStoreTest {
protected:
    void Exec(TDbKind AKind, const std::string &ASql) { Store().Sql().ExecSQL(AKind, ASql); }

    std::string Dump() { return DumpStore(Store()); }

    std::string Setting(const std::string &AKey)
    {
        return Store().Sql().QueryString(TDbKind::dbCore, "SELECT v FROM app_settings WHERE k=:p1;",
                                         {AKey}, "<none>");
    }

    int32_t Count(TDbKind AKind, const std::string &ASql)
    {
        // Returns -1 when the query yields no value.
        return Store().Sql().QueryInteger(AKind, ASql, {}, -1);
    }

    // The message of the refusal, or "" when the deployment applied.
    std::string Deploy(const TJson &AValues)
    {
        try {
            TBackOfficeConfiguration(Store()).Apply(AValues);
        } catch (const std::exception &Error) {
            return Error.what();
        }
        return "";
    }

    // A minimal active administrator record, with no is_active field, that the refusal cases add
    // when they carry no users list.
    static TJson Admin() { return TJson::parse(R"({"id":1,"user_type":"ADMIN"})"); }
};

TEST_F(TDeploymentTest, ATillsOwnSnapshotDeployedBackChangesNoSection)
{
    // A department and a product are added so the round trip covers catalogue rows and not only
    // the seeded defaults.
    Exec(TDbKind::dbCatalog, "INSERT INTO product_departments (id, dept_code, dept_name, "
                             "page_code, sort_order) VALUES (3, 'D3', 'Drinks', 'MAIN', 2)");
    Exec(TDbKind::dbCatalog, "INSERT INTO products (id, department_id, plu_code, name, price) "
                             "VALUES (7, 3, 'P7', 'Cola', 2.5)");
    const TJson Before = TBackOfficeConfiguration(Store()).Build();
    ASSERT_EQ(Deploy(Before), "");
    // Comparing the dumped text shows that Apply followed by Build reproduces every section, value
    // and key order.
    EXPECT_EQ(TBackOfficeConfiguration(Store()).Build().dump(1), Before.dump(1));
}

// Name becomes the generated test name. An empty Values string stands for the oversized
// refund_reasons list built in the test body.
struct TRefusalCase {
    const char *Name;
    const char *Values;
    const char *Message;
};

// Every case is refused in validation: no database moves.
const TRefusalCase REFUSALS[] = {
    {"PreferencesNull", R"({"preferences":null})", "preferences must be an object."},
    {"UsersNull", R"({"users":null})", "users must be a list."},
    {"UsersEmpty", R"({"users":[]})", "The configuration must contain an active administrator."},
    {"UnknownTypeIsNoAdmin", R"({"users":[{"user_type":"OWNER"}]})",
     "The configuration must contain an active administrator."},
    {"InactiveAdmin", R"({"users":[{"user_type":"ADMIN","is_active":false}]})",
     "The configuration must contain an active administrator."},
    {"LoginCodesDifferInCase",
     R"({"users":[{"user_type":"ADMIN","login_code":"ab"},{"login_code":"AB"}]})",
     "users contains a duplicate login code at record 2."},
    {"LoginCodeEqualsANumber", R"({"users":[{"user_type":"ADMIN"},{"login_code":"1"}]})",
     "users contains a duplicate login code at record 2."},
    {"UserNumberZero", R"({"users":[{"user_type":"ADMIN","user_number":0}]})",
     "users record 1 must have a positive user number."},
    {"UserNotObject", R"({"users":[5]})", "users record 1 is invalid."},
    {"GroupZero", R"({"till_group_number":0})", "Till Group Number must be between 1 and 9999."},
    {"Group10000", R"({"till_group_number":10000})",
     "Till Group Number must be between 1 and 9999."},
    {"VatAbove", R"({"vat_rate":100.5})", "The VAT rate is outside the accepted range."},
    {"VatNegative", R"({"vat_rate":-1})", "The VAT rate is outside the accepted range."},
    {"PollOneDigit", R"({"backoffice_poll_time":"7:30"})",
     "Back Office poll time must use 24-hour HH:MM format."},
    {"Poll24", R"({"backoffice_poll_time":"24:00"})",
     "Back Office poll time must use 24-hour HH:MM format."},
    {"IdleTooLong", R"({"clerk_idle_logout_seconds":86401})",
     "Clerk idle logout must be between 0 and 86400 seconds."},
    {"Currency", R"({"currency_code":"JPY"})", "Currency must be GBP, USD or EUR."},
    {"TooManyReasons", "", "refund_reasons contains too many records."},
    {"ProductWithoutId", R"({"products":[{"plu_code":"P1","department_id":1}]})",
     "products record 1 must have a positive ID."},
    {"OpenPriceOnlyMayLackDepartment", R"({"products":[{"id":1,"plu_code":"P1"}]})",
     "products record 1 refers to an unknown product department."},
    {"SameDepartmentPage",
     R"({"groups":[{"id":1,"dept_code":"A","page_code":"MAIN"},{"id":2,"dept_code":"B","page_code":"main"}]})",
     "departments contains a duplicate page code at record 2."},
    {"SalesDepartmentConflict",
     R"({"sales_departments":[{"id":1,"department_code":"BAR"},{"id":2,"department_code":"KIT"}],
         "products":[{"id":1,"plu_code":"P","open_price":true,"sales_department_id":1,"sales_department":"kit"}]})",
     "products record 1 has conflicting sales department references."},
    {"LegacyWithoutPages", R"({"menu_layout_format":"zelko_grid_legacy_v1","menu_buttons":[]})",
     "A legacy menu import must include both menu pages and menu buttons."},
    {"RightColumnSeven",
     R"({"menu_layout_format":"ZELKO_GRID_16X10_V1","menu_buttons":[{"id":1,"page_code":"MAIN",
         "layout_orientation":"LANDSCAPE","zone_code":"RIGHT","row_idx":10,"col_idx":7,"row_span":1,
         "col_span":1,"button_kind":"FUNCTION"}]})",
     "menu_buttons record 1 is outside the 16 x 10 layout."},
    {"MenuWithoutTarget",
     R"({"menu_layout_format":"ZELKO_GRID_16X10_V1","menu_buttons":[{"id":1,"page_code":"MAIN",
         "layout_orientation":"LANDSCAPE","zone_code":"LEFT","row_idx":1,"col_idx":1,"row_span":1,
         "col_span":1,"button_kind":"MENU"}]})",
     "menu_buttons record 1 refers to an unknown target page."},
    {"AddonAndOptionShareId",
     R"({"addons":[{"id":3,"addon_code":"A","name":"Ice"}],"option_items":[{"id":3,"option_item_code":"B","name":"Lemon"}]})",
     "option_items contains a duplicate ID at record 1."},
    {"AddonAndOptionShareCode",
     R"({"addons":[{"id":3,"addon_code":"a","name":"Ice"}],"option_items":[{"id":4,"option_item_code":"A","name":"Lemon"}]})",
     "option_items contains a duplicate code at record 1."},
    {"OptionItemWithModifierCodeOnly",
     R"({"option_items":[{"id":4,"modifier_code":"X","name":"Lemon"}]})",
     "option_items record 1 must have a code."},
    {"AddonListLetter",
     R"({"addons":[{"id":3,"addon_code":"A","name":"Ice"}],"products":[{"id":1,"plu_code":"P","open_price":true,"addon_ids":"3,x"}]})",
     "products record 1 has an invalid addon."},
    {"AddonListUnknown",
     R"({"addons":[{"id":3,"addon_code":"A","name":"Ice"}],"products":[{"id":1,"plu_code":"P","open_price":true,"addon_ids":"3, ,99"}]})",
     "products record 1 refers to an unknown addon ID 99."},
    {"AddonListNamesOption",
     R"({"option_items":[{"id":4,"option_item_code":"O","name":"Lemon"}],"products":[{"id":1,"plu_code":"P","open_price":true,"addon_ids":"4"}]})",
     "products record 1 refers to an unknown addon ID 4."},
    {"TwoDefaultPrinters",
     R"({"receipt_printers":[{"id":1,"is_default":true},{"id":2,"is_default":true}]})",
     "receipt_printers contains more than one default printer."},
    {"NoDefaultPrinter",
     R"({"receipt_printers":[{"id":1,"is_default":false},{"id":2,"is_default":false}]})",
     "receipt_printers must identify one default printer."},
    {"NoPrintersButStoredLines", R"({"receipt_printers":[]})",
     "Existing receipt lines refer to a receipt printer that the snapshot removes."},
    {"PrinterTypeWord", R"({"receipt_printers":[{"id":1,"printer_type":"serial"}]})",
     "receipt_printers record 1 has an invalid printer type."},
    {"PortZero", R"({"kitchen_printers":[{"network_port":0}]})",
     "kitchen_printers record 1 has an invalid network port."},
    {"Port65536", R"({"receipt_printers":[{"network_port":65536}]})",
     "receipt_printers record 1 has an invalid network port."},
    {"LineOrderEleven", R"({"receipt_printer_lines":[{"line_order":11}]})",
     "receipt_printer_lines record 1 has an invalid line order."},
    {"SameLineTwice", R"({"receipt_printer_lines":[{"line_order":1},{"line_order":1}]})",
     "receipt_printer_lines contains a duplicate printer/type/order at record 2."},
    {"TableWithoutName", R"({"restaurant_tables":[{"id":1}]})",
     "restaurant_tables record 1 must have a table name."},
    {"TableSeats", R"({"restaurant_tables":[{"table_name":"T1","seats":0}]})",
     "restaurant_tables record 1 has an invalid seat count."},
    {"TextWhereNumber", R"({"vat_rate":"high"})",
     "The configuration value \"vat_rate\" is not a number."},
    {"ObjectWhereText", R"({"till_name":{}})",
     "The configuration value \"till_name\" is not a text."},
};

// Runs IsRefusedBeforeAnyDatabaseMoves once for each REFUSALS entry, each named by its Name field.
class TDeploymentRefusalTest : public TDeploymentTest,
                               public ::testing::WithParamInterface<TRefusalCase> {};

// The table also pins rules seen only through the messages. Login codes clash regardless of case,
// and also clash with the default code a user without one receives. Addons and option items share
// one space of ids and codes. An addon list naming an option item's id is refused as an unknown
// addon.
TEST_P(TDeploymentRefusalTest, IsRefusedBeforeAnyDatabaseMoves)
{
    TJson Values;
    // TooManyReasons has no JSON text, so 501 empty records are built here, a count the validator
    // refuses as too many.
    if (*GetParam().Values == '\0') {
        Values["refund_reasons"] = TJson::array();
        for (int I = 0; I < 501; ++I)
            Values["refund_reasons"].push_back(TJson::object());
    } else {
        Values = TJson::parse(GetParam().Values);
    }
    // Cases that leave out users get one active administrator, so the users list each case deploys
    // passes its own checks.
    if (!Values.contains("users"))
        Values["users"] = TJson::array({Admin()});
    // The dump taken before is compared with one taken after, which shows a refusal leaves every
    // database unchanged.
    const std::string Before = Dump();
    EXPECT_EQ(Deploy(Values), GetParam().Message);
    EXPECT_EQ(Dump(), Before);
}

INSTANTIATE_TEST_SUITE_P(Cases, TDeploymentRefusalTest, ::testing::ValuesIn(REFUSALS),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TDeploymentTest, AnEmptyDeploymentRewritesEveryPreferenceNormalised)
{
    // sumup_currency and vat_rate are removed and currency_code is stored as " usd". The empty
    // deployment must still trim and uppercase the currency, copy it to both payment currencies,
    // and fill vat_rate with 20. modifier_display_mode is checked to be MENU.
    Exec(TDbKind::dbCore, "DELETE FROM app_settings WHERE k IN ('sumup_currency','vat_rate')");
    Exec(TDbKind::dbCore,
         "INSERT OR REPLACE INTO app_settings (k, v) VALUES ('currency_code', ' usd')");
    ASSERT_EQ(Deploy(TJson::object()), "");
    EXPECT_EQ(Setting("currency_code"), "USD");
    EXPECT_EQ(Setting("sumup_currency"), "USD");
    EXPECT_EQ(Setting("worldpay_ips_currency"), "USD");
    EXPECT_EQ(Setting("vat_rate"), "20");
    EXPECT_EQ(Setting("modifier_display_mode"), "MENU");
}

struct TPreferenceCase {
    const char *Values;
    const char *Key;
    const char *Stored;
};

TEST_F(TDeploymentTest, PreferencesAreStoredByTheirRules)
{
    // Traces: 9999 is the highest till group accepted. VAT given as text is stored as written. The
    // poll time is trimmed. A key inside preferences wins over the same key at the top level,
    // giving "1" for kiosk_mode. GRID is not kept for modifier_display_mode and MENU is stored. A
    // lowercase, padded currency becomes EUR in worldpay_ips_currency too. A boolean true is
    // stored as "1".
    const TPreferenceCase Cases[] = {
        {R"({"till_group_number":9999})", "till_group_number", "9999"},
        {R"({"vat_rate":100})", "vat_rate", "100"},
        {R"({"vat_rate":"17.5"})", "vat_rate", "17.5"},
        {R"({"backoffice_poll_time":"  07:30 "})", "backoffice_poll_time", "07:30"},
        {R"({"preferences":{"kiosk_mode":1},"kiosk_mode":false})", "kiosk_mode", "1"},
        {R"({"modifier_display_mode":"GRID"})", "modifier_display_mode", "MENU"},
        {R"({"currency_code":" eur "})", "worldpay_ips_currency", "EUR"},
        {R"({"till_location":"  Kiosk 2 "})", "till_location", "Kiosk 2"},
        {R"({"preferences": {"daily_reconciliation_enabled": true}})",
         "daily_reconciliation_enabled", "1"},
    };
    for (const TPreferenceCase &Case : Cases) {
        TJson Values = TJson::parse(Case.Values);
        EXPECT_EQ(Deploy(Values), "") << Case.Values;
        EXPECT_EQ(Setting(Case.Key), Case.Stored) << Case.Values;
    }
}

TEST_F(TDeploymentTest, TillNameIsCutAtAWholeCharacterWithin160Bytes)
{
    // 159 plain bytes plus the two-byte character make 161 bytes. The character would cross the
    // 160-byte limit, so it is dropped whole along with the tail.
    const std::string Name = std::string(159, 'a') + "\xC3\xA9" + "tail";
    ASSERT_EQ(Deploy({{"till_name", Name}}), "");
    EXPECT_EQ(Setting("till_name"), std::string(159, 'a'));
}

TEST_F(TDeploymentTest, TheSaleCounterTakesTheDeployedNextNumber)
{
    // The stored counter value is one below the deployed next number, so 1500 gives 1499. 0 gives
    // 0, not -1.
    ASSERT_EQ(Deploy({{"current_sale_no", 1500}}), "");
    EXPECT_EQ(Count(TDbKind::dbCore, "SELECT value FROM counters WHERE name='sale_no'"), 1499);
    ASSERT_EQ(Deploy({{"current_sale_no", 0}}), "");
    EXPECT_EQ(Count(TDbKind::dbCore, "SELECT value FROM counters WHERE name='sale_no'"), 0);
}

TEST_F(TDeploymentTest, TradingDataHoldsTheCurrencyButNotItsCase)
{
    // Any bill counts as trading data. After that a different currency is refused, but "gbp"
    // matches the current currency once uppercased and is accepted.
    Exec(TDbKind::dbSales, "INSERT INTO bills (bill_no, user_id, status) VALUES (1, 1, 'OPEN')");
    EXPECT_EQ(Deploy({{"currency_code", "eur"}}),
              "The base currency cannot be changed after trading data has been created.");
    EXPECT_EQ(Deploy({{"currency_code", "gbp"}}), "");
}

TEST_F(TDeploymentTest, AnOpenTillSessionKeepsDailyReconciliationOn)
{
    Exec(TDbKind::dbSales, "INSERT INTO cash_reconciliation_sessions (status) VALUES ('OPEN')");
    // The open reconciliation session overrides the deployed false, and the stored setting stays
    // "1".
    ASSERT_EQ(Deploy({{"daily_reconciliation_enabled", false}}), "");
    EXPECT_EQ(Setting("daily_reconciliation_enabled"), "1");
}

TEST_F(TDeploymentTest, UsersAndListsAreReplacedWithTheirDefaults)
{
    // Traces: " admin " trims and uppercases to ADMIN. Ann, with no id, number or login code,
    // becomes 1:1:1, is a manager, and has refunds off. WIZARD is not a known type and becomes
    // STANDARD with is_manager 0. User 7 keeps allow_refunds 1, takes its user number 5 as login
    // code, and gets an empty name. Refund reasons take sort order from their position and are
    // active unless stated otherwise.
    const TJson Values = TJson::parse(R"({
        "users":[{"user_type":" admin ","display_name":"  Ann "},
                 {"id":7,"user_number":5,"user_type":"WIZARD","allow_refunds":1}],
        "refund_reasons":[{"reason_text":" Broken "},{"id":9,"is_active":false}]})");
    ASSERT_EQ(Deploy(Values), "");
    EXPECT_EQ(
        Store().Sql().QueryString(TDbKind::dbUsers,
                                  "SELECT group_concat(id||':'||user_number||':'||login_code||':'||"
                                  "display_name||':'||user_type||':'||is_manager||':'||"
                                  "allow_refunds, ',') FROM (SELECT * FROM users ORDER BY id)",
                                  {}, ""),
        "1:1:1:Ann:ADMIN:1:0,7:5:5::STANDARD:0:1");
    EXPECT_EQ(
        Store().Sql().QueryString(TDbKind::dbCore,
                                  "SELECT group_concat(id||':'||reason_text||':'||sort_order||':'||"
                                  "is_active, ',') FROM (SELECT * FROM refund_reasons ORDER BY id)",
                                  {}, ""),
        "1:Broken:1:1,9::2:0");
}

// Each list lands in its own table and leaves the others as they were.
TEST_F(TDeploymentTest, EachSimpleListReplacesItsOwnTable)
{
    struct TCase {
        const char *Section;
        const char *TextField;
    };
    // The three tables share one shape, so one loop body covers each. The other two tables' rows
    // are captured before the deployment and compared after it.
    const TCase Cases[] = {{"refund_reasons", "reason_text"},
                           {"order_locations", "location_name"},
                           {"transfer_locations", "location_name"}};
    const auto Rows = [this](const TCase &ACase) {
        return Store().Sql().QueryString(
            TDbKind::dbCore,
            std::string("SELECT group_concat(id||':'||") + ACase.TextField +
                "||':'||sort_order||':'||is_active, ',') FROM (SELECT * FROM " + ACase.Section +
                " ORDER BY id)",
            {}, "");
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Section);
        TJson Values = TJson::object();
        // Record 4 has its text trimmed and gets sort_order 1 from its position. Record 6 has no
        // text, sort_order 2 and is inactive. Together these give 4:Bar:1:1,6::2:0.
        Values[Case.Section] = TJson::parse(std::string(R"([{"id":4,")") + Case.TextField +
                                            R"(":" Bar "},{"id":6,"is_active":false}])");
        std::vector<std::string> Others;
        for (const TCase &Other : Cases)
            if (&Other != &Case)
                Others.push_back(Rows(Other));
        ASSERT_EQ(Deploy(Values), "");
        EXPECT_EQ(Rows(Case), "4:Bar:1:1,6::2:0");
        size_t Index = 0;
        for (const TCase &Other : Cases) {
            if (&Other != &Case) {
                EXPECT_EQ(Rows(Other), Others[Index++]) << Other.Section;
            }
        }
    }
}

TEST_F(TDeploymentTest, PrintersAndTablesAreStoredAsDeployed)
{
    // Traces: "network" becomes NETWORK. With is_default absent on both printers, the first is
    // made the default. Printer 5 gets the defaults USB and COM1. The port name is stored as plain
    // text. The line type is trimmed and uppercased, and line_order defaults to 1. The kitchen
    // printer with no code gets KP1, and " bar " becomes BAR. " t1 " and "T1" are both stored, so
    // table names may repeat.
    const TJson Values = TJson::parse(R"({
        "receipt_printers":[{"id":4,"printer_type":"network","port_name":"/etc/passwd"},{"id":5}],
        "receipt_printer_lines":[{"printer_id":4,"line_type":" footer ","line_text":"Bye"}],
        "kitchen_printers":[{},{"printer_code":" bar "}],
        "restaurant_tables":[{"table_name":" t1 "},{"table_name":"T1"}]})");
    ASSERT_EQ(Deploy(Values), "");
    EXPECT_EQ(Store().Sql().QueryString(
                  TDbKind::dbPrinters,
                  "SELECT group_concat(id||':'||printer_type||':'||is_default||':'||"
                  "port_name, ',') FROM receipt_printers",
                  {}, ""),
              "4:NETWORK:1:/etc/passwd,5:USB:0:COM1");
    EXPECT_EQ(Store().Sql().QueryString(TDbKind::dbPrinters,
                                        "SELECT printer_id||':'||line_type||':'||line_order FROM "
                                        "receipt_printer_lines",
                                        {}, ""),
              "4:FOOTER:1");
    EXPECT_EQ(Store().Sql().QueryString(
                  TDbKind::dbPrinters,
                  "SELECT group_concat(printer_code, ',') FROM kitchen_printers", {}, ""),
              "KP1,BAR");
    EXPECT_EQ(Count(TDbKind::dbSales, "SELECT COUNT(*) FROM restaurant_tables"), 2);
}

TEST_F(TDeploymentTest, ADeployedPortNamingAnOrdinaryFileIsStoredButNeverWritten)
{
    // A real file stands as the port, so the test can check its contents after the receipt
    // connection test. The test expects the path to be stored as given, the connection test to
    // report failure, and the file to keep its text.
    TTempDir Folder;
    const std::string Victim = Folder.Path() + "passwd";
    WriteFileText(Victim, "root:x:0:0\n");
    TJson Printer = TJson::parse(R"({"id":1,"printer_type":"USB","usb_vendor_id":65535})");
    Printer["port_name"] = Victim;
    ASSERT_EQ(Deploy({{"receipt_printers", TJson::array({Printer})}}), "");
    EXPECT_EQ(Store().Sql().QueryString(TDbKind::dbPrinters,
                                        "SELECT port_name FROM receipt_printers", {}, ""),
              Victim);
    std::string Error;
    EXPECT_FALSE(TEscPosPrinter(Store(), SandboxPrinters()).PrintReceiptConnectionTest(Error));
    EXPECT_EQ(ReadFileText(Victim), "root:x:0:0\n");
}

TEST_F(TDeploymentTest, ATableUnderAnOpenBillCannotBeRemoved)
{
    // Table 3 is deployed first so that the stored bill can point at it.
    ASSERT_EQ(Deploy(TJson::parse(R"({"restaurant_tables":[{"id":3,"table_name":"T3"}]})")), "");
    Exec(TDbKind::dbSales,
         "INSERT INTO bills (bill_no, user_id, status, table_id) VALUES (1, 1, 'STORED', 3)");
    const std::string Before = Dump();
    // Deploying only table 4 would remove table 3, which a STORED bill uses. The whole deployment
    // is refused and the dump stays the same.
    EXPECT_EQ(Deploy(TJson::parse(R"({"restaurant_tables":[{"id":4,"table_name":"T4"}]})")),
              "restaurant_tables removes a table used by an open or stored bill.");
    EXPECT_EQ(Dump(), Before);
}

TEST_F(TDeploymentTest, AWriteFailureKeepsTheDatabasesWrittenBeforeItAndAResendAppliesAll)
{
    const TJson Values = TJson::parse(R"({
        "groups":[{"id":1,"dept_code":"D1","page_code":"MAIN"}],
        "products":[{"id":1,"department_id":1,"plu_code":"NEW","name":"New"}],
        "addons":[{"id":2,"addon_code":"ICE","name":"Ice"}],
        "receipt_printers":[{"id":1,"printer_name":"Front"}],
        "users":[{"id":1,"user_type":"ADMIN","display_name":"Deployed"}],
        "restaurant_tables":[{"table_name":"Deployed"}],
        "till_name":"Deployed"})");
    // The trigger makes every insert into receipt_printers fail, so the printers write aborts
    // after the catalogue and modifiers databases have committed.
    Exec(TDbKind::dbPrinters, "CREATE TRIGGER refuse_printer BEFORE INSERT ON receipt_printers "
                              "BEGIN SELECT RAISE(ABORT, 'printer refused'); END");
    const std::string Message = Deploy(Values);
    EXPECT_NE(Message.find("printer refused"), std::string::npos) << Message;
    // The message gives the database error and then the sections written before it and those not
    // written. That order is catalogue, modifiers, printers, users, restaurant tables, then
    // preferences and lists.
    EXPECT_NE(Message.find(" Applied before the failure: catalogue, modifiers. Not applied: "
                           "printers, users, restaurant tables, preferences and lists."),
              std::string::npos)
        << Message;
    EXPECT_EQ(Count(TDbKind::dbCatalog, "SELECT COUNT(*) FROM products WHERE plu_code='NEW'"), 1);
    EXPECT_EQ(Count(TDbKind::dbModifiers, "SELECT COUNT(*) FROM modifiers WHERE id=2"), 1);
    EXPECT_EQ(Count(TDbKind::dbUsers, "SELECT COUNT(*) FROM users WHERE display_name='Deployed'"),
              0);
    EXPECT_NE(Setting("till_name"), "Deployed");
    // The stored receipt lines are still there, because the printers database write did not
    // commit.
    EXPECT_GT(Count(TDbKind::dbPrinters, "SELECT COUNT(*) FROM receipt_printer_lines"), 0);

    Exec(TDbKind::dbPrinters, "DROP TRIGGER refuse_printer");
    // The stored lines belong to the printer id 1 that is deployed again.
    ASSERT_EQ(Deploy(Values), "");
    // The resend writes every section again, including the two applied before the failure.
    EXPECT_EQ(Setting("till_name"), "Deployed");
    EXPECT_EQ(Count(TDbKind::dbSales, "SELECT COUNT(*) FROM restaurant_tables WHERE "
                                      "table_name='Deployed'"),
              1);
}

TEST_F(TDeploymentTest, AnOpenPriceProductLosesItsPriceAndStockFlags)
{
    // Traces: both open-price products end with price 0, and stock deduction and online
    // availability off. p1 finds its sales department by the code BAR, matched without regard to
    // case. p2 finds it by id 5. Both store id 5 with code BAR, and both PLUs are uppercased.
    const TJson Values = TJson::parse(R"({
        "sales_departments":[{"id":5,"department_code":"bar"}],
        "products":[{"id":1,"plu_code":"p1","open_price":true,"price":3.5,
                     "deduct_stock_when_sold":true,"available_online":true,"sales_department":"BAR"},
                    {"id":2,"plu_code":"p2","open_price":true,"sales_department_id":5}]})");
    ASSERT_EQ(Deploy(Values), "");
    EXPECT_EQ(
        Store().Sql().QueryString(TDbKind::dbCatalog,
                                  "SELECT group_concat(plu_code||':'||price||':'||"
                                  "deduct_stock_when_sold||':'||available_online||':'||"
                                  "sales_department_id||':'||sales_department, ',') FROM products",
                                  {}, ""),
        "P1:0.0:0:0:5:BAR,P2:0.0:0:0:5:BAR");
}

TEST_F(TDeploymentTest, DeployedAddonsMustCoverStoredProductsAndButtons)
{
    // The first deployment stores a product whose modifier_ids names addon 3. Replacing the addons
    // with only id 4 would leave that reference pointing at nothing, so the second deployment is
    // refused with a message about existing products.
    ASSERT_EQ(Deploy(TJson::parse(R"({"addons":[{"id":3,"addon_code":"A","name":"Ice"}],
        "products":[{"id":1,"plu_code":"P","open_price":true,"modifier_ids":"3"}]})")),
              "");
    EXPECT_NE(Deploy(TJson::parse(R"({"addons":[{"id":4,"addon_code":"B","name":"Milk"}]})"))
                  .find("existing products"),
              std::string::npos);
}

// --- the layout replacement ---

TJson Button(int ARow, int ACol, const char *AExtra = "")
{
    // Builds one visible 1x1 FUNCTION button in the LEFT zone of page "main" in landscape, given
    // in lowercase. AExtra is appended inside the object, so a key repeated there replaces the
    // earlier value when parsed, which the cases rely on.
    return TJson::parse(std::string(R"({"page_code":"main","layout_orientation":"landscape",
        "zone_code":"LEFT","row_idx":)") +
                        std::to_string(ARow) + R"(,"col_idx":)" + std::to_string(ACol) +
                        R"(,"row_span":1,"col_span":1,"button_kind":"FUNCTION")" + AExtra + "}");
}

class TLayoutReplaceTest : public TDeploymentTest {
protected:
    // Runs the replacement inside a catalogue write scope, which it requires. When it throws, the
    // scope is left without Commit and only the message is returned.
    std::string Replace(const TJson &ARows, const TJson *APages = nullptr)
    {
        try {
            TDbWriteScope Write(Store(), TDbKind::dbCatalog);
            Store().Catalog().ReplaceCanonicalMenuLayout(&ARows, APages);
            Write.Commit();
        } catch (const std::exception &Error) {
            return Error.what();
        }
        return "";
    }
};

struct TLayoutCase {
    const char *Name;
    std::vector<TJson> Rows;
    const char *Message;
};

TEST_F(TLayoutReplaceTest, CanonicalRowsAreCheckedOnTheStageAndLeaveTheLayoutWhenRefused)
{
    TJson NoOrientation = Button(1, 1);
    NoOrientation.erase("layout_orientation");
    TJson NoSpan = Button(1, 1);
    NoSpan.erase("row_span");
    // A hidden button must still lie within the grid, and row 11 is past the last row. A visible
    // button may not sit in the RIGHT zone. Two buttons at the same position collide. Each refusal
    // gives the message shown.
    const TLayoutCase Cases[] = {
        {"orientation required",
         {NoOrientation},
         "The imported menu layout is not a valid LANDSCAPE 16 x 10 layout."},
        {"span required",
         {NoSpan},
         "The imported menu layout is not a valid LANDSCAPE 16 x 10 layout."},
        {"unknown page",
         {Button(1, 1, R"(,"page_code":"NOPE")")},
         "The imported menu layout is not a valid LANDSCAPE 16 x 10 layout."},
        {"hidden still on the grid",
         {Button(11, 1, R"(,"is_visible":false)")},
         "The imported menu layout is not a valid LANDSCAPE 16 x 10 layout."},
        {"fixed area",
         {Button(1, 1, R"(,"zone_code":"RIGHT")")},
         "The imported menu layout places a visible button in the fixed till area."},
        {"collision",
         {Button(2, 2), Button(2, 2)},
         "The imported menu layout contains colliding visible buttons."},
        {"duplicate ids",
         {Button(2, 2, R"(,"id":7)"), Button(3, 3, R"(,"id":7)")},
         "The imported menu layout contains duplicate button IDs."},
        {"not an object", {TJson(3)}, "menu_buttons record 1 is invalid."},
    };
    // One dump is taken before all the cases. Each refusal must leave the store exactly as it was,
    // so no case can leave changes behind for the next.
    const std::string Before = Dump();
    for (const TLayoutCase &Case : Cases) {
        EXPECT_EQ(Replace(TJson(Case.Rows)), Case.Message) << Case.Name;
        EXPECT_EQ(Dump(), Before) << Case.Name;
    }
}

TEST_F(TLayoutReplaceTest, ACanonicalReplacementNumbersRowsAndMakesEveryPageReady)
{
    Exec(TDbKind::dbCatalog, "INSERT INTO products (id, plu_code, name, price, open_price) "
                             "VALUES (9, 'OP', 'Open item', 0, 1)");
    // Ids continue from the highest given id, 40, so the id-less rows get 41, 42 and 43 in array
    // order. The product button's caption "X" is replaced by the product's name and its price
    // override is dropped. The hidden button in the RIGHT zone is accepted because it is not
    // visible.
    const TJson Rows = TJson::array(
        {Button(2, 2, R"(,"id":40)"), Button(3, 3),
         Button(4, 4,
                R"(,"button_kind":"PRODUCT","product_id":9,"price_override":2,"caption":"X")"),
         Button(1, 1, R"(,"zone_code":"RIGHT","is_visible":0)")});
    const TJson Pages = TJson::parse(R"([{"page_code":"main"},{"page_code":"EMPTY"}])");
    ASSERT_EQ(Replace(Rows, &Pages), "");
    EXPECT_EQ(Store().Sql().QueryString(TDbKind::dbCatalog,
                                        "SELECT group_concat(id||':'||caption||':'||"
                                        "IFNULL(price_override,'-'), ',') FROM (SELECT * FROM "
                                        "menu_layout_buttons ORDER BY id)",
                                        {}, ""),
              "40::-,41::-,42:Open item:-,43::-");
    // Both listed pages, including EMPTY with no buttons, get a READY profile marked as coming
    // from the back-office configuration.
    EXPECT_EQ(Count(TDbKind::dbCatalog,
                    "SELECT COUNT(*) FROM menu_layout_profiles WHERE migration_state='READY' AND "
                    "source_format='BACKOFFICE_CONFIG'"),
              2);
}

TEST_F(TLayoutReplaceTest, WithoutTheCallersTransactionNothingIsReplaced)
{
    const TJson Rows = TJson::array({Button(2, 2)});
    // Ends the store's open catalogue transaction. Both replacement entry points must then throw
    // EPosError instead of writing outside a transaction.
    EndOpenTransaction(Store(), TDbKind::dbCatalog);
    EXPECT_THROW(Store().Catalog().ReplaceCanonicalMenuLayout(&Rows, nullptr), EPosError);
    EXPECT_THROW(Store().Catalog().ReplaceLegacyMenuLayoutAndMigrate(&Rows), EPosError);
}

TEST_F(TLayoutReplaceTest, ALegacyReplacementSkipsOtherOrientationsAndMakesMissingPages)
{
    // The PORTRAIT row is skipped. The landscape row with no spans gets id 1 and row_span 1, and
    // its price override is stored as 1.2346. The unknown page is created as BAR with sort order
    // 10000 and is not the default page.
    const TJson Rows = TJson::parse(R"([
        {"page_code":"bar","row_idx":1,"col_idx":1,"button_kind":"FUNCTION","price_override":1.23456},
        {"page_code":"bar","layout_orientation":"PORTRAIT","row_idx":2,"col_idx":2}])");
    {
        TDbWriteScope Write(Store(), TDbKind::dbCatalog);
        Store().Catalog().ReplaceLegacyMenuLayoutAndMigrate(&Rows);
        Write.Commit();
    }
    EXPECT_EQ(
        Store().Sql().QueryString(TDbKind::dbCatalog,
                                  "SELECT group_concat(id||':'||row_span||':'||price_override) "
                                  "FROM menu_buttons",
                                  {}, ""),
        "1:1:1.2346");
    EXPECT_EQ(
        Store().Sql().QueryString(TDbKind::dbCatalog,
                                  "SELECT title||':'||sort_order||':'||is_default FROM menu_pages "
                                  "WHERE page_code='BAR'",
                                  {}, ""),
        "BAR:10000:0");
    EXPECT_GT(Count(TDbKind::dbCatalog, "SELECT COUNT(*) FROM menu_layout_profiles WHERE "
                                        "migration_state='READY'"),
              0);
}

TEST_F(TDeploymentTest, ACollidingDeployedLayoutRollsTheWholeCatalogueBack)
{
    const std::string Before = Dump();
    // The layout refusal is raised within the catalogue's write, so the catalogue's other sections
    // in the same deployment are rolled back with it.
    EXPECT_EQ(Deploy(TJson::parse(COLLIDING_LAYOUT_DEPLOYMENT)), COLLIDING_LAYOUT_REFUSAL);
    EXPECT_EQ(Dump(), Before);
}

} // namespace
