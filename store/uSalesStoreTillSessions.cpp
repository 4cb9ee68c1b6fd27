// Till sessions and cash reconciliation: the till opened with a counted float, cash put in and
// taken out, an opening cancelled before any trade, and the close with the drawer count that
// also takes the Z read. Session amounts are whole minor units of the session's currency; a
// count is stored as JSON with one member per denomination, named by its minor units.
#include "uAttendanceStore.h"
#include "uBillRecords.h"
#include "uCoreStore.h"
#include "uPeriodSales.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;
// Used both as a query parameter and as the status written into the in-memory session after a
// close.
const char STATUS_CLOSED[] = "CLOSED";
const char CASH_IN[] = "CASH_IN";
const char CASH_OUT[] = "CASH_OUT";

// A stored currency trimmed and upper-cased, "GBP" when blank; an unsupported one stays as it
// is so the checks can refuse it.
std::string SessionCurrency(const std::string &AStored)
{
    // Example: " gbp " becomes "GBP", and a blank value becomes DEFAULT_CURRENCY_CODE.
    const std::string Code = UpperText(TrimText(AStored));
    return Code.empty() ? DEFAULT_CURRENCY_CODE : Code;
}

// Reads the first column of the first row as a 64-bit value, and 0 when there is no row.
int64_t QueryInt64(TStore &AStore, const std::string &ASql, const TDbParams &AParams)
{
    auto Query = AStore.Sql().OpenQuery(SALES, ASql, AParams);
    return Query->Eof() ? 0 : Query->AsInt64At(0);
}

// A sale's amount in minor units: halves to the even neighbour, without sign.
int64_t SalePence(double ATotal)
{
    // The sign is dropped here; NetCashSalesPence reapplies it from IsRefund. Example: 0.125 gives
    // 12.5, which rounds to 12; -12.5 gives -1250, which becomes 1250.
    const int64_t Pence = RoundHalfEven(ATotal * 100.0);
    return Pence < 0 ? -Pence : Pence;
}

// A tender's amount in minor units: halves upwards, without sign.
int64_t TenderPence(double AAmount)
{
    // Rounds differently from SalePence. Example: 0.125 gives floor(13.0) = 13 here but 12 as a
    // sale, so a tender can exceed its sale by one unit before the min in NetCashSalesPence caps
    // it.
    const auto Pence = static_cast<int64_t>(std::floor(AAmount * 100.0 + 0.5));
    return Pence < 0 ? -Pence : Pence;
}

bool ContainsCash(const std::string &AText)
{
    // Matches "CASH" anywhere in the text in any letter case. "Cash", "TENDER_CASH" and "Cashback"
    // all count as cash.
    return UpperText(AText).find("CASH") != std::string::npos;
}

// A JSON number that is a whole 64-bit value.
bool ReadWholeNumber(const nlohmann::json &AValue, int64_t &ANumber)
{
    // Unsigned is tested first because nlohmann also reports unsigned values as integers. Values
    // above the int64 maximum are refused.
    if (AValue.is_number_unsigned()) {
        const auto Value = AValue.get<uint64_t>();
        if (Value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        ANumber = static_cast<int64_t>(Value);
        return true;
    }
    if (AValue.is_number_integer()) {
        ANumber = AValue.get<int64_t>();
        return true;
    }
    // Example: 5.0 reads as 5, and 5.5 is refused. Strings, booleans and null are refused as well.
    if (AValue.is_number_float()) {
        const double Value = AValue.get<double>();
        if (std::trunc(Value) != Value || std::fabs(Value) >= 9.2e18)
            return false;
        ANumber = static_cast<int64_t>(Value);
        return true;
    }
    return false;
}

// Maps one SELECT * row of cash_reconciliation_sessions. The currency is normalised before the
// three counts are parsed, because the denomination list depends on it.
TPosTillSession ReadSession(const TSqlQuery &AQuery)
{
    TPosTillSession Session;
    Session.Id = AQuery.AsInteger("id");
    Session.Status = AQuery.AsString("status");
    Session.CurrencyCode = SessionCurrency(AQuery.AsString("currency_code"));
    Session.OpenedAt = AQuery.AsString("opened_at");
    Session.OpenedByUserId = AQuery.AsInteger("opened_by_user_id");
    Session.OpenedByUserName = TrimText(AQuery.AsString("opened_by_user_name"));
    Session.OpeningFloatPence = AQuery.AsInt64("opening_float_pence");
    Session.OpeningCount =
        TSalesStore::CashCountFromJson(AQuery.AsString("opening_count_json"), Session.CurrencyCode);
    Session.OpeningSaleId = AQuery.AsInteger("opening_sale_id");
    Session.ClosedAt = AQuery.AsString("closed_at");
    Session.ClosedByUserId = AQuery.AsInteger("closed_by_user_id");
    Session.ClosedByUserName = TrimText(AQuery.AsString("closed_by_user_name"));
    Session.NetCashSalesPence = AQuery.AsInt64("net_cash_sales_pence");
    Session.CashInPence = AQuery.AsInt64("cash_in_pence");
    Session.CashOutPence = AQuery.AsInt64("cash_out_pence");
    Session.ExpectedCashPence = AQuery.AsInt64("expected_cash_pence");
    Session.ClosingCountPence = AQuery.AsInt64("closing_count_pence");
    Session.ClosingCount =
        TSalesStore::CashCountFromJson(AQuery.AsString("closing_count_json"), Session.CurrencyCode);
    Session.VariancePence = AQuery.AsInt64("variance_pence");
    Session.RetainedFloatPence = AQuery.AsInt64("retained_float_pence");
    Session.RetainedFloat = TSalesStore::CashCountFromJson(AQuery.AsString("retained_count_json"),
                                                           Session.CurrencyCode);
    Session.RemovedCashPence = AQuery.AsInt64("removed_cash_pence");
    Session.AddedFloatPence = AQuery.AsInt64("added_float_pence");
    return Session;
}

} // namespace

