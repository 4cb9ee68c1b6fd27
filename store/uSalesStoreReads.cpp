// X and Z read summaries: whether a period's sales share one currency, the takings since the
// last Z read by kind of payment, and the Z read that ends the period. The period is every
// paid or refunded sale after the last Z read's "to_sale_id"; a Z read deletes nothing.
// Stored times stay UTC as SQLite wrote them; the summary carries local times for people.
#include "uBillRecords.h"
#include "uCoreStore.h"
#include "uPeriodSales.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <algorithm>
#include <vector>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;
// Shown as the period start when no Z read exists and the period has no sales.
const char PERIOD_START_BEGINNING[] = "Beginning";

// The sentences of one kind of period; each code is put between a prefix and a suffix.
struct TCurrencyMessages {
    const char *UnsupportedPrefix;
    const char *UnsupportedSuffix;
    const char *MixedPrefix;
    const char *MixedSuffix;
    const char *OtherPrefix;
    const char *OtherSuffix;
};

// The current-period sentences; their unsupported-currency suffix names the Z read.
const TCurrencyMessages CURRENT_PERIOD_MESSAGES = {
    "The current sales period contains unsupported currency ",
    ". The Z read was not created.",
    "The current sales period contains more than one currency (",
    "). Amounts cannot be combined in one X or Z read.",
    "The current sales period is in ",
    ". The X or Z read was not created.",
};

const TCurrencyMessages REPORT_PERIOD_MESSAGES = {
    "The selected report period contains unsupported currency ",
    ". Amounts were not combined.",
    "The selected report period contains more than one currency (",
    "). Choose dates containing one currency; amounts were not combined.",
    "The selected report period is in ",
    ". Change the date range or use the Back Office historical report.",
};

// ASql lists the distinct currencies of the period's sales in alphabetical order.
bool ValidatePeriodCurrency(TStore &AStore, const std::string &ASql, const TDbParams &AParams,
                            const TCurrencyMessages &AMessages, std::string &ACurrencyCode,
                            std::string &AError)
{
    ACurrencyCode.clear();
    AError.clear();
    // The till's base currency is checked first; when it is not supported, the period's sales are
    // not queried.
    const std::string Expected = UpperText(TrimText(AStore.Core().LoadPreferences().CurrencyCode));
    if (!IsSupportedCurrencyCode(Expected)) {
        AError = "The till base currency is unsupported. Choose GBP, USD or EUR.";
        return false;
    }
    std::vector<std::string> Codes;
    {
        auto Query = AStore.Sql().OpenQuery(SALES, ASql, AParams);
        for (; !Query->Eof(); Query->Next())
            Codes.push_back(UpperText(TrimText(Query->AsString("currency_code"))));
    }
    std::string PeriodCode;
    for (const std::string &Code : Codes) {
        if (!IsSupportedCurrencyCode(Code)) {
            AError = AMessages.UnsupportedPrefix + Code + AMessages.UnsupportedSuffix;
            return false;
        }
        // The list is distinct and sorted, so any second code differs from the first: a period
        // with EUR and GBP reports "(EUR and GBP)".
        if (!PeriodCode.empty() && Code != PeriodCode) {
            AError = AMessages.MixedPrefix + PeriodCode + " and " + Code + AMessages.MixedSuffix;
            return false;
        }
        PeriodCode = Code;
    }
    // A period with no sales takes the base currency and so always passes the final check.
    if (PeriodCode.empty())
        PeriodCode = Expected;
    if (!SameTextIgnoringCase(PeriodCode, Expected)) {
        AError = AMessages.OtherPrefix + PeriodCode + " but this till is configured for " +
                 Expected + AMessages.OtherSuffix;
        return false;
    }
    ACurrencyCode = PeriodCode;
    return true;
}

