// Online orders as the back office sends them, and a till ready to take them.
#pragma once

#include "uCoreStore.h"
#include "uSalesStore.h"
#include "uSettingsRecords.h"
#include "uStore.h"
#include "uTillSessionRecords.h"

#include <nlohmann/json.hpp>

#include <string>

// One line of 12.00 at 20% VAT, no pence keys, no payment.
inline nlohmann::ordered_json OnlineOrder(const std::string &AKey)
{
    return nlohmann::ordered_json::parse(
        R"({"order_key":")" + AKey +
        R"(","order_id":"O-1","confirmation_code":"C-1","bill":{},)"
        R"("lines":[{"product_name":"Burger","qty":1,"unit_price":12.0,"tax_rate":0.2}]})");
}

// A prepaid order: the same line, paid online through SumUp.
inline nlohmann::ordered_json PrepaidOnlineOrder(const std::string &AKey)
{
    nlohmann::ordered_json Order = OnlineOrder(AKey);
    Order["payment"] = {{"status", "PAID"}, {"provider", "sumup"}, {"amount_pence", 1200}};
    return Order;
}

// The daily reconciliation preference on and the till opened by clerk 7.
inline void OpenTillForOnlineOrders(TStore &AStore)
{
    TAppPreferences Preferences = AStore.Core().LoadPreferences();
    Preferences.DailyReconciliationEnabled = true;
    AStore.SavePreferences(Preferences);
    TPosTillSession Session;
    AStore.Sales().OpenTillSession(7, "Ann", TCashCount(), Session);
}
