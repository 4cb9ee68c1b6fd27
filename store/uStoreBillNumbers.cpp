// Bill numbers: the running counters of the core file, kept ahead of the numbers the sales
// file already holds, and the display number that starts again each business day.
#include "uStore.h"
#include "uStoreShared.h"
#include "uStoreSql.h"

#include "uClock.h"

#include <algorithm>

int32_t TStore::NextCounter(const std::string &ACounterName)
{
    TDbWriteScope Write(*this, TDbKind::dbCore);
    Sql().ExecSQL(TDbKind::dbCore, "INSERT OR IGNORE INTO counters (name, value) VALUES (:p1, 0);",
                  {ACounterName});
    const int32_t Stored = Sql().QueryInteger(
        TDbKind::dbCore, "SELECT value FROM counters WHERE name=:p1;", {ACounterName}, 0);
    // The counter never falls behind numbers already used, even after the counters were reset.
    int32_t Used = 0;
    if (SameTextIgnoringCase(ACounterName, COUNTER_SALE_NO))
        Used = Sql().QueryInteger(TDbKind::dbSales, "SELECT COALESCE(MAX(sale_no),0) FROM sales;",
                                  {}, 0);
    else if (SameTextIgnoringCase(ACounterName, COUNTER_BILL_NO))
        Used = Sql().QueryInteger(TDbKind::dbSales, "SELECT COALESCE(MAX(bill_no),0) FROM bills;",
                                  {}, 0);
    const int32_t Result = std::max(Stored, Used) + 1;
    Sql().ExecSQL(TDbKind::dbCore, "UPDATE counters SET value=:p1 WHERE name=:p2;",
                  {Result, ACounterName});
    Write.Commit();
    return Result;
}

std::string TStore::CurrentBusinessDate()
{
    return TodayLocalText(FClock);
}

int32_t TStore::NextDisplayBillNumber()
{
    TDbWriteScope Write(*this, TDbKind::dbCore);
    const std::string Today = CurrentBusinessDate();
    const std::string SequenceDate =
        Sql().QueryString(TDbKind::dbCore, "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                          {SETTING_BILL_SEQUENCE_DATE}, "");
    if (!SameTextIgnoringCase(Today, SequenceDate)) {
        int32_t Start = 0;
        // On first use, carry on after the bills already numbered today.
        if (SequenceDate.empty())
            Start = Sql().QueryInteger(
                TDbKind::dbSales,
                "SELECT COALESCE(MAX(display_bill_no),0) FROM bills WHERE business_date=:p1;",
                {Today}, 0);
        Sql().ExecSQL(TDbKind::dbCore,
                      "INSERT OR REPLACE INTO counters (name, value) VALUES (:p1,:p2);",
                      {COUNTER_DAILY_BILL_NO, Start});
        Sql().ExecSQL(TDbKind::dbCore,
                      "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1,:p2);",
                      {SETTING_BILL_SEQUENCE_DATE, Today});
    }
    const int32_t Result = NextCounter(COUNTER_DAILY_BILL_NO);
    Write.Commit();
    return Result;
}
