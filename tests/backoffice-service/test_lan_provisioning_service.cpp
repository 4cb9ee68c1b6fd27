// The LAN exchange of an account's till group in the back-office service: turned on, rotated
// and turned off by the `lan` commands, its "lan_sync" object in every sync answer to a till
// of that group as the till's own checks read it, and its keys in no output, log or listing;
// on each store engine (PostgreSQL where the run provides one).
#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServer.h"
#include "uBackOfficeServiceFixture.h"
#include "uLanAttendanceProvisioning.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using TOrderedJson = nlohmann::ordered_json;
const char LAN_EMAIL[] = "owner@example.com";
const char LAN_HASH[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string LAN_BACK(64, 'b');
constexpr int GROUP = 3;

// A configuration snapshot as the till sends it, naming its till group in both places.
TOrderedJson Snapshot(int AGroup)
{
    return {{"schema_version", 9},
            {"preferences", {{"till_name", "Front"}, {"till_group_number", AGroup}}},
            {"till_name", "Front"},
            {"till_group_number", AGroup}};
}

class TLanProvisioningServiceTest : public TServiceAccountTest {
protected:
    TLanProvisioningServiceTest() : TServiceAccountTest(LAN_EMAIL, LAN_HASH) {}
    void SetUp() override
    {
        TServiceAccountTest::SetUp();
        if (!IsSkipped())
            FService->Store().AddTill(LAN_EMAIL, LAN_BACK, "Back till");
    }

    // `lan AVerb` for the till group; its exit code, with all it printed kept.
    int Lan(const std::string &AVerb, int AGroup = GROUP)
    {
        const int Code =
            Command({"lan", AVerb, "--email", LAN_EMAIL, "--group", std::to_string(AGroup)});
        FPrinted += FOut + FErr;
        return Code;
    }
    // The "lan_sync" of the answer to a sync of the till whose configuration names AGroup;
    // null when the answer has none.
    TOrderedJson LanOf(int AGroup, const std::string &AMachineHash = std::string())
    {
        const TOrderedJson Answer = Sync({{"settings_snapshot", Snapshot(AGroup)}}, AMachineHash);
        EXPECT_EQ(Answer["ok"], true);
        return Answer.contains("lan_sync") ? Answer["lan_sync"] : TOrderedJson();
    }
    // The object as the till checks it now: "ROLE key-id" per key, current first.
    static std::vector<std::string> TillReads(const TOrderedJson &ALan, int AGroup = GROUP)
    {
        TLanAttendanceProvisioning Provisioning;
        std::string Error;
        EXPECT_EQ(CheckLanAttendanceProvisioning(nlohmann::json::parse(ALan.dump()), AGroup,
                                                 LanSyncUnixMsNow(SystemClock()), Provisioning,
                                                 Error),
                  lpcValid)
            << Error << " " << ALan.dump();
        std::vector<std::string> Keys;
        for (const TLanSyncKey &Key : Provisioning.KeyRing)
            Keys.push_back((Key.Role == lskrCurrent ? "CURRENT " : "PREVIOUS ") + Key.KeyId);
        LanSyncWipeKeyRing(Provisioning.KeyRing);
        return Keys;
    }
    // `lan show`: one line per till group.
    std::vector<TOrderedJson> Shown()
    {
        EXPECT_EQ(Command({"lan", "show", "--email", LAN_EMAIL}), 0) << FErr;
        FPrinted += FOut + FErr;
        std::vector<TOrderedJson> Lines;
        size_t Start = 0;
        for (size_t End; (End = FOut.find('\n', Start)) != std::string::npos; Start = End + 1)
            Lines.push_back(TOrderedJson::parse(FOut.substr(Start, End - Start)));
        return Lines;
    }

    std::string FPrinted; // everything the commands printed
};

TEST_P(TLanProvisioningServiceTest, AnExchangeTurnedOnGoesToEveryTillOfItsGroupAndNoOther)
{
    // No exchange: the answer is as it always was.
    EXPECT_EQ(Sync({{"settings_snapshot", Snapshot(GROUP)}}), TOrderedJson({{"ok", true}}));

    ASSERT_EQ(Lan("on"), 0) << FErr;
    EXPECT_NE(FOut.find("LAN exchange on for till group 3"), std::string::npos) << FOut;
    EXPECT_EQ(Lan("on"), 1);
    EXPECT_NE(FErr.find("is on already"), std::string::npos) << FErr;

    const TOrderedJson Front = LanOf(GROUP);
    ASSERT_TRUE(Front.is_object());
    EXPECT_EQ(Front["available"], true);
    EXPECT_EQ(Front["protocol_version"], 1);
    EXPECT_EQ(Front["till_group_number"], GROUP);
    const std::vector<std::string> Keys = TillReads(Front);
    ASSERT_EQ(Keys.size(), 1u);
    EXPECT_EQ(Keys[0].rfind("CURRENT key-", 0), 0u) << Keys[0];
    // Every till of the group gets the same site and key, with every sync.
    EXPECT_EQ(LanOf(GROUP, LAN_BACK), Front);
    EXPECT_EQ(LanOf(GROUP), Front);

    // A till of another group, a request without a configuration, another account's till of
    // the same group: nothing.
    EXPECT_TRUE(LanOf(GROUP + 1).is_null());
    EXPECT_FALSE(Sync().contains("lan_sync"));
    const std::string OtherHash(64, 'c');
    const std::string OtherCode = FService->AddAccountAndTill("other@example.com", OtherHash);
    TOrderedJson Other = {{"action", "sync"},
                          {"email", "other@example.com"},
                          {"account_code", OtherCode},
                          {"machine_hash", OtherHash},
                          {"settings_snapshot", Snapshot(GROUP)}};
    std::string Line;
    EXPECT_EQ(HandleBackOfficeRequest(FService->Store(), Other.dump(), Line), "{\"ok\":true}");

    // Refused: an unknown account, a group outside 1 to 9999.
    EXPECT_EQ(Command({"lan", "on", "--email", "nobody@example.com", "--group", "3"}), 1);
    for (const char *Group : {"0", "10000", "x", "-1"}) {
        for (const char *Verb : {"on", "rotate", "off"}) {
            EXPECT_EQ(Command({"lan", Verb, "--email", LAN_EMAIL, "--group", Group}), 2) << Group;
            EXPECT_EQ(FErr, "Till groups run from 1 to 9999.\n") << Group;
        }
    }
}

TEST_P(TLanProvisioningServiceTest, ARotationKeepsThePreviousKeyForADayAndOffEndsTheExchange)
{
    ASSERT_EQ(Lan("on"), 0) << FErr;
    const TOrderedJson First = LanOf(GROUP);
    const std::string FirstId = First["keys"][0]["key_id"];

    ASSERT_EQ(Lan("rotate"), 0) << FErr;
    const TOrderedJson Second = LanOf(GROUP);
    const std::vector<std::string> Keys = TillReads(Second);
    ASSERT_EQ(Keys.size(), 2u);
    EXPECT_EQ(Keys[1], "PREVIOUS " + FirstId);
    EXPECT_NE(Keys[0], "CURRENT " + FirstId);
    EXPECT_EQ(Second["site_id"], First["site_id"]);
    // The previous key is the one the tills had, until a day from now.
    EXPECT_EQ(Second["keys"][1]["key_base64"], First["keys"][0]["key_base64"]);
    EXPECT_NE(Second["keys"][0]["key_base64"], First["keys"][0]["key_base64"]);
    const std::time_t Expires = LanUtcTime(Second["keys"][1]["expires_at"].get<std::string>());
    EXPECT_GT(Expires, std::time(nullptr) + 23 * 3600);
    EXPECT_LT(Expires, std::time(nullptr) + 25 * 3600);
    EXPECT_EQ(Second["keys"][0]["expires_at"], "");

    // Another rotation drops the oldest key.
    ASSERT_EQ(Lan("rotate"), 0) << FErr;
    const std::vector<std::string> Third = TillReads(LanOf(GROUP));
    ASSERT_EQ(Third.size(), 2u);
    EXPECT_EQ(Third[1], "PREVIOUS " + Keys[0].substr(8));

    std::vector<TOrderedJson> Listed = Shown();
    ASSERT_EQ(Listed.size(), 1u);
    EXPECT_EQ(Listed[0]["till_group_number"], GROUP);
    EXPECT_EQ(Listed[0]["available"], true);
    EXPECT_EQ(Listed[0]["site_id"], First["site_id"]);
    ASSERT_EQ(Listed[0]["keys"].size(), 2u);
    EXPECT_EQ(Listed[0]["keys"][1]["key_id"], Keys[0].substr(8));
    EXPECT_EQ(Listed[0]["keys"][1]["role"], "PREVIOUS");

    ASSERT_EQ(Lan("off"), 0) << FErr;
    const TOrderedJson Off = LanOf(GROUP);
    EXPECT_EQ(Off,
              TOrderedJson(
                  {{"available", false}, {"protocol_version", 1}, {"till_group_number", GROUP}}));
    TLanAttendanceProvisioning Provisioning;
    std::string Error;
    EXPECT_EQ(CheckLanAttendanceProvisioning(nlohmann::json::parse(Off.dump()), GROUP,
                                             LanSyncUnixMsNow(SystemClock()), Provisioning, Error),
              lpcUnavailable);
    Listed = Shown();
    ASSERT_EQ(Listed.size(), 1u);
    EXPECT_EQ(Listed[0]["available"], false);
    EXPECT_TRUE(Listed[0]["keys"].empty());
    EXPECT_EQ(Lan("rotate"), 1);
    EXPECT_EQ(Lan("off"), 1);

    // On again: a new site, so no till takes the old one's events for its own.
    ASSERT_EQ(Lan("on"), 0) << FErr;
    const TOrderedJson Again = LanOf(GROUP);
    EXPECT_NE(Again["site_id"], First["site_id"]);
    EXPECT_EQ(TillReads(Again).size(), 1u);
}

TEST_P(TLanProvisioningServiceTest, KeysAreInNoLogOrOutputAndTheStoreIsTheServicesAlone)
{
    const TBackOfficePost Post = FService->TillPost();
    ASSERT_EQ(Lan("on"), 0) << FErr;
    ASSERT_EQ(Lan("rotate"), 0) << FErr;
    std::vector<std::string> Sent;
    for (const std::string &Hash : {std::string(LAN_HASH), LAN_BACK}) {
        const TOrderedJson Document = {{"action", "sync"},
                                       {"email", LAN_EMAIL},
                                       {"account_code", FCode},
                                       {"machine_hash", Hash},
                                       {"settings_snapshot", Snapshot(GROUP)}};
        std::string Answer;
        std::string Error;
        ASSERT_TRUE(Post("/api/backoffice-sync.php", Document.dump(), Answer, Error)) << Error;
        const TOrderedJson Parsed = TOrderedJson::parse(Answer);
        for (const TOrderedJson &Key : Parsed["lan_sync"]["keys"])
            Sent.push_back(Key["key_base64"]);
    }
    ASSERT_EQ(Sent.size(), 4u);
    Shown();
    bool Logged = false;
    for (const std::string &Line : FService->LogLines()) {
        Logged = Logged || Line.find("LAN keys of till group 3 sent") != std::string::npos;
        for (const std::string &Key : Sent)
            EXPECT_EQ(Line.find(Key), std::string::npos) << Line;
    }
    EXPECT_TRUE(Logged);
    for (const std::string &Key : Sent) {
        EXPECT_EQ(FPrinted.find(Key), std::string::npos) << FPrinted;
        EXPECT_EQ(FPrinted.find(Key.substr(0, 16)), std::string::npos) << FPrinted;
    }

    const std::string &Store = FService->StoreText();
    if (Store.rfind("sqlite:", 0) == 0) {
        for (const char *Suffix : {"", "-wal"}) {
            struct stat Status {};
            ASSERT_EQ(stat((Store.substr(7) + Suffix).c_str(), &Status), 0) << Suffix;
            EXPECT_EQ(Status.st_mode & 077, 0u) << Suffix;
        }
    } else {
        pqxx::connection Connection(Store.substr(11));
        pqxx::nontransaction Work(Connection);
        EXPECT_FALSE(Work.exec("SELECT has_table_privilege('public', 'lan_keys', 'SELECT')")[0][0]
                         .as<bool>());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TLanProvisioningServiceTest,
                         testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

// A till reads the previous key's expiry in its own clock, up to 14 hours ahead of UTC, and
// refuses the whole object once that key has expired there: the key goes only while more
// than 14 hours of it are left.
TEST(LanProvisioningAnswer, ThePreviousKeyGoesOnlyWhileNoTillCanHaveSeenItExpire)
{
    const std::time_t Now = 1714557600; // 2024-05-01T10:00:00Z
    const struct {
        std::string Expires;
        size_t Keys;
    } Cases[] = {
        {LanUtcText(Now + 24 * 3600), 2},
        {LanUtcText(Now + 14 * 3600 + 1), 2},
        {LanUtcText(Now + 14 * 3600), 1},
        {LanUtcText(Now + 3600), 1},
        {LanUtcText(Now - 3600), 1},
        {"", 1},
        {"tomorrow", 1},
    };
    for (const auto &Case : Cases) {
        TLanExchange Exchange;
        Exchange.TillGroupNumber = 2;
        Exchange.SiteId = "site-0001";
        Exchange.Available = true;
        Exchange.Keys = {{"key-b", "CURRENT", "QkJCQg==", "2024-05-01T09:00:00Z", ""},
                         {"key-a", "PREVIOUS", "QUFBQQ==", "2024-04-01T09:00:00Z", Case.Expires}};
        const TOrderedJson Answer =
            TOrderedJson::parse(WithLanProvisioningKeys("{\"ok\":true,\"x\":1}", Exchange, Now));
        EXPECT_EQ(Answer["x"], 1);
        ASSERT_EQ(Answer["lan_sync"]["keys"].size(), Case.Keys) << Case.Expires;
        EXPECT_EQ(Answer["lan_sync"]["keys"][0]["key_id"], "key-b");
    }
    EXPECT_EQ(LanUtcText(Now), "2024-05-01T10:00:00Z");
    EXPECT_EQ(LanUtcTime("2024-05-01T10:00:00Z"), Now);
}

} // namespace