// Picks the newest OPEN row if there is more than one. The output is cleared first, so a false
// result leaves a default session.
bool TSalesStore::LoadOpenTillSession(TPosTillSession &ASession)
{
    ASession = TPosTillSession();
    auto Query = Sql().OpenQuery(SALES, "SELECT * FROM cash_reconciliation_sessions "
                                        "WHERE status='OPEN' ORDER BY id DESC LIMIT 1;");
    if (Query->Eof())
        return false;
    ASession = ReadSession(*Query);
    return true;
}

// Returns the retained float of the newest CLOSED session. Cancelled sessions are never read here.
// With no such session the count is empty.
TCashCount TSalesStore::LoadLastRetainedCashCount()
{
    std::string Json;
    std::string CurrencyCode;
    {
        auto Query = Sql().OpenQuery(SALES,
                                     "SELECT retained_count_json,currency_code FROM "
                                     "cash_reconciliation_sessions WHERE status=:p1 "
                                     "ORDER BY id DESC LIMIT 1;",
                                     {STATUS_CLOSED});
        if (Query->Eof())
            return TCashCount();
        Json = Query->AsString("retained_count_json");
        CurrencyCode = SessionCurrency(Query->AsString("currency_code"));
    }
    // A float kept in another currency is no float of this one.
    if (!SameTextIgnoringCase(CurrencyCode, FStore.CurrencyCode()))
        return TCashCount();
    return CashCountFromJson(Json, CurrencyCode);
}

// Throws EPosError rather than returning false when a session is already open or any open or
// stored bill exists. The result is whether the new row can be read back.
bool TSalesStore::OpenTillSession(int32_t AUserId, const std::string &AUserName,
                                  const TCashCount &AOpeningCount, TPosTillSession &ASession)
{
    ASession = TPosTillSession();
    TPosTillSession Open;
    if (LoadOpenTillSession(Open))
        throw EPosError("The till is already open.");
    if (HasOpenBills())
        throw EPosError("Close all open or stored orders before opening the till.");
    // Example: if the highest sale id is 120, this session's takings and activity cover sales with
    // id above 120.
    const int32_t OpeningSaleId =
        Sql().QueryInteger(SALES, "SELECT COALESCE(MAX(id),0) FROM sales;", {}, 0);
    const std::string CurrencyCode = FStore.CurrencyCode();
    Sql().ExecSQL(SALES,
                  "INSERT INTO cash_reconciliation_sessions (status, opened_at, opened_by_user_id, "
                  "opened_by_user_name, opening_float_pence, opening_count_json, opening_sale_id, "
                  "currency_code, sync_pending, updated_at) VALUES ('OPEN',datetime('now'),:p1,:p2,"
                  ":p3,:p4,:p5,:p6,1,datetime('now'));",
                  {AUserId, TrimText(AUserName), CashCountTotalPence(AOpeningCount),
                   CashCountToJson(AOpeningCount, CurrencyCode), OpeningSaleId, CurrencyCode});
    return LoadOpenTillSession(ASession);
}

