/*
 * Builds the configuration snapshot sent to the back office as one ordered JSON object. It holds
 * fixed format markers, the preferences both nested and flat, then one array of rows per snapshot
 * section. Build without arguments loads the preferences from the core store. The overload takes
 * preferences already loaded and reads every section through ReadRows, ending the store's reads
 * after each one.
 */
#include "uBackOfficeConfiguration.h"
#include "uCoreStore.h"

#include "uConfigurationSnapshot.h"
#include "uStoreReader.h"

#include <utility>

namespace {

using TJson = nlohmann::ordered_json;

// Every row of the section, then the read ends, so a writer waits for one section at most.
TJson ReadRows(TStore &AStore, TSnapshotSection ASection)
{
    TJson Rows = TConfigurationSnapshot(AStore).Rows(ASection);
    AStore.EndReads();
    return Rows;
}

} // namespace

void AddPreferences(TJson &AConfig, const TAppPreferences &APreferences)
{
    TJson Values = TJson::object();
    Values["till_name"] = APreferences.TillName;
    Values["till_location"] = APreferences.TillLocation;
    Values["till_group_number"] = APreferences.TillGroupNumber;
    Values["backoffice_poll_time"] = APreferences.BackOfficePollTime;
    Values["clerk_idle_logout_seconds"] = APreferences.ClerkIdleLogoutSeconds;
    Values["clerk_sign_off_after_order"] = APreferences.ClerkSignOffAfterOrder;
    Values["modifier_window_persists"] = APreferences.ModifierWindowPersists;
    Values["modifier_menu_enabled"] = APreferences.ModifierMenuEnabled;
    // The display mode is always sent as MENU, whatever the preferences hold.
    Values["modifier_display_mode"] = "MENU";
    Values["vat_rate"] = APreferences.VatRate;
    Values["charge_vat"] = APreferences.ChargeVat;
    Values["allow_negative_stock"] = APreferences.AllowNegativeStock;
    Values["current_sale_no"] = APreferences.CurrentSaleNo;
    Values["kiosk_mode"] = APreferences.KioskMode;
    Values["locations_enabled"] = APreferences.LocationsEnabled;
    Values["daily_reconciliation_enabled"] = APreferences.DailyReconciliationEnabled;
    Values["allow_z_read_while_clocked_in"] = APreferences.AllowZReadWhileClockedIn;
    Values["currency_code"] = APreferences.CurrencyCode;
    // The nested object goes in first; the loop then copies each key to the top level except
    // current_sale_no, which appears only inside preferences. ordered_json keeps insertion order.
    AConfig["preferences"] = Values;
    for (const auto &[Key, Value] : Values.items())
        if (Key != "current_sale_no")
            AConfig[Key] = Value;
}

TJson TBackOfficeConfiguration::Build() const
{
    return Build(FStore.Core().LoadPreferences());
}

TJson TBackOfficeConfiguration::Build(const TAppPreferences &APreferences) const
{
    TStore &Store = FStore;
    // Wraps ReadRows over the bound store, so each section below is its own read.
    const auto Rows = [&Store](TSnapshotSection ASection) { return ReadRows(Store, ASection); };
    TJson Config = TJson::object();
    // Fixed markers of the snapshot's shape, the same on every build.
    Config["schema_version"] = 9;
    Config["menu_layout_format"] = "ZELKO_GRID_16X10_V1";
    AddPreferences(Config, APreferences);
    Config["users"] = Rows(TSnapshotSection::ssUsers);
    Config["refund_reasons"] = Rows(TSnapshotSection::ssRefundReasons);
    Config["order_locations"] = Rows(TSnapshotSection::ssOrderLocations);
    Config["transfer_locations"] = Rows(TSnapshotSection::ssTransferLocations);
    Config["groups"] = Rows(TSnapshotSection::ssGroups);
    // departments is a copy of the groups array, so both keys carry identical rows from a single
    // read.
    Config["departments"] = Config["groups"];
    Config["sales_departments"] = Rows(TSnapshotSection::ssSalesDepartments);
    Config["products"] = Rows(TSnapshotSection::ssProducts);
    Config["addons"] = Rows(TSnapshotSection::ssAddons);
    Config["modifiers"] = Rows(TSnapshotSection::ssModifiers);
    Config["option_items"] = Rows(TSnapshotSection::ssOptionItems);
    Config["option_menus"] = Rows(TSnapshotSection::ssOptionMenus);
    Config["menu_pages"] = Rows(TSnapshotSection::ssMenuPages);
    Config["menu_buttons"] = Rows(TSnapshotSection::ssMenuButtons);
    Config["modifier_pages"] = Rows(TSnapshotSection::ssModifierPages);
    Config["modifier_buttons"] = Rows(TSnapshotSection::ssModifierButtons);
    Config["receipt_printers"] = Rows(TSnapshotSection::ssReceiptPrinters);
    Config["receipt_printer_lines"] = Rows(TSnapshotSection::ssReceiptPrinterLines);
    Config["kitchen_printers"] = Rows(TSnapshotSection::ssKitchenPrinters);
    Config["restaurant_tables"] = Rows(TSnapshotSection::ssRestaurantTables);
    return Config;
}
