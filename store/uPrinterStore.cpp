// Printer records: the receipt printer and the kitchen printers. The editors validate; the
// store only trims, normalises and stores.
#include "uPrinterStore.h"
#include "uCatalogueRecords.h"
#include "uStoreSql.h"

namespace {

// Used when a port is missing or unusable; LoadReceiptSettings also starts from it before any row
// is read.
constexpr int32_t DEFAULT_PRINTER_PORT = 9100;
constexpr int32_t MAX_PRINTER_PORT = 65535;
const char *const HEADER_LINE_TYPE = "HEADER";
const char *const FOOTER_LINE_TYPE = "FOOTER";

} // namespace

// --- receipt printer ---

int32_t TPrinterStore::EnsureDefaultReceiptPrinterId()
{
    const TDbKind Kind = TDbKind::dbPrinters;
    const char *const DefaultIdSql =
        "SELECT id FROM receipt_printers WHERE is_default = 1 LIMIT 1;";
    // The default printer is found by its flag alone; QueryInteger's fallback of 0 means no such
    // row.
    int32_t Id = Sql().QueryInteger(Kind, DefaultIdSql, {}, 0);
    // The new row's id is not taken from the insert but read back through the same flag query. If
    // that read still finds nothing, 0 is returned and no lines are seeded.
    if (Id == 0) {
        // The other columns take their defaults, so the type is "USB".
        Sql().ExecSQL(
            Kind,
            "INSERT INTO receipt_printers (printer_name, port_name, baud_rate, data_bits, "
            "parity, stop_bits, is_default) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7);",
            {"Main Receipt Printer", "COM1", 9600, 8, "N", 1, 1});
        Id = Sql().QueryInteger(Kind, DefaultIdSql, {}, 0);
    }
    if (Id != 0) {
        // The lines are seeded on every call, not only after a new printer is created, so an
        // existing printer that lost lines gets them back empty.
        SeedPrinterLines(Id, "HEADER", RECEIPT_TEMPLATE_LINE_COUNT);
        SeedPrinterLines(Id, "FOOTER", RECEIPT_TEMPLATE_LINE_COUNT);
    }
    return Id;
}

void TPrinterStore::SeedPrinterLines(int32_t APrinterId, const std::string &ALineType,
                                     int32_t ACount)
{
    const TDbKind Kind = TDbKind::dbPrinters;
    // Existing lines keep their text; only missing ones come back, empty.
    for (int32_t LineOrder = 1; LineOrder <= ACount; ++LineOrder) {
        const int32_t LineId =
            Sql().QueryInteger(Kind,
                               "SELECT id FROM receipt_printer_lines WHERE printer_id=:p1 AND "
                               "line_type=:p2 AND line_order=:p3 LIMIT 1;",
                               {APrinterId, ALineType, LineOrder}, 0);
        if (LineId == 0)
            Sql().ExecSQL(Kind,
                          "INSERT INTO receipt_printer_lines (printer_id, line_type, line_order, "
                          "line_text) VALUES (:p1,:p2,:p3,:p4);",
                          {APrinterId, ALineType, LineOrder, ""});
    }
}