// Returns the movement total in minor units. The type is trimmed and upper-cased, so " cash_in "
// is accepted.
int64_t TSalesStore::RecordCashMovement(const std::string &AMovementType, int32_t AUserId,
                                        const std::string &AUserName, const TCashCount &ACount,
                                        const std::string &AReason)
{
    TPosTillSession Session;
    if (!LoadOpenTillSession(Session))
        throw EPosError("The till is closed.");
    const std::string MovementType = UpperText(TrimText(AMovementType));
    if (MovementType != CASH_IN && MovementType != CASH_OUT)
        throw EPosError("Unsupported cash movement.");
    const int64_t Total = CashCountTotalPence(ACount);
    // A count totalling less than one minor unit, including an empty one, is refused before
    // anything is written.
    if (Total < 1)
        throw EPosError("Enter a cash amount greater than zero.");

    // The movement and the session's change mark go to the back office together or not at all.
    {
        TDbWriteScope Write(FStore, SALES);
        Sql().ExecSQLInTransaction(
            SALES,
            "INSERT INTO cash_reconciliation_movements (session_id, "
            "movement_type, movement_at, user_id, user_name, amount_pence, "
            "count_json, reason, sync_pending) VALUES (:p1,:p2,datetime('now'),"
            ":p3,:p4,:p5,:p6,:p7,1);",
            {Session.Id, MovementType, AUserId, TrimText(AUserName), Total,
             CashCountToJson(ACount, Session.CurrencyCode), TrimText(AReason)});
        Sql().ExecSQLInTransaction(SALES,
                                   "UPDATE cash_reconciliation_sessions SET sync_pending=1, "
                                   "updated_at=datetime('now') WHERE id=:p1;",
                                   {Session.Id});
        Write.Commit();
    }
    return Total;
}

// True once any sale was made after the opening sale id or any cash movement was recorded in the
// session. Without an open session it is false.
bool TSalesStore::OpenTillHasActivity()
{
    TPosTillSession Session;
    if (!LoadOpenTillSession(Session))
        return false;
    // Any sale counts, even one refunded since: the drawer has seen its cash.
    if (Sql().QueryInteger(SALES, "SELECT EXISTS(SELECT 1 FROM sales WHERE id>:p1);",
                           {Session.OpeningSaleId}, 0) > 0)
        return true;
    return Sql().QueryInteger(SALES,
                              "SELECT EXISTS(SELECT 1 FROM cash_reconciliation_movements "
                              "WHERE session_id=:p1);",
                              {Session.Id}, 0) > 0;
}

// Only a till with no open bills and no activity can be cancelled. The row becomes CANCELLED, not
// CLOSED, so no Z read or retained float comes from it.
void TSalesStore::CancelOpenTillSession(int32_t AUserId, const std::string &AUserName)
{
    TPosTillSession Session;
    if (!LoadOpenTillSession(Session))
        throw EPosError("The till is already closed.");
    if (HasOpenBills() || OpenTillHasActivity())
        throw EPosError("This till has trading activity. Close it through the Z read instead.");
    Sql().ExecSQL(SALES,
                  "UPDATE cash_reconciliation_sessions SET status='CANCELLED', "
                  "closed_at=datetime('now'), closed_by_user_id=:p1, closed_by_user_name=:p2, "
                  "sync_pending=1, updated_at=datetime('now') WHERE id=:p3;",
                  {AUserId, TrimText(AUserName), Session.Id});
}

