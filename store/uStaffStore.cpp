// Clerks: lookups for sign-on, the staff list, and the editor's create and save (a delete
// checks the attendance file first and is the store's, uStoreStaff.cpp).
// The editor validates; the store normalises the type, manager flag and login code.
#include "uStaffStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

// A blank stored type reads as the manager flag says.
constexpr const char *USER_TYPE_COLUMN =
    "COALESCE(NULLIF(TRIM(user_type), ''), CASE WHEN is_manager <> 0 THEN 'MANAGER' "
    "ELSE 'STANDARD' END) AS user_type";

// Either the type or the stored flag grants access, so a STANDARD type with is_manager set still
// reads as a manager. The query must select both user_type, through USER_TYPE_COLUMN, and
// is_manager.
bool ReadManagerAccess(const TSqlQuery &AQuery)
{
    return UserTypeHasManagerAccess(UpperText(TrimText(AQuery.AsString("user_type")))) ||
           AQuery.AsInteger("is_manager") != 0;
}

// A blank type becomes "STANDARD"; any other text is kept upper-cased. So " manager " is stored as
// "MANAGER", and an unknown type passes through unchanged.
std::string NormalizedUserType(const std::string &AUserType)
{
    const std::string UserType = UpperText(TrimText(AUserType));
    return UserType.empty() ? "STANDARD" : UserType;
}

// A blank or all-space login code falls back to the clerk number as text: code "" with number 12
// gives "12".
std::string LoginCodeOrNumber(const std::string &ALoginCode, int32_t AUserNumber)
{
    const std::string LoginCode = TrimText(ALoginCode);
    return LoginCode.empty() ? std::to_string(AUserNumber) : LoginCode;
}

// Administrators never have to clock in.
bool StoredCompulsoryClockIn(const TPosUser &AUser, const std::string &AUserType)
{
    // This compares against an already upper-cased type, so callers must pass NormalizedUserType's
    // result for "admin" to match.
    return AUser.CompulsoryClockIn && AUserType != "ADMIN";
}

} // namespace

bool TStaffStore::FindUserByNumber(int32_t AUserNumber, int32_t &AUserId, std::string &ADisplayName,
                                   bool &AIsManager, bool &AIsActive)
{
    AUserId = 0;
    ADisplayName.clear();
    AIsManager = false;
    AIsActive = false;
    // There is no is_active filter, so the caller decides what an inactive clerk may do. On Eof
    // the outputs stay cleared.
    auto Query =
        Sql().OpenQuery(TDbKind::dbUsers,
                        std::string("SELECT id, display_name, is_manager, is_active, ") +
                            USER_TYPE_COLUMN + " FROM users WHERE user_number=:p1 LIMIT 1;",
                        {AUserNumber});
    if (Query->Eof())
        return false;
    AUserId = Query->AsInteger("id");
    ADisplayName = Query->AsString("display_name");
    AIsManager = ReadManagerAccess(*Query);
    AIsActive = Query->AsInteger("is_active") != 0;
    return true;
}

bool TStaffStore::FindUserByLoginCode(const std::string &ALoginCode, int32_t &AUserId,
                                      int32_t &AUserNumber, std::string &ADisplayName,
                                      bool &AIsManager, bool &AIsActive)
{
    AUserId = 0;
    AUserNumber = 0;
    ADisplayName.clear();
    AIsManager = false;
    AIsActive = false;
    // The code is trimmed before the lookup, so " 42 " finds the stored code "42".
    const std::string LoginCode = TrimText(ALoginCode);
    if (LoginCode.empty())
        return false;
    auto Query = Sql().OpenQuery(TDbKind::dbUsers,
                                 std::string("SELECT id, user_number, display_name, is_manager, "
                                             "is_active, ") +
                                     USER_TYPE_COLUMN + " FROM users WHERE login_code=:p1 LIMIT 1;",
                                 {LoginCode});
    if (Query->Eof())
        return false;
    AUserId = Query->AsInteger("id");
    AUserNumber = Query->AsInteger("user_number");
    ADisplayName = Query->AsString("display_name");
    AIsManager = ReadManagerAccess(*Query);
    AIsActive = Query->AsInteger("is_active") != 0;
    return true;
}

TPosUserArray TStaffStore::LoadUsers()
{
    TPosUserArray Result;
    auto Query = Sql().OpenQuery(TDbKind::dbUsers,
                                 std::string("SELECT id, user_number, login_code, display_name, "
                                             "is_manager, is_active, allow_refunds, allow_x_read, "
                                             "allow_y_read, allow_no_sale, compulsory_clock_in, ") +
                                     USER_TYPE_COLUMN +
                                     " FROM users ORDER BY user_number, "
                                     "display_name;");
    while (!Query->Eof()) {
        TPosUser User;
        User.Id = Query->AsInteger("id");
        User.UserNumber = Query->AsInteger("user_number");
        // A blank stored code is shown as the clerk number, the same value CreateUser and SaveUser
        // would write.
        User.LoginCode = LoginCodeOrNumber(Query->AsString("login_code"), User.UserNumber);
        User.DisplayName = Query->AsString("display_name");
        // USER_TYPE_COLUMN has already filled a blank type from is_manager, so this is never
        // empty. For example, a blank type with is_manager 1 reads "MANAGER".
        User.UserType = UpperText(TrimText(Query->AsString("user_type")));
        User.IsManager = ReadManagerAccess(*Query);
        User.IsActive = Query->AsInteger("is_active") != 0;
        User.AllowRefunds = Query->AsInteger("allow_refunds") != 0;
        User.AllowXRead = Query->AsInteger("allow_x_read") != 0;
        User.AllowYRead = Query->AsInteger("allow_y_read") != 0;
        User.AllowNoSale = Query->AsInteger("allow_no_sale") != 0;
        User.CompulsoryClockIn = Query->AsInteger("compulsory_clock_in") != 0;
        Result.push_back(std::move(User));
        Query->Next();
    }
    return Result;
}

