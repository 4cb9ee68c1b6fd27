/*
 * Builds the JSON body of a sync request from the till's store. BuildData reads the back-office
 * cursors, then pending age checks, the configuration snapshot, online order acknowledgements, a
 * settings acknowledgement, queued sales past the sale cursor, pending bills and attendance, stock
 * movements past three cursors, and reconciliation sessions and movements, recording in the facts
 * what was carried so an answer's marks can be limited to it. BuildText adds the till's identity,
 * capabilities and printer health and dumps the whole as compact text. Stored money goes out as
 * integer pence through MoneyToPence, and EndReads is called between the groups of reads.
 */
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

// Sent in this order as the client_capabilities array of every request, so adding a code here
// announces it to the back office.
const char *const CAPABILITIES[] = {
    "MENU_LAYOUT_16X10_V1", "LEGACY_MENU_IMPORT_V1",     "MENU_BUTTON_VARIANTS_V1",
    "DECIMAL_STOCK_V1",     "POS_CURRENCY_V1",           "COMPULSORY_CLOCK_IN_V1",
    "MISC_ITEM_V1",         "PRINT_PREVIOUS_RECEIPT_V1", "AGE_CHECK_V1",
    "CANCEL_TENDER_V1",     "BOOKING_ARRIVALS_V1",       "ALLOW_Z_READ_CLOCKED_IN_V1",
    "attendance_sync_v1"};

// A stored amount in pence; the failure names the row, so the recorded error says which.
int64_t RowPence(double AAmount, const char *AColumn, const char *ATable, int64_t AId)
{
    try {
        return MoneyToPence(AAmount);
    } catch (const std::exception &Error) {
        throw EPosError(std::string(Error.what()) + " (" + ATable + " row " + std::to_string(AId) +
                        ", \"" + AColumn + "\")");
    }
}

std::string OptionalUtcDate(const std::string &AValue)
{
    // A blank or whitespace-only date goes as an empty string instead of being converted.
    return TrimText(AValue).empty() ? std::string() : BackOfficeUtcDate(AValue);
}

// A stored count text as JSON; one that does not parse goes as an empty object.
TJson CountJson(const std::string &AText)
{
    // Parsing without exceptions returns a discarded value on bad text, so "" or "{bad" become {};
    // valid JSON that is not an object, such as 5, passes through unchanged.
    TJson Count = TJson::parse(AText, nullptr, false);
    return Count.is_discarded() ? TJson::object() : Count;
}

TJson SaleLineObject(const TOutboxSaleLine &ALine)
{
    const int64_t Id = ALine.Id;
    TJson Line = TJson::object();
    Line["local_line_id"] = Id;
    Line["product_id"] = ALine.ProductId;
    Line["product_name"] = ALine.ProductName;
    Line["quantity"] = ALine.Quantity;
    Line["stock_multiplier"] = ALine.StockMultiplier;
    Line["unit_price_pence"] = RowPence(ALine.UnitPrice, "unit_price", "sale_lines", Id);
    // The line's tax rate is not sent.
    Line["tax_rate"] = 0;
    Line["discount_pence"] = RowPence(ALine.DiscountAmount, "discount_amount", "sale_lines", Id);
    Line["discount_caption"] = ALine.DiscountCaption;
    Line["line_total_pence"] = RowPence(ALine.LineTotal, "line_total", "sale_lines", Id);
    return Line;
}

TJson TenderObject(const TOutboxTender &ATender, bool ARefund)
{
    const int64_t Id = ATender.Id;
    const int64_t Pence = RowPence(ATender.Amount, "amount", "bill_tenders", Id);
    TJson Tender = TJson::object();
    Tender["local_tender_id"] = Id;
    Tender["tender_code"] = ATender.TenderCode;
    Tender["tender_caption"] = ATender.TenderCaption;
    // A refund always sends a negative amount whatever the stored sign: 500 or -500 both give
    // -500; other tenders keep the stored sign.
    Tender["amount_pence"] = ARefund ? -(Pence < 0 ? -Pence : Pence) : Pence;
    return Tender;
}

