// Applying a configuration the back office deploys: every section is validated against the
// deployed sections and the stored rows before anything is written; then up to six
// databases are replaced one after another, each in its own atomic write.
#include "uBackOfficeConfiguration.h"
#include "uBackOfficeConfigurationRows.h"
#include "uCoreStore.h"
#include "uSalesStore.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

// The most rows allowed in users and in each simple core list, checked through OptionalArray.
constexpr size_t CORE_LIST_LIMIT = 500;
// Byte cap after trimming for till name, till location and user display names.
constexpr size_t TILL_TEXT_BYTES = 160;
// Byte cap for the text field of each simple core list row.
constexpr size_t LIST_TEXT_BYTES = 255;
// Upper bound for clerk idle logout in seconds, one day (24 × 3600).
constexpr int64_t MAX_IDLE_SECONDS = 86400;

// Links a deployment section to its text column and to the core list it replaces, so all three
// lists share one validator and one writer.
struct TSimpleList {
    const char *Section;
    const char *TextField;
    TDeploymentCoreList List;
};

constexpr TSimpleList SIMPLE_CORE_LISTS[] = {
    {"refund_reasons", "reason_text", TDeploymentCoreList::dclRefundReasons},
    {"order_locations", "location_name", TDeploymentCoreList::dclOrderLocations},
    {"transfer_locations", "location_name", TDeploymentCoreList::dclTransferLocations},
};

// Preferences may be nested under "preferences" or sit flat on the values object. Without the key
// the whole object is the source; a non-object value is refused.
const TDeployJson *PreferenceSource(const TDeployJson &AValues)
{
    const auto Found = AValues.find("preferences");
    if (Found == AValues.end())
        return &AValues;
    if (!Found->is_object())
        throw EPosError("preferences must be an object.");
    return &*Found;
}

void PreparePreferences(TStore &AStore, const TDeployJson &AValues, TAppPreferences &APreferences)
{
    const TDeployJson *Source = PreferenceSource(AValues);
    // Starts from the stored preferences, so each key the deployment omits keeps its stored value.
    // Every check below throws before anything is written.
    APreferences = AStore.Core().ReadStoredPreferences();
    TAppPreferences &P = APreferences;

    // Trimmed first, then cut to 160 bytes by Utf8Truncate.
    P.TillName =
        Utf8Truncate(TrimText(ConfigJsonText(*Source, "till_name", P.TillName)), TILL_TEXT_BYTES);
    P.TillLocation = Utf8Truncate(
        TrimText(ConfigJsonText(*Source, "till_location", P.TillLocation)), TILL_TEXT_BYTES);
    const int64_t Group = ConfigJsonInt64(*Source, "till_group_number", P.TillGroupNumber);
    if (Group < 1 || Group > 9999)
        throw EPosError("Till Group Number must be between 1 and 9999.");
    P.TillGroupNumber = static_cast<int32_t>(Group);
    const std::string PollTime =
        TrimText(ConfigJsonText(*Source, "backoffice_poll_time", P.BackOfficePollTime));
    if (!IsValidBackOfficePollTime(PollTime))
        throw EPosError("Back Office poll time must use 24-hour HH:MM format.");
    P.BackOfficePollTime = PollTime;
    const int64_t Idle =
        ConfigJsonInt64(*Source, "clerk_idle_logout_seconds", P.ClerkIdleLogoutSeconds);
    if (Idle < 0 || Idle > MAX_IDLE_SECONDS)
        throw EPosError("Clerk idle logout must be between 0 and 86400 seconds.");
    P.ClerkIdleLogoutSeconds = static_cast<int32_t>(Idle);
    P.ClerkSignOffAfterOrder =
        ConfigJsonFlag(*Source, "clerk_sign_off_after_order", P.ClerkSignOffAfterOrder);
    P.ModifierWindowPersists =
        ConfigJsonFlag(*Source, "modifier_window_persists", P.ModifierWindowPersists);
    P.ModifierMenuEnabled = ConfigJsonFlag(*Source, "modifier_menu_enabled", P.ModifierMenuEnabled);
    const double Vat = ConfigJsonNumber(*Source, "vat_rate", P.VatRate);
    // Written as a negated range test, so a NaN rate is refused too.
    if (!(Vat >= 0.0 && Vat <= 100.0))
        throw EPosError("The VAT rate is outside the accepted range.");
    P.VatRate = Vat;
    P.ChargeVat = ConfigJsonFlag(*Source, "charge_vat", P.ChargeVat);
    P.AllowNegativeStock = ConfigJsonFlag(*Source, "allow_negative_stock", P.AllowNegativeStock);
    P.KioskMode = ConfigJsonFlag(*Source, "kiosk_mode", P.KioskMode);
    P.LocationsEnabled = ConfigJsonFlag(*Source, "locations_enabled", P.LocationsEnabled);

    // Kept before P.CurrencyCode is replaced, for the comparison below.
    const std::string StoredCurrency = P.CurrencyCode;
    const std::string Currency =
        UpperText(TrimText(ConfigJsonText(*Source, "currency_code", StoredCurrency)));
    if (!IsSupportedCurrencyCode(Currency))
        throw EPosError("Currency must be GBP, USD or EUR.");
    // A different code, ignoring case, passes only while the sales store reports the base currency
    // can change. The same code in another case always passes.
    if (!SameTextIgnoringCase(Currency, StoredCurrency) && !AStore.Sales().CanChangeBaseCurrency())
        throw EPosError("The base currency cannot be changed after trading data has been created.");
    P.CurrencyCode = Currency;

    P.DailyReconciliationEnabled =
        ConfigJsonFlag(*Source, "daily_reconciliation_enabled", P.DailyReconciliationEnabled);
    // An open till session must be closed through reconciliation, whatever is deployed.
    TPosTillSession Session;
    // Only whether a session is open matters here; its contents are not used.
    if (AStore.Sales().LoadOpenTillSession(Session))
        P.DailyReconciliationEnabled = true;
    P.AllowZReadWhileClockedIn =
        ConfigJsonFlag(*Source, "allow_z_read_while_clocked_in", P.AllowZReadWhileClockedIn);
    // Clamped, not refused: zero or a negative number becomes 1, and a number above the int32
    // maximum becomes that maximum. Example: -5 becomes 1.
    const int64_t SaleNo = ConfigJsonInt64(*Source, "current_sale_no", P.CurrentSaleNo);
    P.CurrentSaleNo =
        static_cast<int32_t>(std::clamp<int64_t>(SaleNo, 1, std::numeric_limits<int32_t>::max()));
}

