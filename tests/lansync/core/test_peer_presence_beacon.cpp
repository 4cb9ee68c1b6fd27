// Beacons read into the peer table on a test clock: which datagrams enter, when signed sync
// fields count, replays, restarts and expiry; and the sync configuration's refusals.
#include "uLanSyncTestSupport.h"
#include "uPeerPresenceBeacon.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace {

// Shared test clock in Unix milliseconds. A beacon built with the default sent-at is 0 ms old when
// received at this time.
constexpr int64_t BEACON_NOW_MS = 1714555800000;

// Enabled sync configuration for the lettered test till, with one key from LanTestKey. Left
// unchanged, it passes CheckPresenceConfig, as the first refusal case shows.
TLanSyncPeerPresenceConfig SyncConfig(char ALetter)
{
    const TLanSyncNodeIdentity Till = LanTestTill(ALetter);
    TLanSyncPeerPresenceConfig Config;
    Config.Enabled = true;
    Config.SyncSiteId = Till.SiteId;
    Config.TillGroupNumber = Till.TillGroupNumber;
    Config.InstanceId = Till.InstanceId;
    Config.BootNonce = Till.BootNonce;
    Config.EventGeneration = Till.EventGeneration;
    Config.KeyRing.push_back(LanTestKey());
    return Config;
}

// Presence identity of the lettered till. The site id comes from one fixed email, so all lettered
// tills share a site.
TLanPresenceSelf Self(char ALetter)
{
    const TLanSyncNodeIdentity Till = LanTestTill(ALetter);
    return {LanPresenceSiteId("owner@example.com"),
            Till.TillGroupNumber,
            Till.DeviceId,
            "PC-" + std::string(1, ALetter),
            "Till " + std::string(1, ALetter),
            "Bar"};
}

// Till B's signed beacon as JSON, for a case to change.
nlohmann::json PeerBeacon(int64_t ASentAt = BEACON_NOW_MS,
                          const TLanSyncPeerPresenceConfig &AConfig = SyncConfig('b'))
{
    // Builds the signed beacon text and parses it, so a case can edit fields after signing.
    return nlohmann::json::parse(BuildPresenceBeacon(Self('b'), AConfig, ASentAt));
}

// Holds till A's peer table and sync configuration. Each Receive reads one datagram as till A and
// merges it.
class TPresenceTableTest : public testing::Test {
protected:
    // Reads the datagram as till A would at the tick and merges it; false when dropped.
    bool Receive(const std::string &ABytes, uint64_t ATick = 1000, int64_t ANow = BEACON_NOW_MS)
    {
        TPeerUpdate Update;
        if (!ReadPresenceDatagram(ABytes, "192.0.2.7", Self('a'), FConfig, ATick, ANow,
                                  "2024-05-01 09:30:00", Update))
            return false;
        MergePeerUpdate(FTable, Update);
        return true;
    }
    bool Receive(const nlohmann::json &ABeacon, uint64_t ATick = 1000, int64_t ANow = BEACON_NOW_MS)
    {
        // dump sends the edited JSON as it is, so any field changed after signing reaches the
        // reader altered.
        return Receive(ABeacon.dump(), ATick, ANow);
    }
    // Returns the first row; at throws when the table is empty.
    const TLanPeerPresence &Peer() const { return FTable.at(0).Presence; }

    TLanSyncPeerPresenceConfig FConfig = SyncConfig('a');
    TPeerEntryArray FTable;
};

TEST(PresenceBeacon, CarriesSignedSyncFieldsOnlyWithAUsableConfiguration)
{
    const nlohmann::json Signed = PeerBeacon();
    EXPECT_EQ(Signed["capabilities"], nlohmann::json::array({"presence_v1", "attendance_sync_v1"}));
    EXPECT_EQ(Signed["sync_port"], 47778);
    EXPECT_EQ(Signed["platform"], "windows");
    EXPECT_EQ(Signed["app_version"], "1.23");
    EXPECT_EQ(Signed["key_id"], "key-2024-a");
    EXPECT_FALSE(Signed.value("sync_signature_base64", "").empty());

    // Three configurations, each unusable in one way: disabled, till group changed to 8, and no
    // current key. Each must yield a presence-only beacon without signature or sync port.
    TLanSyncPeerPresenceConfig Disabled = SyncConfig('b');
    Disabled.Enabled = false;
    TLanSyncPeerPresenceConfig OtherGroup = SyncConfig('b');
    OtherGroup.TillGroupNumber = 8;
    TLanSyncPeerPresenceConfig NoCurrent = SyncConfig('b');
    NoCurrent.KeyRing[0].Role = lskrPrevious;
    for (const auto &Config : {Disabled, OtherGroup, NoCurrent}) {
        const nlohmann::json Plain = PeerBeacon(BEACON_NOW_MS, Config);
        EXPECT_EQ(Plain["capabilities"], nlohmann::json::array({"presence_v1"}));
        EXPECT_FALSE(Plain.contains("sync_signature_base64"));
        EXPECT_FALSE(Plain.contains("sync_port"));
    }
}

