#include "uBackOfficeRequest.h"

#include "uBackOfficeConfiguration.h"
#include "uBackOfficeOutbox.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uCoreStore.h"
#include "uEscPosPrinter.h"
#include "uPrinterStore.h"
#include "uSalesStore.h"
#include "uStaffDirectory.h"
#include "uStaffStore.h"
#include "uStore.h"
#include "uStoreReader.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using TJson = nlohmann::ordered_json;

const char *const CAPABILITIES[] = {
    "MENU_LAYOUT_16X10_V1", "LEGACY_MENU_IMPORT_V1",     "MENU_BUTTON_VARIANTS_V1",
    "DECIMAL_STOCK_V1",     "POS_CURRENCY_V1",           "COMPULSORY_CLOCK_IN_V1",
    "MISC_ITEM_V1",         "PRINT_PREVIOUS_RECEIPT_V1", "AGE_CHECK_V1",
    "CANCEL_TENDER_V1",     "BOOKING_ARRIVALS_V1",       "ALLOW_Z_READ_CLOCKED_IN_V1",
    "attendance_sync_v1"};

// A stored amount in pence; the failure names the row, so the recorded error says which.
int64_t RowPence(const TReadRow &AQuery, const char *AColumn, const char *ATable, int64_t AId)
{
    try {
        return MoneyToPence(AQuery.AsFloat(AColumn));
    } catch (const std::exception &Error) {
        throw EPosError(std::string(Error.what()) + " (" + ATable + " row " + std::to_string(AId) +
                        ", \"" + AColumn + "\")");
    }
}

std::string OptionalUtcDate(const std::string &AValue)
{
    return TrimText(AValue).empty() ? std::string() : BackOfficeUtcDate(AValue);
}

// A stored count text as JSON; one that does not parse goes as an empty object.
TJson CountJson(const std::string &AText)
{
    TJson Count = TJson::parse(AText, nullptr, false);
    return Count.is_discarded() ? TJson::object() : Count;
}

TJson SaleLineObject(const TReadRow &AQuery)
{
    const int64_t Id = AQuery.AsInt64("id");
    TJson Line = TJson::object();
    Line["local_line_id"] = Id;
    Line["product_id"] = AQuery.AsString("product_id");
    Line["product_name"] = AQuery.AsString("product_name");
    Line["quantity"] = AQuery.AsFloat("qty");
    Line["stock_multiplier"] = AQuery.AsFloat("stock_multiplier");
    Line["unit_price_pence"] = RowPence(AQuery, "unit_price", "sale_lines", Id);
    // The line's tax rate is not sent.
    Line["tax_rate"] = 0;
    Line["discount_pence"] = RowPence(AQuery, "discount_amount", "sale_lines", Id);
    Line["discount_caption"] = AQuery.AsString("discount_caption");
    Line["line_total_pence"] = RowPence(AQuery, "line_total", "sale_lines", Id);
    return Line;
}

TJson TenderObject(const TReadRow &AQuery, bool ARefund)
{
    const int64_t Id = AQuery.AsInt64("id");
    const int64_t Pence = RowPence(AQuery, "amount", "bill_tenders", Id);
    TJson Tender = TJson::object();
    Tender["local_tender_id"] = Id;
    Tender["tender_code"] = AQuery.AsString("tender_code");
    Tender["tender_caption"] = AQuery.AsString("tender_caption");
    Tender["amount_pence"] = ARefund ? -(Pence < 0 ? -Pence : Pence) : Pence;
    return Tender;
}

