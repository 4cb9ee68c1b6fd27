// Online-order import: each refusal and its message, the bill an order becomes, and a
// database failure that must not turn a paid order into a rejection.
#include "uCoreStore.h"
#include "uOnlineOrderFixture.h"
#include "uOnlineOrderJson.h"
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// Builds ACount minimal lines, each with a name and a unit price of 1. It is used to pass the line
// limit with 501 lines.
TJson Lines(int ACount)
{
    TJson Result = TJson::array();
    for (int Index = 0; Index < ACount; ++Index)
        Result.push_back({{"name", "Item"}, {"unit_price", 1}});
    return Result;
}

// Repeats one element ACount times, to build arrays of tenders, kitchen messages or modifiers one
// past their limits.
TJson Many(int ACount, const TJson &AElement)
{
    TJson Result = TJson::array();
    for (int Index = 0; Index < ACount; ++Index)
        Result.push_back(AElement);
    return Result;
}

class TOnlineOrderImportTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        OpenTillForOnlineOrders(Store());
    }
    // Wraps one order in a delivery array and returns how many orders the import took.
    int32_t Import(const TJson &AOrder)
    {
        return Store().Sales().ImportOnlineOrders(TJson::array({AOrder}));
    }
    // Returns the receipt row for a key as '|'-joined text, or an empty vector when the order left
    // no receipt.
    std::vector<std::string> Receipt(const std::string &AKey)
    {
        return QueryRows(Store(), SALES,
                         "SELECT status, local_bill_id, message, print_state, ack_pending "
                         "FROM online_order_receipts WHERE order_key=:p1;",
                         {AKey});
    }
    // Returns -1 when the query yields no value.
    int32_t Count(const std::string &ASql)
    {
        return Store().Sql().QueryInteger(SALES, ASql, {}, -1);
    }
    // Sums the rows of all five bill tables, so 0 shows an import wrote nothing anywhere.
    int32_t BillsWritten()
    {
        return Count("SELECT (SELECT COUNT(*) FROM bills) + (SELECT COUNT(*) FROM bill_lines) + "
                     "(SELECT COUNT(*) FROM bill_line_modifiers) + "
                     "(SELECT COUNT(*) FROM bill_tenders) + "
                     "(SELECT COUNT(*) FROM bill_kitchen_messages);");
    }
    // Reads the given columns from every bill. Callers make sure there is exactly one bill, so a
    // single expected row can be compared.
    std::vector<std::string> BillRow(const std::string &AColumns)
    {
        return QueryRows(Store(), SALES, "SELECT " + AColumns + " FROM bills;");
    }
};