TReceiptSettings TPrinterStore::LoadReceiptSettings()
{
    // Defaults are filled first so that the caller gets usable settings even when the printer row
    // cannot be found or created.
    TReceiptSettings Result;
    Result.PrinterName = "Main Receipt Printer";
    Result.PrinterType = "USB";
    Result.PortName = "COM1";
    Result.BaudRate = 9600;
    Result.DataBits = 8;
    Result.Parity = "N";
    Result.StopBits = 1;
    Result.CashDrawerEnabled = true;
    Result.NetworkPort = DEFAULT_PRINTER_PORT;

    // May create the printer and its lines, so it runs before any result set is open.
    const int32_t PrinterId = EnsureDefaultReceiptPrinterId();
    // With no printer id the defaults are returned as they stand and no line query runs.
    if (PrinterId == 0)
        return Result;

    {
        // The braces close this result set before the line queries below open theirs.
        auto Query = Sql().OpenQuery(
            TDbKind::dbPrinters,
            "SELECT id, printer_name, printer_type, port_name, baud_rate, data_bits, parity, "
            "stop_bits, cash_drawer_enabled, network_mac, network_host, network_port, "
            "usb_vendor_id, usb_product_id, usb_device_name, header_logo_path, "
            "footer_logo_path FROM receipt_printers WHERE id=:p1 LIMIT 1;",
            {PrinterId});
        // If the row is missing here, every field keeps its default, including PrinterId.
        if (!Query->Eof()) {
            Result.PrinterId = Query->AsInteger("id");
            Result.PrinterName = Query->AsString("printer_name");
            Result.PrinterType = NormalizedPrinterType(Query->AsString("printer_type"));
            Result.PortName = Query->AsString("port_name");
            Result.BaudRate = Query->AsInteger("baud_rate");
            Result.DataBits = Query->AsInteger("data_bits");
            Result.Parity = Query->AsString("parity");
            Result.StopBits = Query->AsInteger("stop_bits");
            Result.CashDrawerEnabled = Query->AsInteger("cash_drawer_enabled") != 0;
            Result.NetworkMac = Query->AsString("network_mac");
            Result.NetworkHost = Query->AsString("network_host");
            Result.NetworkPort = Query->AsInteger("network_port");
            Result.UsbVendorId = Query->AsInteger("usb_vendor_id");
            Result.UsbProductId = Query->AsInteger("usb_product_id");
            Result.UsbDeviceName = Query->AsString("usb_device_name");
            Result.HeaderLogoPath = Query->AsString("header_logo_path");
            Result.FooterLogoPath = Query->AsString("footer_logo_path");
        }
    }

    // The header and the footer are read by one loop, through pointers to the result's two line
    // sets.
    const std::pair<const char *, TReceiptTemplateLines *> LineSets[] = {
        {HEADER_LINE_TYPE, &Result.HeaderLines},
        {FOOTER_LINE_TYPE, &Result.FooterLines},
    };
    for (const auto &[LineType, Lines] : LineSets) {
        auto Query = Sql().OpenQuery(TDbKind::dbPrinters,
                                     "SELECT line_order, line_text FROM receipt_printer_lines "
                                     "WHERE printer_id=:p1 AND line_type=:p2 ORDER BY line_order;",
                                     {PrinterId, LineType});
        while (!Query->Eof()) {
            const int32_t LineOrder = Query->AsInteger("line_order");
            // Only orders from 1 to the template line count are kept; any other stored order is
            // skipped. The set is indexed by the line order itself.
            if (LineOrder >= 1 && LineOrder <= RECEIPT_TEMPLATE_LINE_COUNT)
                (*Lines)[LineOrder] = Query->AsString("line_text");
            Query->Next();
        }
    }
    return Result;
}

