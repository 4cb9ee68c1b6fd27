// Clerks and the attendance register: numbering and normalisation of new clerks, lookups, the
// delete guard, clock-in and clock-out per till group, forced clock-outs and the listener that
// hears of every committed attendance change.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uStaffStore.h"
#include "uTestSupport.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The fixture clock's start time in the form the attendance columns store. Tests compare
// clock_in_at and clock_out_at with it while the clock is unmoved.
constexpr const char *FIRST_TIME = "2024-03-09 14:05:07";

// Fixture over a clocked store. The helpers add clerks through the staff store but read and write
// user and attendance rows in plain SQL, so a test can stage rows another till would leave and
// check exactly what was stored.
class TStaffTest : public TClockedStoreTest {
protected:
    TStaffTest() { FClock.Now = {2024, 3, 9, 14, 5, 7, 0, 6}; }

    // Goes through CreateUser, so the number, code and type are normalised as for any new clerk.
    // Returns the new row id.
    int32_t AddClerk(int32_t ANumber, const std::string &AName, bool AIsActive = true,
                     const std::string &AUserType = "STANDARD")
    {
        TPosUser User;
        User.UserNumber = ANumber;
        User.DisplayName = AName;
        User.UserType = AUserType;
        User.IsActive = AIsActive;
        return Store().Staff().CreateUser(User);
    }

    void SetTillGroup(int32_t AGroup)
    {
        // Loads, changes and saves the whole preferences record, so the other preference fields
        // keep their values.
        TAppPreferences Preferences = Store().Core().LoadPreferences();
        Preferences.TillGroupNumber = AGroup;
        Store().SavePreferences(Preferences);
    }

    // An entry as another till (or an older version) would have left it.
    int32_t AddEntry(int32_t AUserId, int32_t AUserNumber, const std::string &AUserName,
                     const std::string &AClockInAt, int32_t AGroup,
                     const std::string &AClockOutAt = "")
    {
        // Writes straight into the table with sync_pending 0 and no shift or device id, bypassing
        // the attendance store. The id returned is MAX(id), which is this insert's row while
        // nothing else writes in between.
        Store().Sql().ExecSQL(TDbKind::dbAttendance,
                              "INSERT INTO attendance_entries (user_id, user_number, user_name, "
                              "clock_in_at, clock_out_at, till_group_number, sync_pending) "
                              "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,0);",
                              {AUserId, AUserNumber, AUserName, AClockInAt, AClockOutAt, AGroup});
        return Store().Sql().QueryInteger(TDbKind::dbAttendance,
                                          "SELECT MAX(id) FROM attendance_entries;", {}, 0);
    }

    std::string EntryText(int32_t AEntryId, const std::string &AColumn)
    {
        return Store().Sql().QueryString(
            TDbKind::dbAttendance, "SELECT " + AColumn + " FROM attendance_entries WHERE id=:p1;",
            {AEntryId}, "<none>");
    }

    int32_t EntryInteger(int32_t AEntryId, const std::string &AColumn)
    {
        // -1 marks a missing row.
        return Store().Sql().QueryInteger(
            TDbKind::dbAttendance, "SELECT " + AColumn + " FROM attendance_entries WHERE id=:p1;",
            {AEntryId}, -1);
    }

    int32_t EntryCount()
    {
        return Store().Sql().QueryInteger(TDbKind::dbAttendance,
                                          "SELECT COUNT(*) FROM attendance_entries;", {}, 0);
    }

    std::string UserText(int32_t AUserId, const std::string &AColumn)
    {
        return Store().Sql().QueryString(TDbKind::dbUsers,
                                         "SELECT " + AColumn + " FROM users WHERE id=:p1;",
                                         {AUserId}, "<none>");
    }

    int32_t UserInteger(int32_t AUserId, const std::string &AColumn)
    {
        return Store().Sql().QueryInteger(
            TDbKind::dbUsers, "SELECT " + AColumn + " FROM users WHERE id=:p1;", {AUserId}, -1);
    }

    int32_t AdminId()
    {
        // The administrator is the clerk numbered 1, and the tests expect a new store to hold one.
        return Store().Sql().QueryInteger(TDbKind::dbUsers,
                                          "SELECT id FROM users WHERE user_number=1;", {}, 0);
    }
};

// ---------------------------------------------------------------------------------------------
// Creating, saving and listing clerks