std::string UserType(const TDeployJson &ARow)
{
    // Any code other than the four listed, including a missing one, falls back to STANDARD.
    const std::string Type = ConfigurationCode(ARow, "user_type", "STANDARD");
    if (Type == "ADMIN" || Type == "MANAGER" || Type == "TRAINEE")
        return Type;
    return "STANDARD";
}

std::string LoginCode(const TDeployJson &ARow, int64_t AUserNumber)
{
    // A blank login code becomes the user number; user 7 logs in with "7". Validation and apply
    // share this rule, so uniqueness is checked on the codes that get stored.
    const std::string Code = TrimText(ConfigJsonText(ARow, "login_code", ""));
    return Code.empty() ? std::to_string(AUserNumber) : Code;
}

// Read in this order, and appended to each user's insert parameters in the same order.
const char *const USER_PERMISSIONS[] = {"allow_refunds", "allow_x_read", "allow_y_read",
                                        "allow_no_sale", "compulsory_clock_in"};

void ValidateUsers(const TDeployJson &AValues)
{
    // An absent users section is accepted and, since ApplyUsers also returns on it, leaves the
    // stored users untouched.
    const TDeployJson *Rows = OptionalArray(AValues, "users", CORE_LIST_LIMIT);
    if (!Rows)
        return;
    TConfigurationKeys Ids, Numbers, Logins;
    bool HasAdministrator = false;
    for (size_t I = 0; I < Rows->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*Rows, I, "users");
        AddPositiveConfigurationId(Ids, Row, "users", I);
        // A missing user_number takes the 1-based position, the same default ApplyUsers uses.
        // Example: the third row without a number is user 3.
        const int64_t Number = ConfigJsonInt64(Row, "user_number", static_cast<int64_t>(I) + 1);
        if (Number < 1)
            FailRecord("users", I, " must have a positive user number.");
        AddUniqueConfigurationKey(Numbers, std::to_string(Number), "users", "user number", I);
        AddUniqueConfigurationKey(Logins, LoginCode(Row, Number), "users", "login code", I);
        // These results are discarded; the reads are made so a value they refuse fails now, before
        // any database is written.
        ConfigJsonText(Row, "display_name", "");
        for (const char *Permission : USER_PERMISSIONS)
            ConfigJsonFlag(Row, Permission, false);
        // Only an active ADMIN counts, and is_active defaults to true.
        if (UserType(Row) == "ADMIN" && ConfigJsonFlag(Row, "is_active", true))
            HasAdministrator = true;
    }
    if (!HasAdministrator)
        throw EPosError("The configuration must contain an active administrator.");
}

