// Online orders from the back office: any bytes that parse as JSON go through the import on an
// open till, and the acknowledgements that follow must serialise. Every element ends stored,
// rejected or untouched, never half written.
#include "uCoreStore.h"
#include "uFuzzStore.h"
#include "uOnlineOrderJson.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

void Require(bool ACondition, const char *AWhat)
{
    if (!ACondition) {
        std::fprintf(stderr, "online orders: %s\n", AWhat);
        std::abort();
    }
}

// The store's till is open for the run.
TStore &OpenTillStore()
{
    return FuzzStore([](TStore &AStore, const std::string &) {
        TAppPreferences Preferences = AStore.Core().LoadPreferences();
        Preferences.DailyReconciliationEnabled = true;
        AStore.SavePreferences(Preferences);
        TPosTillSession Session;
        AStore.Sales().OpenTillSession(7, "Ann", TCashCount(), Session);
    });
}

int32_t Count(TStore &AStore, const std::string &ASql)
{
    return AStore.Sql().QueryInteger(SALES, ASql, {}, -1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const nlohmann::ordered_json Input = nlohmann::ordered_json::parse(
        reinterpret_cast<const char *>(AData), reinterpret_cast<const char *>(AData) + ASize,
        nullptr, false);
    if (Input.is_discarded())
        return 0;
    TStore &Store = OpenTillStore();
    for (const char *Table : {"bills", "bill_lines", "bill_line_modifiers", "bill_tenders",
                              "bill_kitchen_messages", "online_order_receipts"})
        Store.Sql().ExecSQL(SALES, std::string("DELETE FROM ") + Table + ";");

    // A whole answer gives its orders; anything else is taken as the orders themselves.
    const bool Answer = Input.is_object() && Input.contains("online_orders");
    const nlohmann::ordered_json &Orders = Answer ? Input["online_orders"] : Input;
    const int32_t Imported = Store.Sales().ImportOnlineOrders(Orders);
    const int32_t Elements = Orders.is_array() ? static_cast<int32_t>(Orders.size()) : 0;
    Require(Imported >= 0 && Imported <= std::min(Elements, 500), "count beyond the elements");
    const int32_t Receipts = Count(Store, "SELECT COUNT(*) FROM online_order_receipts;");
    Require(Receipts <= Imported, "a receipt that was not counted");
    // Every stored order is one stored bill with lines; a rejection has none.
    Require(Count(Store, "SELECT COUNT(*) FROM online_order_receipts WHERE status='RECEIVED';") ==
                Count(Store, "SELECT COUNT(*) FROM bills WHERE status='STORED';"),
            "a stored order without its bill");
    Require(Count(Store, "SELECT COUNT(*) FROM online_order_receipts r WHERE "
                         "r.status='RECEIVED' AND NOT EXISTS (SELECT 1 FROM bill_lines l "
                         "WHERE l.bill_id=r.local_bill_id);") == 0,
            "a stored order without lines");
    Require(Count(Store, "SELECT COUNT(*) FROM online_order_receipts WHERE "
                         "status NOT IN ('RECEIVED','REJECTED');") == 0,
            "a receipt of another status");

    const nlohmann::ordered_json Acknowledgements =
        Store.Sales().BuildOnlineOrderAcknowledgements();
    const std::string Wire = Acknowledgements.dump();
    Require(nlohmann::ordered_json::parse(Wire) == Acknowledgements, "acknowledgements garbled");
    Store.Sales().MarkOnlineOrderAcknowledgementsAccepted(
        Input.is_object() && Input.contains("accepted_online_order_keys")
            ? Input["accepted_online_order_keys"]
            : nlohmann::ordered_json::array(),
        Acknowledgements);
    return 0;
}