TJson BillAuditObject(const TOutboxBillAudit &AAudit)
{
    const int64_t Id = AAudit.LocalBillId;
    const std::string &Notes = AAudit.Notes;
    TJson Bill = TJson::object();
    Bill["local_bill_id"] = Id;
    Bill["bill_no"] = AAudit.BillNo;
    Bill["business_date"] = AAudit.BusinessDate;
    Bill["opened_at"] = BackOfficeUtcDate(AAudit.OpenedAt);
    Bill["closed_at"] = OptionalUtcDate(AAudit.ClosedAt);
    Bill["user_id"] = AAudit.UserId;
    Bill["clerk_name"] = AAudit.UserName;
    Bill["table_name"] = AAudit.TableName;
    Bill["customer_name"] = AAudit.CustomerName;
    Bill["location_name"] = AAudit.LocationName;
    Bill["status"] = AAudit.Status;
    Bill["payment_method"] = AAudit.PaymentMethod;
    // Notes equal to the training marker, compared upper-cased, go out empty.
    Bill["notes"] = UpperText(Notes) == "__TRAINING__" ? std::string() : Notes;
    Bill["subtotal_pence"] = RowPence(AAudit.Subtotal, "subtotal", "bill_audit", Id);
    Bill["tax_pence"] = RowPence(AAudit.Tax, "tax", "bill_audit", Id);
    Bill["total_pence"] = RowPence(AAudit.Total, "total", "bill_audit", Id);
    Bill["sale_no"] = AAudit.SaleNo;
    Bill["currency_code"] = AAudit.CurrencyCode;
    return Bill;
}

TJson AttendanceObject(const TOutboxAttendance &AEntry)
{
    TJson Entry = TJson::object();
    Entry["local_entry_id"] = AEntry.Id;
    Entry["shift_id"] = AEntry.ShiftId;
    Entry["user_id"] = AEntry.UserId;
    Entry["user_number"] = AEntry.UserNumber;
    Entry["user_name"] = AEntry.UserName;
    Entry["clock_in_at"] = BackOfficeUtcDate(AEntry.ClockInAt);
    Entry["clock_out_at"] = OptionalUtcDate(AEntry.ClockOutAt);
    Entry["till_group_number"] = AEntry.TillGroupNumber;
    Entry["origin_device_id"] = AEntry.OriginDeviceId;
    Entry["forced_clock_out_by_user_id"] = AEntry.ForcedClockOutByUserId;
    Entry["forced_clock_out_by_user_name"] = AEntry.ForcedClockOutByUserName;
    return Entry;
}

TJson SessionObject(const TOutboxSession &ASession)
{
    TJson Session = TJson::object();
    Session["local_session_id"] = ASession.Id;
    Session["status"] = ASession.Status;
    Session["currency_code"] = ASession.CurrencyCode;
    Session["opened_at"] = BackOfficeUtcDate(ASession.OpenedAt);
    Session["opened_by_user_id"] = ASession.OpenedByUserId;
    Session["opened_by_user_name"] = ASession.OpenedByUserName;
    Session["opening_float_pence"] = ASession.OpeningFloatPence;
    Session["opening_count"] = CountJson(ASession.OpeningCountJson);
    Session["opening_sale_id"] = ASession.OpeningSaleId;
    Session["closed_at"] = OptionalUtcDate(ASession.ClosedAt);
    Session["closed_by_user_id"] = ASession.ClosedByUserId;
    Session["closed_by_user_name"] = ASession.ClosedByUserName;
    Session["net_cash_sales_pence"] = ASession.NetCashSalesPence;
    Session["cash_in_pence"] = ASession.CashInPence;
    Session["cash_out_pence"] = ASession.CashOutPence;
    Session["expected_cash_pence"] = ASession.ExpectedCashPence;
    Session["closing_count_pence"] = ASession.ClosingCountPence;
    Session["closing_count"] = CountJson(ASession.ClosingCountJson);
    Session["variance_pence"] = ASession.VariancePence;
    Session["retained_float_pence"] = ASession.RetainedFloatPence;
    Session["retained_count"] = CountJson(ASession.RetainedCountJson);
    Session["removed_cash_pence"] = ASession.RemovedCashPence;
    Session["added_float_pence"] = ASession.AddedFloatPence;
    return Session;
}