TEST_F(TStaffTest, CreateUserNumbersAndCodes)
{
    struct TCase {
        const char *Name;
        std::vector<int32_t> Existing;
        int32_t Number;
        const char *LoginCode;
        int32_t ExpectedNumber;
        const char *ExpectedCode;
    };
    // Each case empties the users table first, so an administrator exists only where Existing
    // lists 1. Number 0 takes one past the highest in use: after 1 and 7 it is 8, not the gap at
    // 2. A blank code becomes the number as text, and a given code is trimmed but keeps its
    // leading zero.
    const TCase Cases[] = {
        {"no clerks at all", {}, 0, "", 1, "1"},
        {"after the administrator", {1}, 0, "", 2, "2"},
        {"after a gap", {1, 7}, 0, "  ", 8, "8"},
        {"number given", {1}, 42, "", 42, "42"},
        {"code given is trimmed", {1}, 0, " 0777 ", 2, "0777"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Store().Sql().ExecSQL(TDbKind::dbUsers, "DELETE FROM users;");
        for (int32_t Number : Case.Existing)
            AddClerk(Number, "Existing " + std::to_string(Number));
        TPosUser User;
        User.UserNumber = Case.Number;
        User.LoginCode = Case.LoginCode;
        User.DisplayName = "  New Clerk  ";
        User.IsActive = true;
        const int32_t Id = Store().Staff().CreateUser(User);
        ASSERT_GT(Id, 0);
        EXPECT_EQ(UserInteger(Id, "user_number"), Case.ExpectedNumber);
        EXPECT_EQ(UserText(Id, "login_code"), Case.ExpectedCode);
        EXPECT_EQ(UserText(Id, "display_name"), "New Clerk");
    }
}

TEST_F(TStaffTest, CreateAndSaveNormaliseTypeManagerFlagAndClockIn)
{
    struct TCase {
        const char *UserType;
        bool IsManager;
        bool CompulsoryClockIn;
        const char *ExpectedType;
        int32_t ExpectedManager;
        int32_t ExpectedClockIn;
    };
    // Types are trimmed and upper-cased, with blank meaning STANDARD, and ADMIN or MANAGER sets
    // is_manager. The compulsory clock-in flag is kept as given, except for ADMIN, which stores 0.
    const TCase Cases[] = {
        {"admin", false, true, "ADMIN", 1, 0},
        {" manager ", false, true, "MANAGER", 1, 1},
        // The record's manager flag is ignored: only the type gives manager access.
        {"", true, false, "STANDARD", 0, 0},
        {"trainee", false, true, "TRAINEE", 0, 1},
    };
    int32_t NextNumber = 10;
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.UserType);
        TPosUser User;
        User.UserNumber = NextNumber++;
        User.DisplayName = "Clerk";
        User.UserType = Case.UserType;
        User.IsManager = Case.IsManager;
        User.CompulsoryClockIn = Case.CompulsoryClockIn;

        const int32_t CreatedId = Store().Staff().CreateUser(User);
        EXPECT_EQ(UserText(CreatedId, "user_type"), Case.ExpectedType);
        EXPECT_EQ(UserInteger(CreatedId, "is_manager"), Case.ExpectedManager);
        EXPECT_EQ(UserInteger(CreatedId, "compulsory_clock_in"), Case.ExpectedClockIn);
        EXPECT_EQ(Store().Staff().UserRequiresClockIn(CreatedId), Case.ExpectedClockIn != 0);

        // A save of a plain clerk to the same record gives the same stored row.
        User.UserNumber = NextNumber++;
        User.UserType = "STANDARD";
        // The record is first created as STANDARD under a new number and then saved with the
        // case's type, so SaveUser must normalise exactly as CreateUser does.
        User.Id = Store().Staff().CreateUser(User);
        User.UserType = Case.UserType;
        Store().Staff().SaveUser(User);
        EXPECT_EQ(UserText(User.Id, "user_type"), Case.ExpectedType);
        EXPECT_EQ(UserInteger(User.Id, "is_manager"), Case.ExpectedManager);
        EXPECT_EQ(UserInteger(User.Id, "compulsory_clock_in"), Case.ExpectedClockIn);
    }
}

TEST_F(TStaffTest, CreateUserRefusesANumberOrCodeInUse)
{
    TPosUser User;
    User.UserNumber = 5;
    User.LoginCode = "1234";
    User.DisplayName = "First";
    Store().Staff().CreateUser(User);
    const size_t Before = Store().Staff().LoadUsers().size();

    // One copy reuses only the number and the other only the code. Either clash throws EPosError,
    // and neither adds a row.
    TPosUser SameNumber = User;
    SameNumber.LoginCode = "9999";
    EXPECT_THROW(Store().Staff().CreateUser(SameNumber), EPosError);
    TPosUser SameCode = User;
    SameCode.UserNumber = 6;
    EXPECT_THROW(Store().Staff().CreateUser(SameCode), EPosError);
    EXPECT_EQ(Store().Staff().LoadUsers().size(), Before);
}

