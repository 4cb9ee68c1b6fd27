// Deployed printers (receipt printers, their lines, kitchen printers) and restaurant tables.
#include "uBackOfficeConfigurationRows.h"

namespace {

// Maximum sizes for each section. OptionalArray checks them, so a list longer than its limit fails
// with "contains too many records." before any of its rows is examined.
constexpr size_t RECEIPT_PRINTER_LIMIT = 100;
constexpr size_t RECEIPT_LINE_LIMIT = 1000;
constexpr size_t KITCHEN_PRINTER_LIMIT = 500;
constexpr size_t TABLE_LIMIT = 1000;
// Used when a row has no network_port, both in validation and on insert. 9100 lies in 1..65535, so
// an absent port always passes IsNetworkPort.
constexpr int64_t DEFAULT_NETWORK_PORT = 9100;

// The JSON key of each section, which also starts every error message about it, e.g.
// "receipt_printers record 3 has an invalid baud rate."
const char RECEIPT[] = "receipt_printers";
const char LINES[] = "receipt_printer_lines";
const char KITCHEN[] = "kitchen_printers";
const char TABLES[] = "restaurant_tables";

// "NETWORK" is kept as written and read as "IP" by the printer readers.
bool IsPrinterType(const std::string &AType)
{
    // Compares exactly, so callers first pass the value through ConfigurationCode: " ip " becomes
    // "IP" and passes, while "Serial" becomes "SERIAL" and fails.
    return AType == "USB" || AType == "IP" || AType == "MAC" || AType == "NETWORK";
}

bool IsNetworkPort(int64_t APort)
{
    // Inclusive range, so 0 and 65536 fail and 1 and 65535 pass.
    return APort >= 1 && APort <= 65535;
}

// Positional default: the first receipt printer is the default one unless rows say otherwise.
bool ReceiptPrinterIsDefault(const TDeployJson &ARow, size_t AIndex)
{
    // Example: three rows that all omit is_default give one default, row 0. If row 2 sets it true
    // while row 0 omits it, there are two defaults and validation fails.
    return ConfigJsonFlag(ARow, "is_default", AIndex == 0);
}

std::string KitchenPrinterCode(const TDeployJson &ARow, size_t AIndex)
{
    // The fallback is "KP" plus the 1-based position, e.g. "KP3" for the third row. Apply calls
    // this too, so the stored code is the one that was checked for uniqueness.
    return ConfigurationCode(ARow, "printer_code", "KP" + std::to_string(AIndex + 1));
}

void ValidateReceiptPrinters(TStore &AStore, const TDeployJson *ARows,
                             TConfigurationKeys &APrinterIds)
{
    // With no receipt section the stored printers stay, so their ids are loaded from the store for
    // ValidateReceiptLines to check lines against.
    if (!ARows) {
        LoadIntegerKeys(TDeploymentTables(AStore), TDeploymentRead::drReceiptPrinterIds,
                        APrinterIds);
        return;
    }
    // Counts the rows whose is_default resolves true under the positional rule.
    int Defaults = 0;
    for (size_t I = 0; I < ARows->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ARows, I, RECEIPT);
        AddPositiveConfigurationId(APrinterIds, Row, RECEIPT, I);
        // An absent name takes the default and passes; only a name given as blank or whitespace
        // fails.
        if (TrimText(ConfigJsonText(Row, "printer_name", "Main Receipt Printer")).empty())
            FailRecord(RECEIPT, I, " must have a printer name.");
        // The result is discarded. It repeats the read that ApplyPrinters makes for this field
        // with the same default, so a default changed here must also change there.
        ConfigJsonText(Row, "port_name", "COM1");
        // Baud rate, data bits and stop bits are only checked to be at least 1.
        if (ConfigJsonInt64(Row, "baud_rate", 9600) < 1)
            FailRecord(RECEIPT, I, " has an invalid baud rate.");
        if (ConfigJsonInt64(Row, "data_bits", 8) < 1)
            FailRecord(RECEIPT, I, " has invalid data bits.");
        ConfigJsonText(Row, "parity", "N");
        if (ConfigJsonInt64(Row, "stop_bits", 1) < 1)
            FailRecord(RECEIPT, I, " has invalid stop bits.");
        // An absent type becomes "USB", which is accepted.
        if (!IsPrinterType(ConfigurationCode(Row, "printer_type", "USB")))
            FailRecord(RECEIPT, I, " has an invalid printer type.");
        ConfigJsonFlag(Row, "cash_drawer_enabled", true);
        ConfigJsonText(Row, "network_mac", "");
        ConfigJsonText(Row, "network_host", "");
        if (!IsNetworkPort(ConfigJsonInt64(Row, "network_port", DEFAULT_NETWORK_PORT)))
            FailRecord(RECEIPT, I, " has an invalid network port.");
        ConfigJsonInt64(Row, "usb_vendor_id", 0);
        ConfigJsonInt64(Row, "usb_product_id", 0);
        ConfigJsonText(Row, "usb_device_name", "");
        ConfigJsonText(Row, "header_logo_path", "");
        ConfigJsonText(Row, "footer_logo_path", "");
        if (ReceiptPrinterIsDefault(Row, I))
            ++Defaults;
    }
    // When any row exists there must be exactly one default. An empty list passes with none and
    // clears every receipt printer on apply.
    if (Defaults > 1)
        throw EPosError("receipt_printers contains more than one default printer.");
    if (!ARows->empty() && Defaults == 0)
        throw EPosError("receipt_printers must identify one default printer.");
}