TJson MovementObject(const TOutboxCashMovement &AMovement)
{
    TJson Movement = TJson::object();
    Movement["local_movement_id"] = AMovement.Id;
    Movement["local_session_id"] = AMovement.SessionId;
    Movement["movement_type"] = AMovement.MovementType;
    Movement["movement_at"] = BackOfficeUtcDate(AMovement.MovementAt);
    Movement["user_id"] = AMovement.UserId;
    Movement["user_name"] = AMovement.UserName;
    Movement["amount_pence"] = AMovement.AmountPence;
    Movement["count"] = CountJson(AMovement.CountJson);
    Movement["reason"] = AMovement.Reason;
    return Movement;
}

// The object a pending row is carried as.
TJson PendingRowObject(const TOutboxRow &ARow)
{
    // Cash movements and any other table value are carried as movement objects.
    switch (ARow.Table) {
    case TOutboxTable::otBillAudits:
        return BillAuditObject(ARow.BillAudit);
    case TOutboxTable::otAttendance:
        return AttendanceObject(ARow.Attendance);
    case TOutboxTable::otSessions:
        return SessionObject(ARow.Session);
    case TOutboxTable::otCashMovements:
    default:
        return MovementObject(ARow.Movement);
    }
}

// Up to the table's limit of pending rows in id order, each kept as carried under its id.
TJson PendingRows(TStore &AStore, TOutboxTable ATable, const char *AIdKey,
                  std::map<int64_t, std::string> &ACarried)
{
    TJson Rows = TJson::array();
    for (const TOutboxRow &Stored : AStore.Sales().Outbox().Pending(ATable)) {
        TJson Row = PendingRowObject(Stored);
        // The id key is set by every row builder, and the compact text kept under it is what
        // PlanBackOfficeMarks later treats as carried; a repeated id keeps the last text.
        ACarried[Row[AIdKey].get<int64_t>()] = CarriedText(Row);
        Rows.push_back(std::move(Row));
    }
    // Ends the store's reads once the whole table has been read.
    AStore.EndReads();
    return Rows;
}

TJson PendingObject(TStore &AStore, TOutboxTable ATable, int64_t AId)
{
    const std::optional<TOutboxRow> Row = AStore.Sales().Outbox().PendingRow(ATable, AId);
    // A row that is no longer pending gives a null JSON value.
    return Row ? PendingRowObject(*Row) : TJson();
}

} // namespace

int64_t MoneyToPence(double AValue)
{
    // Under the default rounding mode ties go to even, so 0.125 gives 12.5 then 12 pence, and 1.5
    // gives 150.
    const double Scaled = std::nearbyint(AValue * 100.0);
    // 2^63 is exact as a double; anything at or past it, or not finite, has no 64-bit pence.
    if (!std::isfinite(Scaled) || Scaled >= 9223372036854775808.0 ||
        Scaled < -9223372036854775808.0)
        throw EPosError("An amount cannot be sent to the Back Office: it is not a finite "
                        "amount of 64-bit pence.");
    // The range check above keeps this cast within what int64_t can hold.
    return static_cast<int64_t>(Scaled);
}

