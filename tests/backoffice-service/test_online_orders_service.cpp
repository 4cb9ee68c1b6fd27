// Online orders in the back-office service: queued by `order add`, sent with every sync until
// the till reports on them, and each outcome the till reports kept and its key accepted; on
// each store engine (PostgreSQL where the test run provides one).
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServer.h"
#include "uBackOfficeServiceFixture.h"
#include "uMoneyText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using TOrderedJson = nlohmann::ordered_json;
const char ORDERS_EMAIL[] = "owner@example.com";
const char ORDERS_HASH[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

class TOnlineOrderServiceTest : public TServiceAccountTest {
protected:
    TOnlineOrderServiceTest() : TServiceAccountTest(ORDERS_EMAIL, ORDERS_HASH) {}

    // Queues the order through `order add --file`; its exit code.
    int AddOrder(const std::string &AText,
                 const std::vector<std::string> &ATill = {"--machine-hash", ORDERS_HASH})
    {
        const std::string File = FDir.Path() + "order.json";
        WriteFileText(File, AText);
        std::vector<std::string> Args = {"order", "add", "--email", ORDERS_EMAIL, "--file", File};
        Args.insert(Args.end(), ATill.begin(), ATill.end());
        return Command(Args);
    }
    static TOrderedJson Outcome(const std::string &AKey, const std::string &AStatus, int64_t ABill,
                                const std::string &AMessage)
    {
        return {{"order_key", AKey},
                {"status", AStatus},
                {"local_bill_id", ABill},
                {"message", AMessage}};
    }
    // The order keys an answer carries, in order.
    static std::vector<std::string> OrderKeys(const TOrderedJson &AAnswer)
    {
        std::vector<std::string> Keys;
        for (const TOrderedJson &Order : AAnswer.value("online_orders", TOrderedJson::array()))
            Keys.push_back(Order["order_key"]);
        return Keys;
    }
    std::vector<std::string> Listed() { return FService->ListedOrders(ORDERS_EMAIL); }
    // The smallest order the till imports.
    static std::string Order(const std::string &AKey)
    {
        return R"({"order_key":")" + AKey + R"(","bill":{},"lines":[{"name":"Tea"}]})";
    }

    TTempDir FDir;
};

TEST_P(TOnlineOrderServiceTest, OrdersGoWithEverySyncUntilTheTillReportsOnThem)
{
    ASSERT_EQ(AddOrder(R"({"order_key":" K1 ","bill":{},"lines":[{"name":"Burger"}]})"), 0) << FErr;
    EXPECT_EQ(FOut, "Order queued; the till takes it with its next sync.\n");
    // By the till's name instead of its hash.
    ASSERT_EQ(AddOrder(Order("K2"), {"--till", "Front till"}), 0) << FErr;

    // Sent as queued, oldest first, with every sync until the till reports; a request without
    // outcomes gets no accepted keys.
    for (int Sync = 0; Sync < 2; ++Sync) {
        const TOrderedJson Answer = this->Sync();
        EXPECT_EQ(OrderKeys(Answer), (std::vector<std::string>{" K1 ", "K2"}));
        EXPECT_EQ(Answer["online_orders"][0]["lines"][0]["name"], "Burger");
        EXPECT_FALSE(Answer.contains("accepted_online_order_keys"));
    }
    EXPECT_EQ(Listed(), (std::vector<std::string>{"K1|QUEUED|0|", "K2|QUEUED|0|"}));
    ASSERT_EQ(Command({"order", "list", "--email", ORDERS_EMAIL}), 0);
    EXPECT_NE(FOut.find(R"("till_name":"Front till","order_key":"K1","queued_at":")"),
              std::string::npos)
        << FOut;

    // K1 stored at the till; an outcome for a key never queued is kept and accepted too, so
    // the till stops sending it; one the service cannot read is not accepted.
    const std::string Stored = "Stored as bill 1. Kitchen/order ticket printed.";
    const TOrderedJson Outcomes = {
        {"online_order_acknowledgements",
         {Outcome("K1", "RECEIVED", 1, Stored),
          Outcome("X9", "REJECTED", 0, "Unknown."),
          {{"order_key", "K3"}, {"status", "RECEIVED"}, {"local_bill_id", "1"}},
          {{"status", "RECEIVED"}}}}};
    TOrderedJson Answer = Sync(Outcomes);
    EXPECT_EQ(Answer["accepted_online_order_keys"], TOrderedJson({"K1", "X9"}));
    EXPECT_EQ(OrderKeys(Answer), std::vector<std::string>{"K2"});
    // The answer was lost: the same outcomes again are accepted again and kept once.
    EXPECT_EQ(Sync(Outcomes)["accepted_online_order_keys"], TOrderedJson({"K1", "X9"}));
    EXPECT_EQ(FService->Store().OnlineOrderOutcomes(1, "K1"),
              std::vector<std::string>{"RECEIVED|1|" + Stored});

    // A later outcome of the same order (a reprint) is heard as well; K2 is refused.
    const std::string Reprinted = Stored + " Manual kitchen ticket reprint completed.";
    Answer = Sync({{"online_order_acknowledgements",
                    {Outcome("K1", "RECEIVED", 1, Reprinted),
                     Outcome("K2", "REJECTED", 0, "The online order has no bill details.")}}});
    EXPECT_EQ(Answer, TOrderedJson({{"ok", true}, {"accepted_online_order_keys", {"K1", "K2"}}}));
    EXPECT_EQ(FService->Store().OnlineOrderOutcomes(1, "K1"),
              (std::vector<std::string>{"RECEIVED|1|" + Stored, "RECEIVED|1|" + Reprinted}));
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"K1|RECEIVED|1|" + Reprinted,
                                        "K2|REJECTED|0|The online order has no bill details."}));
    EXPECT_EQ(Sync(), TOrderedJson({{"ok", true}}));
    // A key reported on stays taken.
    EXPECT_EQ(AddOrder(R"({"order_key":"K1"})"), 1);
}