int32_t LastZReadToSaleId(TStore &AStore)
{
    // Returns 0 when there is no Z read or its to_sale_id is NULL, so the period then starts from
    // the first sale.
    return AStore.Sql().QueryInteger(
        SALES, "SELECT COALESCE(to_sale_id,0) FROM z_reads ORDER BY id DESC LIMIT 1;", {}, 0);
}

enum TTakingKind { tkCash, tkCard, tkOnline };

bool Contains(const std::string &AText, const char *APart)
{
    return AText.find(APart) != std::string::npos;
}

TTakingKind TenderKind(const std::string &ACode, const std::string &ACaption)
{
    const std::string Code = UpperText(TrimText(ACode));
    const std::string Caption = UpperText(TrimText(ACaption));
    // The online test comes first, so a tender captioned "Online card" counts as online, not card.
    if (Code == "ONLINE" || Code == "TENDER_ONLINE" || Contains(Caption, "ONLINE"))
        return tkOnline;
    if (Contains(Code, "CARD") || Contains(Caption, "CARD"))
        return tkCard;
    // Cheques and every other tender count as cash.
    return tkCash;
}

TTakingKind PaymentMethodKind(const std::string &APaymentMethod)
{
    // Classifies the part of a sale that its tenders do not cover, using the bill's payment method
    // text; a sale without a bill has an empty method and falls to cash.
    const std::string Method = UpperText(TrimText(APaymentMethod));
    if (Contains(Method, "ONLINE"))
        return tkOnline;
    if (Contains(Method, "CARD"))
        return tkCard;
    return tkCash;
}

// Takings go to the kind's total; a refund comes off it and adds to the kind's refunds.
void Book(TPosReadSummary &ASummary, TTakingKind AKind, Currency AShare, bool AIsRefund)
{
    Currency *Total = &ASummary.CashTotal;
    Currency *Refunds = &ASummary.CashRefundTotal;
    if (AKind == tkCard) {
        Total = &ASummary.CardTotal;
        Refunds = &ASummary.CardRefundTotal;
    } else if (AKind == tkOnline) {
        Total = &ASummary.OnlineTotal;
        Refunds = &ASummary.OnlineRefundTotal;
    }
    // A refund of 5.00 by card lowers CardTotal by 5.00 and raises CardRefundTotal by 5.00; the
    // kind's total is therefore net of refunds.
    if (AIsRefund) {
        *Total -= AShare;
        *Refunds += AShare;
    } else {
        *Total += AShare;
    }
}

Currency Magnitude(Currency AValue)
{
    // The sign is dropped, so whether an amount is a refund is decided only by the sale's status.
    return AValue < Currency() ? -AValue : AValue;
}

} // namespace

void TSalesStore::ForEachPeriodSale(int32_t AAfterSaleId,
                                    const std::function<void(const TPeriodSale &)> &AVisit)
{
    // One row per tender, or one for a sale without any; a bill number is unique.
    auto Query = Sql().OpenQuery(
        SALES,
        "SELECT s.id, s.total, s.status, s.sale_datetime, COALESCE(b.id,0) AS bill_id, "
        "COALESCE(b.payment_method,'') AS payment_method, t.id AS tender_id, "
        "COALESCE(t.tender_code,'') AS tender_code, "
        "COALESCE(t.tender_caption,'') AS tender_caption, COALESCE(t.amount,0) AS amount "
        "FROM sales s "
        "LEFT JOIN bills b ON b.bill_no=s.order_no "
        "LEFT JOIN bill_tenders t ON t.bill_id=b.id "
        "WHERE s.id>:p1 AND UPPER(s.status) IN ('PAID','REFUND') ORDER BY s.id, t.id;",
        {AAfterSaleId});
    // The rows come ordered by sale id, so all tender rows of a sale are next to each other. Each
    // sale is gathered in full and handed to AVisit once, in sale id order.
    TPeriodSale Sale;
    bool HaveSale = false;
    for (; !Query->Eof(); Query->Next()) {
        const int32_t SaleId = Query->AsInteger("id");
        // A new sale id flushes the previous sale before starting the next one.
        if (!HaveSale || SaleId != Sale.Id) {
            if (HaveSale)
                AVisit(Sale);
            Sale = TPeriodSale();
            Sale.Id = SaleId;
            Sale.Total = Query->AsFloat("total");
            Sale.IsRefund = SameTextIgnoringCase(Query->AsString("status"), "REFUND");
            Sale.SaleDateTimeUtc = Query->AsString("sale_datetime");
            Sale.BillId = Query->AsInteger("bill_id");
            Sale.PaymentMethod = Query->AsString("payment_method");
            HaveSale = true;
        }
        // A sale with no matching tender yields one row with NULL tender columns; it is visited
        // with an empty tender list.
        if (!Query->IsNull("tender_id"))
            Sale.Tenders.push_back({Query->AsString("tender_code"),
                                    Query->AsString("tender_caption"), Query->AsFloat("amount")});
    }
    // The loop visits a sale only when the next one begins, so the last sale is flushed here.
    if (HaveSale)
        AVisit(Sale);
}