void ApplyUsers(TStore &AStore, const TDeployJson &AValues)
{
    const TDeployJson *Rows = OptionalArray(AValues, "users", CORE_LIST_LIMIT);
    if (!Rows)
        return;
    // Empties and refills the users table in one write on the users database. Commit is reached
    // only after every insert, so an exception leaves the write uncommitted.
    TDbWriteScope Write(AStore, TDbKind::dbUsers);
    {
        TDeploymentTables Deployment(AStore);
        Deployment.EmptyInWrite(TDeploymentTable::dtUsers);
        for (size_t I = 0; I < Rows->size(); ++I) {
            const TDeployJson &Row = (*Rows)[I];
            const int64_t Position = static_cast<int64_t>(I) + 1;
            const int64_t Number = ConfigJsonInt64(Row, "user_number", Position);
            const std::string Type = UserType(Row);
            // Parameter order: id (position when absent), number, login code, display name, type,
            // a flag true for ADMIN and MANAGER, active, then the five permissions.
            TDbParams Params = {ConfigJsonInt64(Row, "id", Position),
                                Number,
                                LoginCode(Row, Number),
                                ConfigurationTrimmed(Row, "display_name", TILL_TEXT_BYTES),
                                Type,
                                Type == "ADMIN" || Type == "MANAGER",
                                ConfigJsonFlag(Row, "is_active", true)};
            for (const char *Permission : USER_PERMISSIONS)
                Params.emplace_back(ConfigJsonFlag(Row, Permission, false));
            Deployment.InsertInWrite(TDeploymentTable::dtUsers, Params);
        }
    }
    Write.Commit();
}

void ValidateSimpleCoreRows(const TDeployJson &AValues, const std::string &AName,
                            const std::string &ATextField)
{
    const TDeployJson *Rows = OptionalArray(AValues, AName, CORE_LIST_LIMIT);
    if (!Rows)
        return;
    TConfigurationKeys Ids;
    for (size_t I = 0; I < Rows->size(); ++I) {
        // Each row must be an object with a positive id unique in its section; the text, sort
        // order and active flag are read only for their checks.
        const TDeployJson &Row = ConfigurationObjectRow(*Rows, I, AName);
        AddPositiveConfigurationId(Ids, Row, AName, I);
        ConfigJsonText(Row, ATextField, "");
        ConfigJsonInt64(Row, "sort_order", 0);
        ConfigJsonFlag(Row, "is_active", true);
    }
}

// Runs inside the core write ApplyCore opens and has no write scope of its own. An absent section
// leaves that list as stored.
void ApplySimpleCoreRowsInTransaction(TStore &AStore, const TDeployJson &AValues,
                                      const TSimpleList &AList)
{
    const TDeployJson *Rows = OptionalArray(AValues, AList.Section, CORE_LIST_LIMIT);
    if (!Rows)
        return;
    TDeploymentTables Deployment(AStore);
    Deployment.EmptyCoreListInWrite(AList.List);
    for (size_t I = 0; I < Rows->size(); ++I) {
        const TDeployJson &Row = (*Rows)[I];
        const int64_t Position = static_cast<int64_t>(I) + 1;
        Deployment.InsertCoreListRowInWrite(
            AList.List,
            {ConfigJsonInt64(Row, "id", Position),
             ConfigurationTrimmed(Row, AList.TextField, LIST_TEXT_BYTES),
             ConfigJsonInt64(Row, "sort_order", Position), ConfigJsonFlag(Row, "is_active", true)});
    }
}