TJson SaleObject(TStore &AStore, const TReadRow &AQuery)
{
    const int64_t Id = AQuery.AsInt64("id");
    TJson Sale = TJson::object();
    Sale["local_sale_id"] = Id;
    Sale["sale_no"] = AQuery.AsInt64("sale_no");
    Sale["order_no"] = AQuery.AsInt64("order_no");
    Sale["sale_datetime"] = BackOfficeUtcDate(AQuery.AsString("sale_datetime"));
    Sale["user_id"] = AQuery.AsInt64("user_id");
    Sale["clerk_name"] = BackOfficeUserName(AStore, AQuery.AsInt64("user_id"));
    Sale["subtotal_pence"] = RowPence(AQuery, "subtotal", "sales", Id);
    Sale["tax_pence"] = RowPence(AQuery, "tax", "sales", Id);
    Sale["total_pence"] = RowPence(AQuery, "total", "sales", Id);
    Sale["discount_pence"] = RowPence(AQuery, "discount_amount", "sales", Id);
    Sale["location_id"] = AQuery.AsInt64("location_id");
    Sale["location_name"] = AQuery.AsString("location_name");
    Sale["status"] = AQuery.AsString("status");
    Sale["notes"] = AQuery.AsString("notes");
    Sale["payment_method"] = AQuery.AsString("payment_method");
    Sale["currency_code"] = AQuery.AsString("currency_code");

    TBackOfficeOutbox Outbox = AStore.Sales().Outbox();
    TJson Lines = TJson::array();
    for (const TReadRow &Row : Outbox.SaleLines(Id))
        Lines.push_back(SaleLineObject(Row));
    Sale["lines"] = std::move(Lines);

    TJson Tenders = TJson::array();
    const int64_t BillId = AQuery.AsInt64("bill_id");
    if (BillId != 0) {
        const bool Refund = UpperText(AQuery.AsString("status")) == "REFUND";
        for (const TReadRow &Row : Outbox.BillTenders(BillId))
            Tenders.push_back(TenderObject(Row, Refund));
    }
    Sale["tenders"] = std::move(Tenders);
    return Sale;
}

TJson BillAuditObject(const TReadRow &AQuery)
{
    const int64_t Id = AQuery.AsInt64("local_bill_id");
    const std::string Notes = AQuery.AsString("notes");
    TJson Bill = TJson::object();
    Bill["local_bill_id"] = Id;
    Bill["bill_no"] = AQuery.AsInt64("bill_no");
    Bill["business_date"] = AQuery.AsString("business_date");
    Bill["opened_at"] = BackOfficeUtcDate(AQuery.AsString("opened_at"));
    Bill["closed_at"] = OptionalUtcDate(AQuery.AsString("closed_at"));
    Bill["user_id"] = AQuery.AsInt64("user_id");
    Bill["clerk_name"] = AQuery.AsString("user_name");
    Bill["table_name"] = AQuery.AsString("table_name");
    Bill["customer_name"] = AQuery.AsString("customer_name");
    Bill["location_name"] = AQuery.AsString("location_name");
    Bill["status"] = AQuery.AsString("status");
    Bill["payment_method"] = AQuery.AsString("payment_method");
    Bill["notes"] = UpperText(Notes) == "__TRAINING__" ? std::string() : Notes;
    Bill["subtotal_pence"] = RowPence(AQuery, "subtotal", "bill_audit", Id);
    Bill["tax_pence"] = RowPence(AQuery, "tax", "bill_audit", Id);
    Bill["total_pence"] = RowPence(AQuery, "total", "bill_audit", Id);
    Bill["sale_no"] = AQuery.AsInt64("sale_no");
    Bill["currency_code"] = AQuery.AsString("currency_code");
    return Bill;
}

TJson AttendanceObject(const TReadRow &AQuery)
{
    TJson Entry = TJson::object();
    Entry["local_entry_id"] = AQuery.AsInt64("id");
    Entry["shift_id"] = AQuery.AsString("shift_id");
    Entry["user_id"] = AQuery.AsInt64("user_id");
    Entry["user_number"] = AQuery.AsInt64("user_number");
    Entry["user_name"] = AQuery.AsString("user_name");
    Entry["clock_in_at"] = BackOfficeUtcDate(AQuery.AsString("clock_in_at"));
    Entry["clock_out_at"] = OptionalUtcDate(AQuery.AsString("clock_out_at"));
    Entry["till_group_number"] = AQuery.AsInt64("till_group_number");
    Entry["origin_device_id"] = AQuery.AsString("origin_device_id");
    Entry["forced_clock_out_by_user_id"] = AQuery.AsInt64("forced_clock_out_by_user_id");
    Entry["forced_clock_out_by_user_name"] = AQuery.AsString("forced_clock_out_by_user_name");
    return Entry;
}