bool TSalesStore::ValidateCurrentReadCurrency(std::string &ACurrencyCode, std::string &AError)
{
    // Sales with a blank or NULL currency count as GBP. The ORDER BY gives ValidatePeriodCurrency
    // the sorted list it relies on.
    return ValidatePeriodCurrency(
        FStore,
        "SELECT DISTINCT COALESCE(NULLIF(UPPER(TRIM(currency_code)),''),'GBP') AS currency_code "
        "FROM sales WHERE id>:p1 AND UPPER(status) IN ('PAID','REFUND') ORDER BY currency_code;",
        {LastZReadToSaleId(FStore)}, CURRENT_PERIOD_MESSAGES, ACurrencyCode, AError);
}

bool TSalesStore::ValidateSalesCurrencyPeriod(const TDateTimeParts &AFromDate,
                                              const TDateTimeParts &AToDate,
                                              std::string &ACurrencyCode, std::string &AError)
{
    // Whole local days; sales are stored in UTC, so the bounds are turned into UTC too and the
    // first local hour of a summer day still falls inside its day. The reports use the same.
    std::string FromText;
    std::string ToExclusiveText;
    LocalDaysUtcRange(AFromDate, AToDate, FromText, ToExclusiveText);
    // Sales without a currency count as GBP here as well, so both checks treat them the same way.
    return ValidatePeriodCurrency(
        FStore,
        "SELECT DISTINCT COALESCE(NULLIF(UPPER(TRIM(currency_code)),''),'GBP') AS currency_code "
        "FROM sales WHERE sale_datetime>=:p1 AND sale_datetime<:p2 AND UPPER(status) IN "
        "('PAID','REFUND') ORDER BY currency_code;",
        {FromText, ToExclusiveText}, REPORT_PERIOD_MESSAGES, ACurrencyCode, AError);
}