TEST_P(TOnlineOrderServiceTest, AnAnswerCarriesAHundredOrdersAndTheRestFollow)
{
    TBackOfficeTill Till;
    ASSERT_TRUE(FService->Store().FindTill(ORDERS_EMAIL, ORDERS_HASH, Till));
    for (int Index = 1; Index <= 101; ++Index)
        FService->Store().QueueOnlineOrder(ORDERS_EMAIL, ORDERS_HASH, "K" + std::to_string(Index),
                                           R"({"order_key":"K)" + std::to_string(Index) + "\"}");
    TOrderedJson Answer = Sync();
    ASSERT_EQ(OrderKeys(Answer).size(), 100u);
    EXPECT_EQ(OrderKeys(Answer).front(), "K1");
    TOrderedJson Outcomes = TOrderedJson::array();
    for (const std::string &Key : OrderKeys(Answer))
        Outcomes.push_back(Outcome(Key, "RECEIVED", 1, "Stored."));
    Answer = Sync({{"online_order_acknowledgements", Outcomes}});
    EXPECT_EQ(Answer["accepted_online_order_keys"].size(), 100u);
    EXPECT_EQ(OrderKeys(Answer), std::vector<std::string>{"K101"});
}

TEST_P(TOnlineOrderServiceTest, AnOrderTheServiceCannotSendIsRefusedWithItsReason)
{
    FService->Store().AddTill(ORDERS_EMAIL, std::string(64, 'b'), "Bar");
    FService->Store().AddTill(ORDERS_EMAIL, std::string(64, 'c'), "Bar");
    ASSERT_EQ(AddOrder(Order("K1")), 0);
    const struct {
        const char *Name;
        std::string Text;
        std::vector<std::string> Till;
        const char *Message;
    } Cases[] = {
        {"not JSON",
         "{\"order_key\":",
         {"--machine-hash", ORDERS_HASH},
         "The order is not valid JSON."},
        {"an array",
         "[{\"order_key\":\"K5\"}]",
         {"--machine-hash", ORDERS_HASH},
         "The order is not a JSON object."},
        {"no key",
         "{\"bill\":{}}",
         {"--machine-hash", ORDERS_HASH},
         "The order has no \"order_key\" text."},
        {"blank key",
         "{\"order_key\":\"  \"}",
         {"--machine-hash", ORDERS_HASH},
         "The order has no \"order_key\" text."},
        {"number key",
         "{\"order_key\":5}",
         {"--machine-hash", ORDERS_HASH},
         "The order has no \"order_key\" text."},
        {"too large",
         "{\"order_key\":\"K5\",\"notes\":\"" + std::string(256 * 1024, 'x') + "\"}",
         {"--machine-hash", ORDERS_HASH},
         "The order is larger than 256 KiB."},
        {"unknown till",
         Order("K5"),
         {"--till", "Kitchen"},
         "The account has no till with this machine hash or name."},
        {"a shared name",
         Order("K5"),
         {"--till", "Bar"},
         "More than one till of the account has this name; give its machine hash."},
        {"queued already",
         Order("K1"),
         {"--machine-hash", UpperText(ORDERS_HASH)},
         "An order with this key is queued for the till already."},
    };
    for (const auto &Case : Cases) {
        EXPECT_EQ(AddOrder(Case.Text, Case.Till), 1) << Case.Name;
        EXPECT_EQ(FErr, std::string(Case.Message) + "\n") << Case.Name;
    }
    const std::string File = FDir.Path() + "order.json";
    EXPECT_EQ(Command({"order", "add", "--email", "nobody@example.com", "--machine-hash",
                       ORDERS_HASH, "--file", File}),
              1);
    EXPECT_EQ(FErr, "There is no account with this e-mail address.\n");
    // A till named twice over, or not at all, is a usage error.
    EXPECT_EQ(Command({"order", "add", "--email", ORDERS_EMAIL, "--file", File}), 2);
    EXPECT_EQ(Command({"order", "add", "--email", ORDERS_EMAIL, "--till", "Bar", "--machine-hash",
                       ORDERS_HASH, "--file", File}),
              2);
    EXPECT_EQ(Listed(), std::vector<std::string>{"K1|QUEUED|0|"});

    // Outcomes in the wrong form refuse the request as any malformed section does.
    EXPECT_EQ(Sync({{"online_order_acknowledgements", {{"order_key", "K1"}}}}),
              TOrderedJson({{"ok", false}, {"message", std::string(REFUSAL_MALFORMED)}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, TOnlineOrderServiceTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

} // namespace