void ValidateReceiptLines(TStore &AStore, const TDeployJson *ARows, bool APrintersDeployed,
                          const TConfigurationKeys &APrinterIds)
{
    // With no lines section the stored lines stay. If the printers are kept too, nothing changes.
    // If they are replaced, each stored line's printer id must be among the new ids.
    if (!ARows) {
        if (!APrintersDeployed)
            return;
        for (const TReadRow &Row :
             TDeploymentTables(AStore).Read(TDeploymentRead::drReceiptLinePrinterIds))
            if (!APrinterIds.Contains(Row.AsInt64At(0)))
                throw EPosError("Existing receipt lines refer to a receipt printer that the "
                                "snapshot removes.");
        return;
    }
    // Ids must be unique per line; Slots must be unique per printer, type and order.
    TConfigurationKeys Ids, Slots;
    for (size_t I = 0; I < ARows->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ARows, I, LINES);
        AddPositiveConfigurationId(Ids, Row, LINES, I);
        // An absent printer_id means printer 1, so it fails unless printer 1 is among the known
        // ids.
        const int64_t PrinterId = ConfigJsonInt64(Row, "printer_id", 1);
        if (PrinterId < 1 || !APrinterIds.Contains(PrinterId))
            FailRecord(LINES, I, " refers to an unknown receipt printer.");
        const std::string Type = ConfigurationCode(Row, "line_type", "HEADER");
        if (Type != "HEADER" && Type != "FOOTER")
            FailRecord(LINES, I, " has an invalid line type.");
        // The default order is the row's position. An 11th line without line_order therefore gets
        // 11 and fails the 1..10 check.
        const int64_t Order = ConfigJsonInt64(Row, "line_order", static_cast<int64_t>(I) + 1);
        if (Order < 1 || Order > 10)
            FailRecord(LINES, I, " has an invalid line order.");
        // The key looks like "1|HEADER|2". Two header lines at order 2 on printer 1 fail as a
        // duplicate printer/type/order.
        AddUniqueConfigurationKey(
            Slots, std::to_string(PrinterId) + "|" + Type + "|" + std::to_string(Order), LINES,
            "printer/type/order", I);
        ConfigJsonText(Row, "line_text", "");
    }
}

void ValidateKitchenPrinters(const TDeployJson *ARows)
{
    // With no kitchen section the stored kitchen printers stay, and nothing here refers to them.
    if (!ARows)
        return;
    TConfigurationKeys Ids, Codes;
    for (size_t I = 0; I < ARows->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ARows, I, KITCHEN);
        AddPositiveConfigurationId(Ids, Row, KITCHEN, I);
        const std::string Code = KitchenPrinterCode(Row, I);
        // The fallback is never empty, so this fails only for a printer_code given as blank.
        if (Code.empty())
            FailRecord(KITCHEN, I, " must have a printer code.");
        // Codes differing only in case are already equal after ConfigurationCode, so "kp1" and
        // "KP1" collide.
        AddUniqueConfigurationKey(Codes, Code, KITCHEN, "printer code", I);
        ConfigJsonText(Row, "printer_name", "");
        if (!IsPrinterType(ConfigurationCode(Row, "printer_type", "USB")))
            FailRecord(KITCHEN, I, " has an invalid printer type.");
        ConfigJsonText(Row, "location", "");
        ConfigJsonFlag(Row, "use_receipt_printer", false);
        ConfigJsonText(Row, "network_mac", "");
        ConfigJsonText(Row, "network_host", "");
        if (!IsNetworkPort(ConfigJsonInt64(Row, "network_port", DEFAULT_NETWORK_PORT)))
            FailRecord(KITCHEN, I, " has an invalid network port.");
        ConfigJsonInt64(Row, "usb_vendor_id", 0);
        ConfigJsonInt64(Row, "usb_product_id", 0);
        ConfigJsonText(Row, "usb_device_name", "");
        ConfigJsonInt64(Row, "sort_order", 0);
        ConfigJsonFlag(Row, "is_active", true);
    }
}