TJson SessionObject(const TReadRow &AQuery)
{
    TJson Session = TJson::object();
    Session["local_session_id"] = AQuery.AsInt64("id");
    Session["status"] = AQuery.AsString("status");
    Session["currency_code"] = AQuery.AsString("currency_code");
    Session["opened_at"] = BackOfficeUtcDate(AQuery.AsString("opened_at"));
    Session["opened_by_user_id"] = AQuery.AsInt64("opened_by_user_id");
    Session["opened_by_user_name"] = AQuery.AsString("opened_by_user_name");
    Session["opening_float_pence"] = AQuery.AsInt64("opening_float_pence");
    Session["opening_count"] = CountJson(AQuery.AsString("opening_count_json"));
    Session["opening_sale_id"] = AQuery.AsInt64("opening_sale_id");
    Session["closed_at"] = OptionalUtcDate(AQuery.AsString("closed_at"));
    Session["closed_by_user_id"] = AQuery.AsInt64("closed_by_user_id");
    Session["closed_by_user_name"] = AQuery.AsString("closed_by_user_name");
    for (const char *Key : {"net_cash_sales_pence", "cash_in_pence", "cash_out_pence",
                            "expected_cash_pence", "closing_count_pence"})
        Session[Key] = AQuery.AsInt64(Key);
    Session["closing_count"] = CountJson(AQuery.AsString("closing_count_json"));
    Session["variance_pence"] = AQuery.AsInt64("variance_pence");
    Session["retained_float_pence"] = AQuery.AsInt64("retained_float_pence");
    Session["retained_count"] = CountJson(AQuery.AsString("retained_count_json"));
    Session["removed_cash_pence"] = AQuery.AsInt64("removed_cash_pence");
    Session["added_float_pence"] = AQuery.AsInt64("added_float_pence");
    return Session;
}

TJson MovementObject(const TReadRow &AQuery)
{
    TJson Movement = TJson::object();
    Movement["local_movement_id"] = AQuery.AsInt64("id");
    Movement["local_session_id"] = AQuery.AsInt64("session_id");
    Movement["movement_type"] = AQuery.AsString("movement_type");
    Movement["movement_at"] = BackOfficeUtcDate(AQuery.AsString("movement_at"));
    Movement["user_id"] = AQuery.AsInt64("user_id");
    Movement["user_name"] = AQuery.AsString("user_name");
    Movement["amount_pence"] = AQuery.AsInt64("amount_pence");
    Movement["count"] = CountJson(AQuery.AsString("count_json"));
    Movement["reason"] = AQuery.AsString("reason");
    return Movement;
}

using TObjectBuilder = TJson (*)(const TReadRow &);

// Up to ALimit pending rows in id order, each kept as carried under its id.
TJson PendingRows(TStore &AStore, TOutboxTable ATable, TObjectBuilder ABuild, const char *AIdKey,
                  std::map<int64_t, std::string> &ACarried)
{
    TJson Rows = TJson::array();
    for (const TReadRow &Stored : AStore.Sales().Outbox().Pending(ATable)) {
        TJson Row = ABuild(Stored);
        ACarried[Row[AIdKey].get<int64_t>()] = CarriedText(Row);
        Rows.push_back(std::move(Row));
    }
    AStore.EndReads();
    return Rows;
}

TJson PendingObject(TStore &AStore, TOutboxTable ATable, int64_t AId, TObjectBuilder ABuild)
{
    const std::optional<TReadRow> Row = AStore.Sales().Outbox().PendingRow(ATable, AId);
    return Row ? ABuild(*Row) : TJson();
}

} // namespace

