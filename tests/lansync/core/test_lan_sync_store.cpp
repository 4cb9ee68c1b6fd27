// The LAN sync store's file, schema, identity and provisioned keys.
#include "uLanStoreTestSupport.h"

#include "uPosError.h"
#include "uSystem.h"

#include <filesystem>
#include <map>

#include <sys/stat.h>

namespace {

TEST_F(TLanStoreTest, SchemaReadBackIsTheDesignedOne)
{
    // Ordering by rowid gives creation order, so this list also fixes the order in which the store
    // creates its tables and indexes; objects named sqlite_, such as the automatic indexes, are
    // left out here and checked further down.
    EXPECT_EQ(Rows("SELECT type||':'||name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                   "ORDER BY rowid;"),
              (std::vector<std::string>{"table:lan_meta", "table:lan_keys", "index:uq_lan_key_role",
                                        "table:lan_origin_heads", "table:lan_events",
                                        "index:idx_lan_events_local_seq",
                                        "index:idx_lan_events_apply", "index:idx_lan_events_upload",
                                        "table:lan_receive_cursors", "table:lan_apply_cursors",
                                        "table:lan_peer_cursors", "table:lan_request_sequences",
                                        "table:lan_replay_heads", "table:lan_replay_requests"}));
    // name|type|not null|default|position in the primary key
    const std::vector<std::string> Cursor = {
        "origin_device_id|TEXT|1|NULL|1", "event_generation|TEXT|1|NULL|2",
        "through_seq|INTEGER|1|0|0", "updated_at_ms|INTEGER|1|NULL|0"};
    // Each entry reads name|type|notnull|default|pk position. For example, "k|TEXT|0|NULL|1" means
    // lan_meta.k is the only key column but is not declared NOT NULL. The receive and apply cursor
    // tables share one layout keyed on origin and generation.
    const std::map<std::string, std::vector<std::string>> Columns = {
        {"lan_meta", {"k|TEXT|0|NULL|1", "v|TEXT|1|NULL|0"}},
        {"lan_keys",
         {"key_id|TEXT|0|NULL|1", "role|TEXT|1|NULL|0", "protected_key_base64|TEXT|1|NULL|0",
          "activated_at_ms|INTEGER|1|0|0", "expires_at_ms|INTEGER|1|0|0"}},
        {"lan_origin_heads",
         {"origin_device_id|TEXT|1|NULL|1", "event_generation|TEXT|1|NULL|2",
          "last_seq|INTEGER|1|0|0"}},
        {"lan_events",
         {"id|INTEGER|0|NULL|1", "event_id|TEXT|1|NULL|0", "origin_device_id|TEXT|1|NULL|0",
          "event_generation|TEXT|1|NULL|0", "event_seq|INTEGER|1|NULL|0",
          "event_type|TEXT|1|NULL|0", "entity_id|TEXT|1|NULL|0", "occurred_at|TEXT|1|NULL|0",
          "payload_json|TEXT|1|NULL|0", "event_digest|TEXT|1|NULL|0", "is_local|INTEGER|1|0|0",
          "apply_state|TEXT|1|'PENDING'|0", "backoffice_upload_pending|INTEGER|1|1|0",
          "created_at_ms|INTEGER|1|NULL|0", "applied_at_ms|INTEGER|1|0|0",
          "uploaded_at_ms|INTEGER|1|0|0"}},
        {"lan_receive_cursors", Cursor},
        {"lan_apply_cursors", Cursor},
        {"lan_peer_cursors",
         {"peer_device_id|TEXT|0|NULL|1", "event_generation|TEXT|1|NULL|0",
          "through_seq|INTEGER|1|0|0", "updated_at_ms|INTEGER|1|NULL|0"}},
        {"lan_request_sequences",
         {"peer_device_id|TEXT|1|NULL|1", "receiver_boot_nonce|TEXT|1|NULL|2",
          "own_boot_nonce|TEXT|1|NULL|3", "last_seq|INTEGER|1|0|0"}},
        {"lan_replay_heads",
         {"sender_instance_id|TEXT|1|NULL|1", "sender_boot_nonce|TEXT|1|NULL|2",
          "last_seq|INTEGER|1|0|0", "updated_at_ms|INTEGER|1|NULL|0"}},
        {"lan_replay_requests",
         {"sender_instance_id|TEXT|1|NULL|1", "sender_boot_nonce|TEXT|1|NULL|2",
          "request_seq|INTEGER|1|NULL|3", "request_digest|TEXT|1|NULL|0",
          "response_ready|INTEGER|1|0|0", "response_status|INTEGER|1|0|0",
          "response_body|TEXT|1|''|0", "received_at_ms|INTEGER|1|NULL|0"}},
    };
    for (const auto &[Table, Expected] : Columns)
        EXPECT_EQ(Rows("SELECT name,type,\"notnull\",dflt_value,pk FROM pragma_table_info('" +
                       Table + "') ORDER BY cid;"),
                  Expected)
            << Table;
    // The declared indexes and their columns; the unique constraints as automatic indexes.
    EXPECT_EQ(Rows("SELECT il.name||':'||il.\"unique\"||':'||group_concat(ii.name,',') FROM "
                   "pragma_index_list('lan_events') il, pragma_index_info(il.name) ii "
                   "GROUP BY il.name ORDER BY il.name;"),
              (std::vector<std::string>{
                  "idx_lan_events_apply:0:apply_state,is_local,event_seq",
                  "idx_lan_events_local_seq:0:origin_device_id,event_generation,event_seq,"
                  "is_local",
                  "idx_lan_events_upload:0:backoffice_upload_pending,event_seq",
                  "sqlite_autoindex_lan_events_1:1:event_id",
                  "sqlite_autoindex_lan_events_2:1:origin_device_id,event_generation,event_seq"}));
    // The unique index on role allows at most one lan_keys row per role value.
    EXPECT_EQ(Rows("SELECT il.name||':'||il.\"unique\"||':'||ii.name FROM "
                   "pragma_index_list('lan_keys') il, pragma_index_info(il.name) ii "
                   "WHERE il.name='uq_lan_key_role';"),
              std::vector<std::string>{"uq_lan_key_role:1:role"});
    // No foreign keys anywhere, and the checks hold.
    EXPECT_EQ(Rows("SELECT count(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) "
                   "WHERE m.type='table';"),
              std::vector<std::string>{"0"});
    // A role outside the allowed values must be refused by the table's check. It goes through
    // FileRows on the file path, and the SQLite failure surfaces as EPosError.
    EXPECT_THROW(FileRows(FPath, "INSERT INTO lan_keys(key_id,role,protected_key_base64) "
                                 "VALUES('k','OTHER','x') RETURNING key_id;"),
                 EPosError);
}

// A file database runs in write-ahead-log mode. A schema_version changed to 7 by another
// connection reads back as 1 once the store is opened again, and the path given at construction is
// reported back unchanged.
TEST_F(TLanStoreTest, FileSettingsAndSchemaVersion)
{
    EXPECT_EQ(Rows("PRAGMA journal_mode;"), std::vector<std::string>{"wal"});
    // A separate connection on the same file stands in for outside tampering. It is closed before
    // Reopen, so no second connection stays open on the file.
    TSqlConnection Other;
    Other.SetDatabaseName(FPath);
    Other.Open();
    Other.ExecuteDirect("UPDATE lan_meta SET v='7' WHERE k='schema_version';");
    Other.Close();
    Reopen();
    EXPECT_EQ(Rows("SELECT v FROM lan_meta WHERE k='schema_version';"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(Store().DatabasePath(), FPath);
}

// ":memory:" is kept as the reported path, and creating an installation id still works, so the
// tables exist without any file on disk.
TEST(LanSyncStoreOpen, MemoryDatabaseSkipsWriteAheadLog)
{
    TLanSyncStore Store(":memory:");
    EXPECT_EQ(Store.DatabasePath(), ":memory:");
    EXPECT_EQ(Store.GetOrCreateInstallationId().size(), 36u);
}

// The default database path is resolved from LOCALAPPDATA. Unset or whitespace-only values fall
// back to data/lan-sync.db beside the executable. A value padded with spaces is trimmed and the
// application folder under it is used. The variable is process-wide, so it is restored at the end.
TEST(LanSyncStoreOpen, DefaultLocationFollowsLocalAppData)
{
    TTempDir Folder;
    // getenv's pointer may be invalidated by a later setenv, so its text is copied into Saved
    // before the loop changes the variable.
    const char *Previous = std::getenv("LOCALAPPDATA");
    const std::string Saved = Previous ? Previous : "";
    struct TCase {
        const char *Value; // nullptr: unset
        std::string Expected;
    };
    const std::string Beside = ExecutableDir() + "data/lan-sync.db";
    const std::string Set = Folder.Path() + "app/Zelko Software/Zelko EPOS/lan-sync.db";
    // Two spaces on each side of the folder. The expected Set path shows they are trimmed before
    // the folder is joined.
    const std::string Padded = "  " + Folder.Path() + "app  ";
    for (const TCase &Case :
         {TCase{nullptr, Beside}, TCase{"   ", Beside}, TCase{Padded.c_str(), Set}}) {
        if (Case.Value)
            setenv("LOCALAPPDATA", Case.Value, 1);
        else
            unsetenv("LOCALAPPDATA");
        // lexically_normal makes paths that differ only in doubled separators or "." parts compare
        // equal, without touching the disk.
        EXPECT_EQ(std::filesystem::path(LanSyncDefaultDatabasePath()).lexically_normal(),
                  std::filesystem::path(Case.Expected).lexically_normal())
            << (Case.Value ? Case.Value : "unset");
    }
    // LOCALAPPDATA still holds the padded value after the loop, so resolving the default path
    // alone has already created the nested application folder.
    EXPECT_TRUE(DirectoryExists(Folder.Path() + "app/Zelko Software/Zelko EPOS"));
    {
        // An empty path selects the default location. The inner scope destroys the store before
        // the file's existence is checked.
        TLanSyncStore Store("");
        EXPECT_EQ(Store.DatabasePath(), LanSyncDefaultDatabasePath());
    }
    EXPECT_TRUE(FileExists(Set));
    // Restores the caller's environment so later tests see the value they started with.
    if (Previous)
        setenv("LOCALAPPDATA", Saved.c_str(), 1);
    else
        unsetenv("LOCALAPPDATA");
}

// The group keys' file and its write-ahead log are the till's user's alone, whatever the
// umask.
TEST(LanSyncStoreOpen, FolderOfAFilePathIsMadeForTheUserAlone)
{
    TTempDir Folder;
    // Under umask 022 new folders would normally get 0755 and files 0644. The 0700 and 0600
    // expected below therefore show that the store sets these modes itself. The old mask is put
    // back at the end.
    const mode_t OldMask = umask(022);
    const auto ModeOf = [](const std::string &APath) {
        struct stat Status {};
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        // A failed stat yields 0, so a missing path fails the comparison.
        return stat(APath.c_str(), &Status) == 0 ? (Status.st_mode & 07777) : 0u;
    };
    {
        // Neither a/ nor a/b/ exists yet, so the store has to create both parent folders.
        TLanSyncStore Store(Folder.Path() + "a/b/lan-sync.db");
        EXPECT_TRUE(FileExists(Folder.Path() + "a/b/lan-sync.db"));
        // Creating the id is a write, so the -wal file is present by the time its mode is checked.
        Store.GetOrCreateInstallationId();
        EXPECT_EQ(ModeOf(Folder.Path() + "a/"), 0700u);
        EXPECT_EQ(ModeOf(Folder.Path() + "a/b/"), 0700u);
        EXPECT_EQ(ModeOf(Folder.Path() + "a/b/lan-sync.db"), 0600u);
        EXPECT_EQ(ModeOf(Folder.Path() + "a/b/lan-sync.db-wal"), 0600u);
    }
    umask(OldMask);
}

// The installation id and the event generation survive a reopen and differ from each other. A
// stored id of the wrong shape is replaced by a fresh 36-character one, and the replacement is
// written back to lan_meta.
TEST_F(TLanStoreTest, InstallationIdAndGenerationPersistAndUnusableOnesAreReplaced)
{
    const std::string Installation = Store().GetOrCreateInstallationId();
    const std::string Generation = Store().GetOrCreateEventGeneration();
    EXPECT_EQ(Installation.size(), 36u);
    EXPECT_NE(Installation, Generation);
    Reopen();
    EXPECT_EQ(Store().GetOrCreateInstallationId(), Installation);
    EXPECT_EQ(Store().GetOrCreateEventGeneration(), Generation);
    // The second bad value is 35 characters plus a space, so it is 36 long. Its rejection shows
    // the content is checked, not just the length.
    for (const std::string &Bad : {Installation.substr(0, 35), Installation.substr(0, 35) + " "}) {
        TSqlConnection Other;
        Other.SetDatabaseName(FPath);
        Other.Open();
        TSqlQuery Update(Other, "UPDATE lan_meta SET v=:v WHERE k='installation_id';");
        Update.BindValue("v", TSqlValue::Text(Bad));
        Update.ExecSQL();
        Other.Close();
        const std::string Replaced = Store().GetOrCreateInstallationId();
        EXPECT_EQ(Replaced.size(), 36u);
        // Only the first 35 characters are compared, which shows the replacement is newly made
        // rather than the damaged value padded or kept.
        EXPECT_NE(Replaced.substr(0, 35), Bad.substr(0, 35));
        EXPECT_EQ(Rows("SELECT v FROM lan_meta WHERE k='installation_id';"),
                  std::vector<std::string>{Replaced});
    }
}

// The first bind sets Rotated and returns the generation that GetOrCreateEventGeneration reports.
// Rebinding to the same site and group keeps that stream. A new group rotates the generation and
// empties every per-stream table. Malformed identities throw.
TEST_F(TLanStoreTest, BindingKeepsTheStreamForTheSameSiteAndGroupOnly)
{
    bool Rotated = false;
    const std::string First = Store().BindEventGenerationToIdentity("Site-ABC", 3, Rotated);
    EXPECT_TRUE(Rotated);
    EXPECT_EQ(First, Store().GetOrCreateEventGeneration());
    // "Site-ABC" and "site-abc" are treated as the same site, so the site comparison ignores
    // letter case.
    EXPECT_EQ(Store().BindEventGenerationToIdentity("site-abc", 3, Rotated), First);
    EXPECT_FALSE(Rotated);

    // Fill every table the binding empties.
    Store().AppendLocalEvent("till-a-0001", First, "ATTENDANCE_SHIFT_UPSERT", "shift-0000000000001",
                             "2024-05-01T09:30:00Z", ShiftPayload());
    int64_t Through = 0;
    Store().StoreRemoteEvent(RemoteEvent("till-b-0001", "gen-b-0001", 1), Through);
    Store().MarkRemoteEventApplied("till-b-0001", "gen-b-0001", 1);
    Store().SavePeerCursor("till-b-0001", First, 1);
    Store().NextRequestSequence("till-b-0001", "boot-b-0001", "boot-a-0001");
    int32_t Status = 0;
    std::string Body;
    Store().BeginReplayRequest("inst-b-0001", "boot-b-0001", 1, "body", Status, Body);
    // These eight tables hold per-stream state. The ASSERT loop first proves each has rows, so the
    // zero counts after rebinding show they were emptied rather than never filled.
    const std::string EventTables[] = {
        "lan_replay_requests", "lan_replay_heads",  "lan_request_sequences",
        "lan_peer_cursors",    "lan_apply_cursors", "lan_receive_cursors",
        "lan_events",          "lan_origin_heads"};
    for (const std::string &Table : EventTables)
        ASSERT_NE(Rows("SELECT count(*) FROM " + Table + ";"), std::vector<std::string>{"0"})
            << Table;

    // Same site with group 4 instead of 3 counts as a new identity.
    const std::string Second = Store().BindEventGenerationToIdentity("site-abc", 4, Rotated);
    EXPECT_TRUE(Rotated);
    EXPECT_NE(Second, First);
    for (const std::string &Table : EventTables)
        EXPECT_EQ(Rows("SELECT count(*) FROM " + Table + ";"), std::vector<std::string>{"0"})
            << Table;
    // In LIKE the underscore matches any single character. The three rows show that lan_meta
    // records the new generation together with the site and group it is bound to.
    EXPECT_EQ(Rows("SELECT k||'='||v FROM lan_meta WHERE k LIKE 'event_%' ORDER BY k;"),
              (std::vector<std::string>{"event_generation=" + Second, "event_site_id=site-abc",
                                        "event_till_group_number=4"}));

    // The refused inputs are the site "short", a site containing a slash, and groups 0 and 10000.
    // Each must throw the same message, while groups 3, 4 and 7 are accepted elsewhere.
    for (const auto &[Site, Group] : std::vector<std::pair<std::string, int32_t>>{
             {"short", 3}, {"site/abc", 3}, {"site-abc", 0}, {"site-abc", 10000}})
        try {
            Store().BindEventGenerationToIdentity(Site, Group, Rotated);
            // Reached only when no exception was thrown; the failing site and group are reported.
            ADD_FAILURE() << Site << " " << Group;
        } catch (const EPosError &AError) {
            EXPECT_STREQ(AError.what(), "LAN event-stream identity is invalid.");
        }
}

// Builds a test key whose bytes count up from AFirstByte and wrap at 256. For example, 0x40 gives
// 0x40, 0x41 … 0x5F over 32 bytes. Different first bytes give distinguishable keys, AExpires 0
// means no expiry, and ALength can make a short key such as 31 bytes.
TLanSyncKey MakeKey(const std::string &AId, TLanSyncKeyRole ARole, uint8_t AFirstByte,
                    int64_t AExpires = 0, size_t ALength = 32)
{
    TLanSyncKey Key;
    Key.KeyId = AId;
    Key.Role = ARole;
    TLanSyncBytes Bytes(ALength);
    for (size_t Index = 0; Index < ALength; ++Index)
        Bytes[Index] = static_cast<uint8_t>(AFirstByte + Index);
    Key.KeyBytes = TLanSyncSecret(std::move(Bytes));
    // A fixed activation time lets the load test check that it comes back unchanged.
    Key.ActivatedAtUnixMs = 1700000000000;
    Key.ExpiresAtUnixMs = AExpires;
    return Key;
}

// Short aliases for the two roles used by the key cases.
const auto Current = TLanSyncKeyRole::lskrCurrent;
const auto Previous = TLanSyncKeyRole::lskrPrevious;

// After a good save, every refused save returns false with its own message, and loading still
// yields the first site, group and single key. The duplicate key id case is refused only by the
// database's UNIQUE constraint, yet nothing stored changes, so a failed write is undone.
TEST_F(TLanStoreTest, ProvisioningRefusalsLeaveTheStoredOneUnchanged)
{
    std::string Error;
    ASSERT_TRUE(
        Store().SaveProvisioning("site-0001", 7, {MakeKey("key-2024-a", Current, 0)}, Error))
        << Error;
    struct TCase {
        std::string Site;
        int32_t Group;
        TLanSyncKeyRing Ring;
        std::string Message;
    };
    // Taken together, the cases show a ring must hold one or two keys, exactly one of them
    // current. A previous key needs a non-zero expiry, key ids may not contain spaces, and a
    // 31-byte key is refused where 32 is accepted.
    const std::vector<TCase> Cases = {
        {"site-0001", 7, {}, "LAN provisioning identity or key count is invalid."},
        {"site-0001",
         7,
         {MakeKey("key-000001", Current, 0), MakeKey("key-000002", Previous, 1, 5),
          MakeKey("key-000003", Previous, 2, 5)},
         "LAN provisioning identity or key count is invalid."},
        {"site",
         7,
         {MakeKey("key-000001", Current, 0)},
         "LAN provisioning identity or key count is invalid."},
        {"site-0001",
         0,
         {MakeKey("key-000001", Current, 0)},
         "LAN provisioning identity or key count is invalid."},
        {"site-0001",
         7,
         {MakeKey("key 01", Current, 0)},
         "LAN provisioning contains an invalid key."},
        {"site-0001",
         7,
         {MakeKey("key-000001", Current, 0, 0, 31)},
         "LAN provisioning contains an invalid key."},
        {"site-0001",
         7,
         {MakeKey("key-000001", Current, 0), MakeKey("key-000002", Previous, 1, 0)},
         "A previous LAN key must have an expiry."},
        {"site-0001",
         7,
         {MakeKey("key-000001", Current, 0), MakeKey("key-000002", Current, 1)},
         "LAN provisioning must contain exactly one current key."},
        {"site-0001",
         7,
         {MakeKey("key-000002", Previous, 1, 5)},
         "LAN provisioning must contain exactly one current key."},
        {"site-0001",
         7,
         {MakeKey("key-000001", Current, 0), MakeKey("key-000001", Previous, 1, 5)},
         "UNIQUE constraint failed: lan_keys.key_id"},
    };
    for (const TCase &Case : Cases) {
        EXPECT_FALSE(Store().SaveProvisioning(Case.Site, Case.Group, Case.Ring, Error));
        EXPECT_EQ(Error, Case.Message);
        std::string Site;
        int32_t Group = 0;
        TLanSyncKeyRing Ring;
        // ASSERT stops the test at the first case that disturbed the stored provisioning, naming
        // that case's message.
        ASSERT_TRUE(Store().LoadProvisioning(Site, Group, Ring, Error)) << Case.Message;
        EXPECT_EQ(Site, "site-0001");
        EXPECT_EQ(Group, 7);
        ASSERT_EQ(Ring.size(), 1u);
        EXPECT_EQ(Ring[0].KeyId, "key-2024-a");
    }
}

TEST_F(TLanStoreTest, KeysAreStoredProtectedAndOpenOnlyUnderTheirKeyFile)
{
    const TLanSyncKey Old = MakeKey("key-2023-z", Previous, 0x40, 1800000000000);
    const TLanSyncKey New = MakeKey("key-2024-a", Current, 0x00);
    std::string Error;
    ASSERT_TRUE(Store().SaveProvisioning("site-0001", 7, {Old, New}, Error)) << Error;
    // Saving replaces every earlier row.
    ASSERT_TRUE(Store().SaveProvisioning("site-0001", 7, {Old, New}, Error)) << Error;
    EXPECT_EQ(Rows("SELECT count(*) FROM lan_keys;"), std::vector<std::string>{"2"});
    Reopen();
    std::string Site;
    int32_t Group = 0;
    TLanSyncKeyRing Ring;
    ASSERT_TRUE(Store().LoadProvisioning(Site, Group, Ring, Error)) << Error;
    ASSERT_EQ(Ring.size(), 2u);
    // Loading puts the current key first, even though it was second in the ring given to
    // SaveProvisioning.
    EXPECT_EQ(Ring[0].KeyId, "key-2024-a");
    EXPECT_EQ(Ring[0].Role, Current);
    EXPECT_EQ(Ring[0].KeyBytes.Bytes(), New.KeyBytes.Bytes());
    EXPECT_EQ(Ring[1].KeyId, "key-2023-z");
    EXPECT_EQ(Ring[1].Role, Previous);
    EXPECT_EQ(Ring[1].ExpiresAtUnixMs, 1800000000000);
    EXPECT_EQ(Ring[1].ActivatedAtUnixMs, 1700000000000);

    // Resetting the store closes its connection. The log is read as well as the main file, because
    // committed pages can still sit in the -wal file.
    FStore.reset();
    const std::string File = ReadFileText(FPath) + ReadFileText(FPath + "-wal");
    for (const TLanSyncKey &Key : {Old, New}) {
        const TLanSyncBytes &Bytes = Key.KeyBytes.Bytes();
        const std::string Raw(Bytes.begin(), Bytes.end());
        EXPECT_EQ(File.find(Raw), std::string::npos);
        EXPECT_EQ(File.find(LanSyncBase64Encode(Bytes)), std::string::npos);
        EXPECT_EQ(File.find(LanSyncBytesToHex(Bytes)), std::string::npos);
    }

    // With OtherUser in scope, the reopened store cannot open the protected keys saved earlier, so
    // the load fails.
    TConfigFolder OtherUser;
    Reopen();
    EXPECT_FALSE(Store().LoadProvisioning(Site, Group, Ring, Error));
    EXPECT_EQ(Error, "A protected LAN group key cannot be opened.");
    // A failed load clears Ring and Site instead of leaving the values from the earlier successful
    // load.
    EXPECT_TRUE(Ring.empty());
    EXPECT_TRUE(Site.empty());
}

// Loading reports "not available" when nothing was saved, after ClearProvisioning, and when the
// stored group number is unusable. It reports a missing key when lan_keys is emptied while the
// site and group remain.
TEST_F(TLanStoreTest, LoadingNeedsProvisioningAndACurrentKey)
{
    std::string Site;
    int32_t Group = 0;
    TLanSyncKeyRing Ring;
    std::string Error;
    EXPECT_FALSE(Store().LoadProvisioning(Site, Group, Ring, Error));
    EXPECT_EQ(Error, "LAN provisioning is not available.");

    ASSERT_TRUE(
        Store().SaveProvisioning("site-0001", 7, {MakeKey("key-2024-a", Current, 0)}, Error));
    Store().ClearProvisioning();
    EXPECT_FALSE(Store().LoadProvisioning(Site, Group, Ring, Error));
    EXPECT_EQ(Error, "LAN provisioning is not available.");

    // Site and group without a key row.
    ASSERT_TRUE(
        Store().SaveProvisioning("site-0001", 7, {MakeKey("key-2024-a", Current, 0)}, Error));
    // Another connection removes only the key rows, leaving site and group in lan_meta, which
    // produces the separate missing-key message.
    TSqlConnection Other;
    Other.SetDatabaseName(FPath);
    Other.Open();
    Other.ExecuteDirect("DELETE FROM lan_keys;");
    Other.Close();
    EXPECT_FALSE(Store().LoadProvisioning(Site, Group, Ring, Error));
    EXPECT_EQ(Error, "The current LAN group key is missing.");

    // A stored group that is not a whole number in range.
    for (const std::string Text : {"x7", "0", "10000", ""}) {
        ASSERT_TRUE(
            Store().SaveProvisioning("site-0001", 7, {MakeKey("key-2024-a", Current, 0)}, Error));
        Other.Open();
        TSqlQuery Update(Other, "UPDATE lan_meta SET v=:v WHERE k='till_group_number';");
        Update.BindValue("v", TSqlValue::Text(Text));
        Update.ExecSQL();
        Other.Close();
        EXPECT_FALSE(Store().LoadProvisioning(Site, Group, Ring, Error)) << Text;
        EXPECT_EQ(Error, "LAN provisioning is not available.");
    }
}

} // namespace