TEST_F(TOnlineOrderImportTest, EachRefusalIsRecordedWithItsMessageAndWritesNoBill)
{
    struct TCase {
        const char *Message;
        std::function<void(TJson &)> Change;
    };
    const auto Line = [](int AIndex, const char *AKey, const TJson &AValue) {
        return [=](TJson &O) {
            while (O["lines"].size() <= static_cast<size_t>(AIndex))
                O["lines"].push_back(O["lines"][0]);
            O["lines"][AIndex][AKey] = AValue;
        };
    };
    const std::vector<TCase> Cases = {
        {"The online order key is too long.",
         [](TJson &O) { O["order_key"] = std::string(513, 'k'); }},
        {"The online order has no bill details.", [](TJson &O) { O.erase("bill"); }},
        {"The online order has no bill details.", [](TJson &O) { O["bill"] = TJson::array(); }},
        {"The online order currency is unsupported.", [](TJson &O) { O["currency"] = "XYZ"; }},
        {"The online order currency does not match this till.",
         [](TJson &O) { O["bill"]["currency_code"] = "eur"; }},

        {"The online order has no line list.", [](TJson &O) { O.erase("lines"); }},
        {"The online order has no line list.", [](TJson &O) { O["lines"] = TJson::object(); }},
        {"The online order has no lines.", [](TJson &O) { O["lines"] = TJson::array(); }},
        {"The online order has too many lines.", [](TJson &O) { O["lines"] = Lines(501); }},
        {"The online order tenders are invalid.", [](TJson &O) { O["tenders"] = "cash"; }},
        {"The online order has too many tenders.",
         [](TJson &O) {
             // 51 tenders is refused as too many.
             O["tenders"] = Many(51, {{"amount", 1}});
         }},
        {"The online order kitchen messages are invalid.",
         [](TJson &O) { O["kitchen_messages"] = 5; }},
        {"The online order has too many kitchen messages.",
         [](TJson &O) { O["kitchen_messages"] = Many(101, "x"); }},
        {"The online order payment details are invalid.", [](TJson &O) { O["payment"] = "card"; }},
        {"The online order payment details are invalid.",
         [](TJson &O) { O["bill"]["payment"] = TJson::array(); }},
        {"The online order payment amount is invalid.",
         [](TJson &O) {
             // A negative amount in pence is refused.
             O["payment"] = {{"amount_pence", -1}};
         }},
        {"The online order payment amount is invalid.",
         [](TJson &O) {
             // 1000000000.01 given in units is refused.
             O["payment"] = {{"amount", 1000000000.01}};
         }},
        {"The online order payment currency is unsupported.",
         [](TJson &O) {
             // The payment currency is read from both currency and currency_code. An unknown code
             // and a valid code that is not the till's give different messages.
             O["payment"] = {{"currency", "XYZ"}};
         }},
        {"The online order payment currency does not match this till.",
         [](TJson &O) {
             O["payment"] = {{"currency_code", "USD"}};
         }},
        {"An online order line is invalid.", [](TJson &O) { O["lines"].push_back(5); }},
        {"An online order line has an invalid quantity.", Line(0, "qty", 0)},
        {"An online order line has an invalid quantity.", Line(1, "qty", 10000.5)},
        {"An online order line contains invalid pricing.", Line(0, "unit_price", 1000000.01)},
        {"An online order line contains invalid pricing.", Line(0, "discount_amount", -1)},
        {"An online order line contains invalid pricing.", Line(0, "line_total", -100000001)},
        {"An online order line contains invalid pricing.", Line(0, "tax_rate", 10.5)},
        {"An online order line has invalid modifiers.", Line(0, "modifiers", "cheese")},
        {"An online order line has too many modifiers.",
         Line(0, "addons", Many(101, {{"name", "x"}}))},
        {"The online order has an invalid bill discount.",
         [](TJson &O) { O["bill"]["discount_amount"] = -0.01; }},
        {"The online order has an invalid bill discount.",
         [](TJson &O) { O["bill"]["discount_amount"] = 12.01; }},
        {"The online order exact totals are invalid.",
         [](TJson &O) {
             // 1000 + 200 is 1200, not 1190, so exact totals that do not add up are refused.
             O["subtotal_pence"] = 1000;
             O["tax_pence"] = 200;
             O["total_pence"] = 1190;
         }},
        {"The online order exact totals are invalid.",
         [](TJson &O) { O["bill"]["tax_pence"] = -1; }},
        {"The online order has invalid bill totals.",
         [](TJson &O) {
             // 10000000100 + 0 does add up to the total, yet it is still refused as bill totals,
             // so there is a ceiling besides the sum check.
             O["bill"]["subtotal_pence"] = 10000000100LL;
             O["bill"]["tax_pence"] = 0;
             O["bill"]["total_pence"] = 10000000100LL;
         }},
        {"An online order modifier is invalid.", Line(2, "modifiers", TJson::array({1}))},
        {"An online order modifier has invalid pricing.",
         Line(0, "modifiers", TJson::array({{{"qty", 0}}}))},
        {"An online order modifier has invalid pricing.",
         Line(0, "modifiers", TJson::array({{{"price_delta", 2000000}}}))},
        {"An online order tender is invalid.", [](TJson &O) { O["tenders"] = {"cash"}; }},
        {"An online order tender has an invalid amount.",
         [](TJson &O) {
             // A tender object with a negative amount is refused, whereas the plain string "cash"
             // was refused as an invalid tender.
             O["tenders"] = {{{"amount", -1}}};
         }},
        {"The online order value \"unit_price\" is not a number.", Line(0, "unit_price", "abc")},
        {"The online order value \"qty\" is not a number.", Line(0, "qty", TJson::object())},
        {"The online order value \"product_id\" is not a whole number.",
         Line(0, "product_id", "7x")},
        {"The online order value \"order_id\" is not a text.",
         [](TJson &O) { O["order_id"] = TJson::array(); }},
    };
    // Keys K1, K2 and so on keep every case's receipt apart, since receipts are never deleted
    // between cases.
    int Index = 0;
    for (const TCase &Case : Cases) {
        TJson Order = OnlineOrder("K" + std::to_string(++Index));
        Case.Change(Order);
        // The key is read from the order after the change, because the first case replaces it.
        const std::string Key = OnlineOrderKey(Order);
        // A refused order still counts as taken, because its rejection is recorded.
        EXPECT_EQ(Import(Order), 1) << Case.Message;
        // A refusal must not leave a SALES transaction open.
        EXPECT_FALSE(Store().Sql().GetTx(SALES).Active()) << Case.Message;
        EXPECT_EQ(Receipt(Key), std::vector<std::string>{"REJECTED|0|" + std::string(Case.Message) +
                                                         "|NOT_REQUIRED|1"})
            << Case.Message;
        EXPECT_EQ(BillsWritten(), 0) << Case.Message;
    }
}