void ApplyCore(TStore &AStore, const TDeployJson &AValues, const TAppPreferences &APreferences)
{
    // Preferences and the three lists go in one core write, so a failure in any list leaves the
    // preferences unwritten too.
    TDbWriteScope Write(AStore, TDbKind::dbCore);
    AStore.Core().WritePreferencesInTransaction(APreferences);
    for (const TSimpleList &List : SIMPLE_CORE_LISTS)
        ApplySimpleCoreRowsInTransaction(AStore, AValues, List);
    Write.Commit();
    // The store switches currency only after Commit has returned.
    AStore.UseCurrencyCode(APreferences.CurrencyCode);
}

bool HasAnySection(const TDeployJson &AValues, std::initializer_list<const char *> ANames)
{
    // True when at least one of the named keys is present, whatever its value.
    return std::any_of(ANames.begin(), ANames.end(),
                       [&AValues](const char *AName) { return AValues.contains(AName); });
}

std::string JoinSteps(const std::vector<std::string> &ASteps)
{
    // Joins with a comma and a space; {"users", "printers"} becomes "users, printers", and an
    // empty list gives "".
    std::string Result;
    for (const std::string &Step : ASteps)
        Result += (Result.empty() ? "" : ", ") + Step;
    return Result;
}

} // namespace

void TBackOfficeConfiguration::Apply(const nlohmann::ordered_json &AValues) const
{
    // Two phases: every validation runs first, so a refusal there writes nothing. The steps then
    // write in table order.
    if (!AValues.is_object())
        throw EPosError("The configuration is invalid.");

    TAppPreferences Preferences;
    PreparePreferences(FStore, AValues, Preferences);
    ValidateUsers(AValues);
    for (const TSimpleList &List : SIMPLE_CORE_LISTS)
        ValidateSimpleCoreRows(AValues, List.Section, List.TextField);
    const TCatalogDeployment Catalog(FStore);
    const TPrinterDeployment Printers(FStore);
    Catalog.ValidateCatalog(AValues);
    Catalog.ValidateModifiers(AValues);
    Printers.ValidatePrinters(AValues);
    Printers.ValidateTables(AValues);

    struct TApplyStep {
        const char *Name;
        bool Present;
        std::function<void()> Apply;
    };
    // Absent sections are skipped. Preferences and lists always run, and they run last.
    const TApplyStep Steps[] = {
        {"catalogue", HasCatalogSections(AValues), [&] { Catalog.ApplyCatalog(AValues); }},
        {"modifiers", HasModifierSections(AValues), [&] { Catalog.ApplyModifiers(AValues); }},
        {"printers",
         HasAnySection(AValues, {"receipt_printers", "receipt_printer_lines", "kitchen_printers"}),
         [&] { Printers.ApplyPrinters(AValues); }},
        {"users", AValues.contains("users"), [&] { ApplyUsers(FStore, AValues); }},
        {"restaurant tables", AValues.contains("restaurant_tables"),
         [&] { Printers.ApplyTables(AValues); }},
        {"preferences and lists", true, [&] { ApplyCore(FStore, AValues, Preferences); }},
    };
    std::vector<std::string> Applied;
    for (size_t I = 0; I < std::size(Steps); ++I) {
        if (!Steps[I].Present)
            continue;
        try {
            Steps[I].Apply();
        } catch (const std::exception &Error) {
            // What stands after the failure: the databases written before it keep their rows.
            std::vector<std::string> NotApplied;
            // NotApplied starts at the failing step. Example: catalogue and printers succeed,
            // users fails, tables are present; the message ends "Applied before the failure:
            // catalogue, printers. Not applied: users, restaurant tables, preferences and lists."
            for (size_t J = I; J < std::size(Steps); ++J)
                if (Steps[J].Present)
                    NotApplied.emplace_back(Steps[J].Name);
            std::string Message = Error.what();
            Message += Applied.empty() ? " Nothing was applied."
                                       : " Applied before the failure: " + JoinSteps(Applied) + ".";
            throw EPosError(Message + " Not applied: " + JoinSteps(NotApplied) + ".");
        }
        Applied.emplace_back(Steps[I].Name);
    }
    // Reached only when every step succeeded, so the captions follow the currency just committed.
    FStore.RefreshCurrencyButtonCaptions(NormalizeCurrencyCode(Preferences.CurrencyCode));
}
