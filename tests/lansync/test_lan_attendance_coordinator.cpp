// The coordinator on a real store with a till identity: publishing local clock-ins, applying
// peers' shifts, and the back office's provisioning starting and stopping the workers.
#include "core/uLanStoreTestSupport.h"
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uGuiTestSupport.h"
#include "uLanAttendanceSync.h"
#include "uLanSyncCrypto.h"
#include "uPeerPresence.h"
#include "uStaffStore.h"
#include "uTillIdentity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sqlite3.h>

namespace {

// Till group number used in the preferences, the provisioning and every remote payload, so
// provisioning for GROUP + 1 is the group-mismatch case.
constexpr int32_t GROUP = 3;
const char MACHINE_ID[] = "4f1c2a9e0b7d4c3e8a6f5b2d1c0e9f8a";

// Builds a back-office provisioning reply with one CURRENT key of 32 bytes, each set to 7, in
// base64. Only the key id varies, so a second call with the default id carries nothing new, and
// "k1" exercises the malformed-key path.
nlohmann::json Provisioning(const std::string &AKeyId = "key-2024-a")
{
    return {{"available", true},
            {"protocol_version", 1},
            {"till_group_number", GROUP},
            {"site_id", "site-0001"},
            {"keys",
             {{{"key_id", AKeyId},
               {"role", "CURRENT"},
               {"key_base64", LanSyncBase64Encode(TLanSyncBytes(32, 7))},
               {"activated_at", "2024-01-01T00:00:00Z"},
               {"expires_at", ""}}}}};
}

// Another program's connection holding a lock on a database file until it is freed.
class TLockHolder {
public:
    TLockHolder(const std::string &APath, const std::string &ASql)
    {
        FConnection.SetDatabaseName(APath);
        FConnection.Open();
        // A 60-second busy timeout makes ASql wait for any lock already held on the file instead
        // of failing at once, so the holder reliably gets its lock.
        sqlite3_busy_timeout(FConnection.Handle(), 60000);
        // ASql opens a transaction and leaves it open, so its lock lasts until the destructor
        // rolls it back.
        FConnection.ExecuteDirect(ASql);
    }
    // Rolling back releases the lock without writing anything, whichever lock ASql took.
    ~TLockHolder() { FConnection.ExecuteDirect("ROLLBACK;"); }
    TLockHolder(const TLockHolder &) = delete;
    TLockHolder &operator=(const TLockHolder &) = delete;

private:
    TSqlConnection FConnection;
};

// Each test gets an attendance store from TClockedStoreTest, a peer presence and a LAN sync object
// built on both. The coordinator itself appears only when Coordinator() starts the workers.
class TLanCoordinatorTest : public TClockedStoreTest {
protected:
    void SetUp() override
    {
        EnsureApplication();
        TClockedStoreTest::SetUp();
        // The sync object keeps a reference to this presence, which is why TearDown frees FLanSync
        // before FPresence.
        FPresence = std::make_unique<TPeerPresence>(Store(), FIdentity);
        FLanSync = std::make_unique<TLanAttendanceSync>(Store(), *FPresence, 0);
        // Sets the test clock after the base set-up, so the timestamps in the expected payloads
        // come from this instant.
        FClock.Now = {2024, 5, 1, 9, 30, 0, 0, 3};
        // Points LOCALAPPDATA at the temporary folder and writes the machine-id file that
        // FIdentity was given, so the till hash comes from this fixed id.
        setenv("LOCALAPPDATA", FLocal.Path().c_str(), 1);
        WriteFileText(FLocal.Path() + "machine-id", std::string(MACHINE_ID) + "\n");
        TAppPreferences Preferences = Store().Core().LoadPreferences();
        Preferences.TillGroupNumber = GROUP;
        // Saving group 3 makes the till's own group match the provisioning and the remote
        // payloads.
        Store().SavePreferences(Preferences);
        TPosUser Clerk;
        Clerk.UserNumber = 12;
        Clerk.DisplayName = "Anna";
        Clerk.UserType = "STANDARD";
        Clerk.IsActive = true;
        // Toggle clocks this clerk by user number 12, and the returned id is the user_id expected
        // in published payloads.
        FClerkId = Store().Staff().CreateUser(Clerk);
    }
    void TearDown() override
    {
        // Frees the objects in reverse order of creation, so the sync object goes before the
        // presence it refers to, and both go before LOCALAPPDATA is cleared.
        FLanSync.reset();
        FPresence.reset();
        unsetenv("LOCALAPPDATA");
        TClockedStoreTest::TearDown();
    }
    // Without this call the identity has no till sync account, which the first test relies on to
    // show that nothing is published.
    void GiveIdentity() { FIdentity.SetTillSyncAccount("owner@example.com", "c0de-5ecret-77"); }
    TLanAttendanceCoordinator &Coordinator()
    {
        // Start is called on every access, so a Stop followed by Coordinator() acts as a restart,
        // which tests use to run the start-up publishing again.
        FLanSync->Start();
        return *FLanSync->Coordinator();
    }
    int32_t Toggle()
    {
        std::string Name;
        bool In = false;
        EXPECT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(12, Name, In));
        // The first toggle clocks in and creates a row, and the next clocks out that same row, so
        // MAX(id) is the entry just touched in both cases.
        return Store().Sql().QueryInteger(TDbKind::dbAttendance,
                                          "SELECT MAX(id) FROM attendance_entries;", {}, 0);
    }
    std::vector<std::string> LanRows(const std::string &ASql)
    {
        // Reads the LAN store's file over a connection of its own, so the rows seen are those
        // committed to the file.
        return FileRows(LanSyncDefaultDatabasePath(), ASql);
    }
    std::vector<std::string> Payloads()
    {
        // Only local events, in sequence order, so index 0 is the oldest published state.
        return LanRows("SELECT payload_json FROM lan_events WHERE is_local=1 ORDER BY event_seq;");
    }
    std::vector<std::string> Entries()
    {
        return QueryRows(Store(), TDbKind::dbAttendance,
                         "SELECT user_name,clock_in_at,clock_out_at,shift_id,origin_device_id,"
                         "forced_clock_out_by_user_id,forced_clock_out_by_user_name "
                         "FROM attendance_entries ORDER BY id;");
    }
    TLanSyncEvent Remote(int64_t ASequence, const std::string &AShift, const std::string &AName,
                         const std::string &AClockOut = "", int32_t AUserId = 5)
    {
        // ordered_json keeps the keys in this order in the dump. Clock-in is fixed, and AUserId
        // differs from 5 only in the conflict test.
        nlohmann::ordered_json Payload = {{"shift_id", AShift},
                                          {"user_id", AUserId},
                                          {"user_number", 12},
                                          {"user_name", AName},
                                          {"clock_in_at", "2024-05-01T08:00:00Z"},
                                          {"clock_out_at", AClockOut},
                                          {"till_group_number", GROUP},
                                          {"forced_clock_out_by_user_id", 0},
                                          {"forced_clock_out_by_user_name", ""}};
        TLanSyncEvent Event = RemoteEvent("till-b-0001", "gen-b-0001", ASequence, Payload.dump());
        // RemoteEvent gives every event the same entity id, so it is replaced with the shift that
        // the payload names.
        Event.EntityId = AShift;
        return Event;
    }
    void StoreRemote(const TLanSyncEvent &AEvent)
    {
        // The received-through value is not checked here.
        int64_t Through = 0;
        Coordinator().Store().StoreRemoteEvent(AEvent, Through);
    }