TEST_F(TStaffTest, SaveUserKeepsTheNumberAndIgnoresIdZero)
{
    const int32_t Id = AddClerk(5, "Bob");
    TPosUser User;
    User.UserNumber = 9;
    User.DisplayName = "Nobody";
    // With Id 0 SaveUser does nothing: no row is added and the existing clerk keeps its name,
    // leaving the administrator plus one.
    Store().Staff().SaveUser(User);
    EXPECT_EQ(Store().Staff().LoadUsers().size(), 2u);
    EXPECT_EQ(UserText(Id, "display_name"), "Bob");

    User.Id = Id;
    User.UserNumber = 5;
    User.LoginCode = "  ";
    User.DisplayName = " Robert ";
    User.IsActive = false;
    User.AllowNoSale = true;
    Store().Staff().SaveUser(User);
    User.UserNumber = 77;
    User.LoginCode = "x5";
    Store().Staff().SaveUser(User);
    // SaveUser never changes user_number, so saving 77 leaves 5. The code, the trimmed name and
    // the active and no-sale flags are written.
    EXPECT_EQ(UserInteger(Id, "user_number"), 5);
    EXPECT_EQ(UserText(Id, "login_code"), "x5");
    EXPECT_EQ(UserText(Id, "display_name"), "Robert");
    EXPECT_EQ(UserInteger(Id, "is_active"), 0);
    EXPECT_EQ(UserInteger(Id, "allow_no_sale"), 1);

    // An empty code on save falls back to the clerk's number as text, as on create.
    User.UserNumber = 5;
    User.LoginCode = "";
    Store().Staff().SaveUser(User);
    EXPECT_EQ(UserText(Id, "login_code"), "5");
}