void TPrinterStore::SaveReceiptSettings(const TReceiptSettings &ASettings)
{
    // The printer and its lines are made sure of before the write scope opens, so this runs
    // outside the transaction.
    const int32_t PrinterId = EnsureDefaultReceiptPrinterId();
    if (PrinterId == 0)
        return;

    // A port outside 1 to 65535, such as 0 or 70000, becomes 9100. Baud rate, data bits and stop
    // bits below 1 take 9600, 8 and 1, the same values LoadReceiptSettings starts from.
    const int32_t NetworkPort =
        (ASettings.NetworkPort < 1 || ASettings.NetworkPort > MAX_PRINTER_PORT)
            ? DEFAULT_PRINTER_PORT
            : ASettings.NetworkPort;
    const int32_t BaudRate = ASettings.BaudRate < 1 ? 9600 : ASettings.BaudRate;
    const int32_t DataBits = ASettings.DataBits < 1 ? 8 : ASettings.DataBits;
    const int32_t StopBits = ASettings.StopBits < 1 ? 1 : ASettings.StopBits;

    // One atomic write: a failure leaves no half-written printer.
    {
        // Every statement up to Commit runs inside this write and uses the in-transaction form of
        // ExecSQL.
        TDbWriteScope Write(FStore, TDbKind::dbPrinters);
        // Text fields are trimmed, the parity and the MAC are also upper-cased, and the type is
        // normalised the same way LoadReceiptSettings reads it back. The USB ids and the drawer
        // flag are stored as given.
        Sql().ExecSQLInTransaction(
            TDbKind::dbPrinters,
            "UPDATE receipt_printers SET printer_name=:p1, printer_type=:p2, port_name=:p3, "
            "baud_rate=:p4, data_bits=:p5, parity=:p6, stop_bits=:p7, cash_drawer_enabled=:p8, "
            "network_mac=:p9, network_host=:p10, network_port=:p11, usb_vendor_id=:p12, "
            "usb_product_id=:p13, usb_device_name=:p14, header_logo_path=:p15, "
            "footer_logo_path=:p16 WHERE id=:p17;",
            {TrimText(ASettings.PrinterName), NormalizedPrinterType(ASettings.PrinterType),
             TrimText(ASettings.PortName), BaudRate, DataBits,
             UpperText(TrimText(ASettings.Parity)), StopBits, ASettings.CashDrawerEnabled,
             UpperText(TrimText(ASettings.NetworkMac)), TrimText(ASettings.NetworkHost),
             NetworkPort, ASettings.UsbVendorId, ASettings.UsbProductId,
             TrimText(ASettings.UsbDeviceName), TrimText(ASettings.HeaderLogoPath),
             TrimText(ASettings.FooterLogoPath), PrinterId});

        const std::pair<const char *, const TReceiptTemplateLines *> LineSets[] = {
            {HEADER_LINE_TYPE, &ASettings.HeaderLines},
            {FOOTER_LINE_TYPE, &ASettings.FooterLines},
        };
        for (const auto &[LineType, Lines] : LineSets) {
            for (int32_t LineOrder = 1; LineOrder <= RECEIPT_TEMPLATE_LINE_COUNT; ++LineOrder) {
                // Line texts are stored exactly as given: blanks are part of the receipt layout.
                const std::string &LineText = (*Lines)[LineOrder];
                // Each line is found by printer, type and order, then updated or inserted, so a
                // line missing from the table is created instead of being lost.
                const int32_t LineId = Sql().QueryInteger(
                    TDbKind::dbPrinters,
                    "SELECT id FROM receipt_printer_lines WHERE printer_id=:p1 AND line_type=:p2 "
                    "AND line_order=:p3 LIMIT 1;",
                    {PrinterId, LineType, LineOrder}, 0);
                if (LineId != 0)
                    Sql().ExecSQLInTransaction(
                        TDbKind::dbPrinters,
                        "UPDATE receipt_printer_lines SET line_text=:p1 WHERE id=:p2;",
                        {LineText, LineId});
                else
                    Sql().ExecSQLInTransaction(
                        TDbKind::dbPrinters,
                        "INSERT INTO receipt_printer_lines (printer_id, line_type, line_order, "
                        "line_text) VALUES (:p1,:p2,:p3,:p4);",
                        {PrinterId, LineType, LineOrder, LineText});
            }
        }
        // Only here do the printer row and all of its lines become stored together.
        Write.Commit();
    }
}

// --- kitchen printers ---

TKitchenPrinterArray TPrinterStore::LoadKitchenPrinters()
{
    TKitchenPrinterArray Result;
    // Rows are read by sort order, then code; since SaveKitchenPrinters writes each printer's list
    // position as its sort order, a save followed by a load keeps the list order.
    auto Query = Sql().OpenQuery(
        TDbKind::dbPrinters,
        "SELECT id, printer_code, printer_name, printer_type, location, use_receipt_printer, "
        "network_mac, network_host, network_port, usb_vendor_id, usb_product_id, "
        "usb_device_name, is_active FROM kitchen_printers ORDER BY sort_order, printer_code;");
    while (!Query->Eof()) {
        TKitchenPrinter Printer;
        Printer.Id = Query->AsInteger("id");
        Printer.PrinterCode = Query->AsString("printer_code");
        Printer.PrinterName = Query->AsString("printer_name");
        // Only trimmed and upper-cased here; the connection maps "NETWORK" itself.
        Printer.PrinterType = UpperText(TrimText(Query->AsString("printer_type")));
        Printer.Location = Query->AsString("location");
        Printer.UseReceiptPrinter = Query->AsInteger("use_receipt_printer") != 0;
        Printer.NetworkMac = Query->AsString("network_mac");
        Printer.NetworkHost = Query->AsString("network_host");
        Printer.NetworkPort = Query->AsInteger("network_port");
        // A zero or negative stored port reads as 9100; a port above 65535 is kept as stored.
        if (Printer.NetworkPort <= 0)
            Printer.NetworkPort = DEFAULT_PRINTER_PORT;
        Printer.UsbVendorId = Query->AsInteger("usb_vendor_id");
        Printer.UsbProductId = Query->AsInteger("usb_product_id");
        Printer.UsbDeviceName = Query->AsString("usb_device_name");
        Printer.IsActive = Query->AsInteger("is_active") != 0;
        Result.push_back(std::move(Printer));
        Query->Next();
    }
    return Result;
}