    // Clocks the clerk out while another program holds the LAN store's write lock, so the
    // clock-out is saved and its event is not; the lock goes with the call.
    void ClockOutWhileTheLanStoreIsLocked()
    {
        // BEGIN EXCLUSIVE blocks every other write to the LAN file until Writer goes out of scope
        // at the end of this method.
        TLockHolder Writer(LanSyncDefaultDatabasePath(), "BEGIN EXCLUSIVE;");
        TStandardErrorCapture Errors;
        Toggle();
        EXPECT_NE(Errors.Text().find("was saved, but its listener failed: database is locked"),
                  std::string::npos)
            << Errors.Text();
    }
    // Moving the tick on by the longest retry wait makes any scheduled republish due, whatever
    // wait was chosen. Now stays put, so event times stay at the clock-in instant.
    void LetTheRetryWaitRunOut() { FClock.Tick += LAN_REPUBLISH_RETRY_MAX_MS; }
    int32_t ClockedOutEvents()
    {
        int32_t Count = 0;
        // A payload counts as a clock-out when its clock_out_at is anything but the empty string,
        // so open-shift events add 0.
        for (const std::string &Payload : Payloads())
            Count += nlohmann::json::parse(Payload)["clock_out_at"] != "" ? 1 : 0;
        return Count;
    }