// Each pointer is null when its section is absent from the snapshot.
struct TPrinterSections {
    const TDeployJson *Receipt;
    const TDeployJson *Lines;
    const TDeployJson *Kitchen;
};

TPrinterSections PrinterSections(const TDeployJson &AValues)
{
    // Checks the sections in this order and throws on the first one that is not a list or is too
    // long.
    return {OptionalArray(AValues, RECEIPT, RECEIPT_PRINTER_LIMIT),
            OptionalArray(AValues, LINES, RECEIPT_LINE_LIMIT),
            OptionalArray(AValues, KITCHEN, KITCHEN_PRINTER_LIMIT)};
}

} // namespace

void TPrinterDeployment::ValidatePrinters(const TDeployJson &AValues) const
{
    const TPrinterSections Sections = PrinterSections(AValues);
    // With no printer section present, the stored printer tables are left as they are.
    if (!Sections.Receipt && !Sections.Lines && !Sections.Kitchen)
        return;
    // ValidateReceiptPrinters fills this from the snapshot or from the store, and
    // ValidateReceiptLines reads it, so the two calls must stay in this order.
    TConfigurationKeys PrinterIds;
    ValidateReceiptPrinters(FStore, Sections.Receipt, PrinterIds);
    // Tells ValidateReceiptLines whether the printers are being replaced.
    ValidateReceiptLines(FStore, Sections.Lines, Sections.Receipt != nullptr, PrinterIds);
    ValidateKitchenPrinters(Sections.Kitchen);
}

void TPrinterDeployment::ApplyPrinters(const TDeployJson &AValues) const
{
    const TPrinterSections Sections = PrinterSections(AValues);
    if (!Sections.Receipt && !Sections.Lines && !Sections.Kitchen)
        return;
    // All three tables are written in one write on the printers database, and Commit at the end is
    // its only commit. A throw from any empty or insert leaves before Commit.
    TDbWriteScope Write(FStore, TDbKind::dbPrinters);
    {
        TDeploymentTables Deployment(FStore);
        // Each table is emptied only when its section is present, so absent sections keep their
        // rows. Lines are emptied before the printers they refer to.
        if (Sections.Lines)
            Deployment.EmptyInWrite(TDeploymentTable::dtReceiptPrinterLines);
        if (Sections.Receipt)
            Deployment.EmptyInWrite(TDeploymentTable::dtReceiptPrinters);
        if (Sections.Kitchen)
            Deployment.EmptyInWrite(TDeploymentTable::dtKitchenPrinters);
        // The loop condition also covers an absent section.
        for (size_t I = 0; Sections.Receipt && I < Sections.Receipt->size(); ++I) {
            const TDeployJson &Row = (*Sections.Receipt)[I];
            // The 1-based position serves as the default id, matching the default
            // AddPositiveConfigurationId used during validation.
            const int64_t Position = static_cast<int64_t>(I) + 1;
            // Rows are read with no checks of their own, so ValidatePrinters must have passed on
            // the same values first. is_default is stored under the same positional rule that was
            // counted there.
            Deployment.InsertInWrite(
                TDeploymentTable::dtReceiptPrinters,
                {ConfigJsonInt64(Row, "id", Position),
                 ConfigJsonText(Row, "printer_name", "Main Receipt Printer"),
                 ConfigJsonText(Row, "port_name", "COM1"), ConfigJsonInt64(Row, "baud_rate", 9600),
                 ConfigJsonInt64(Row, "data_bits", 8), ConfigJsonText(Row, "parity", "N"),
                 ConfigJsonInt64(Row, "stop_bits", 1),
                 ConfigurationCode(Row, "printer_type", "USB"),
                 ConfigJsonFlag(Row, "cash_drawer_enabled", true),
                 ConfigJsonText(Row, "network_mac", ""), ConfigJsonText(Row, "network_host", ""),
                 ConfigJsonInt64(Row, "network_port", DEFAULT_NETWORK_PORT),
                 ConfigJsonInt64(Row, "usb_vendor_id", 0),
                 ConfigJsonInt64(Row, "usb_product_id", 0),
                 ConfigJsonText(Row, "usb_device_name", ""),
                 ConfigJsonText(Row, "header_logo_path", ""),
                 ConfigJsonText(Row, "footer_logo_path", ""), ReceiptPrinterIsDefault(Row, I)});
        }
        for (size_t I = 0; Sections.Lines && I < Sections.Lines->size(); ++I) {
            const TDeployJson &Row = (*Sections.Lines)[I];
            const int64_t Position = static_cast<int64_t>(I) + 1;
            // The line_order default is the position, matching the default that validation
            // range-checked.
            Deployment.InsertInWrite(TDeploymentTable::dtReceiptPrinterLines,
                                     {ConfigJsonInt64(Row, "id", Position),
                                      ConfigJsonInt64(Row, "printer_id", 1),
                                      ConfigurationCode(Row, "line_type", "HEADER"),
                                      ConfigJsonInt64(Row, "line_order", Position),
                                      ConfigJsonText(Row, "line_text", "")});
        }
        for (size_t I = 0; Sections.Kitchen && I < Sections.Kitchen->size(); ++I) {
            const TDeployJson &Row = (*Sections.Kitchen)[I];
            const int64_t Position = static_cast<int64_t>(I) + 1;
            // The kitchen code comes from KitchenPrinterCode, the same value that validation
            // checked for blanks and duplicates.
            Deployment.InsertInWrite(
                TDeploymentTable::dtKitchenPrinters,
                {ConfigJsonInt64(Row, "id", Position), KitchenPrinterCode(Row, I),
                 ConfigJsonText(Row, "printer_name", ""),
                 ConfigurationCode(Row, "printer_type", "USB"), ConfigJsonText(Row, "location", ""),
                 ConfigJsonFlag(Row, "use_receipt_printer", false),
                 ConfigJsonText(Row, "network_mac", ""), ConfigJsonText(Row, "network_host", ""),
                 ConfigJsonInt64(Row, "network_port", DEFAULT_NETWORK_PORT),
                 ConfigJsonInt64(Row, "usb_vendor_id", 0),
                 ConfigJsonInt64(Row, "usb_product_id", 0),
                 ConfigJsonText(Row, "usb_device_name", ""),
                 ConfigJsonInt64(Row, "sort_order", Position),
                 ConfigJsonFlag(Row, "is_active", true)});
        }
    }
    Write.Commit();
}