TEST_F(TStaffTest, LoadUsersReadsBlankTypesAndCodesAsTheirDefaults)
{
    // Rows as an older version could have left them, written after the start-up repair.
    Store().Sql().ExecSQL(
        TDbKind::dbUsers,
        "INSERT INTO users (user_number, login_code, display_name, user_type, "
        "is_manager, allow_x_read) VALUES (6, ' x9 ', 'Tess', ' trainee ', 0, 1), "
        "(5, '  ', 'Mona', '  ', 1, 0), (4, '', 'Sam', '', 0, 0);");
    // Rows come back in clerk-number order with the administrator first, whose code is not
    // checked. Codes and types are trimmed, and a blank code reads as the number. A blank type
    // reads as MANAGER when the stored is_manager is 1 and as STANDARD otherwise, and rows
    // inserted without is_active read as active.
    const TPosUserArray Users = Store().Staff().LoadUsers();
    ASSERT_EQ(Users.size(), 4u);
    struct TExpected {
        int32_t Number;
        const char *LoginCode;
        const char *UserType;
        bool IsManager;
        bool AllowXRead;
    };
    const TExpected Expected[] = {
        {1, nullptr, "ADMIN", true, true},
        {4, "4", "STANDARD", false, false},
        {5, "5", "MANAGER", true, false},
        {6, "x9", "TRAINEE", false, true},
    };
    for (size_t Index = 0; Index < Users.size(); ++Index) {
        SCOPED_TRACE(Index);
        EXPECT_EQ(Users[Index].UserNumber, Expected[Index].Number);
        if (Expected[Index].LoginCode) {
            EXPECT_EQ(Users[Index].LoginCode, Expected[Index].LoginCode);
        }
        EXPECT_EQ(Users[Index].UserType, Expected[Index].UserType);
        EXPECT_EQ(Users[Index].IsManager, Expected[Index].IsManager);
        EXPECT_EQ(Users[Index].AllowXRead, Expected[Index].AllowXRead);
        EXPECT_TRUE(Users[Index].IsActive);
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

TEST_F(TStaffTest, FindUserByNumberAndLoginCode)
{
    const int32_t InactiveId = AddClerk(7, "Ivy", false);
    Store().Sql().ExecSQL(TDbKind::dbUsers,
                          "INSERT INTO users (user_number, login_code, display_name, user_type, "
                          "is_manager) VALUES (8, 'm8', 'Max', 'STANDARD', 1);");

    int32_t UserId = -1;
    int32_t UserNumber = -1;
    std::string Name = "stale";
    bool IsManager = true;
    bool IsActive = true;
    // An inactive clerk is still found by number, and IsActive reports the state.
    ASSERT_TRUE(Store().Staff().FindUserByNumber(7, UserId, Name, IsManager, IsActive));
    EXPECT_EQ(UserId, InactiveId);
    EXPECT_EQ(Name, "Ivy");
    EXPECT_FALSE(IsManager);
    EXPECT_FALSE(IsActive);

    // The stored manager flag gives manager access whatever the type says.
    ASSERT_TRUE(Store().Staff().FindUserByLoginCode("  m8 ", UserId, UserNumber, Name, IsManager,
                                                    IsActive));
    EXPECT_EQ(UserNumber, 8);
    EXPECT_EQ(Name, "Max");
    EXPECT_TRUE(IsManager);
    EXPECT_TRUE(IsActive);

    // A miss resets every out-parameter, overwriting the stale values set above.
    EXPECT_FALSE(Store().Staff().FindUserByNumber(99, UserId, Name, IsManager, IsActive));
    EXPECT_EQ(UserId, 0);
    EXPECT_EQ(Name, "");
    EXPECT_FALSE(IsManager);
    EXPECT_FALSE(IsActive);
    // The code lookup is case-sensitive, so "M8" does not match "m8".
    EXPECT_FALSE(
        Store().Staff().FindUserByLoginCode("M8", UserId, UserNumber, Name, IsManager, IsActive));
}

TEST_F(TStaffTest, BlankLoginCodeIsNotLookedUp)
{
    // Without the table any query would raise, so a false answer proves none was made.
    Store().Sql().ExecSQL(TDbKind::dbUsers, "DROP TABLE users;");
    int32_t UserId = -1;
    int32_t UserNumber = -1;
    std::string Name = "stale";
    bool IsManager = true;
    bool IsActive = true;
    EXPECT_FALSE(
        Store().Staff().FindUserByLoginCode(" \t ", UserId, UserNumber, Name, IsManager, IsActive));
    // The out-parameters are reset even though no lookup ran.
    EXPECT_EQ(UserId, 0);
    EXPECT_EQ(UserNumber, 0);
    EXPECT_EQ(Name, "");
    EXPECT_FALSE(IsManager);
    EXPECT_FALSE(IsActive);
}

TEST_F(TStaffTest, ClockInRequirementAndAdministrator)
{
    Store().Sql().ExecSQL(TDbKind::dbUsers,
                          "INSERT INTO users (user_number, login_code, display_name, user_type, "
                          "compulsory_clock_in) VALUES (20, '20', 'A', ' admin ', 1), "
                          "(21, '21', 'S', 'STANDARD', 1), (22, '22', 'T', 'TRAINEE', 0);");
    auto IdOf = [&](int32_t ANumber) {
        return Store().Sql().QueryInteger(
            TDbKind::dbUsers, "SELECT id FROM users WHERE user_number=:p1;", {ANumber}, 0);
    };
    struct TClockInCase {
        int32_t UserId;
        bool Expected;
    };
    // UserRequiresClockIn follows the stored flag, except for the administrator typed " admin ",
    // who never needs to clock in. An unknown id gives false.
    const TClockInCase ClockInCases[] = {
        {IdOf(20), false}, {IdOf(21), true}, {IdOf(22), false}, {9999, false}};
    for (const TClockInCase &Case : ClockInCases) {
        SCOPED_TRACE(Case.UserId);
        EXPECT_EQ(Store().Staff().UserRequiresClockIn(Case.UserId), Case.Expected);
    }

    struct TAdminCase {
        int32_t UserId;
        int32_t UserNumber;
        bool Expected;
    };
    // UserIsAdmin matches on either the row id or the clerk number, and a zero in either argument
    // is passed over.
    const TAdminCase AdminCases[] = {
        {0, 1, true},         // the clerk number alone, as for an entry from another till
        {AdminId(), 0, true}, // the row id alone
        {IdOf(20), 0, true},  // type stored in lower case with blanks
        {IdOf(21), 21, false}, {0, 0, false},
    };
    for (const TAdminCase &Case : AdminCases) {
        SCOPED_TRACE(std::to_string(Case.UserId) + "/" + std::to_string(Case.UserNumber));
        EXPECT_EQ(Store().Staff().UserIsAdmin(Case.UserId, Case.UserNumber), Case.Expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Deleting clerks

TEST_F(TStaffTest, DeleteUserIsRefusedWhileAnyEntryIsOpen)
{
    struct TCase {
        const char *Name;
        int32_t Group;
        const char *ClockOutAt;
        bool Refused;
    };
    // Each case adds a new clerk under a new number and writes one entry for them directly. The
    // delete must be refused while that entry has no clock-out, whatever its till group, and a
    // clock-out of blanks still counts as open.
    const TCase Cases[] = {
        {"open in this group", 1, "", true},
        {"open in another group", 2, "", true},
        {"clock-out of blanks only", 1, "   ", true},
        {"closed", 1, "2024-03-09 15:00:00", false},
    };
    int32_t Number = 30;
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Id = AddClerk(Number, "Doomed");
        const int32_t EntryId =
            AddEntry(Id, Number, "Doomed", "2024-03-09 09:00:00", Case.Group, Case.ClockOutAt);
        ++Number;
        if (Case.Refused) {
            try {
                Store().DeleteUser(Id);
                ADD_FAILURE() << "the delete was not refused";
            } catch (const EPosError &Error) {
                EXPECT_STREQ(Error.what(), "Clock this user out before deleting the clerk.");
            }
            EXPECT_EQ(UserText(Id, "display_name"), "Doomed");
        } else {
            Store().DeleteUser(Id);
            EXPECT_EQ(UserText(Id, "display_name"), "<none>");
        }
        // Whether or not the clerk goes, the entry and the name stored in it remain.
        EXPECT_EQ(EntryText(EntryId, "user_name"), "Doomed");
    }
    const size_t Before = Store().Staff().LoadUsers().size();
    // Id 0 deletes nothing.
    Store().DeleteUser(0);
    EXPECT_EQ(Store().Staff().LoadUsers().size(), Before);
}

TEST_F(TStaffTest, ClockedInClerkCanBeDeletedOnlyAfterClockingOut)
{
    const int32_t Id = AddClerk(5, "Bob");
    std::string Name;
    bool ClockedIn = false;
    // The clock-in through the store makes the delete refuse. The second toggle clocks out, after
    // which the delete succeeds and leaves the administrator and the closed entry.
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    EXPECT_THROW(Store().DeleteUser(Id), EPosError);
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    Store().DeleteUser(Id);
    EXPECT_EQ(Store().Staff().LoadUsers().size(), 1u);
    EXPECT_EQ(EntryCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Clocking in and out

TEST_F(TStaffTest, ToggleRefusesUnknownAndInactiveClerks)
{
    AddClerk(7, "Ivy", false);
    struct TCase {
        int32_t Number;
        const char *ExpectedName;
    };
    // For an unknown number the name comes back empty, and for an inactive clerk the name is still
    // given. Either way the toggle returns false with ClockedIn false and writes no entry.
    const TCase Cases[] = {{99, ""}, {7, "Ivy"}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Number);
        std::string Name = "stale";
        bool ClockedIn = true;
        EXPECT_FALSE(
            Store().Attendance().ToggleAttendanceByUserNumber(Case.Number, Name, ClockedIn));
        EXPECT_EQ(Name, Case.ExpectedName);
        EXPECT_FALSE(ClockedIn);
    }
    EXPECT_EQ(EntryCount(), 0);
    // No clock-in happened, so no device identifier was made either.
    EXPECT_EQ(
        Store().Sql().QueryString(TDbKind::dbCore, "SELECT device_id FROM device_info;", {}, ""),
        "");
}

TEST_F(TStaffTest, ToggleClocksInThenOutTheSameEntry)
{
    const int32_t Id = AddClerk(5, "Bob");
    std::string Name;
    bool ClockedIn = false;
    // The first toggle opens an entry in the default group 1. It carries a 36-character shift id,
    // this device's id, the clock's time, the clerk's id, number and name, and sync_pending 1.
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    EXPECT_EQ(Name, "Bob");
    EXPECT_TRUE(ClockedIn);
    EXPECT_TRUE(Store().Attendance().IsUserClockedIn(Id, 1));
    ASSERT_EQ(EntryCount(), 1);
    const int32_t EntryId = Store().Sql().QueryInteger(TDbKind::dbAttendance,
                                                       "SELECT id FROM attendance_entries;", {}, 0);
    const std::string ShiftId = EntryText(EntryId, "shift_id");
    EXPECT_EQ(ShiftId.size(), 36u);
    EXPECT_EQ(EntryText(EntryId, "origin_device_id"), Store().Core().LocalAttendanceDeviceId());
    EXPECT_EQ(EntryText(EntryId, "clock_in_at"), FIRST_TIME);
    EXPECT_EQ(EntryText(EntryId, "clock_out_at"), "");
    EXPECT_EQ(EntryInteger(EntryId, "user_id"), Id);
    EXPECT_EQ(EntryInteger(EntryId, "user_number"), 5);
    EXPECT_EQ(EntryText(EntryId, "user_name"), "Bob");
    EXPECT_EQ(EntryInteger(EntryId, "till_group_number"), 1);
    EXPECT_EQ(EntryInteger(EntryId, "sync_pending"), 1);

    // The upload clears the flag; a clock-out raises it again.
    Store().Sql().ExecSQL(TDbKind::dbAttendance, "UPDATE attendance_entries SET sync_pending=0;");
    // Moving the clock shows that the clock-out takes the current time rather than copying the
    // clock-in.
    FClock.Now.Hour = 17;
    FClock.Now.Minute = 30;
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    EXPECT_FALSE(ClockedIn);
    EXPECT_FALSE(Store().Attendance().IsUserClockedIn(Id, 1));
    EXPECT_EQ(EntryCount(), 1);
    EXPECT_EQ(EntryText(EntryId, "clock_out_at"), "2024-03-09 17:30:07");
    // The clock-out updates the same row and keeps its shift id and device id.
    EXPECT_EQ(EntryText(EntryId, "shift_id"), ShiftId);
    EXPECT_EQ(EntryText(EntryId, "origin_device_id"), Store().Core().LocalAttendanceDeviceId());
    EXPECT_EQ(EntryInteger(EntryId, "sync_pending"), 1);

    // A third toggle starts a new shift.
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    EXPECT_TRUE(ClockedIn);
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_NE(EntryText(EntryId + 1, "shift_id"), ShiftId);
}

TEST_F(TStaffTest, ToggleCountsOnlyThisTillGroup)
{
    const int32_t Id = AddClerk(5, "Bob");
    // An open entry in group 2, staged as another till would leave it, does not count for group 1,
    // so the first toggle opens a second entry. IsUserClockedIn answers per group.
    const int32_t OtherGroupEntry = AddEntry(Id, 5, "Bob", "2024-03-09 08:00:00", 2);
    std::string Name;
    bool ClockedIn = false;

    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    EXPECT_TRUE(ClockedIn);
    EXPECT_TRUE(Store().Attendance().IsUserClockedIn(Id, 1));
    EXPECT_TRUE(Store().Attendance().IsUserClockedIn(Id, 2));
    EXPECT_EQ(EntryCount(), 2);

    // Once the till is in group 2, the toggle closes that group's entry and leaves the group 1
    // entry open.
    SetTillGroup(2);
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    EXPECT_FALSE(ClockedIn);
    EXPECT_EQ(EntryText(OtherGroupEntry, "clock_out_at"), FIRST_TIME);
    EXPECT_TRUE(Store().Attendance().IsUserClockedIn(Id, 1));
    EXPECT_FALSE(Store().Attendance().IsUserClockedIn(Id, 2));
}

TEST_F(TStaffTest, ClockOutClosesTheNewestOpenEntry)
{
    const int32_t Id = AddClerk(5, "Bob");
    // The entry here named Newer has the earlier clock-in but the higher id. Its being closed
    // shows that the newest entry is the last row inserted, not the latest clock-in.
    const int32_t Older = AddEntry(Id, 5, "Bob", "2024-03-09 09:00:00", 1);
    const int32_t Newer = AddEntry(Id, 5, "Bob", "2024-03-09 08:00:00", 1);
    std::string Name;
    bool ClockedIn = true;
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    EXPECT_FALSE(ClockedIn);
    EXPECT_EQ(EntryText(Newer, "clock_out_at"), FIRST_TIME);
    EXPECT_EQ(EntryText(Older, "clock_out_at"), "");
    EXPECT_EQ(EntryCount(), 2);
}

TEST_F(TStaffTest, DeviceIdentifierIsMadeOnceAndKept)
{
    // The id is made on the first request, 36 characters long, and read back unchanged both before
    // and after a restart. A stored value is returned trimmed.
    const std::string First = Store().Core().LocalAttendanceDeviceId();
    EXPECT_EQ(First.size(), 36u);
    EXPECT_EQ(Store().Core().LocalAttendanceDeviceId(), First);
    Restart();
    EXPECT_EQ(Store().Core().LocalAttendanceDeviceId(), First);

    Store().Sql().ExecSQL(TDbKind::dbCore, "UPDATE device_info SET device_id='  till-7  ';");
    EXPECT_EQ(Store().Core().LocalAttendanceDeviceId(), "till-7");
}

TEST_F(TStaffTest, LoadClockedInUsersListsTheGroupsOpenEntries)
{
    Store().Sql().ExecSQL(
        TDbKind::dbAttendance,
        "INSERT INTO attendance_entries (user_id, user_number, user_name, "
        "clock_in_at, clock_out_at, shift_id, till_group_number, origin_device_id) "
        "VALUES (40, 3, 'Zed', '2024-03-09 07:00:00', '', 's-zed', 1, 'till-a'), "
        "(41, 5, 'Amy', '2024-03-09 09:00:00', '', '', 1, ''), "
        "(90, 5, 'Amy', '2024-03-09 08:00:00', ' ', 's-copy', 1, 'till-b'), "
        "(42, 6, 'Bob', '2024-03-09 08:00:00', '2024-03-09 10:00:00', '', 1, ''), "
        "(43, 7, 'Cat', '2024-03-09 08:00:00', '', '', 2, '');");
    struct TCase {
        int32_t Group;
        std::vector<std::string> Expected;
    };
    // Only the group's entries whose clock-out is blank after trimming are listed, so the
    // single-space one counts as open. They are sorted by name, then by clock-in. Group 0 lists
    // the same as group 1, and a group with no entries gives an empty list.
    const TCase Cases[] = {
        {1, {"Amy 2024-03-09 08:00:00", "Amy 2024-03-09 09:00:00", "Zed 2024-03-09 07:00:00"}},
        {0, {"Amy 2024-03-09 08:00:00", "Amy 2024-03-09 09:00:00", "Zed 2024-03-09 07:00:00"}},
        {2, {"Cat 2024-03-09 08:00:00"}},
        {3, {}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Group);
        std::vector<std::string> Listed;
        for (const TAttendanceShift &Shift : Store().Attendance().LoadClockedInUsers(Case.Group))
            Listed.push_back(Shift.UserName + " " + Shift.ClockInAt);
        EXPECT_EQ(Listed, Case.Expected);
    }

    // Fields are returned as stored, including the blank-only clock-out, the other device's id and
    // a foreign user id.
    const TAttendanceShiftArray Shifts = Store().Attendance().LoadClockedInUsers(1);
    ASSERT_EQ(Shifts.size(), 3u);
    const TAttendanceShift &Copied = Shifts[0];
    EXPECT_EQ(Copied.ShiftId, "s-copy");
    EXPECT_EQ(Copied.UserId, 90);
    EXPECT_EQ(Copied.UserNumber, 5);
    EXPECT_EQ(Copied.ClockOutAt, " ");
    EXPECT_EQ(Copied.TillGroupNumber, 1);
    EXPECT_EQ(Copied.OriginDeviceId, "till-b");
}

TEST_F(TStaffTest, CountClockedInNonAdminUsersRecognisesAdministratorsByNumber)
{
    const int32_t Id = AddClerk(5, "Bob");
    // Two open group 1 entries belong to the administrator, one by row id and one only by clerk
    // number 1, and neither is counted. That leaves the clerk and clerk number 50, which has no
    // user row. The closed entry and the group 2 entry do not count for group 1.
    AddEntry(AdminId(), 1, "Admin", "2024-03-09 08:00:00", 1);
    // Copied from another till: its user_id is that till's row id.
    AddEntry(900, 1, "Admin", "2024-03-09 08:00:00", 1);
    AddEntry(Id, 5, "Bob", "2024-03-09 08:00:00", 1);
    AddEntry(901, 50, "Visitor", "2024-03-09 08:00:00", 1);
    AddEntry(Id, 5, "Bob", "2024-03-09 08:00:00", 2);
    AddEntry(Id, 5, "Bob", "2024-03-09 07:00:00", 1, "2024-03-09 07:30:00");
    EXPECT_EQ(Store().Attendance().CountClockedInNonAdminUsers(1), 2);
    EXPECT_EQ(Store().Attendance().CountClockedInNonAdminUsers(2), 1);
}

TEST_F(TStaffTest, ForceClockOutClosesOnlyOpenEntries)
{
    const int32_t Open = AddEntry(900, 5, "Bob", "2024-03-09 08:00:00", 2);
    const int32_t Closed = AddEntry(900, 5, "Bob", "2024-03-09 06:00:00", 2, "2024-03-09 07:00");
    std::vector<int32_t> Notified;
    Store().Attendance().SetAttendanceEntryChangedHandler(
        [&](int32_t AId) { Notified.push_back(AId); });

    struct TCase {
        const char *Name;
        int32_t EntryId;
        bool Expected;
    };
    // The second try on the same entry fails because the first closed it. Only a successful close
    // calls the handler, once, with the entry's id.
    const TCase Cases[] = {
        {"no id", 0, false},
        {"unknown id", 9999, false},
        {"already closed", Closed, false},
        {"open, copied from another till", Open, true},
        {"open no longer", Open, false},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Notified.clear();
        EXPECT_EQ(Store().Attendance().ForceClockOutAttendance(Case.EntryId, 12, "  Manager Mo "),
                  Case.Expected);
        EXPECT_EQ(Notified,
                  Case.Expected ? std::vector<int32_t>{Case.EntryId} : std::vector<int32_t>{});
    }
    // The forced close stamps the clock's time, the given user id and the trimmed name, and raises
    // sync_pending. The already closed entry keeps its own clock-out and gets no forcer.
    EXPECT_EQ(EntryText(Open, "clock_out_at"), FIRST_TIME);
    EXPECT_EQ(EntryInteger(Open, "forced_clock_out_by_user_id"), 12);
    EXPECT_EQ(EntryText(Open, "forced_clock_out_by_user_name"), "Manager Mo");
    EXPECT_EQ(EntryInteger(Open, "sync_pending"), 1);
    EXPECT_EQ(EntryText(Closed, "clock_out_at"), "2024-03-09 07:00");
    EXPECT_EQ(EntryInteger(Closed, "forced_clock_out_by_user_id"), 0);
}

// ---------------------------------------------------------------------------------------------
// The change listener

TEST_F(TStaffTest, HandlerHearsEachCommittedChange)
{
    AddClerk(5, "Bob");
    // A second connection sees only committed rows.
    TSqlConnection Reader;
    Reader.SetDatabaseName(Store().DbPath("attendance.db"));
    Reader.Open();
    std::vector<int32_t> Notified;
    std::vector<std::string> SeenClockOut;
    // The handler reads the entry through the second connection, so what it sees shows the change
    // was committed before the call.
    Store().Attendance().SetAttendanceEntryChangedHandler([&](int32_t AId) {
        Notified.push_back(AId);
        TSqlQuery Query(Reader, "SELECT clock_out_at FROM attendance_entries WHERE id=:p1;");
        Query.BindValue("p1", TSqlValue::Integer(AId));
        Query.Open();
        SeenClockOut.push_back(Query.Eof() ? "<none>" : Query.AsString("clock_out_at"));
    });

    std::string Name;
    bool ClockedIn = false;
    Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn);
    const int32_t First = Store().Attendance().LoadClockedInUsers(1).at(0).Id;
    Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn);
    Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn);
    const int32_t Second = Store().Attendance().LoadClockedInUsers(1).at(0).Id;
    Store().Attendance().ForceClockOutAttendance(Second, 1, "Admin");
    // Id 0 is expected to call nothing, since Notified ends with four ids.
    Store().Attendance().NotifyAttendanceEntryChanged(0);

    // Each entry is heard twice, first open with an empty clock-out and then closed at the unmoved
    // clock's time.
    EXPECT_EQ(Notified, (std::vector<int32_t>{First, First, Second, Second}));
    EXPECT_EQ(SeenClockOut, (std::vector<std::string>{"", FIRST_TIME, "", FIRST_TIME}));

    // An empty handler stops notices, and the next toggle still works.
    Store().Attendance().SetAttendanceEntryChangedHandler({});
    Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn);
    EXPECT_EQ(Notified.size(), 4u);
}

TEST_F(TStaffTest, ThrowingHandlerDoesNotUndoTheChange)
{
    AddClerk(5, "Bob");
    const int32_t Open = AddEntry(900, 6, "Sue", "2024-03-09 08:00:00", 1);
    struct TCase {
        const char *Name;
        std::function<void()> Throw;
        const char *Logged;
    };
    // Each kind of throw from the handler is caught and logged to standard error with the entry id
    // and its message, or a fixed text for a throw that is not an exception. The toggle still
    // reports success.
    const TCase Cases[] = {
        {"store error", [] { throw EPosError("The event store is closed."); },
         "The event store is closed."},
        {"standard error", [] { throw std::runtime_error("boom"); }, "boom"},
        {"anything else", [] { throw 42; }, "an error of unknown kind"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        int32_t Calls = 0;
        int32_t EntryId = 0;
        Store().Attendance().SetAttendanceEntryChangedHandler([&](int32_t AId) {
            ++Calls;
            EntryId = AId;
            Case.Throw();
        });
        std::string Name;
        bool ClockedIn = false;
        const int32_t Before = EntryCount();
        TStandardErrorCapture Log;
        ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
        EXPECT_TRUE(ClockedIn);
        EXPECT_EQ(EntryCount(), Before + 1);
        ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
        EXPECT_FALSE(ClockedIn);
        EXPECT_EQ(Calls, 2);
        // Neither the clock-in nor the clock-out is lost without a trace.
        const std::string Warning = "Zelko EPOS warning: Attendance entry " +
                                    std::to_string(EntryId) +
                                    " was saved, but its listener failed: " + Case.Logged + "\n";
        EXPECT_EQ(Log.Text(), Warning + Warning);
    }
    // After a restart the three entries clocked in and out survive, all closed, along with the
    // staged entry.
    Restart();
    EXPECT_EQ(EntryCount(), 4);
    EXPECT_EQ(
        Store().Sql().QueryInteger(TDbKind::dbAttendance,
                                   "SELECT COUNT(*) FROM attendance_entries WHERE user_number=5 "
                                   "AND clock_out_at<>'';",
                                   {}, 0),
        3);

    // A throwing handler does not stop a forced clock-out either: the call returns true and the
    // entry is closed.
    Store().Attendance().SetAttendanceEntryChangedHandler([](int32_t) { throw 1; });
    EXPECT_TRUE(Store().Attendance().ForceClockOutAttendance(Open, 1, "Admin"));
    EXPECT_EQ(EntryText(Open, "clock_out_at"), FIRST_TIME);
}

TEST_F(TStaffTest, HandlerMayClearItselfWhileRunning)
{
    AddClerk(5, "Bob");
    int32_t Calls = 0;
    // The captured text puts the handler on the heap, where a freed call would be noticed.
    Store().Attendance().SetAttendanceEntryChangedHandler([&, Tag = std::string(64, 'x')](int32_t) {
        // The handler empties itself on its first call, so the second toggle finds none. The store
        // must keep the running handler alive until it returns, or Tag would be read after being
        // freed; Tag.size() / 64 is 1, so Calls counts the calls.
        Store().Attendance().SetAttendanceEntryChangedHandler({});
        Calls += static_cast<int32_t>(Tag.size()) / 64;
    });
    std::string Name;
    bool ClockedIn = false;
    Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn);
    Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn);
    EXPECT_EQ(Calls, 1);
}

} // namespace