    TTempDir FLocal;
    // The identity reads the machine-id file in FLocal, which SetUp writes.
    const TTillIdentity FIdentity{FLocal.Path() + "machine-id"};
    TConfigFolder FConfig;
    int32_t FClerkId = 0;
    // The workers' server on any free port; the coordinator is made on first use.
    std::unique_ptr<TPeerPresence> FPresence;
    std::unique_ptr<TLanAttendanceSync> FLanSync;
};

TEST_F(TLanCoordinatorTest, WithoutIdentityNothingIsPublished)
{
    // The coordinator exists, but with no account it stays inactive.
    Coordinator();
    const int32_t Id = Toggle();
    EXPECT_FALSE(Coordinator().Active());
    EXPECT_TRUE(Payloads().empty());
    // Clears shift and origin, then publishes by hand. The expected "|" shows that an inactive
    // coordinator neither stamps the entry nor stores an event.
    Store().Sql().ExecSQL(
        TDbKind::dbAttendance,
        "UPDATE attendance_entries SET shift_id='',origin_device_id='' WHERE id=:p1;", {Id});
    Coordinator().PublishAttendanceEntry(Id);
    EXPECT_EQ(Store().Sql().QueryString(
                  TDbKind::dbAttendance,
                  "SELECT shift_id||'|'||origin_device_id FROM attendance_entries;", {}, "?"),
              "|");
    EXPECT_TRUE(Payloads().empty());
}

TEST_F(TLanCoordinatorTest, ClockInAndOutArePublishedWithThisTillAsOrigin)
{
    GiveIdentity();
    Coordinator();
    // Clocks in (entry 1) and then out on the same entry, which gives two local events for one
    // shift.
    const int32_t Id = Toggle();
    Toggle();
    const std::string Shift = Store().Sql().QueryString(
        TDbKind::dbAttendance, "SELECT shift_id FROM attendance_entries;", {}, "");
    const std::vector<std::string> Published = Payloads();
    ASSERT_EQ(Published.size(), 2u);
    EXPECT_EQ(
        Published[0],
        "{\"shift_id\":\"" + Shift + "\",\"user_id\":" + std::to_string(FClerkId) +
            ",\"user_number\":12,\"user_name\":\"Anna\",\"clock_in_at\":\"2024-05-01T09:30:00Z\","
            "\"clock_out_at\":\"\",\"till_group_number\":3,\"forced_clock_out_by_user_id\":0,"
            "\"forced_clock_out_by_user_name\":\"\"}");
    EXPECT_NE(Published[1].find("\"clock_out_at\":\"2024-05-01T09:30:00Z\""), std::string::npos);
    const std::string Hash = FIdentity.TillMachineHash();
    // Both events carry this till's machine hash as their origin.
    EXPECT_EQ(LanRows("SELECT DISTINCT origin_device_id FROM lan_events;"),
              std::vector<std::string>{Hash});
    EXPECT_EQ(Id, 1);
}

TEST_F(TLanCoordinatorTest, EntryWithoutAShiftIdGetsOneWhenPublished)
{
    GiveIdentity();
    // The entry is made before any coordinator exists. 'old' and the empty origin stand for an
    // entry that was never stamped.
    const int32_t Id = Toggle();
    Store().Sql().ExecSQL(
        TDbKind::dbAttendance,
        "UPDATE attendance_entries SET shift_id='old',origin_device_id='' WHERE id=:p1;", {Id});
    // Creation publishes the open local shifts.
    Coordinator();
    const std::string Shift = Store().Sql().QueryString(
        TDbKind::dbAttendance, "SELECT shift_id FROM attendance_entries;", {}, "");
    // The old id has been replaced by a new 36-character one, and the origin has been stamped with
    // the machine hash.
    EXPECT_EQ(Shift.size(), 36u);
    EXPECT_EQ(Store().Sql().QueryString(TDbKind::dbAttendance,
                                        "SELECT origin_device_id FROM attendance_entries;", {}, ""),
              FIdentity.TillMachineHash());
    ASSERT_EQ(Payloads().size(), 1u);
    EXPECT_NE(Payloads()[0].find(Shift), std::string::npos);
}