TEST_F(TPresenceTableTest, DatagramCases)
{
    using TChange = std::function<void(nlohmann::json &)>;
    // Present says whether a row appears, and SyncCapable says whether the signed sync fields were
    // taken.
    struct TCase {
        const char *Name;
        TChange Change;
        bool Present;
        bool SyncCapable;
        // Till A's clock at receipt. A value below sent-at means the beacon claims a time ahead of
        // A's clock, and gaps up to 30000 ms either way still count.
        int64_t Now = BEACON_NOW_MS;
    };
    // These changes drop the datagram: a different protocol, message type, site or group;
    // capabilities without presence_v1; or a short, numeric or own (even capitalised) device id.
    // Changes to sync port, sync site, instance or generation only cost sync capability.
    const std::vector<TCase> Cases = {
        {"as sent", [](nlohmann::json &) {}, true, true},
        {"own echo", [](nlohmann::json &B) { B["device_id"] = "TILL-A-0001"; }, false, false},
        {"other group", [](nlohmann::json &B) { B["till_group"] = 8; }, false, false},
        {"other site", [](nlohmann::json &B) { B["site_id"] = LanPresenceSiteId("x@example.com"); },
         false, false},
        {"no presence_v1",
         [](nlohmann::json &B) {
             B["capabilities"] = nlohmann::json::array({"attendance_sync_v1"});
         },
         false, false},
        {"capabilities in capitals",
         [](nlohmann::json &B) {
             // Capability names match without regard to case, so this beacon is taken in full.
             B["capabilities"] = nlohmann::json::array({"PRESENCE_V1", "Attendance_Sync_V1"});
         },
         true, true},
        {"other protocol", [](nlohmann::json &B) { B["protocol"] = "zelko_lan2"; }, false, false},
        {"version as text", [](nlohmann::json &B) { B["protocol_version"] = "1"; }, false, false},
        {"other message", [](nlohmann::json &B) { B["message_type"] = "Presence"; }, false, false},
        {"short device id", [](nlohmann::json &B) { B["device_id"] = "t-1"; }, false, false},
        {"device id of a number", [](nlohmann::json &B) { B["device_id"] = 123456789; }, false,
         false},
        {"port 47779", [](nlohmann::json &B) { B["sync_port"] = 47779; }, true, false},
        {"no sync capability",
         [](nlohmann::json &B) { B["capabilities"] = nlohmann::json::array({"presence_v1"}); },
         true, false},
        {"other sync site", [](nlohmann::json &B) { B["sync_site_id"] = "site-0002"; }, true,
         false},
        {"this till's instance", [](nlohmann::json &B) { B["instance_id"] = "INST-A-0001"; }, true,
         false},
        {"tampered generation", [](nlohmann::json &B) { B["event_generation"] = "gen-b-0002"; },
         true, false},
        {"sent 30000 ms ahead", [](nlohmann::json &) {}, true, true, BEACON_NOW_MS - 30000},
        {"sent 30000 ms ago", [](nlohmann::json &) {}, true, true, BEACON_NOW_MS + 30000},
        {"sent 30001 ms ago", [](nlohmann::json &) {}, true, false, BEACON_NOW_MS + 30001},
        {"sent 30001 ms ahead", [](nlohmann::json &) {}, true, false, BEACON_NOW_MS - 30001},
    };
    for (const TCase &Case : Cases) {
        // Each case starts from an empty table, so a dropped datagram leaves size 0.
        FTable.clear();
        nlohmann::json Beacon = PeerBeacon();
        Case.Change(Beacon);
        Receive(Beacon, 1000, Case.Now);
        ASSERT_EQ(FTable.size(), Case.Present ? 1u : 0u) << Case.Name;
        if (Case.Present) {
            EXPECT_EQ(Peer().SyncCapable, Case.SyncCapable) << Case.Name;
            // SyncLastSeenTick takes the receive tick only when the sync fields were accepted, and
            // otherwise stays 0.
            EXPECT_EQ(FTable[0].SyncLastSeenTick, Case.SyncCapable ? 1000u : 0u) << Case.Name;
        }
    }
    // Empty text, an array, broken JSON, null, and an object holding only the protocol are all
    // refused.
    for (const char *Junk : {"", "[]", "{", "null", "{\"protocol\":\"zelko_lan\"}"})
        EXPECT_FALSE(Receive(std::string(Junk))) << Junk;
}