int64_t MoneyToPence(double AValue)
{
    const double Scaled = std::nearbyint(AValue * 100.0);
    // 2^63 is exact as a double; anything at or past it, or not finite, has no 64-bit pence.
    if (!std::isfinite(Scaled) || Scaled >= 9223372036854775808.0 ||
        Scaled < -9223372036854775808.0)
        throw EPosError("An amount cannot be sent to the Back Office: it is not a finite "
                        "amount of 64-bit pence.");
    return static_cast<int64_t>(Scaled);
}

std::string BackOfficeUserName(TStore &AStore, int64_t AUserId)
{
    if (AUserId < 1)
        return std::string();
    return AStore.Staff().Directory().DisplayName(AUserId);
}

std::string WindowsBackOfficeClientVersion()
{
    return "1.23";
}

TJson BuildBackOfficeClientCapabilities()
{
    TJson Codes = TJson::array();
    for (const char *Code : CAPABILITIES)
        Codes.push_back(Code);
    return Codes;
}

TJson BuildPrinterHealth(TStore &AStore, const TPrinterConnections &APrinters)
{
    TReceiptSettings Settings;
    std::string SettingsError;
    try {
        Settings = AStore.Printers().LoadReceiptSettings();
    } catch (const std::exception &Failure) {
        SettingsError = Failure.what();
    }
    return BuildPrinterHealth(APrinters, Settings, SettingsError);
}

TJson BuildPrinterHealth(const TPrinterConnections &APrinters, const TReceiptSettings &ASettings,
                         const std::string &ASettingsError)
{
    std::string Name, Type, Endpoint, Error;
    TJson Health = TJson::object();
    try {
        if (!ASettingsError.empty())
            throw EPosError(ASettingsError);
        const bool Reachable =
            ProbeReceiptPrinterSettings(APrinters, ASettings, Name, Type, Endpoint, Error);
        Health["status"] = Reachable ? "CONNECTED" : "ERROR";
        Health["message"] =
            Reachable ? std::string("Connection confirmed without printing.") : Error;
    } catch (const std::exception &Failure) {
        Name.clear();
        Type.clear();
        Endpoint.clear();
        Health["status"] = "ERROR";
        Health["message"] = std::string("Printer health probe failed: ") + Failure.what();
    }
    Health["printer_name"] = Name;
    Health["connection_type"] = Type;
    Health["endpoint"] = Endpoint;
    return Health;
}

TJson PendingBillAuditObject(TStore &AStore, int64_t AId)
{
    return PendingObject(AStore, TOutboxTable::otBillAudits, AId, BillAuditObject);
}

TJson PendingAttendanceObject(TStore &AStore, int64_t AId)
{
    return PendingObject(AStore, TOutboxTable::otAttendance, AId, AttendanceObject);
}

TJson PendingSessionObject(TStore &AStore, int64_t AId)
{
    return PendingObject(AStore, TOutboxTable::otSessions, AId, SessionObject);
}

TJson PendingMovementObject(TStore &AStore, int64_t AId)
{
    return PendingObject(AStore, TOutboxTable::otCashMovements, AId, MovementObject);
}

TBackOfficeRequestStart ReadBackOfficeRequestStart(TStore &AStore,
                                                   const TTillSyncIdentity &AIdentity)
{
    TBackOfficeRequestStart Start;
    Start.Identity = AIdentity;
    Start.Preferences = AStore.Core().LoadPreferences();
    TPosTillSession Session;
    // The open session is looked up only while reconciliation is on.
    Start.ReconciliationOpen =
        Start.Preferences.DailyReconciliationEnabled && AStore.Sales().LoadOpenTillSession(Session);
    Start.ReconciliationSessionId = Start.ReconciliationOpen ? int64_t{Session.Id} : 0;
    try {
        Start.ReceiptPrinter = AStore.Printers().LoadReceiptSettings();
    } catch (const std::exception &Failure) {
        Start.ReceiptPrinterError = Failure.what();
    }
    // Last, so nothing after it can fail with the poll already scheduled.
    Start.ArchiveRequested =
        PrepareArchivePoll(AStore, Start.ArchiveThroughSaleId, Start.ArchiveScheduledDate);
    return Start;
}