TEST_F(TLanCoordinatorTest, NamesArePublishedAsOneLineOfAtMost160Bytes)
{
    GiveIdentity();
    Coordinator();
    const int32_t Id = Toggle();
    // Worked example: the leading spaces go and CR and LF each become a space, which gives "Anna
    // Marie " (12 bytes) plus 200 x, 212 bytes in all, cut to the first 160.
    const std::string Long = "  Anna\r\nMarie " + std::string(200, 'x');
    Store().Sql().ExecSQL(TDbKind::dbAttendance,
                          "UPDATE attendance_entries SET user_name=:p1 WHERE id=:p2;", {Long, Id});
    Coordinator().PublishAttendanceEntry(Id);
    ASSERT_EQ(Payloads().size(), 2u);
    const nlohmann::json Sent = nlohmann::json::parse(Payloads()[1]);
    EXPECT_EQ(Sent["user_name"], ("Anna  Marie " + std::string(200, 'x')).substr(0, 160));

    TStandardErrorCapture Errors;
    // A name of one space is refused: no third event is stored, and the refusal goes to standard
    // error with entry id 1.
    Store().Sql().ExecSQL(TDbKind::dbAttendance,
                          "UPDATE attendance_entries SET user_name=' ' WHERE id=:p1;", {Id});
    Coordinator().PublishAttendanceEntry(Id);
    EXPECT_EQ(Payloads().size(), 2u);
    EXPECT_NE(Errors.Text().find("attendance entry 1 is not shared with other tills: its clerk "
                                 "name or times are not usable."),
              std::string::npos)
        << Errors.Text();
}

TEST_F(TLanCoordinatorTest, ClockOutWhoseEventWasNotStoredIsPublishedOnceTheLockGoes)
{
    GiveIdentity();
    Coordinator();
    Toggle();
    // The clock-out row is saved, but its LAN event is not, because the write lock was held.
    ClockOutWhileTheLanStoreIsLocked();
    EXPECT_EQ(Store().Sql().QueryInteger(
                  TDbKind::dbAttendance,
                  "SELECT COUNT(*) FROM attendance_entries WHERE clock_out_at<>'';", {}, 0),
              1);
    EXPECT_EQ(ClockedOutEvents(), 0);
    // Nothing is tried again before the wait runs out.
    Coordinator().TimerTick();
    EXPECT_EQ(ClockedOutEvents(), 0);
    LetTheRetryWaitRunOut();
    Coordinator().TimerTick();
    EXPECT_EQ(ClockedOutEvents(), 1);
    bool More = false;
    // Loading after sequence 1 skips the clock-in event. The one event left is the republished
    // clock-out, dated at the clock-out time and not at the retry.
    const TLanSyncEventArray Outgoing = Coordinator().Store().LoadLocalEventsAfter(
        FIdentity.TillMachineHash(), Coordinator().Store().GetOrCreateEventGeneration(), 1, 100,
        More);
    ASSERT_EQ(Outgoing.size(), 1u);
    EXPECT_EQ(Outgoing[0].OccurredAt, "2024-05-01T09:30:00Z");
    EXPECT_NE(Outgoing[0].PayloadJson.find("\"clock_out_at\":\"2024-05-01T09:30:00Z\""),
              std::string::npos);

    // Neither another failure nor a restart sends the shift twice.
    Toggle();
    ClockOutWhileTheLanStoreIsLocked();
    LetTheRetryWaitRunOut();
    Coordinator().TimerTick();
    LetTheRetryWaitRunOut();
    Coordinator().TimerTick();
    FLanSync->Stop();
    Coordinator().TimerTick();
    EXPECT_EQ(ClockedOutEvents(), 2);
    EXPECT_EQ(Payloads().size(), 4u);
}