namespace {

// Inside a caller's write each statement joins it; otherwise each commits by itself.
void WriteKitchenPrinters(TStore &AStore, const TKitchenPrinterArray &APrinters)
{
    const auto Write = [&](const char *ASql, const TDbParams &AParams) {
        AStore.Sql().ExecSQL(TDbKind::dbPrinters, ASql, AParams);
    };
    for (size_t Index = 0; Index < APrinters.size(); ++Index) {
        const TKitchenPrinter &Printer = APrinters[Index];
        // Positions count from 1, so the third printer in the list gets sort order 3, and any gap
        // left by earlier deletions closes up.
        const int32_t SortOrder = static_cast<int32_t>(Index) + 1;
        // Only a missing port is replaced; an out-of-range one is the editor's to refuse.
        const int32_t NetworkPort =
            Printer.NetworkPort < 1 ? DEFAULT_PRINTER_PORT : Printer.NetworkPort;
        TDbParams Params = {TrimText(Printer.PrinterCode),
                            TrimText(Printer.PrinterName),
                            NormalizedPrinterType(Printer.PrinterType),
                            TrimText(Printer.Location),
                            Printer.UseReceiptPrinter,
                            UpperText(TrimText(Printer.NetworkMac)),
                            TrimText(Printer.NetworkHost),
                            NetworkPort,
                            Printer.UsbVendorId,
                            Printer.UsbProductId,
                            TrimText(Printer.UsbDeviceName),
                            SortOrder,
                            Printer.IsActive};
        // An id of 0 marks a new printer. It is inserted, and its new id is not written back into
        // the caller's array.
        if (Printer.Id == 0) {
            Write("INSERT INTO kitchen_printers (printer_code, printer_name, printer_type, "
                  "location, use_receipt_printer, network_mac, network_host, network_port, "
                  "usb_vendor_id, usb_product_id, usb_device_name, sort_order, is_active) "
                  "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13);",
                  Params);
        } else {
            // The id is added as the fourteenth parameter, :p14, for the WHERE clause.
            Params.emplace_back(Printer.Id);
            Write("UPDATE kitchen_printers SET printer_code=:p1, printer_name=:p2, "
                  "printer_type=:p3, location=:p4, use_receipt_printer=:p5, network_mac=:p6, "
                  "network_host=:p7, network_port=:p8, usb_vendor_id=:p9, usb_product_id=:p10, "
                  "usb_device_name=:p11, sort_order=:p12, is_active=:p13 WHERE id=:p14;",
                  Params);
        }
    }
}

} // namespace

void TPrinterStore::SaveKitchenPrinters(const TKitchenPrinterArray &APrinters)
{
    // No write scope is opened here, so a failure part way through leaves the printers before it
    // already saved.
    WriteKitchenPrinters(FStore, APrinters);
}

void TPrinterStore::SaveKitchenPrinterChanges(const TKitchenPrinterArray &APrinters,
                                              const std::vector<int32_t> &ADeletedIds)
{
    {
        TDbWriteScope Write(FStore, TDbKind::dbPrinters);
        // Deletions run before the writes and inside the same write. Ids below 1 are skipped, as
        // in DeleteKitchenPrinter.
        for (const int32_t Id : ADeletedIds)
            if (Id >= 1)
                Sql().ExecSQLInTransaction(TDbKind::dbPrinters,
                                           "DELETE FROM kitchen_printers WHERE id=:p1;", {Id});
        // The list is written inside this scope, so its statements join the deletions and stand or
        // fall with them at Commit.
        WriteKitchenPrinters(FStore, APrinters);
        Write.Commit();
    }
}

void TPrinterStore::DeleteKitchenPrinter(int32_t AKitchenPrinterId)
{
    // A non-positive id does nothing, and an id with no row deletes nothing.
    if (AKitchenPrinterId >= 1)
        Sql().ExecSQL(TDbKind::dbPrinters, "DELETE FROM kitchen_printers WHERE id=:p1;",
                      {AKitchenPrinterId});
}
