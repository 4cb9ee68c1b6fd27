// Configuration deployments in the back-office service: queued by `deploy` from another till's
// last snapshot or a file, sent with every sync until the till acknowledges, and the
// acknowledgement kept and listed; on each store engine (PostgreSQL where the run provides one).
#include "uBackOfficeServer.h"
#include "uBackOfficeServiceFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using TOrderedJson = nlohmann::ordered_json;
// The fixture registers FRONT as the account's own till, listed as "Front till". BACK is a second
// 64-character machine hash that SetUp adds as "Back till" of the same account.
const char DEPLOYMENT_EMAIL[] = "owner@example.com";
const char FRONT[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string BACK(64, 'b');

class TDeploymentServiceTest : public TServiceAccountTest {
protected:
    TDeploymentServiceTest() : TServiceAccountTest(DEPLOYMENT_EMAIL, FRONT) {}
    // The back till is added only when the base setup did not skip the test, for example for an
    // engine the run does not provide.
    void SetUp() override
    {
        TServiceAccountTest::SetUp();
        if (!IsSkipped())
            FService->Store().AddTill(DEPLOYMENT_EMAIL, BACK, "Back till");
    }

    // `deploy` to the front till from AFrom ("--from-till NAME" or "--file" with AText).
    int Deploy(const std::vector<std::string> &AFrom, const std::string &AText = "",
               const std::vector<std::string> &ATill = {"--till", "Front till"})
    {
        // The arguments are built in the order command, account, target till, source. ATill
        // defaults to naming the front till, and "--machine-hash HASH" may replace it.
        std::vector<std::string> Args = {"deploy", "--email", DEPLOYMENT_EMAIL};
        Args.insert(Args.end(), ATill.begin(), ATill.end());
        Args.insert(Args.end(), AFrom.begin(), AFrom.end());
        // A one-element AFrom is taken to be "--file": AText is written to configuration.json in
        // FDir and that path follows the flag. A two-element AFrom such as "--from-till NAME"
        // passes through unchanged. Every file deploy rewrites the same path.
        if (AFrom.size() == 1) {
            Args.push_back(FDir.Path() + "configuration.json");
            WriteFileText(Args.back(), AText);
        }
        return Command(Args);
    }
    // Builds the "settings_ack" part of a sync body, the way a till reports applying or failing
    // deployment AId.
    static TOrderedJson Acknowledgement(int64_t AId, const std::string &AStatus,
                                        const std::string &AMessage)
    {
        return {
            {"settings_ack", {{"deployment_id", AId}, {"status", AStatus}, {"message", AMessage}}}};
    }
    // `deploy list`: "id|till|source|status|message" per deployment.
    std::vector<std::string> Listed()
    {
        // Each output line is one JSON object. The checks hold for every deployment: queued_at is
        // always set, and acknowledged_at is empty exactly when the status is still QUEUED.
        EXPECT_EQ(Command({"deploy", "list", "--email", DEPLOYMENT_EMAIL}), 0) << FErr;
        std::vector<std::string> Lines;
        size_t Start = 0;
        // Only newline-terminated lines are parsed; any text after the last newline is ignored.
        for (size_t End; (End = FOut.find('\n', Start)) != std::string::npos; Start = End + 1) {
            const TOrderedJson Line = TOrderedJson::parse(FOut.substr(Start, End - Start));
            EXPECT_FALSE(Line["queued_at"].get<std::string>().empty());
            EXPECT_EQ(Line["acknowledged_at"].get<std::string>().empty(),
                      Line["status"] == "QUEUED");
            // The flattened form keeps an empty message as a trailing bar. An unacknowledged file
            // deployment to the front till reads "1|Front till|file|QUEUED|".
            Lines.push_back(
                std::to_string(Line["deployment_id"].get<int64_t>()) + "|" +
                Line["till_name"].get<std::string>() + "|" + Line["source"].get<std::string>() +
                "|" + Line["status"].get<std::string>() + "|" + Line["message"].get<std::string>());
        }
        return Lines;
    }

    // Holds the configuration files Deploy writes and lives as long as the fixture.
    TTempDir FDir;
};

TEST_P(TDeploymentServiceTest, ADeploymentGoesWithEverySyncUntilTheTillAcknowledgesIt)
{
    // Deployment ids count from 1 per store, so this one is 1 and the back till's below is 2.
    ASSERT_EQ(Deploy({"--file"}, R"({"preferences":{"till_name":"Front"}})"), 0) << FErr;
    EXPECT_EQ(FOut, "Deployment 1 queued; the till applies it with its next sync.\n");
    // Another for the back till does not go to the front one.
    ASSERT_EQ(Deploy({"--file"}, R"({"kiosk_mode":true})", {"--machine-hash", BACK}), 0) << FErr;

    // A deployment is sent as its id with the deployed object under "values", unchanged.
    const TOrderedJson Settings = {{"deployment_id", 1},
                                   {"values", {{"preferences", {{"till_name", "Front"}}}}}};
    // Two syncs with no acknowledgement both carry deployment 1, so it is resent rather than sent
    // once.
    for (int Sync = 0; Sync < 2; ++Sync) {
        const TOrderedJson Answer = this->Sync();
        EXPECT_EQ(Answer["settings"], Settings);
        EXPECT_FALSE(Answer.contains("acknowledged_deployment_id"));
    }
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"1|Front till|file|QUEUED|", "2|Back till|file|QUEUED|"}));

    // Acknowledged: stored, its id answered and nothing sent; a lost answer's acknowledgement
    // sent again is answered again.
    const std::string Applied = "Configuration applied by Windows till.";
    // The second pass stands for a till whose first answer was lost. Both get the id back and
    // neither gets settings.
    for (int Sync = 0; Sync < 2; ++Sync)
        EXPECT_EQ(this->Sync(Acknowledgement(1, "APPLIED", Applied)),
                  TOrderedJson({{"ok", true}, {"acknowledged_deployment_id", 1}}));
    // With 1 acknowledged and 2 belonging to the back till, the front till has nothing queued.
    EXPECT_EQ(Sync(), TOrderedJson({{"ok", true}}));
    // A failure is kept as the till words it and the deployment is not sent again; the next
    // one queued follows in the same answer.
    ASSERT_EQ(Deploy({"--file"}, R"({"restaurant_tables":[]})"), 0) << FErr;
    ASSERT_EQ(Deploy({"--file"}, R"({"users":[]})"), 0) << FErr;
    // Deployments 3 and 4 are queued. Failing 3 answers with its id, and the same answer already
    // carries 4 as the next settings.
    TOrderedJson Answer = Sync(Acknowledgement(3, "FAILED", "Bad sales."));
    EXPECT_EQ(Answer["acknowledged_deployment_id"], 3);
    EXPECT_EQ(Answer["settings"]["deployment_id"], 4);
    // An acknowledgement of another till's deployment, or of one never made, is answered so the
    // till clears it, but stored nowhere; one in the wrong form is ignored.
    Answer = Sync(Acknowledgement(2, "APPLIED", "Taken."));
    // Deployment 2 is the back till's: the front till gets its id back, but the final listing
    // still shows 2 as QUEUED.
    EXPECT_EQ(Answer["acknowledged_deployment_id"], 2);
    EXPECT_EQ(Sync(Acknowledgement(99, "APPLIED", ""))["acknowledged_deployment_id"], 99);
    // Wrong forms are id 0, an empty status and an id sent as a string. None is answered with an
    // id, and 4 is still sent each time.
    for (const TOrderedJson &Wrong : {Acknowledgement(0, "APPLIED", ""), Acknowledgement(4, "", ""),
                                      TOrderedJson({{"settings_ack", {{"deployment_id", "4"}}}})}) {
        Answer = Sync(Wrong);
        EXPECT_TRUE(Answer["ok"]) << Wrong;
        EXPECT_FALSE(Answer.contains("acknowledged_deployment_id")) << Wrong;
        EXPECT_EQ(Answer["settings"]["deployment_id"], 4) << Wrong;
    }
    // Deployments are listed in id order, with 3 holding the till's failure message word for word.
    EXPECT_EQ(Listed(), (std::vector<std::string>{
                            "1|Front till|file|APPLIED|" + Applied, "2|Back till|file|QUEUED|",
                            "3|Front till|file|FAILED|Bad sales.", "4|Front till|file|QUEUED|"}));
}