TEST_F(TPresenceTableTest, WithoutProvisioningEveryPeerStaysPresentOnly)
{
    // A default configuration leaves even a correctly signed peer present only.
    FConfig = TLanSyncPeerPresenceConfig();
    ASSERT_TRUE(Receive(PeerBeacon()));
    EXPECT_FALSE(Peer().SyncCapable);
}

TEST_F(TPresenceTableTest, AcceptedBeaconFillsTheRowWithCleanedTexts)
{
    nlohmann::json Beacon = PeerBeacon();
    // Expected: outer spaces trimmed and the CR and the LF each turned into a space, leaving two
    // spaces between the words.
    Beacon["till_name"] = "  Front\r\nTill  ";
    Beacon["location"] = "";
    // Over-long texts are cut to their limits: location_name from 170 to 160, platform from 40 to
    // 32.
    Beacon["location_name"] = std::string(170, 'x');
    Beacon["platform"] = std::string(40, 'p');
    ASSERT_TRUE(Receive(Beacon));
    EXPECT_EQ(Peer().DeviceId, "till-b-0001");
    EXPECT_EQ(Peer().TillName, "Front  Till");
    EXPECT_EQ(Peer().LocationName, std::string(160, 'x'));
    EXPECT_EQ(Peer().Platform, std::string(32, 'p'));
    EXPECT_EQ(Peer().Address, "192.0.2.7");
    EXPECT_EQ(Peer().LastSeenAt, "2024-05-01 09:30:00");
    EXPECT_EQ(Peer().SyncInstanceId, "inst-b-0001");
    EXPECT_EQ(Peer().SyncBootNonce, "boot-b-0001");
    EXPECT_EQ(Peer().SyncEventGeneration, "gen-b-0001");
    EXPECT_EQ(Peer().SyncKeyId, "key-2024-a");
    EXPECT_EQ(Peer().SyncPort, 47778);
    EXPECT_EQ(Peer().SyncSentAtUnixMs, BEACON_NOW_MS);
    // The limit of 3 counts bytes. After trimming, the text is two 2-byte UTF-8 characters, and
    // the cut keeps only the first rather than split the second.
    EXPECT_EQ(CleanPeerText("  \xC3\xA9\xC3\xA9 ", 3), "\xC3\xA9");
}

TEST_F(TPresenceTableTest, ReplayedSignatureRefreshesPresenceButNotSyncFields)
{
    ASSERT_TRUE(Receive(PeerBeacon(BEACON_NOW_MS), 1000));
    // With the same sent-at again, the presence tick moves to 5000, but the sync fields count as a
    // replay and keep tick 1000.
    ASSERT_TRUE(Receive(PeerBeacon(BEACON_NOW_MS), 5000));
    EXPECT_EQ(FTable[0].LastSeenTick, 5000u);
    EXPECT_EQ(FTable[0].SyncLastSeenTick, 1000u);
    // An older sent-at is also refused for sync. Only a strictly newer one (+1 ms, at tick 7000)
    // refreshes the sync fields.
    ASSERT_TRUE(Receive(PeerBeacon(BEACON_NOW_MS - 1), 6000));
    EXPECT_EQ(FTable[0].SyncLastSeenTick, 1000u);
    EXPECT_EQ(Peer().SyncSentAtUnixMs, BEACON_NOW_MS);
    ASSERT_TRUE(Receive(PeerBeacon(BEACON_NOW_MS + 1), 7000));
    EXPECT_EQ(FTable[0].SyncLastSeenTick, 7000u);
    EXPECT_EQ(Peer().SyncSentAtUnixMs, BEACON_NOW_MS + 1);
    EXPECT_EQ(FTable.size(), 1u);
}

TEST_F(TPresenceTableTest, NewBootNonceIsAcceptedEvenWithAnOlderSentAt)
{
    ASSERT_TRUE(Receive(PeerBeacon(BEACON_NOW_MS), 1000));
    TLanSyncPeerPresenceConfig Restarted = SyncConfig('b');
    // A new boot nonce is taken even though its beacon was sent 5000 ms before the held one.
    Restarted.BootNonce = "boot-b-0002";
    ASSERT_TRUE(Receive(PeerBeacon(BEACON_NOW_MS - 5000, Restarted), 2000));
    EXPECT_EQ(Peer().SyncBootNonce, "boot-b-0002");
    EXPECT_EQ(FTable[0].SyncLastSeenTick, 2000u);
}