// Walks the sales after AAfterSaleId; refunds subtract. Example: a 20.00 sale paid with 50.00 cash
// adds 2000, and the 3000 change is ignored. A 20.00 sale with card 15.00 then cash 10.00 adds
// 500, so tender order decides the split.
int64_t TSalesStore::NetCashSalesPence(int32_t AAfterSaleId)
{
    int64_t Result = 0;
    ForEachPeriodSale(AAfterSaleId, [&Result](const TPeriodSale &ASale) {
        const int64_t Sign = ASale.IsRefund ? -1 : 1;
        const int64_t Amount = SalePence(ASale.Total);
        // A tender counts for no more than what was left of the sale: change is not takings.
        int64_t Remaining = Amount;
        bool TenderSeen = false;
        for (const TPeriodTender &Tender : ASale.Tenders) {
            if (Remaining <= 0)
                break;
            TenderSeen = true;
            const int64_t Share = std::min(TenderPence(Tender.Amount), Remaining);
            if (ContainsCash(Tender.Code + " " + Tender.Caption))
                Result += Sign * Share;
            Remaining -= Share;
        }
        // A sale with no tenders falls back to its payment method text. A zero-amount sale breaks
        // before any tender, lands here and adds 0.
        if (!TenderSeen && ContainsCash(ASale.PaymentMethod))
            Result += Sign * Amount;
    });
    return Result;
}

// Recomputes the figures live rather than reading stored totals. It throws if the session's
// currency is unsupported or differs from the configured one. Example: float 10000 + cash sales
// 25000 + in 2000 - out 5000 = expected 32000.
bool TSalesStore::LoadCurrentReconciliationSummary(TPosReconciliationSummary &ASummary)
{
    ASummary = TPosReconciliationSummary();
    TPosReconciliationSummary Summary;
    TPosTillSession &Session = Summary.Session;
    if (!LoadOpenTillSession(Session))
        return false;
    const std::string Configured =
        UpperText(TrimText(FStore.Core().LoadPreferences().CurrencyCode));
    if (!IsSupportedCurrencyCode(Session.CurrencyCode) ||
        !SameTextIgnoringCase(Session.CurrencyCode, Configured))
        throw EPosError("The open till session currency does not match the configured outlet "
                        "currency. Close or repair the session before reporting.");
    Session.NetCashSalesPence = NetCashSalesPence(Session.OpeningSaleId);
    Session.CashInPence = QueryInt64(FStore,
                                     "SELECT COALESCE(SUM(amount_pence),0) FROM "
                                     "cash_reconciliation_movements WHERE session_id=:p1 AND "
                                     "movement_type=:p2;",
                                     {Session.Id, CASH_IN});
    Session.CashOutPence = QueryInt64(FStore,
                                      "SELECT COALESCE(SUM(amount_pence),0) FROM "
                                      "cash_reconciliation_movements WHERE session_id=:p1 AND "
                                      "movement_type=:p2;",
                                      {Session.Id, CASH_OUT});
    Session.ExpectedCashPence = Session.OpeningFloatPence + Session.NetCashSalesPence +
                                Session.CashInPence - Session.CashOutPence;
    LoadCurrentReadSummary(Summary.ReadSummary);
    ASummary = Summary;
    return true;
}

