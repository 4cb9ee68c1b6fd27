/*
 * Turns read summaries into the text lines of the two Z-read printouts. StandardZPrintout prints
 * the period bounds and a rule above the shared count and takings lines. ReconciliationZPrintout
 * prints the session's opening details above those same lines, then the drawer figures, then the
 * closing count and the retained float by denomination, then the cash removed and kept. Every
 * amount goes through PrintedMoney, so paper always gets the receipt form of the currency sign.
 * The lists are returned for the caller to print.
 */
#include "uReadPrintouts.h"

#include "uClock.h"

namespace {

// A dashed rule exactly RECEIPT_LINE_WIDTH characters long, so it fills one printed line; it is
// built once and reused as the separator in both printouts.
const std::string PRINT_RULE(RECEIPT_LINE_WIDTH, '-');

// Money on paper takes the code page's one-byte sign, never the screen's UTF-8 one.
std::string PrintedMoney(Currency AValue, const std::string &ACurrencyCode)
{
    return MoneyReceipt(AValue, ACurrencyCode);
}

std::string PrintedPence(int64_t APence, const std::string &ACurrencyCode)
{
    // Session figures are held as whole minor units, so they become a Currency value first and
    // then share PrintedMoney's receipt formatting.
    return PrintedMoney(Currency::FromMinorUnits(APence), ACurrencyCode);
}

// The count and the takings lines both Z printouts share.
TStringList ReadTotalLines(const TPosReadSummary &ASummary)
{
    const std::string &Code = ASummary.CurrencyCode;
    // The order here is the printed order, and both printouts use this one list, so a line added
    // here appears on both.
    return {"Transactions: " + std::to_string(ASummary.TransactionCount),
            "Cash taken after refunds: " + PrintedMoney(ASummary.CashTotal, Code),
            "Cash refunds: " + PrintedMoney(ASummary.CashRefundTotal, Code),
            "Card taken after refunds: " + PrintedMoney(ASummary.CardTotal, Code),
            "Card refunds: " + PrintedMoney(ASummary.CardRefundTotal, Code),
            "Online taken after refunds: " + PrintedMoney(ASummary.OnlineTotal, Code),
            "Online refunds: " + PrintedMoney(ASummary.OnlineRefundTotal, Code),
            "Net sales total: " + PrintedMoney(ASummary.TotalSales, Code)};
}

void AddLines(TStringList &ALines, const TStringList &AMore)
{
    ALines.insert(ALines.end(), AMore.begin(), AMore.end());
}

// One line per denomination that holds any money.
void AddCountLines(TStringList &ALines, const std::string &AHeading, const TCashCount &ACount,
                   const std::string &ACurrencyCode)
{
    ALines.push_back(AHeading);
    // The index is both the slot in AmountsPence and the argument to CashDenominationLabel, so
    // AmountsPence must hold at least CashDenominationCount entries, in the same order as the
    // labels.
    for (int32_t Index = 0; Index < CashDenominationCount(ACurrencyCode); ++Index) {
        const int64_t Pence = ACount.AmountsPence[static_cast<size_t>(Index)];
        // Zero and negative amounts are skipped, so a count that is all zeros prints only its
        // heading.
        if (Pence > 0)
            ALines.push_back(CashDenominationLabel(Index, ACurrencyCode) + ": " +
                             PrintedPence(Pence, ACurrencyCode));
    }
}

} // namespace

TStringList StandardZPrintout(const TPosReadSummary &ASummary)
{
    // The period bounds are printed as stored, with no clock conversion, unlike the session's
    // opening time below.
    TStringList Lines = {"Period start: " + ASummary.PeriodStartAt,
                         "Period end: " + ASummary.PeriodEndAt, PRINT_RULE};
    AddLines(Lines, ReadTotalLines(ASummary));
    return Lines;
}

TStringList ReconciliationZPrintout(const TPosReconciliationSummary &ASummary)
{
    const TPosTillSession &Session = ASummary.Session;
    const std::string &Code = Session.CurrencyCode;
    // Stored in UTC like every database time; paper shows the till's own clock.
    TStringList Lines = {"Opened: " + LocalTextFromUtcText(Session.OpenedAt),
                         "Opened by: " + Session.OpenedByUserName,
                         "Closed by: " + Session.ClosedByUserName, PRINT_RULE};
    AddLines(Lines, ReadTotalLines(ASummary.ReadSummary));
    Lines.push_back(PRINT_RULE);
    AddLines(Lines, {"Opening float: " + PrintedPence(Session.OpeningFloatPence, Code),
                     "Net cash sales/refunds: " + PrintedPence(Session.NetCashSalesPence, Code),
                     "Cash in: " + PrintedPence(Session.CashInPence, Code),
                     "Cash out: " + PrintedPence(Session.CashOutPence, Code),
                     "Expected drawer: " + PrintedPence(Session.ExpectedCashPence, Code),
                     "Counted drawer: " + PrintedPence(Session.ClosingCountPence, Code),
                     "Variance: " + PrintedPence(Session.VariancePence, Code), PRINT_RULE});
    // Each count gets its heading, then only its denominations that hold money.
    AddCountLines(Lines, "CLOSING DRAWER COUNT", Session.ClosingCount, Code);
    AddCountLines(Lines, "FLOAT LEFT FOR NEXT DAY", Session.RetainedFloat, Code);
    AddLines(Lines,
             {PRINT_RULE,
              "Removed to safe/bank/offsite: " + PrintedPence(Session.RemovedCashPence, Code),
              "Float for next day: " + PrintedPence(Session.RetainedFloatPence, Code)});
    // A session that added nothing to the float prints no line for it.
    if (Session.AddedFloatPence > 0)
        Lines.push_back("Cash added to float: " + PrintedPence(Session.AddedFloatPence, Code));
    return Lines;
}