TEST_F(TLanCoordinatorTest, StartUpPublishesTheLostClockOutsOfTheLastWeekButNotPeersShifts)
{
    GiveIdentity();
    Coordinator();
    Toggle();
    ClockOutWhileTheLanStoreIsLocked();
    // A shift a peer opened and closed, and one of this till's closed before the last week.
    StoreRemote(Remote(1, "shift-remote-000001", "Bea"));
    StoreRemote(Remote(2, "shift-remote-000001", "Bea", "2024-05-01T12:00:00Z"));
    Coordinator().ApplyPendingEvents();
    // This entry was clocked out seven days and one second before the test clock, with an empty
    // origin and nothing pending, just outside the span that start-up republishes.
    Store().Sql().ExecSQL(
        TDbKind::dbAttendance,
        "INSERT INTO attendance_entries(user_id,user_number,user_name,clock_in_at,"
        "clock_out_at,shift_id,till_group_number,origin_device_id,sync_pending) "
        "VALUES(:p1,12,'Anna','2024-04-24 08:00:00','2024-04-24 09:29:59',"
        "'shift-local-0000001',:p2,'',0);",
        {FClerkId, GROUP});
    // The restart runs start-up publishing. Only the earlier locked clock-out is republished, and
    // neither the peer's shift nor the old local one becomes a local event.
    FLanSync->Stop();
    Coordinator().TimerTick();
    EXPECT_EQ(ClockedOutEvents(), 1);
    EXPECT_EQ(LanRows("SELECT COUNT(*) FROM lan_events WHERE is_local=1 AND entity_id IN "
                      "('shift-remote-000001','shift-local-0000001');"),
              std::vector<std::string>{"0"});
}

TEST_F(TLanCoordinatorTest, StartUpWhileAReaderHoldsTheAttendanceFilePublishesLater)
{
    GiveIdentity();
    // Clocked in while no coordinator listened: the open shift still carries the store's name.
    Toggle();
    {
        // BEGIN followed by a SELECT keeps a read lock on the attendance file for this block,
        // which makes the start-up publishing fail.
        TLockHolder Reader(Store().DbPath(TStore::DbFileName(TDbKind::dbAttendance)),
                           "BEGIN; SELECT COUNT(*) FROM attendance_entries;");
        TStandardErrorCapture Errors;
        Coordinator();
        EXPECT_NE(Errors.Text().find("the open shifts were not published at start-up"),
                  std::string::npos)
            << Errors.Text();
        EXPECT_TRUE(Payloads().empty());
    }
    // Once the lock is gone and the retry wait has passed, one tick publishes the open shift and
    // stamps its origin. A second tick after another wait publishes nothing more.
    LetTheRetryWaitRunOut();
    Coordinator().TimerTick();
    ASSERT_EQ(Payloads().size(), 1u);
    EXPECT_EQ(Store().Sql().QueryString(TDbKind::dbAttendance,
                                        "SELECT origin_device_id FROM attendance_entries;", {}, ""),
              FIdentity.TillMachineHash());
    LetTheRetryWaitRunOut();
    Coordinator().TimerTick();
    EXPECT_EQ(Payloads().size(), 1u);
}

TEST_F(TLanCoordinatorTest, RemoteShiftsAreAppliedAndNeverOverwriteAClockOut)
{
    // Three versions of one peer shift: the name follows the latest, but the first clock-out is
    // kept and the later one is ignored.
    StoreRemote(Remote(1, "shift-remote-000001", "Bea"));
    StoreRemote(Remote(2, "shift-remote-000001", "Bea K", "2024-05-01T12:00:00Z"));
    StoreRemote(Remote(3, "shift-remote-000001", "Bea Kay", "2024-05-01T13:00:00Z"));
    Coordinator().ApplyPendingEvents();
    // Times come back in their stored, space-separated form, and the empty last field is the
    // forced-clock-out name.
    EXPECT_EQ(Entries(), std::vector<std::string>{"Bea Kay|2024-05-01 08:00:00|2024-05-01 "
                                                  "12:00:00|shift-remote-000001|till-b-0001|0|"});
    EXPECT_TRUE(Coordinator().Store().LoadPendingApply(10).empty());
    // Applying a peer's events leaves none of them marked for back-office upload.
    EXPECT_EQ(LanRows("SELECT SUM(backoffice_upload_pending) FROM lan_events;"),
              std::vector<std::string>{"0"});
}