TEST_F(TOnlineOrderImportTest, AnOrderWithoutKeyOrNotAnObjectIsNeitherStoredNorRejected)
{
    TJson Blank = OnlineOrder("   ");
    // A bill value of 5 would be refused if the key counted. Having no receipt row at all shows
    // the whitespace-only key is dropped before any other check.
    Blank["bill"] = 5;
    TJson Missing = OnlineOrder("x");
    Missing.erase("order_key");
    TJson KeyObject = OnlineOrder("x");
    KeyObject["order_key"] = TJson::object();
    EXPECT_EQ(Store().Sales().ImportOnlineOrders(TJson::array({Blank, Missing, KeyObject, 7, "x"})),
              0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_order_receipts;"), 0);
    EXPECT_EQ(BillsWritten(), 0);
    // A delivery that is an object rather than an array imports nothing.
    EXPECT_EQ(Store().Sales().ImportOnlineOrders(TJson::object({{"order_key", "K"}})), 0);
}

TEST_F(TOnlineOrderImportTest, WithoutPenceTheTotalsComeFromTheLines)
{
    EXPECT_EQ(Import(OnlineOrder("K1")), 1);
    // The line's unit price of 12 already includes 20% tax: 12 / 1.2 gives a subtotal of 10 and
    // tax of 2. Those values are also stored in pence as 1000, 200 and 1200.
    EXPECT_EQ(BillRow("status, user_name, table_id, subtotal, tax, total, online_subtotal_pence, "
                      "online_tax_pence, online_total_pence, payment_method, notes, currency_code"),
              std::vector<std::string>{"STORED|ONLINE|NULL|10.0|2.0|12.0|1000|200|1200|ONLINE|"
                                       "Online order C-1|GBP"});
    EXPECT_EQ(QueryRows(Store(), SALES,
                        "SELECT product_id, product_name, qty, unit_price, tax_rate, line_total, "
                        "stock_multiplier FROM bill_lines;"),
              std::vector<std::string>{"0|Burger|1.0|12.0|0.2|12.0|1.0"});
    // A stored order waits to be printed and to be acknowledged.
    EXPECT_EQ(Receipt("K1"), std::vector<std::string>{"RECEIVED|1|Stored as bill 1.|PENDING|1"});
    EXPECT_TRUE(Store().Sales().IsOnlineOrderBill(1));
}

TEST_F(TOnlineOrderImportTest, APaidPaymentBecomesOneOnlineTenderAndTheTendersAreIgnored)
{
    TJson Order = PrepaidOnlineOrder("K1");
    // The payment mode is upper-cased in the notes and the reference is trimmed. The tenders list
    // is ignored, so the only tender is the paid amount of 12.00.
    Order["payment"]["mode"] = "card";
    Order["payment"]["reference"] = " tx-9 ";
    Order["tenders"] = {{{"tender_code", "CASH"}, {"amount", 5}}};
    ASSERT_EQ(Import(Order), 1);
    EXPECT_EQ(BillRow("payment_method, notes"),
              std::vector<std::string>{"ONLINE SUMUP|Online order C-1\r\nPayment: CARD / PAID / "
                                       "provider sumup / reference tx-9 / 12.00 GBP"});
    EXPECT_EQ(
        QueryRows(Store(), SALES, "SELECT tender_code, tender_caption, amount FROM bill_tenders;"),
        std::vector<std::string>{"ONLINE|Online payment - sumup|12.0"});
    EXPECT_TRUE(Store().Sales().IsPrepaidOnlineBill(1));
    EXPECT_EQ(Store().Sales().OnlinePaymentCaption(1), "Online payment - sumup");
}

TEST_F(TOnlineOrderImportTest, StoredOrdersReadTheirFieldsAsSent)
{
    struct TCase {
        const char *Name;
        std::function<void(TJson &)> Change;
        std::string Columns;
        std::string Expected;
    };
    const std::string Cut127 = std::string(127, 'a');
    const std::vector<TCase> Cases = {
        {"pending cash payment",
         [](TJson &O) {
             // A pending payment writes no tender. Its mode, upper-cased, becomes the payment
             // method.
             O["payment"] = {{"status", "pending"}, {"mode", "Cash"}};
         },
         "payment_method, (SELECT COUNT(*) FROM bill_tenders)", "CASH|0"},
        {"paid without amount takes the total",
         [](TJson &O) {
             // A paid payment with a null amount takes the bill total, 12.0.
             O["bill"]["payment"] = {{"status", "PAID"}, {"amount", TJson()}};
         },
         "payment_method, (SELECT amount FROM bill_tenders)", "ONLINE|12.0"},
        {"amount in units rounds halves to even",
         [](TJson &O) {
             // 12.005 lies midway between 12.00 and 12.01, and rounding to even gives 12.00.
             O["payment"] = {{"status", "PAID"}, {"amount", 12.005}};
         },
         "(SELECT amount FROM bill_tenders)", "12.0"},
        {"tenders without payment",
         [](TJson &O) {
             // Without a payment, each tender becomes an ONLINE tender. The text "3.5" is read as
             // a number, a missing caption falls back to the default, and a zero amount is kept.
             O["tenders"] = {{{"caption", "Voucher"}, {"amount", "3.5"}}, {{"amount", 0}}};
         },
         "(SELECT group_concat(tender_code || ':' || tender_caption || ':' || amount, ',') "
         "FROM bill_tenders)",
         "ONLINE:Voucher:3.5,ONLINE:Online payment:0.0"},
        {"delivery address",
         [](TJson &O) {
             // The fulfilment type, upper-cased, replaces the bill's location name. In the notes
             // the blank line2 is skipped, the instructions are trimmed, and the bill's own notes
             // come last.
             O["fulfillment"] = {{"type", "delivery"},
                                 {"instructions", " Ring twice "},
                                 {"address",
                                  {{"line1", "1 High St"},
                                   {"line2", " "},
                                   {"town", "Leeds"},
                                   {"postcode", "LS1 1AA"}}}};
             O["bill"]["location_name"] = "Bar";
             O["bill"]["notes"] = "No onions";
         },
         "location_name, notes",
         "DELIVERY|Online order C-1\r\nFulfilment: DELIVERY\r\nDelivery address: 1 High St, "
         "Leeds, LS1 1AA\r\nFulfilment instructions: Ring twice\r\nNo onions"},
        {"fulfilment as text, an array address as text",
         [](TJson &O) {
             // A numeric type is read as text, and an address that is an array is written as its
             // JSON text.
             O["bill"]["fulfilment"] = {{"type", 5}, {"address", {1, 2}}};
         },
         "location_name, notes", "5|Online order C-1\r\nFulfilment: 5\r\nDelivery address: [1,2]"},
        {"a two-byte letter across the 128-byte cut",
         [&](TJson &O) {
             // Cutting at 128 bytes would split the two-byte letter, so the whole letter is
             // dropped. The blank external number then falls back to the cut confirmation code.
             O["confirmation_code"] = Cut127 + "\xC3\xA9";
             O["external_order_number"] = "  ";
         },
         "external_order_number", Cut127},
        {"numbers and Booleans read as text",
         [](TJson &O) {
             // 100.0 is written as 100, true as "true", and 2.5e20 in exponent form.
             O["external_order_number"] = 100.0;
             O["bill"]["customer_name"] = true;
             O["bill"]["location_name"] = 2.5e20;
         },
         "external_order_number, customer_name, location_name", "100|true|2.5e+20"},
        {"exact pence kept over the lines",
         [](TJson &O) {
             // Exact pence override the totals from the lines. The totals may be read from the
             // order or the bill, the tax may be text, and 1000.4 becomes 1000.
             O["subtotal_pence"] = 900;
             O["bill"]["tax_pence"] = "100";
             O["total_pence"] = 1000.4;
         },
         "subtotal, tax, total, online_total_pence", "9.0|1.0|10.0|1000"},
        {"an empty order currency is the order's, not the bill's",
         [](TJson &O) {
             // An empty currency code on the order leaves the till's GBP. The bill's XYZ is never
             // consulted.
             O["currency_code"] = "";
             O["bill"]["currency"] = "XYZ";
         },
         "currency_code", "GBP"},
        {"bill discount takes its share of VAT", [](TJson &O) { O["bill"]["discount_amount"] = 6; },
         "discount_amount, subtotal, tax, total", "6.0|5.0|1.0|6.0"},
        {"modifiers and kitchen messages",
         [](TJson &O) {
             // The quantity "2" is read as text. The addon's line_total is 0.5 price × 3 quantity
             // × 2 line quantity = 3.0, and an unnamed modifier gets the default name.
             O["lines"][0]["qty"] = "2";
             O["lines"][0]["addons"] = {
                 {{"addon_id", 4}, {"addon_code", "CH"}, {"price_delta", 0.5}, {"quantity", 3}}};
             // The object's message is trimmed, a blank string and null are dropped, and 42 is
             // kept as text.
             O["kitchen_messages"] = {{{"message", " Allergy "}}, " ", 42, nullptr};
         },
         "(SELECT group_concat(modifier_id || ':' || modifier_code || ':' || modifier_name || ':' "
         "|| qty || ':' || line_total) FROM bill_line_modifiers), (SELECT "
         "group_concat(message_text, "
         "'/') FROM bill_kitchen_messages)",
         "4:CH:Online modifier:3.0:3.0|Allergy/42"},
    };
    int Index = 0;
    for (const TCase &Case : Cases) {
        // Clearing the bill tables leaves BillRow exactly one bill per case. The S-prefixed keys
        // keep the earlier receipts from treating an order as a repeat.
        Store().Sql().ExecSQL(SALES, "DELETE FROM bills;");
        Store().Sql().ExecSQL(SALES, "DELETE FROM bill_tenders;");
        Store().Sql().ExecSQL(SALES, "DELETE FROM bill_line_modifiers;");
        Store().Sql().ExecSQL(SALES, "DELETE FROM bill_kitchen_messages;");
        TJson Order = OnlineOrder("S" + std::to_string(++Index));
        Case.Change(Order);
        ASSERT_EQ(Import(Order), 1) << Case.Name;
        EXPECT_EQ(Receipt(OnlineOrderKey(Order)).at(0).substr(0, 9), "RECEIVED|") << Case.Name;
        EXPECT_EQ(BillRow(Case.Columns), std::vector<std::string>{Case.Expected}) << Case.Name;
    }
}

TEST_F(TOnlineOrderImportTest, ARepeatedDeliveryStoresOnceAndAsksForTheAcknowledgementAgain)
{
    ASSERT_EQ(Import(OnlineOrder("K1")), 1);
    Store().Sql().ExecSQL(SALES, "UPDATE online_order_receipts SET ack_pending=0;");
    TJson Changed = OnlineOrder("K1");
    Changed["lines"] = 5;
    // The repeat is counted as taken but is not checked or stored again. Its invalid lines do not
    // turn it into a rejection, and ack_pending goes back to 1.
    EXPECT_EQ(Import(Changed), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 1);
    EXPECT_EQ(Receipt("K1"), std::vector<std::string>{"RECEIVED|1|Stored as bill 1.|PENDING|1"});
}

TEST_F(TOnlineOrderImportTest, AClosedTillLeavesOrdersForTheNextDelivery)
{
    TPosTillSession Session;
    ASSERT_TRUE(Store().Sales().LoadOpenTillSession(Session));
    // With the till session closed, nothing is imported and no receipt is written, so the orders
    // can be delivered again later.
    Store().Sql().ExecSQL(SALES, "UPDATE cash_reconciliation_sessions SET status='CLOSED';");
    EXPECT_EQ(Import(OnlineOrder("K1")), 0);
    EXPECT_FALSE(Store().Sales().ImportOnlineOrder(OnlineOrder("K1")));
    Store().Sql().ExecSQL(SALES, "UPDATE cash_reconciliation_sessions SET status='OPEN';");
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    // With daily reconciliation switched off, orders are not taken either, even though the session
    // is open.
    Preferences.DailyReconciliationEnabled = false;
    Store().SavePreferences(Preferences);
    EXPECT_EQ(Import(OnlineOrder("K1")), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_order_receipts;"), 0);

    Preferences.DailyReconciliationEnabled = true;
    Store().SavePreferences(Preferences);
    EXPECT_EQ(Import(OnlineOrder("K1")), 1);
    // Once importing is allowed again, the second delivery of K1 is recognised and stores no
    // second bill.
    EXPECT_EQ(Import(OnlineOrder("K1")), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 1);
}

TEST_F(TOnlineOrderImportTest, OnlyTheFirst500OrdersOfADeliveryAreRead)
{
    TJson Orders = TJson::array();
    for (int Index = 0; Index < 600; ++Index) {
        TJson Order = OnlineOrder("K" + std::to_string(Index));
        // Every order is rejected for its lines, but each still counts until the cap of 500. K500
        // is the 501st order and gets no receipt.
        Order["lines"] = 5;
        Orders.push_back(Order);
    }
    EXPECT_EQ(Store().Sales().ImportOnlineOrders(Orders), 500);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_order_receipts;"), 500);
    EXPECT_EQ(Receipt("K500").size(), 0u);
}

TEST_F(TOnlineOrderImportTest, ADatabaseFailureIsNoRejectionAndTheNextDeliveryImports)
{
    // The trigger makes every bill line insert fail, which stands for a database failure partway
    // through an import.
    Store().Sql().ExecSQL(SALES, "CREATE TRIGGER test_line_refused AFTER INSERT ON bill_lines "
                                 "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
    EXPECT_EQ(
        Store().Sales().ImportOnlineOrders(TJson::array({OnlineOrder("K1"), OnlineOrder("K2")})),
        0);
    // The batch call swallows the failure and reports 0, whereas the single-order call throws
    // EPosError. Neither leaves a transaction open, a receipt or any bill rows, so a paid order is
    // not rejected.
    EXPECT_THROW(Store().Sales().ImportOnlineOrder(OnlineOrder("K1")), EPosError);
    EXPECT_FALSE(Store().Sql().GetTx(SALES).Active());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_order_receipts;"), 0);
    EXPECT_EQ(BillsWritten(), 0);

    Store().Sql().ExecSQL(SALES, "DROP TRIGGER test_line_refused;");
    // With the trigger gone, K1 imports, and its repeat is recognised without writing a second
    // bill.
    EXPECT_EQ(Import(OnlineOrder("K1")), 1);
    EXPECT_EQ(Import(OnlineOrder("K1")), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 1);
    EXPECT_EQ(Receipt("K1").at(0).substr(0, 9), "RECEIVED|");
}

TEST_F(TOnlineOrderImportTest, AnOutcomeIsSavedOnceAndItsAcknowledgementAskedAgain)
{
    // Surrounding spaces are trimmed, and the CR and LF each become a space, giving "bad  order".
    Store().Sales().SaveOnlineOrderOutcome("K1", "O", "C", "REJECTED", 0, " bad\r\norder ");
    Store().Sql().ExecSQL(SALES, "UPDATE online_order_receipts SET ack_pending=0;");
    // A second outcome for K1 leaves the first one in place, but sets ack_pending back to 1.
    Store().Sales().SaveOnlineOrderOutcome("K1", "O", "C", "RECEIVED", 9, "other");
    EXPECT_EQ(Receipt("K1"), std::vector<std::string>{"REJECTED|0|bad  order|NOT_REQUIRED|1"});
    std::string Status;
    int64_t BillId = -1;
    std::string Message;
    EXPECT_TRUE(Store().Sales().OnlineOrderReceiptExists("K1", Status, BillId, Message));
    EXPECT_EQ(Status + "|" + std::to_string(BillId) + "|" + Message, "REJECTED|0|bad  order");
    // For an unknown key the outputs are reset to an empty status, bill 0 and an empty message.
    EXPECT_FALSE(Store().Sales().OnlineOrderReceiptExists("K2", Status, BillId, Message));
    EXPECT_EQ(Status + "|" + std::to_string(BillId) + "|" + Message, "|0|");
}

TEST(OnlineOrderJsonTest, ReadingRoutinesConvertOrRefuse)
{
    const TJson Object = TJson::parse(
        R"({"t":" a ","i":12,"r":2.5,"r3":3.5,"b":true,"n":null,"s":" -42 ","x":"4.25",)"
        R"("big":18446744073709551615,"o":{},"a":[1]})");
    // Text is returned untrimmed. A number is written as text. A null, a missing name or an owner
    // that is not an object gives the default, and a value too big for int64 is still returned as
    // text.
    EXPECT_EQ(OnlineJsonText(Object, "t", "d"), " a ");
    EXPECT_EQ(OnlineJsonText(Object, "r", "d"), "2.5");
    EXPECT_EQ(OnlineJsonText(Object, "n", "d"), "d");
    EXPECT_EQ(OnlineJsonText(Object, "missing", "d"), "d");
    EXPECT_EQ(OnlineJsonText(TJson::array(), "t", "d"), "d");
    EXPECT_EQ(OnlineJsonText(Object, "big", ""), "18446744073709551615");
    // Values are rounded half to even, so 2.5 gives 2 and 3.5 gives 4. Text is trimmed before it
    // is parsed, and true reads as 1.
    EXPECT_EQ(OnlineJsonInt64(Object, "r", 0), 2);
    EXPECT_EQ(OnlineJsonInt64(Object, "r3", 0), 4);
    EXPECT_EQ(OnlineJsonInt64(Object, "s", 0), -42);
    EXPECT_EQ(OnlineJsonInt64(Object, "b", 0), 1);
    EXPECT_EQ(OnlineJsonNumber(Object, "x", 0), 4.25);
    EXPECT_EQ(OnlineJsonCurrency(Object, "missing", Currency::FromRaw(5)), Currency::FromRaw(5));
    EXPECT_EQ(OnlineJsonCurrency(Object, "i", Currency()), Amount(12));
    for (const char *Name : {"o", "a"})
        EXPECT_THROW(OnlineJsonText(Object, Name, ""), EOnlineOrderRefused) << Name;
    for (const char *Name : {"big", "x", "t", "o"})
        EXPECT_THROW(OnlineJsonInt64(Object, Name, 0), EOnlineOrderRefused) << Name;
    EXPECT_THROW(OnlineJsonNumber(Object, "t", 0), EOnlineOrderRefused);
    // 1e300 does not fit a currency value and is refused.
    EXPECT_THROW(OnlineJsonCurrency(TJson::parse(R"({"v":1e300})"), "v", Currency()),
                 EOnlineOrderRefused);

    // The message is cut to 500 bytes.
    EXPECT_EQ(OnlineOrderMessage(" a\r\nb " + std::string(600, 'c')).size(), 500u);
    // 499 bytes plus a two-byte letter would exceed 500, so the letter is dropped whole.
    EXPECT_EQ(OnlineOrderMessage(std::string(499, 'c') + "\xC3\xA9"), std::string(499, 'c'));
    std::string Value;
    // A line is trimmed, a blank one is skipped, and lines are joined with CR LF. A part is joined
    // to the text with ", ".
    AppendOnlineLine(Value, " one ");
    AppendOnlineLine(Value, "  ");
    AppendOnlineLine(Value, "two");
    AppendOnlinePart(Value, "three");
    EXPECT_EQ(Value, "one\r\ntwo, three");
}

} // namespace