bool TSalesStore::LoadCurrentReadSummary(TPosReadSummary &ASummary)
{
    // The output is reset and only assigned at the end, so a thrown currency error leaves it
    // empty. Otherwise the method always returns true.
    ASummary = TPosReadSummary();
    TPosReadSummary Summary;
    std::string Error;
    if (!ValidateCurrentReadCurrency(Summary.CurrencyCode, Error))
        throw EPosError(Error);

    int32_t LastToSaleId = 0;
    {
        auto Query = Sql().OpenQuery(
            SALES, "SELECT read_at, to_sale_id FROM z_reads ORDER BY id DESC LIMIT 1;");
        if (!Query->Eof()) {
            Summary.LastZReadAt = LocalTextFromUtcText(TrimText(Query->AsString("read_at")));
            LastToSaleId = Query->AsInteger("to_sale_id");
        }
    }
    const bool HasLastZRead = !Summary.LastZReadAt.empty();
    Summary.PeriodStartAt = HasLastZRead ? Summary.LastZReadAt : PERIOD_START_BEGINNING;
    Summary.PeriodEndAt = NowLocalText(FStore.Clock());
    // Until a sale raises ToSaleId, an empty period reads as FromSaleId one above ToSaleId: after
    // a Z read ending at sale 40, it reads 41 to 40.
    Summary.FromSaleId = LastToSaleId + 1;
    Summary.ToSaleId = LastToSaleId;

    ForEachPeriodSale(LastToSaleId, [&Summary, HasLastZRead](const TPeriodSale &ASale) {
        const Currency Amount = Magnitude(Currency::FromDouble(ASale.Total));
        ++Summary.TransactionCount;
        Summary.TotalSales += ASale.IsRefund ? -Amount : Amount;
        Summary.ToSaleId = ASale.Id;
        // Without an earlier Z read, the period starts at the first sale's time, shown as local
        // time.
        if (!HasLastZRead && Summary.TransactionCount == 1)
            Summary.PeriodStartAt = LocalTextFromUtcText(ASale.SaleDateTimeUtc);
        // Tenders beyond what was left of the sale are change given, not takings.
        Currency Remaining = Amount;
        for (const TPeriodTender &Tender : ASale.Tenders) {
            if (Remaining <= Currency())
                break;
            const Currency Share =
                std::min(Magnitude(Currency::FromDouble(Tender.Amount)), Remaining);
            // Zero tenders are skipped rather than booked.
            if (Share == Currency())
                continue;
            Book(Summary, TenderKind(Tender.Code, Tender.Caption), Share, ASale.IsRefund);
            Remaining -= Share;
        }
        if (Remaining > Currency())
            Book(Summary, PaymentMethodKind(ASale.PaymentMethod), Remaining, ASale.IsRefund);
    });
    ASummary = Summary;
    return true;
}

int64_t TSalesStore::InsertZReadInTransaction(int32_t AUserId, const std::string &AUserName,
                                              const TPosReadSummary &ASummary)
{
    // Must run inside a sales write that the caller opened. read_at is SQLite's UTC time at the
    // moment of insertion.
    Sql().ExecSQLInTransaction(
        SALES,
        "INSERT INTO z_reads (read_at, user_id, user_name, last_z_read_at, period_start_at, "
        "period_end_at, from_sale_id, to_sale_id, transaction_count, cash_total, "
        "cash_refund_total, card_total, card_refund_total, online_total, online_refund_total, "
        "currency_code, total_sales) VALUES (datetime('now'),:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,"
        ":p9,:p10,:p11,:p12,:p13,:p14,:p15,:p16);",
        {AUserId, AUserName, ASummary.LastZReadAt, ASummary.PeriodStartAt, ASummary.PeriodEndAt,
         ASummary.FromSaleId, ASummary.ToSaleId, ASummary.TransactionCount, ASummary.CashTotal,
         ASummary.CashRefundTotal, ASummary.CardTotal, ASummary.CardRefundTotal,
         ASummary.OnlineTotal, ASummary.OnlineRefundTotal, ASummary.CurrencyCode,
         ASummary.TotalSales});
    // The new Z read's row id, read in the same transaction.
    return Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
}

void TSalesStore::SaveZRead(int32_t AUserId, const std::string &AUserName,
                            const TPosReadSummary &ASummary)
{
    TPosReadSummary Summary = ASummary;
    std::string Error;
    // The currency is checked again and overwrites the code in the copy; the rest of the summary,
    // including to_sale_id, is stored as given, so a sale made after the summary was loaded falls
    // into the next period.
    if (!ValidateCurrentReadCurrency(Summary.CurrencyCode, Error))
        throw EPosError(Error);
    // The read and the restart of the bill numbers are one commit: a failed read must not
    // restart them, and a stored one never leaves them running on.
    TDbWriteScope Write(FStore, SALES);
    InsertZReadInTransaction(AUserId, AUserName, Summary);
    FStore.Core().ResetBillNumberAfterZRead();
    Write.Commit();
}