std::string TBackOfficeRequestBuilder::UserName(int64_t AUserId) const
{
    // Ids below 1 get an empty name without a directory lookup.
    if (AUserId < 1)
        return std::string();
    return FStore.Staff().Directory().DisplayName(AUserId);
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

TJson TBackOfficeRequestBuilder::PrinterHealth(const TPrinterConnections &APrinters) const
{
    TReceiptSettings Settings;
    std::string SettingsError;
    try {
        Settings = FStore.Printers().LoadReceiptSettings();
    } catch (const std::exception &Failure) {
        // A settings failure is passed on as text so BuildPrinterHealth reports it instead of this
        // method throwing.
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
        // Thrown so a settings failure takes the same path as a failing probe, with the message
        // prefixed.
        if (!ASettingsError.empty())
            throw EPosError(ASettingsError);
        const bool Reachable =
            ProbeReceiptPrinterSettings(APrinters, ASettings, Name, Type, Endpoint, Error);
        Health["status"] = Reachable ? "CONNECTED" : "ERROR";
        Health["message"] =
            Reachable ? std::string("Connection confirmed without printing.") : Error;
    } catch (const std::exception &Failure) {
        // The probe may have filled these before failing, so they are emptied to report no
        // printer.
        Name.clear();
        Type.clear();
        Endpoint.clear();
        Health["status"] = "ERROR";
        Health["message"] = std::string("Printer health probe failed: ") + Failure.what();
    }
    // The three fields are always present, empty after a failure.
    Health["printer_name"] = Name;
    Health["connection_type"] = Type;
    Health["endpoint"] = Endpoint;
    return Health;
}

TJson TBackOfficeRequestBuilder::PendingBillAuditObject(int64_t AId) const
{
    // One pending row by id, null when it is not pending; the next three do the same for their
    // tables.
    return PendingObject(FStore, TOutboxTable::otBillAudits, AId);
}

TJson TBackOfficeRequestBuilder::PendingAttendanceObject(int64_t AId) const
{
    return PendingObject(FStore, TOutboxTable::otAttendance, AId);
}

TJson TBackOfficeRequestBuilder::PendingSessionObject(int64_t AId) const
{
    return PendingObject(FStore, TOutboxTable::otSessions, AId);
}

TJson TBackOfficeRequestBuilder::PendingMovementObject(int64_t AId) const
{
    return PendingObject(FStore, TOutboxTable::otCashMovements, AId);
}

TBackOfficeRequestStart
TBackOfficeRequestBuilder::ReadStart(const TTillSyncIdentity &AIdentity) const
{
    TBackOfficeRequestStart Start;
    Start.Identity = AIdentity;
    try {
        // The failure is kept as text and later shown in the printer health rather than stopping
        // the request.
        Start.ReceiptPrinter = FStore.Printers().LoadReceiptSettings();
    } catch (const std::exception &Failure) {
        Start.ReceiptPrinterError = Failure.what();
    }
    return Start;
}

void TBackOfficeRequestBuilder::ReadPreferences(TBackOfficeRequestStart &AStart) const
{
    AStart.Preferences = FStore.Core().LoadPreferences();
    TPosTillSession Session;
    // The open session is looked up only while reconciliation is on.
    AStart.ReconciliationOpen = AStart.Preferences.DailyReconciliationEnabled &&
                                FStore.Sales().LoadOpenTillSession(Session);
    // The session id is 0 when reconciliation is off or no session is open.
    AStart.ReconciliationSessionId = AStart.ReconciliationOpen ? int64_t{Session.Id} : 0;
    FStore.EndReads();
}

std::string TBackOfficeRequestBuilder::BuildText(const TPrinterConnections &APrinters,
                                                 const TBackOfficeRequestStart &AStart,
                                                 TBackOfficeRequestFacts &AFacts) const
{
    // Data first, then the till state; ordered_json keeps insertion order, so the till's keys
    // follow the data in the text.
    TJson Request = BuildData(AStart, AFacts);
    AppendBackOfficeTillState(Request, APrinters, AStart);
    // A stored text that is not UTF-8 goes with U+FFFD rather than failing every request.
    return Request.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

TJson TBackOfficeRequestBuilder::BuildData(TBackOfficeRequestFacts &AFacts) const
{
    // This start carries only preferences and the archive poll; identity, printer and
    // reconciliation fields stay at their defaults, and no till state is added.
    TBackOfficeRequestStart Start;
    Start.Preferences = FStore.Core().LoadPreferences();
    Start.ArchiveRequested = TBackOfficeArchivePoll(FStore).Prepare(Start.ArchiveThroughSaleId,
                                                                    Start.ArchiveScheduledDate);
    return BuildData(Start, AFacts);
}

TJson TBackOfficeRequestBuilder::SaleObject(const TOutboxSale &ASale) const
{
    const int64_t Id = ASale.Id;
    TJson Sale = TJson::object();
    Sale["local_sale_id"] = Id;
    Sale["sale_no"] = ASale.SaleNo;
    Sale["order_no"] = ASale.OrderNo;
    Sale["sale_datetime"] = BackOfficeUtcDate(ASale.SaleDateTime);
    Sale["user_id"] = ASale.UserId;
    Sale["clerk_name"] = UserName(ASale.UserId);
    Sale["subtotal_pence"] = RowPence(ASale.Subtotal, "subtotal", "sales", Id);
    Sale["tax_pence"] = RowPence(ASale.Tax, "tax", "sales", Id);
    Sale["total_pence"] = RowPence(ASale.Total, "total", "sales", Id);
    Sale["discount_pence"] = RowPence(ASale.DiscountAmount, "discount_amount", "sales", Id);
    Sale["location_id"] = ASale.LocationId;
    Sale["location_name"] = ASale.LocationName;
    Sale["status"] = ASale.Status;
    Sale["notes"] = ASale.Notes;
    Sale["payment_method"] = ASale.PaymentMethod;
    Sale["currency_code"] = ASale.CurrencyCode;

    // Each sale's lines and tenders are read from the outbox as it is built.
    TBackOfficeOutbox Outbox = FStore.Sales().Outbox();
    TJson Lines = TJson::array();
    for (const TOutboxSaleLine &Line : Outbox.SaleLines(Id))
        Lines.push_back(SaleLineObject(Line));
    Sale["lines"] = std::move(Lines);

    TJson Tenders = TJson::array();
    // A sale with no bill id goes with an empty tenders array.
    if (ASale.BillId != 0) {
        const bool Refund = UpperText(ASale.Status) == "REFUND";
        for (const TOutboxTender &Tender : Outbox.BillTenders(ASale.BillId))
            Tenders.push_back(TenderObject(Tender, Refund));
    }
    Sale["tenders"] = std::move(Tenders);
    return Sale;
}

void TBackOfficeRequestBuilder::AppendStockMovements(TJson &AMovements,
                                                     const TBackOfficeStockKind &AKind,
                                                     int64_t AAcceptedCursor, int32_t &ACount) const
{
    const std::vector<TOutboxStockLine> Lines =
        FStore.Sales().Outbox().StockMovementLines(AKind.Table, AAcceptedCursor);
    ::AppendStockMovements(AMovements, AKind.MovementType, Lines);
    // The count is taken from the lines read, whatever the append step adds.
    ACount = static_cast<int32_t>(Lines.size());
}

TJson TBackOfficeRequestBuilder::BuildData(const TBackOfficeRequestStart &AStart,
                                           TBackOfficeRequestFacts &AFacts) const
{
    const TBackOfficeSettings Settings(FStore);
    // Reset so counts and carried ids from a previous build do not remain; the stock count below
    // adds to the zero set here.
    AFacts = TBackOfficeRequestFacts();
    TBackOfficeCarried &Carried = AFacts.Carried;
    TJson Request = TJson::object();
    // The same cursor is sent and used as the start of the queued sales, so sent sales lie past
    // it.
    const int64_t LastSaleId = Settings.Int64(TBackOfficeRecord::brLastSaleId, 0);
    Request["last_sale_id"] = LastSaleId;
    Request["settings_version"] = Settings.Int64(TBackOfficeRecord::brSettingsVersion, 0);
    FStore.EndReads();

    TJson AgeChecks = FStore.Sales().BuildPendingAgeChecks();
    FStore.EndReads();
    for (const TJson &Check : AgeChecks)
        Carried.AgeChecks[Check["local_age_check_id"].get<int64_t>()] = CarriedText(Check);
    Request["age_checks"] = std::move(AgeChecks);
    Request["settings_snapshot"] = TBackOfficeConfiguration(FStore).Build(AStart.Preferences);
    AFacts.OnlineOrderAcknowledgements = FStore.Sales().BuildOnlineOrderAcknowledgements();
    FStore.EndReads();
    Request["online_order_acknowledgements"] = AFacts.OnlineOrderAcknowledgements;

    const int64_t AckDeployment = Settings.Int64(TBackOfficeRecord::brAckDeploymentId, 0);
    // An acknowledgement goes only for a positive deployment id; a missing status reads as APPLIED
    // and a missing message as empty.
    if (AckDeployment > 0) {
        TJson Ack = TJson::object();
        Ack["deployment_id"] = AckDeployment;
        Ack["status"] = Settings.Text(TBackOfficeRecord::brAckStatus, "APPLIED");
        Ack["message"] = Settings.Text(TBackOfficeRecord::brAckMessage, "");
        Request["settings_ack"] = std::move(Ack);
    }
    FStore.EndReads();

    TJson Sales = TJson::array();
    FStore.Sales().Outbox().ForEachQueuedSale(LastSaleId, [&](const TOutboxSale &ASale) {
        Sales.push_back(SaleObject(ASale));
        // The highest carried sale id caps the sale cursor an answer can move to.
        Carried.HighestSaleId = std::max(Carried.HighestSaleId, ASale.Id);
    });
    FStore.EndReads();
    AFacts.SaleCount = static_cast<int32_t>(Sales.size());
    Request["sales"] = std::move(Sales);

    TJson Bills = PendingRows(FStore, TOutboxTable::otBillAudits, "local_bill_id", Carried.Bills);
    AFacts.BillCount = static_cast<int32_t>(Bills.size());
    Request["bills"] = std::move(Bills);

    Request["last_attendance_id"] = Settings.Int64(TBackOfficeRecord::brLastAttendanceId, 0);
    FStore.EndReads();
    TJson Attendance =
        PendingRows(FStore, TOutboxTable::otAttendance, "local_entry_id", Carried.Attendance);
    AFacts.AttendanceCount = static_cast<int32_t>(Attendance.size());
    if (!Carried.Attendance.empty())
        Carried.HighestAttendanceId = Carried.Attendance.rbegin()->first;
    Request["attendance"] = std::move(Attendance);

    TJson Cursors = TJson::object();
    // The three stock kinds, by their index in STOCK_MOVEMENT_KINDS; each cursor is both sent and
    // used as that kind's start.
    int64_t CursorValues[3] = {0, 0, 0};
    for (int Kind = 0; Kind < 3; ++Kind) {
        CursorValues[Kind] = Settings.Int64(STOCK_MOVEMENT_KINDS[Kind].CursorSetting, 0);
        Cursors[STOCK_MOVEMENT_KINDS[Kind].CursorKey] = CursorValues[Kind];
    }
    FStore.EndReads();
    Request["stock_cursors"] = Cursors;

    TJson Movements = TJson::array();
    for (int Kind = 0; Kind < 3; ++Kind) {
        const size_t First = Movements.size();
        int32_t Count = 0;
        AppendStockMovements(Movements, STOCK_MOVEMENT_KINDS[Kind], CursorValues[Kind], Count);
        AFacts.StockMovementCount += Count;
        for (size_t Index = First; Index < Movements.size(); ++Index)
            AFacts.HighestStockLine[Kind] = std::max(
                AFacts.HighestStockLine[Kind], Movements[Index]["local_line_id"].get<int64_t>());
    }
    FStore.EndReads();
    Request["stock_movements"] = std::move(Movements);

    Request["reconciliation_sessions"] =
        PendingRows(FStore, TOutboxTable::otSessions, "local_session_id", Carried.Sessions);
    Request["reconciliation_movements"] =
        PendingRows(FStore, TOutboxTable::otCashMovements, "local_movement_id", Carried.Movements);

    AFacts.ArchiveRequested = AStart.ArchiveRequested;
    // The archive poll object is sent only when one was prepared.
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
    // A till name that is blank after trimming falls back to the machine name.
    ARequest["machine_name"] = TillName.empty() ? Identity.MachineName : TillName;
    ARequest["location_name"] = Identity.LocationName;
    ARequest["client_version"] = WindowsBackOfficeClientVersion();
    // A failure building printer health leaves the key out rather than stopping the request.
    try {
        ARequest["printer_health"] =
            BuildPrinterHealth(APrinters, AStart.ReceiptPrinter, AStart.ReceiptPrinterError);
    } catch (const std::exception &) {
        // Without a health object the request still goes.
    }
}