TEST_P(TDeploymentServiceTest, AnotherTillsLastSnapshotIsDeployed)
{
    // The back till sends First, Second and then First again; the deployment must carry the last
    // snapshot, First, not the latest distinct one.
    const TOrderedJson First = {{"core", {{"till_name", "Back"}}},
                                {"printers", TOrderedJson::array()}};
    const TOrderedJson Second = {{"core", {{"till_name", "Back two"}}}};
    // The back till went to a second configuration and back to its first: the first is the one
    // it runs now.
    for (const TOrderedJson &Snapshot : {First, Second, First})
        ASSERT_TRUE(Sync({{"settings_snapshot", Snapshot}}, BACK)["ok"]);
    ASSERT_EQ(Deploy({"--from-till", "Back till"}), 0) << FErr;
    // Sync() with no hash is the front till's, which receives the back till's snapshot as
    // deployment 1.
    EXPECT_EQ(Sync()["settings"], TOrderedJson({{"deployment_id", 1}, {"values", First}}));
    // A till source is listed as "till" followed by the source till's name.
    EXPECT_EQ(Listed(), std::vector<std::string>{"1|Front till|till Back till|QUEUED|"});
}

TEST_P(TDeploymentServiceTest, ADeploymentTheServiceCannotQueueIsRefusedWithItsReason)
{
    // Two tills named "Bar" with different hashes make a name that is no longer unique within the
    // account.
    FService->Store().AddTill(DEPLOYMENT_EMAIL, std::string(64, 'c'), "Bar");
    FService->Store().AddTill(DEPLOYMENT_EMAIL, std::string(64, 'd'), "Bar");
    // Text is written to the file only for "--file" cases, Till is the target arguments, and
    // Message is the exact stderr line expected.
    const struct {
        const char *Name;
        std::vector<std::string> From;
        std::string Text;
        std::vector<std::string> Till;
        const char *Message;
    } Cases[] = {
        {"not JSON",
         {"--file"},
         "{\"core\":",
         {"--till", "Front till"},
         "The configuration is not valid JSON."},
        {"an array",
         {"--file"},
         "[]",
         {"--till", "Front till"},
         "The configuration is not a JSON object."},
        {"unknown till",
         {"--file"},
         R"({"till_name":"Bar"})",
         {"--till", "Kitchen"},
         "The account has no till with this machine hash or name."},
        {"a shared name",
         {"--file"},
         R"({"till_name":"Bar"})",
         {"--till", "Bar"},
         "More than one till of the account has this name; give its machine hash."},
        // What a till would take as done while it changed nothing the file names.
        {"a misspelt preference",
         {"--file"},
         R"({"preferences":{"daily_reconcilation_enabled":true}})",
         {"--till", "Front till"},
         "The configuration names what the till does not take: "
         "preferences.daily_reconcilation_enabled."},
        {"an unknown section and a misspelt flat preference",
         {"--file"},
         R"({"charge_vat":false,"loyalty_cards":[],"vat_rat":5})",
         {"--till", "Front till"},
         "The configuration names what the till does not take: loyalty_cards, vat_rat."},
        {"a flat preference beside preferences without it",
         {"--file"},
         R"({"preferences":{"till_name":"Bar"},"till_name":"Bar","kiosk_mode":true})",
         {"--till", "Front till"},
         "The configuration names what the till does not take: kiosk_mode."},
        {"an empty object",
         {"--file"},
         "{}",
         {"--till", "Front till"},
         "The configuration names no section or preference: nothing to deploy."},
        {"an empty file",
         {"--file"},
         " \n",
         {"--till", "Front till"},
         "The configuration names no section or preference: nothing to deploy."},
        {"only what deploys nothing",
         {"--file"},
         R"({"schema_version":9,"menu_layout_format":"ZELKO_GRID_16X10_V1","preferences":{}})",
         {"--till", "Front till"},
         "The configuration names no section or preference: nothing to deploy."},
        {"unknown source",
         {"--from-till", "Kitchen"},
         "",
         {"--till", "Front till"},
         "The account has no till with this machine hash or name."},
        {"source without snapshot",
         {"--from-till", "Back till"},
         "",
         {"--till", "Front till"},
         "The source till has sent no configuration yet."},
    };
    // Every refused case exits 1 and prints its reason followed by a single newline.
    for (const auto &Case : Cases) {
        EXPECT_EQ(Deploy(Case.From, Case.Text, Case.Till), 1) << Case.Name;
        EXPECT_EQ(FErr, std::string(Case.Message) + "\n") << Case.Name;
    }
    EXPECT_EQ(Command({"deploy", "--email", "nobody@example.com", "--till", "Front till",
                       "--from-till", "Back till"}),
              1);
    EXPECT_EQ(FErr, "There is no account with this e-mail address.\n");
    // A missing configuration file also exits 1; its message is not checked.
    EXPECT_EQ(Command({"deploy", "--email", DEPLOYMENT_EMAIL, "--till", "Front till", "--file",
                       FDir.Path() + "missing.json"}),
              1);
    // No source, or both, is a usage error, as is a till named twice over.
    EXPECT_EQ(Command({"deploy", "--email", DEPLOYMENT_EMAIL, "--till", "Front till"}), 2);
    EXPECT_EQ(Command({"deploy", "--email", DEPLOYMENT_EMAIL, "--till", "Front till", "--from-till",
                       "Bar", "--file", "x.json"}),
              2);
    EXPECT_EQ(Command({"deploy", "--email", DEPLOYMENT_EMAIL, "--till", "Bar", "--machine-hash",
                       FRONT, "--from-till", "Back till"}),
              2);
    // No refused command queued anything: the listing is empty and the front till's sync carries
    // no settings.
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(Sync(), TOrderedJson({{"ok", true}}));
}

// Each test runs once per engine. The name generator adds the engine string as the test-name
// suffix, giving for example ".../sqlite".
INSTANTIATE_TEST_SUITE_P(Engines, TDeploymentServiceTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

} // namespace