TEST_F(TLanCoordinatorTest, ConflictingShiftHoldsBackTheEventsBehindIt)
{
    StoreRemote(Remote(1, "shift-remote-000001", "Bea"));
    Coordinator().ApplyPendingEvents();
    // Same shift as the applied event but with user id 6, which conflicts with the entry already
    // applied for user 5.
    StoreRemote(Remote(2, "shift-remote-000001", "Bea", "", 6));
    StoreRemote(Remote(3, "shift-remote-000002", "Cleo"));
    TStandardErrorCapture Errors;
    // The tick applies pending events. The conflict stops it, so the later shift is not applied
    // either, and both events stay pending.
    Coordinator().TimerTick();
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Coordinator().Store().LoadPendingApply(10).size(), 2u);
    EXPECT_NE(Errors.Text().find("is held back with every event after it: A LAN attendance shift "
                                 "conflicts with local history."),
              std::string::npos)
        << Errors.Text();
}

TEST_F(TLanCoordinatorTest, ProvisioningStartsTheWorkersOnceAndUnavailableStopsThem)
{
    GiveIdentity();
    std::string Error;
    // The first provisioning starts the workers and enables presence sync for the site.
    EXPECT_TRUE(FLanSync->ApplyProvisioning(Provisioning(), GROUP, Error));
    EXPECT_EQ(Error, "");
    EXPECT_TRUE(Coordinator().Active());
    TLanSyncPeerPresenceConfig Config = FPresence->SyncConfigCopy();
    EXPECT_TRUE(Config.Enabled);
    EXPECT_EQ(Config.SyncSiteId, "site-0001");
    WipePresenceConfig(Config);

    // Identical provisioning returns false with no error and leaves the workers running.
    EXPECT_FALSE(FLanSync->ApplyProvisioning(Provisioning(), GROUP, Error));
    EXPECT_EQ(Error, "");
    EXPECT_TRUE(Coordinator().Active());

    // A key id that fails the check returns the error and leaves the running workers alone.
    EXPECT_FALSE(FLanSync->ApplyProvisioning(Provisioning("k1"), GROUP, Error));
    EXPECT_EQ(Error, "A LAN attendance key is malformed.");
    EXPECT_TRUE(Coordinator().Active());

    nlohmann::json Off = Provisioning();
    // A string "true" in place of a boolean is treated as not available. The call succeeds, the
    // workers stop, presence sync is disabled and the stored provisioning is gone.
    Off["available"] = "true";
    EXPECT_TRUE(FLanSync->ApplyProvisioning(Off, GROUP, Error));
    EXPECT_FALSE(Coordinator().Active());
    EXPECT_FALSE(FPresence->SyncConfigCopy().Enabled);
    std::string Site;
    int32_t Group = 0;
    TLanSyncKeyRing Ring;
    EXPECT_FALSE(Coordinator().Store().LoadProvisioning(Site, Group, Ring, Error));

    // Stored provisioning brings the workers up again on the next start.
    EXPECT_TRUE(FLanSync->ApplyProvisioning(Provisioning("key-2024-b"), GROUP, Error));
    // Stop and then Coordinator() act as a restart that comes up from the stored provisioning.
    FLanSync->Stop();
    EXPECT_TRUE(Coordinator().Active());
}

TEST_F(TLanCoordinatorTest, ProvisioningOfAnotherGroupIsRefused)
{
    GiveIdentity();
    std::string Error;
    // Provisioning for group 4 while the till is in group 3 is refused, and nothing starts.
    EXPECT_FALSE(FLanSync->ApplyProvisioning(Provisioning(), GROUP + 1, Error));
    EXPECT_EQ(Error, "LAN attendance provisioning belongs to another till group.");
    EXPECT_FALSE(Coordinator().Active());
}

} // namespace