std::string BuildBackOfficeRequestText(TStore &AStore, const TPrinterConnections &APrinters,
                                       const TBackOfficeRequestStart &AStart,
                                       TBackOfficeRequestFacts &AFacts)
{
    TJson Request = BuildBackOfficeData(AStore, AStart, AFacts);
    AppendBackOfficeTillState(Request, APrinters, AStart);
    // A stored text that is not UTF-8 goes with U+FFFD rather than failing every request.
    return Request.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

TJson BuildBackOfficeData(TStore &AStore, TBackOfficeRequestFacts &AFacts)
{
    TBackOfficeRequestStart Start;
    Start.Preferences = AStore.Core().LoadPreferences();
    Start.ArchiveRequested =
        PrepareArchivePoll(AStore, Start.ArchiveThroughSaleId, Start.ArchiveScheduledDate);
    return BuildBackOfficeData(AStore, Start, AFacts);
}

TJson BuildBackOfficeData(TStore &AStore, const TBackOfficeRequestStart &AStart,
                          TBackOfficeRequestFacts &AFacts)
{
    AFacts = TBackOfficeRequestFacts();
    TBackOfficeCarried &Carried = AFacts.Carried;
    TJson Request = TJson::object();
    const int64_t LastSaleId = CoreInt64Setting(AStore, "backoffice_last_sale_id", 0);
    Request["last_sale_id"] = LastSaleId;
    Request["settings_version"] = CoreInt64Setting(AStore, "backoffice_settings_version", 0);
    AStore.EndReads();

    TJson AgeChecks = AStore.Sales().BuildPendingAgeChecks();
    AStore.EndReads();
    for (const TJson &Check : AgeChecks)
        Carried.AgeChecks[Check["local_age_check_id"].get<int64_t>()] = CarriedText(Check);
    Request["age_checks"] = std::move(AgeChecks);
    Request["settings_snapshot"] = BuildBackOfficeConfiguration(AStore, AStart.Preferences);
    AFacts.OnlineOrderAcknowledgements = AStore.Sales().BuildOnlineOrderAcknowledgements();
    AStore.EndReads();
    Request["online_order_acknowledgements"] = AFacts.OnlineOrderAcknowledgements;

    const int64_t AckDeployment = CoreInt64Setting(AStore, "backoffice_ack_deployment_id", 0);
    if (AckDeployment > 0) {
        TJson Ack = TJson::object();
        Ack["deployment_id"] = AckDeployment;
        Ack["status"] = CoreSetting(&AStore, "backoffice_ack_status", "APPLIED");
        Ack["message"] = CoreSetting(&AStore, "backoffice_ack_message", "");
        Request["settings_ack"] = std::move(Ack);
    }
    AStore.EndReads();

    TJson Sales = TJson::array();
    AStore.Sales().Outbox().ForEachQueuedSale(LastSaleId, [&](const TReadRow &ARow) {
        Sales.push_back(SaleObject(AStore, ARow));
        Carried.HighestSaleId = std::max(Carried.HighestSaleId, ARow.AsInt64("id"));
    });
    AStore.EndReads();
    AFacts.SaleCount = static_cast<int32_t>(Sales.size());
    Request["sales"] = std::move(Sales);

    TJson Bills = PendingRows(AStore, TOutboxTable::otBillAudits, BillAuditObject, "local_bill_id",
                              Carried.Bills);
    AFacts.BillCount = static_cast<int32_t>(Bills.size());
    Request["bills"] = std::move(Bills);

    Request["last_attendance_id"] = CoreInt64Setting(AStore, "backoffice_last_attendance_id", 0);
    AStore.EndReads();
    TJson Attendance = PendingRows(AStore, TOutboxTable::otAttendance, AttendanceObject,
                                   "local_entry_id", Carried.Attendance);
    AFacts.AttendanceCount = static_cast<int32_t>(Attendance.size());
    if (!Carried.Attendance.empty())
        Carried.HighestAttendanceId = Carried.Attendance.rbegin()->first;
    Request["attendance"] = std::move(Attendance);

    TJson Cursors = TJson::object();
    int64_t CursorValues[3] = {0, 0, 0};
    for (int Kind = 0; Kind < 3; ++Kind) {
        CursorValues[Kind] = CoreInt64Setting(AStore, STOCK_MOVEMENT_KINDS[Kind].CursorSetting, 0);
        Cursors[STOCK_MOVEMENT_KINDS[Kind].CursorKey] = CursorValues[Kind];
    }
    AStore.EndReads();
    Request["stock_cursors"] = Cursors;

    TJson Movements = TJson::array();
    for (int Kind = 0; Kind < 3; ++Kind) {
        const size_t First = Movements.size();
        int32_t Count = 0;
        AppendStockMovements(AStore, Movements, STOCK_MOVEMENT_KINDS[Kind], CursorValues[Kind],
                             Count);
        AFacts.StockMovementCount += Count;
        for (size_t Index = First; Index < Movements.size(); ++Index)
            AFacts.HighestStockLine[Kind] = std::max(
                AFacts.HighestStockLine[Kind], Movements[Index]["local_line_id"].get<int64_t>());
    }
    AStore.EndReads();
    Request["stock_movements"] = std::move(Movements);

    Request["reconciliation_sessions"] = PendingRows(
        AStore, TOutboxTable::otSessions, SessionObject, "local_session_id", Carried.Sessions);
    Request["reconciliation_movements"] =
        PendingRows(AStore, TOutboxTable::otCashMovements, MovementObject, "local_movement_id",
                    Carried.Movements);

    AFacts.ArchiveRequested = AStart.ArchiveRequested;
    if (AStart.ArchiveRequested) {
        TJson Poll = TJson::object();
        Poll["requested"] = true;
        Poll["through_sale_id"] = AStart.ArchiveThroughSaleId;
        Poll["scheduled_date"] = AStart.ArchiveScheduledDate;
        Request["archive_poll"] = Poll;
    }
    return Request;
}

void AppendBackOfficeTillState(TJson &ARequest, const TPrinterConnections &APrinters,
                               const TBackOfficeRequestStart &AStart)
{
    const TTillSyncIdentity &Identity = AStart.Identity;
    const TAppPreferences &Preferences = AStart.Preferences;
    ARequest["action"] = "sync";
    ARequest["email"] = Identity.Email;
    ARequest["account_code"] = Identity.AccountCode;
    ARequest["machine_hash"] = Identity.MachineHash;
    ARequest["platform"] = "WINDOWS";
    ARequest["client_capabilities"] = BuildBackOfficeClientCapabilities();
    ARequest["online_ordering_capable"] = true;
    ARequest["reconciliation_enabled"] = Preferences.DailyReconciliationEnabled;
    ARequest["reconciliation_open"] = AStart.ReconciliationOpen;
    ARequest["currency_code"] = Preferences.CurrencyCode;
    ARequest["reconciliation_session_id"] = AStart.ReconciliationSessionId;
    const std::string TillName = TrimText(Preferences.TillName);
    ARequest["machine_name"] = TillName.empty() ? Identity.MachineName : TillName;
    ARequest["location_name"] = Identity.LocationName;
    ARequest["client_version"] = WindowsBackOfficeClientVersion();
    try {
        ARequest["printer_health"] =
            BuildPrinterHealth(APrinters, AStart.ReceiptPrinter, AStart.ReceiptPrinterError);
    } catch (const std::exception &) {
        // Without a health object the request still goes.
    }
}
