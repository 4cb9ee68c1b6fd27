// A product press on the till screen checks the bill's card-reader payments before it changes
// the bill, so it must not slow down as the card-payment journal grows. The press runs on a
// store with an empty journal and on one whose journal holds a busy site's year of card-reader
// payments, in alternating rounds of the same run; the summary prints the median of each and
// their ratio.
#include "uBenchTillPress.h"
#include "uSumUpPaymentStore.h"

#include <filesystem>

namespace {

// About two in five of a busy year's million bills paid on the card reader.
const int32_t YEAR_CARD_PAYMENTS = BenchSize(400000, 1000);
// Finished payments of earlier bills, most verified and recorded, some failed or cancelled,
// spread over the year; their bill ids lie above any bill the benchmark opens.
void GenerateYearOfCardPayments(TStore &AStore)
{
    TSumUpDbPaymentStore(&AStore).EnsureSchema();
    AStore.Sql().ExecSQL(
        TDbKind::dbSales,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<:p1) "
        "INSERT INTO sumup_cloud_transactions (bill_id,bill_no,amount_minor,currency,"
        "minor_unit,foreign_transaction_id,checkout_id,client_transaction_id,status,"
        "provider_status,message,verified_successful,tender_recorded,created_at,"
        "updated_at,verified_at) SELECT 2000000+i,i,500+i%4500,'GBP',2,"
        "'ZLKW-'||i||'-'||hex(randomblob(16)),'co_'||i,'tx_'||i,"
        "CASE i%20 WHEN 0 THEN 'FAILED' WHEN 1 THEN 'CANCELLED' ELSE 'SUCCESSFUL' END,"
        "'', '', CASE WHEN i%20>1 THEN 1 ELSE 0 END, CASE WHEN i%20>1 THEN 1 ELSE 0 "
        "END, datetime('2024-01-01','+'||(i*365/:p1)||' days'),"
        "datetime('2024-01-01','+'||(i*365/:p1)||' days'),'' FROM n;",
        {YEAR_CARD_PAYMENTS});
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QApplication> Application = StartScreenBenchmark(argc, argv);
    if (!Application)
        return 1;

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    TTillBench Empty{"empty", BenchStore::OpenEmptyStore(Folder / "work-card-empty"), {}, {}, {},
                     {}};
    TTillBench Year{"year", BenchStore::OpenEmptyStore(Folder / "work-card-year"), {}, {}, {}, {}};
    try {
        TSumUpDbPaymentStore(Empty.Store.get()).EnsureSchema();
        GenerateYearOfCardPayments(*Year.Store);
        PrepareTill(Empty);
        PrepareTill(Year);
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }

    RunProductPressRounds(Empty, Year, "empty journal (us)", "one-year journal (us)");
    return 0;
}