int32_t TStaffStore::CreateUser(const TPosUser &AUser)
{
    // The manager flag is derived from the type and never taken from AUser.IsManager, so the two
    // stored columns always agree.
    const std::string UserType = NormalizedUserType(AUser.UserType);
    const bool IsManager = UserTypeHasManagerAccess(UserType);
    // Without a number, the next one is MAX+1: an empty table gives 1, and numbers 3 and 7 give 8.
    // Gaps are not reused.
    const int32_t UserNumber =
        AUser.UserNumber > 0
            ? AUser.UserNumber
            : Sql().QueryInteger(TDbKind::dbUsers,
                                 "SELECT COALESCE(MAX(user_number), 0) + 1 FROM users;", {}, 1);
    // This uses the final number, so an auto-numbered clerk with a blank code gets that new number
    // as its login code.
    const std::string LoginCode = LoginCodeOrNumber(AUser.LoginCode, UserNumber);
    Sql().ExecSQL(
        TDbKind::dbUsers,
        "INSERT INTO users (user_number, login_code, display_name, user_type, is_manager, "
        "is_active, allow_refunds, allow_x_read, allow_y_read, allow_no_sale, "
        "compulsory_clock_in) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11);",
        {UserNumber, LoginCode, TrimText(AUser.DisplayName), UserType, IsManager, AUser.IsActive,
         AUser.AllowRefunds, AUser.AllowXRead, AUser.AllowYRead, AUser.AllowNoSale,
         StoredCompulsoryClockIn(AUser, UserType)});
    // The id is read back by the number just written, which relies on the clerk number being
    // unique. It returns 0 if no row is found.
    return Sql().QueryInteger(
        TDbKind::dbUsers, "SELECT id FROM users WHERE user_number=:p1 LIMIT 1;", {UserNumber}, 0);
}

void TStaffStore::SaveUser(const TPosUser &AUser)
{
    // Id 0 is the default of an unsaved TPosUser, so nothing is written for it.
    if (AUser.Id == 0)
        return;
    // As in CreateUser, the type is normalised and the manager flag is recomputed from it. The
    // login code falls back to AUser.UserNumber, so that field must hold the clerk's stored
    // number.
    const std::string UserType = NormalizedUserType(AUser.UserType);
    // The clerk number is fixed once created, so a save never writes it.
    Sql().ExecSQL(
        TDbKind::dbUsers,
        "UPDATE users SET login_code=:p1, display_name=:p2, user_type=:p3, is_manager=:p4, "
        "is_active=:p5, allow_refunds=:p6, allow_x_read=:p7, allow_y_read=:p8, "
        "allow_no_sale=:p9, compulsory_clock_in=:p10 WHERE id=:p11;",
        {LoginCodeOrNumber(AUser.LoginCode, AUser.UserNumber), TrimText(AUser.DisplayName),
         UserType, UserTypeHasManagerAccess(UserType), AUser.IsActive, AUser.AllowRefunds,
         AUser.AllowXRead, AUser.AllowYRead, AUser.AllowNoSale,
         StoredCompulsoryClockIn(AUser, UserType), AUser.Id});
}

bool TStaffStore::UserRequiresClockIn(int32_t AUserId)
{
    // All of this is worked out in SQL. A missing clerk gives the default 0, meaning not required.
    // An ADMIN type gives 0 whatever the flag says, and a NULL flag counts as 0.
    return Sql().QueryInteger(TDbKind::dbUsers,
                              "SELECT CASE WHEN UPPER(TRIM(COALESCE(user_type,'')))='ADMIN' THEN 0 "
                              "ELSE COALESCE(compulsory_clock_in,0) END FROM users WHERE id=:p1 "
                              "LIMIT 1;",
                              {AUserId}, 0) != 0;
}

// One ADMIN row matching either key is enough, even when the id and the number point at different
// clerks.
bool TStaffStore::UserIsAdmin(int32_t AUserId, int32_t AUserNumber)
{
    // The clerk number also identifies entries copied from another till, whose user_id is
    // that till's row id.
    return Sql().QueryInteger(TDbKind::dbUsers,
                              "SELECT COUNT(*) FROM users WHERE (id=:p1 OR user_number=:p2) AND "
                              "UPPER(TRIM(COALESCE(user_type,'')))='ADMIN';",
                              {AUserId, AUserNumber}, 0) > 0;
}
