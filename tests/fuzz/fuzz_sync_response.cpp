// The back office's answer to a sync request: any bytes go through the whole answer processing
// on a small store (marks, stock cursors, bookings, online orders, deployments). The ticket
// printer refuses at once, the printing warning goes to the log (no notice hook) and the LAN
// coordinator refuses provisioning, so a run never waits on a device, a clerk or the network.
#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeDeployment.h"
#include "uCoreStore.h"
#include "uEscPosPrinter.h"
#include "uFuzzStore.h"
#include "uFuzzTillIdentity.h"
#include "uPrinterStore.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

QCoreApplication &Application()
{
    static int Argc = 1;
    static char Name[] = "fuzz_sync_response";
    static char *Argv[] = {Name, nullptr};
    static QCoreApplication *App = new QCoreApplication(Argc, Argv);
    return *App;
}

// A product to order, an open till, a till identity, and a receipt printer nobody listens on.
TStore &SyncStore()
{
    return FuzzStore([](TStore &AStore, const std::string &AFolder) {
        UseFuzzTillIdentity(AFolder);
        AStore.Sql().ExecSQL(
            TDbKind::dbCatalog,
            "INSERT INTO products (plu_code, name, price) VALUES ('P1','Soup',1);");
        TAppPreferences Preferences = AStore.Core().LoadPreferences();
        Preferences.DailyReconciliationEnabled = true;
        AStore.SavePreferences(Preferences);
        TPosTillSession Session;
        AStore.Sales().OpenTillSession(7, "Ann", TCashCount(), Session);
        TReceiptSettings Printer = AStore.Printers().LoadReceiptSettings();
        Printer.PrinterType = "IP";
        Printer.NetworkHost = "127.0.0.1";
        Printer.NetworkPort = 1;
        AStore.Printers().SaveReceiptSettings(Printer);
    });
}

// What a request might have carried: rows the answer may name, held as texts no row reads as,
// so every acceptance is checked against the store and left pending.
TBackOfficeRequestFacts SentFacts()
{
    TBackOfficeRequestFacts Facts;
    Facts.SaleCount = 3;
    Facts.BillCount = 2;
    Facts.AttendanceCount = 2;
    Facts.StockMovementCount = 3;
    Facts.HighestStockLine[0] = 40;
    Facts.HighestStockLine[1] = 40;
    Facts.HighestStockLine[2] = 40;
    Facts.Carried.HighestSaleId = 9;
    Facts.Carried.HighestAttendanceId = 3;
    for (int64_t Id : {1, 2, 3}) {
        Facts.Carried.Bills[Id] = "{}";
        Facts.Carried.AgeChecks[Id] = "{}";
        Facts.Carried.Attendance[Id] = "{}";
        Facts.Carried.Sessions[Id] = "{}";
        Facts.Carried.Movements[Id] = "{}";
    }
    return Facts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    Application();
    // An order key seen before is refused; each input meets the orders afresh.
    SyncStore().Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM online_order_receipts;");
    const std::string Answer(reinterpret_cast<const char *>(AData), ASize);
    // Tickets go to the store's closed port and give up soon.
    static const TPrinterConnections Printers(SYSTEM_DEVICE_ROOT, {200, 200, 200});
    // The LAN coordinator is fuzzed on its own; here it refuses, as an unready one does.
    static const TBackOfficeLanHooks Lan{[](const nlohmann::json &, int32_t, std::string &AError) {
                                             AError = "LAN attendance sync is not available.";
                                             return false;
                                         },
                                         {}};
    const TBackOfficeAnswerResult Result =
        TBackOfficeAnswerApplier(SyncStore(), Printers, Lan).Apply(Answer, SentFacts());
    // A refused answer moves nothing.
    FUZZ_CHECK(Result.Accepted || !Result.Changed);
    return 0;
}