TEST_F(TPresenceTableTest, BeaconWithoutSyncFieldsKeepsTheHeldOnesUntilTheyExpire)
{
    ASSERT_TRUE(Receive(PeerBeacon(), 1000));
    nlohmann::json Plain = PeerBeacon();
    Plain["capabilities"] = nlohmann::json::array({"presence_v1"});
    // A presence-only beacon at 9000 refreshes the row but leaves the sync fields from tick 1000
    // in place.
    ASSERT_TRUE(Receive(Plain, 9000));
    EXPECT_TRUE(Peer().SyncCapable);
    // At 11000 the sync fields are 10000 ticks old and kept. At 11001 they are cleared, while the
    // row, last seen at 9000, stays.
    ExpirePeerEntries(FTable, 11000);
    EXPECT_TRUE(Peer().SyncCapable);
    ExpirePeerEntries(FTable, 11001);
    ASSERT_EQ(FTable.size(), 1u);
    EXPECT_FALSE(Peer().SyncCapable);
    EXPECT_EQ(FTable[0].SyncLastSeenTick, 0u);
    EXPECT_TRUE(Peer().SyncBootNonce.empty());
}

TEST_F(TPresenceTableTest, SilentPeerLeavesAfterMoreThanTenSeconds)
{
    ASSERT_TRUE(Receive(PeerBeacon(), 1000));
    // The row is kept exactly 10000 ticks after it was last seen and removed at 10001.
    ExpirePeerEntries(FTable, 11000);
    EXPECT_EQ(FTable.size(), 1u);
    ExpirePeerEntries(FTable, 11001);
    EXPECT_TRUE(FTable.empty());
    // A tick from the future (a clock gone back) drops the row too.
    ASSERT_TRUE(Receive(PeerBeacon(), 20000));
    // Expiring at 19999, before the row's tick of 20000, removes it as well.
    ExpirePeerEntries(FTable, 19999);
    EXPECT_TRUE(FTable.empty());
}

TEST(PresenceConfig, RefusalsInOrder)
{
    using TChange = std::function<void(TLanSyncPeerPresenceConfig &)>;
    const char *Identity = "LAN sync presence identity is invalid.";
    const char *Count = "LAN sync requires one current key and at most one previous key.";
    const char *Material = "LAN sync key material is invalid.";
    const char *Unique = "LAN sync key IDs must be unique.";
    const char *Roles = "LAN sync key roles are invalid.";
    // Each case makes one change to a valid configuration, and an empty text means accepted. A
    // duplicate key id is refused, but one differing only in case is not. A lone previous key
    // fails on roles, not on count.
    const std::vector<std::pair<TChange, std::string>> Cases = {
        {[](auto &) {}, ""},
        {[](auto &C) { C.SyncSiteId = "site"; }, Identity},
        {[](auto &C) { C.InstanceId = ""; }, Identity},
        {[](auto &C) { C.BootNonce = "boot nonce"; }, Identity},
        {[](auto &C) { C.EventGeneration = std::string(201, 'g'); }, Identity},
        {[](auto &C) { C.TillGroupNumber = 0; }, Identity},
        {[](auto &C) { C.TillGroupNumber = 10000; }, Identity},
        {[](auto &C) { C.KeyRing.clear(); }, Count},
        {[](auto &C) {
             C.KeyRing.push_back(LanTestKey("key-2024-b", lskrPrevious));
             C.KeyRing.push_back(LanTestKey("key-2024-c", lskrPrevious));
         },
         Count},
        {[](auto &C) { C.KeyRing[0].KeyId = "k1"; }, Material},
        {[](auto &C) { C.KeyRing[0].KeyBytes = TLanSyncSecret(TLanSyncBytes(31, 1)); }, Material},
        {[](auto &C) { C.KeyRing.push_back(LanTestKey("key-2024-a", lskrPrevious)); }, Unique},
        {[](auto &C) { C.KeyRing.push_back(LanTestKey("KEY-2024-A", lskrPrevious)); }, ""},
        {[](auto &C) { C.KeyRing.push_back(LanTestKey("key-2024-b", lskrCurrent)); }, Roles},
        {[](auto &C) { C.KeyRing[0].Role = lskrPrevious; }, Roles},
    };
    // A fresh configuration per case keeps one change from leaking into the next.
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        TLanSyncPeerPresenceConfig Config = SyncConfig('a');
        Cases[Index].first(Config);
        EXPECT_EQ(CheckPresenceConfig(Config), Cases[Index].second) << "case " << Index;
    }
}

TEST(PresenceSiteId, IsTheHashOfTheTrimmedLowerCasedEmail)
{
    // Surrounding spaces and capitals must not change the id, which is 64 lowercase hex
    // characters.
    const std::string Id = LanPresenceSiteId(" Owner@Example.COM ");
    EXPECT_EQ(Id.size(), 64u);
    EXPECT_EQ(Id, LanPresenceSiteId("owner@example.com"));
    EXPECT_EQ(Id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

} // namespace