void TPrinterDeployment::ValidateTables(const TDeployJson &AValues) const
{
    const TDeployJson *Rows = OptionalArray(AValues, TABLES, TABLE_LIMIT);
    if (!Rows)
        return;
    TConfigurationKeys Ids;
    // Names differing only in case are distinct tables.
    std::unordered_set<std::string> Names;
    for (size_t I = 0; I < Rows->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*Rows, I, TABLES);
        AddPositiveConfigurationId(Ids, Row, TABLES, I);
        // The name is trimmed before the blank and duplicate checks, so "T1" and " T1 " count as
        // duplicates.
        const std::string Name = TrimText(ConfigJsonText(Row, "table_name", ""));
        if (Name.empty())
            FailRecord(TABLES, I, " must have a table name.");
        // Uses a plain set, not TConfigurationKeys, so the comparison is exact after trimming.
        if (!Names.insert(Name).second)
            throw EPosError(std::string(TABLES) + " contains a duplicate table name at record " +
                            std::to_string(I + 1) + ".");
        ConfigJsonText(Row, "area_name", "Main Floor");
        // An absent seat count means 4; only values below 1 fail.
        if (ConfigJsonInt64(Row, "seats", 4) < 1)
            FailRecord(TABLES, I, " has an invalid seat count.");
        ConfigJsonInt64(Row, "sort_order", 0);
        ConfigJsonFlag(Row, "is_active", true);
    }
    // Runs after every row passes. Every table id that the store reports for an open or stored
    // bill must stay among the snapshot's ids.
    for (const TReadRow &Row : TDeploymentTables(FStore).Read(TDeploymentRead::drTablesOnOpenBills))
        if (!Ids.Contains(Row.AsInt64At(0)))
            throw EPosError("restaurant_tables removes a table used by an open or stored bill.");
}

void TPrinterDeployment::ApplyTables(const TDeployJson &AValues) const
{
    const TDeployJson *Rows = OptionalArray(AValues, TABLES, TABLE_LIMIT);
    if (!Rows)
        return;
    // Tables are written on the sales database, in a write separate from the printers.
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    {
        TDeploymentTables Deployment(FStore);
        // The whole table is replaced by the snapshot's rows.
        Deployment.EmptyInWrite(TDeploymentTable::dtRestaurantTables);
        for (size_t I = 0; I < Rows->size(); ++I) {
            const TDeployJson &Row = (*Rows)[I];
            const int64_t Position = static_cast<int64_t>(I) + 1;
            Deployment.InsertInWrite(TDeploymentTable::dtRestaurantTables,
                                     {ConfigJsonInt64(Row, "id", Position),
                                      TrimText(ConfigJsonText(Row, "table_name", "")),
                                      ConfigJsonText(Row, "area_name", "Main Floor"),
                                      ConfigJsonInt64(Row, "seats", 4),
                                      ConfigJsonInt64(Row, "sort_order", Position),
                                      ConfigJsonFlag(Row, "is_active", true)});
        }
    }
    Write.Commit();
}