// The order is: read currency, live summary, no open bills, then no clocked-in non-admin users
// unless allowed. Only then are the figures derived. Example: a count of 31500 against an expected
// 32000 gives variance -500; retaining 10000 removes 21500, while retaining 35000 adds 3500.
bool TSalesStore::CloseTillSession(int32_t AUserId, const std::string &AUserName,
                                   const TCashCount &AClosingCount,
                                   const TCashCount &ARetainedCount,
                                   TPosReconciliationSummary &ASummary)
{
    ASummary = TPosReconciliationSummary();
    std::string CurrencyCode;
    std::string Error;
    if (!ValidateCurrentReadCurrency(CurrencyCode, Error))
        throw EPosError(Error);
    TPosReconciliationSummary Summary;
    if (!LoadCurrentReconciliationSummary(Summary))
        throw EPosError("The till is closed.");
    if (HasOpenBills())
        throw EPosError("Close all open or stored orders before the Z read.");
    const TAppPreferences Preferences = FStore.Core().LoadPreferences();
    if (!Preferences.AllowZReadWhileClockedIn &&
        FStore.Attendance().CountClockedInNonAdminUsers(Preferences.TillGroupNumber) > 0)
        throw EPosError("Clock out every user in this till group before completing the Z read.");

    TPosTillSession &Session = Summary.Session;
    Session.ClosingCount = AClosingCount;
    Session.ClosingCountPence = CashCountTotalPence(AClosingCount);
    Session.VariancePence = Session.ClosingCountPence - Session.ExpectedCashPence;
    Session.RetainedFloat = ARetainedCount;
    Session.RetainedFloatPence = CashCountTotalPence(ARetainedCount);
    Session.RemovedCashPence =
        std::max<int64_t>(Session.ClosingCountPence - Session.RetainedFloatPence, 0);
    Session.AddedFloatPence =
        std::max<int64_t>(Session.RetainedFloatPence - Session.ClosingCountPence, 0);
    const std::string UserName = TrimText(AUserName);

    // The read, the close and the new day's bill numbers stand or fall together: a failed
    // close leaves no Z read behind for a retry to double, and a crash never closes the day
    // with the old bill numbers running on.
    {
        TDbWriteScope Write(FStore, SALES);
        // Runs inside this transaction, and its id is stored on the session row, so the Z read and
        // the close commit together.
        const int64_t ZReadId = InsertZReadInTransaction(AUserId, AUserName, Summary.ReadSummary);
        Sql().ExecSQLInTransaction(
            SALES,
            "UPDATE cash_reconciliation_sessions SET status='CLOSED', closed_at=datetime('now'), "
            "closed_by_user_id=:p1, closed_by_user_name=:p2, net_cash_sales_pence=:p3, "
            "cash_in_pence=:p4, cash_out_pence=:p5, expected_cash_pence=:p6, "
            "closing_count_pence=:p7, closing_count_json=:p8, variance_pence=:p9, "
            "retained_float_pence=:p10, retained_count_json=:p11, removed_cash_pence=:p12, "
            "added_float_pence=:p13, z_read_id=:p14, sync_pending=1, "
            "updated_at=datetime('now') WHERE id=:p15;",
            {AUserId, UserName, Session.NetCashSalesPence, Session.CashInPence,
             Session.CashOutPence, Session.ExpectedCashPence, Session.ClosingCountPence,
             CashCountToJson(AClosingCount, Session.CurrencyCode), Session.VariancePence,
             Session.RetainedFloatPence, CashCountToJson(ARetainedCount, Session.CurrencyCode),
             Session.RemovedCashPence, Session.AddedFloatPence, ZReadId, Session.Id});
        FStore.Core().ResetBillNumberAfterZRead();
        Write.Commit();
    }

    // These fields are filled in memory after the commit. ClosedAt comes from the store clock, not
    // from the value written to the row.
    Session.Status = STATUS_CLOSED;
    Session.ClosedAt = NowLocalText(FStore.Clock());
    Session.ClosedByUserId = AUserId;
    Session.ClosedByUserName = UserName;
    ASummary = Summary;
    return true;
}

// The members follow the denomination order, because ordered_json keeps insertion order. Each is
// keyed by the denomination's minor units and holds the counted amount in minor units. Example:
// 2000 counted for a denomination of 500 becomes "500":2000.
std::string TSalesStore::CashCountToJson(const TCashCount &ACount, const std::string &ACurrencyCode)
{
    const std::string CurrencyCode = NormalizeCurrencyCode(ACurrencyCode);
    nlohmann::ordered_json Json = nlohmann::ordered_json::object();
    for (int32_t Index = 0; Index < CashDenominationCount(CurrencyCode); ++Index)
        Json[std::to_string(CashDenominationMinorUnits(Index, CurrencyCode))] =
            ACount.AmountsPence[static_cast<size_t>(Index)];
    return Json.dump();
}

// Blank text yields an empty count, and so does text that is unparseable or not an object. Missing
// denominations stay zero, and members for unknown ones are ignored. A single non-whole member
// discards the whole count, while negative amounts become zero.
TCashCount TSalesStore::CashCountFromJson(const std::string &AJson,
                                          const std::string &ACurrencyCode)
{
    TCashCount Result;
    const std::string CurrencyCode = NormalizeCurrencyCode(ACurrencyCode);
    // Parsing with exceptions off turns bad text into a discarded value instead of throwing.
    const nlohmann::json Json =
        nlohmann::json::parse(TrimText(AJson).empty() ? "{}" : AJson, nullptr, false);
    if (Json.is_discarded() || !Json.is_object())
        return Result;
    for (int32_t Index = 0; Index < CashDenominationCount(CurrencyCode); ++Index) {
        const auto Member =
            Json.find(std::to_string(CashDenominationMinorUnits(Index, CurrencyCode)));
        if (Member == Json.end())
            continue;
        int64_t Amount = 0;
        if (!ReadWholeNumber(*Member, Amount))
            return TCashCount();
        Result.AmountsPence[static_cast<size_t>(Index)] = std::max<int64_t>(Amount, 0);
    }
    return Result;
}
