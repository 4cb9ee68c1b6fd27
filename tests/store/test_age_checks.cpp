// Age checks: the rules on their own, then what the store keeps and hands to the back office.
#include "uAgeCheck.h"
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// Only the date is set; the time parts keep their defaults, midnight here.
TDateTimeParts Day(int AYear, int AMonth, int ADay)
{
    TDateTimeParts Result;
    Result.Year = AYear;
    Result.Month = AMonth;
    Result.Day = ADay;
    return Result;
}

// For example, Repeat("ab", 3) gives "ababab"; a count of zero or less gives an empty string.
std::string Repeat(const std::string &AText, int ACount)
{
    std::string Result;
    for (int Index = 0; Index < ACount; ++Index)
        Result += AText;
    return Result;
}

// A baseline that passes ValidateAgeCheck on 10 March 2026, the 18th birthday, with no ID fields
// set. Each rule case changes one thing from it.
TAgeCheckDetails ValidDetails()
{
    TAgeCheckDetails Details;
    Details.DateOfBirth = Day(2008, 3, 10);
    Details.Outcome = "APPROVED";
    return Details;
}

// A birthday not yet reached that year does not count: born 10 March 2008, the age is 17 on 9
// March 2026 and 18 on the 10th. A 29 February birthday in the non-leap year 2026 is reached on 1
// March, not 28 February.
TEST(AgeCheckRulesTest, AgeCountsWholeYearsFromTheBirthday)
{
    struct TCase {
        TDateTimeParts Born;
        TDateTimeParts On;
        int32_t Age;
    };
    const std::vector<TCase> Cases = {
        {Day(2008, 3, 10), Day(2026, 3, 9), 17},  {Day(2008, 3, 10), Day(2026, 3, 10), 18},
        {Day(2008, 2, 29), Day(2026, 2, 28), 17}, {Day(2008, 2, 29), Day(2026, 3, 1), 18},
        {Day(2008, 3, 10), Day(2026, 2, 20), 17},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(AgeOnDate(Case.Born, Case.On), Case.Age)
            << FormatDateText(Case.Born) << " on " << FormatDateText(Case.On);
}

// Both ddmmyyyy and dd/mm/yyyy read, with surrounding spaces trimmed. Impossible dates such as 31
// February, 29 February in 2007, day 00 or month 13 are refused, as are other separators,
// single-digit parts, a year of 1899, letters, a sign and empty text.
TEST(AgeCheckRulesTest, DateEntryReadsEightDigitsOrSlashesOnly)
{
    struct TCase {
        std::string Text;
        bool Reads;
    };
    const std::vector<TCase> Cases = {
        {"10032008", true},  {" 10/03/2008 ", true}, {"29022008", true},    {"31022008", false},
        {"29022007", false}, {"10-03-2008", false},  {"1/3/2008", false},   {"10/03/1899", false},
        {"1003200a", false}, {"+1/03/2008", false},  {"00/03/2008", false}, {"10/13/2008", false},
        {"", false},
    };
    for (const TCase &Case : Cases) {
        // The date is seeded with a non-default value so the check proves that a refused entry
        // resets it to an empty TDateTimeParts rather than leaving the caller's value.
        TDateTimeParts Date = Day(1, 1, 1);
        EXPECT_EQ(TryAgeCheckDate(Case.Text, Date), Case.Reads) << Case.Text;
        if (!Case.Reads) {
            EXPECT_EQ(FormatDateText(Date), FormatDateText(TDateTimeParts())) << Case.Text;
        }
    }
    // Reading the slash form yields the date that FormatDateText writes as year-month-day.
    TDateTimeParts Date;
    ASSERT_TRUE(TryAgeCheckDate("10/03/2008", Date));
    EXPECT_EQ(FormatDateText(Date), "2008-03-10");
}

TEST(AgeCheckRulesTest, FirstBrokenRuleGivesItsMessage)
{
    // Fixed here so the cases do not depend on the day the test runs.
    const TDateTimeParts Today = Day(2026, 3, 10);
    struct TCase {
        const char *Name;
        void (*Change)(TAgeCheckDetails &);
        std::string Error;
    };
    // A birth date of today passes, so the validator sets no minimum age. Three blanks count as no
    // ID number, so no type is needed for them. The 80 character limit counts characters, not
    // bytes: 80 two-byte characters, 160 bytes, pass, while 81 single-byte ones do not.
    const std::vector<TCase> Cases = {
        {"valid", [](TAgeCheckDetails &) {}, ""},
        {"born today", [](TAgeCheckDetails &D) { D.DateOfBirth = Day(2026, 3, 10); }, ""},
        {"born tomorrow", [](TAgeCheckDetails &D) { D.DateOfBirth = Day(2026, 3, 11); },
         "Enter a valid date of birth that is not in the future."},
        {"no date", [](TAgeCheckDetails &D) { D.DateOfBirth = TDateTimeParts(); },
         "Enter a valid date of birth that is not in the future."},
        {"lower case outcome", [](TAgeCheckDetails &D) { D.Outcome = "approved"; },
         "Choose service approved or service refused."},
        {"unknown type",
         [](TAgeCheckDetails &D) {
             D.IdSeen = true;
             D.IdType = "PASS";
         },
         "Choose passport or driving licence."},
        {"type without ID seen", [](TAgeCheckDetails &D) { D.IdType = "PASSPORT"; },
         "ID details require ID seen to be Yes."},
        {"number without ID seen", [](TAgeCheckDetails &D) { D.IdNumber = "AB1"; },
         "ID details require ID seen to be Yes."},
        {"number without type",
         [](TAgeCheckDetails &D) {
             D.IdSeen = true;
             D.IdNumber = "AB1";
         },
         "Choose the type of ID for the number entered."},
        {"three blanks are no number",
         [](TAgeCheckDetails &D) {
             D.IdSeen = true;
             D.IdNumber = "   ";
         },
         ""},
        {"81 characters",
         [](TAgeCheckDetails &D) {
             D.IdSeen = true;
             D.IdType = "DRIVING_LICENCE";
             D.IdNumber = std::string(81, 'A');
         },
         "The ID number must be 80 characters or fewer."},
        {"80 two-byte characters",
         [](TAgeCheckDetails &D) {
             D.IdSeen = true;
             D.IdType = "PASSPORT";
             D.IdNumber = Repeat("\xC3\xA9", 80);
         },
         ""},
    };
    for (const TCase &Case : Cases) {
        TAgeCheckDetails Details = ValidDetails();
        Case.Change(Details);
        // Seeded with text so the cases prove that a pass clears the error to empty rather than
        // leaving it as it was.
        std::string Error = "stale";
        // ValidateAgeCheck returns true exactly when it leaves no error message.
        EXPECT_EQ(ValidateAgeCheck(Details, Today, Error), Case.Error.empty()) << Case.Name;
        EXPECT_EQ(Error, Case.Error) << Case.Name;
    }
}

// Local time a day ahead of UTC, as just after midnight east of Greenwich.
class TAheadOfUtcClock : public IClock {
public:
    // With a birth date of 10 March 2008, local time gives 18 and UTC would give 17, so the age
    // recorded shows which clock the store reckons by.
    TDateTimeParts NowLocal() const override { return Day(2026, 3, 10); }
    TDateTimeParts NowUtc() const override { return Day(2026, 3, 9); }
    int64_t TickMs() const override { return 0; }
};

// The clock stands at noon on 10 March 2026, so ValidDetails records an age of 18.
class TAgeCheckStoreTest : public TClockedStoreTest {
protected:
    void SetUp() override
    {
        TClockedStoreTest::SetUp();
        FClock.Now = Day(2026, 3, 10);
        FClock.Now.Hour = 12;
    }
    int64_t Record(const TAgeCheckDetails &ADetails, int32_t ABillId = 0)
    {
        // Clerk 7 with the name " Ann ", spaces included; the stored rows show the name is kept
        // verbatim, not trimmed.
        return Store().Sales().RecordAgeCheck(ADetails, 7, ABillId, " Ann ");
    }
    std::vector<std::string> Rows()
    {
        // Each row comes back with its columns joined by "|", in id order, as the expected strings
        // show.
        return QueryRows(Store(), SALES,
                         "SELECT date_of_birth, age_years, id_seen, id_type, id_number, outcome, "
                         "user_id, user_name, local_bill_id, sync_pending FROM age_checks "
                         "ORDER BY id;");
    }
    int32_t Pending()
    {
        // -1 is the value given when the query yields none, so a failing query cannot pass for a
        // count.
        return Store().Sql().QueryInteger(
            SALES, "SELECT COUNT(*) FROM age_checks WHERE sync_pending=1;", {}, -1);
    }
};

// The refused check born a day after the baseline is aged 17, its ID number is trimmed to "X 123",
// and the negative bill id -3 is stored as 0. Ids are consecutive, and both rows start pending
// sync.
TEST_F(TAgeCheckStoreTest, StoresTheCheckAsRecorded)
{
    TAgeCheckDetails Details = ValidDetails();
    Details.DateOfBirth = Day(2008, 3, 11);
    Details.IdSeen = true;
    Details.IdType = "PASSPORT";
    Details.IdNumber = "  X 123  ";
    Details.Outcome = "REFUSED";
    const int64_t First = Record(Details, -3);
    const int64_t Second = Record(ValidDetails(), 42);
    EXPECT_EQ(Second, First + 1);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"2008-03-11|17|1|PASSPORT|X 123|REFUSED|7| Ann |0|1",
                                        "2008-03-10|18|0|||APPROVED|7| Ann |42|1"}));
}

// Refusals throw EPosError with the rule's message: an invalid check, clerk id 0, and a name that
// is blank once trimmed. A trigger then aborts the insert to prove that a failing write also
// stores nothing.
TEST_F(TAgeCheckStoreTest, RefusalsAndAFailingInsertStoreNothing)
{
    TAgeCheckDetails Tomorrow = ValidDetails();
    Tomorrow.DateOfBirth = Day(2026, 3, 11);
    struct TCase {
        const char *Name;
        TAgeCheckDetails Details;
        int32_t UserId;
        std::string UserName;
        std::string Error;
    };
    const std::vector<TCase> Cases = {
        {"invalid", Tomorrow, 7, "Ann", "Enter a valid date of birth that is not in the future."},
        {"no clerk", ValidDetails(), 0, "Ann", "Sign on before recording an age check."},
        {"blank name", ValidDetails(), 7, "  ", "Sign on before recording an age check."},
    };
    for (const TCase &Case : Cases) {
        try {
            Store().Sales().RecordAgeCheck(Case.Details, Case.UserId, 0, Case.UserName);
            ADD_FAILURE() << Case.Name;
        } catch (const EPosError &Error) {
            EXPECT_EQ(std::string(Error.what()), Case.Error) << Case.Name;
        }
    }
    Store().Sql().ExecSQL(SALES, "CREATE TRIGGER test_age_check_refused AFTER INSERT ON age_checks "
                                 "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
    EXPECT_THROW(Record(ValidDetails()), EPosError);
    // The aborted insert must not leave the sales transaction open; the later Record and Restart
    // prove the next write still commits.
    EXPECT_FALSE(Store().Sql().GetTx(SALES).Active());
    Store().Sql().ExecSQL(SALES, "DROP TRIGGER test_age_check_refused;");
    EXPECT_TRUE(Rows().empty());
    // The failed write left no transaction behind to swallow the next one.
    Record(ValidDetails());
    // Reopening the store shows that the one check after the failure was committed, not just held
    // in an open transaction.
    Restart();
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(TAgeCheckStoreTest, AgeIsReckonedOnTheLocalDay)
{
    TAheadOfUtcClock Clock;
    // The local date is 10 March and UTC 9 March; FClock is restored before the assertion so the
    // rest of the fixture runs on the fixed clock.
    FStoreClock.Use(Clock);
    Record(ValidDetails());
    FStoreClock.Use(FClock);
    EXPECT_EQ(Store().Sql().QueryInteger(SALES, "SELECT age_years FROM age_checks;", {}, -1), 18);
}

// 150 pending checks, only the first on a bill, go out in batches of 100 oldest first. A batch
// keeps being offered until its ids are marked accepted.
TEST_F(TAgeCheckStoreTest, PendingChecksGoOutAHundredAtATimeUntilAccepted)
{
    TAgeCheckDetails Details = ValidDetails();
    Details.IdSeen = true;
    Details.IdType = "DRIVING_LICENCE";
    Details.IdNumber = "D-1";
    for (int Index = 0; Index < 150; ++Index)
        Record(Details, Index == 0 ? 5 : 0);
    // Pins the first row's time so its JSON can be compared whole; the stored "2026-03-10
    // 12:00:00" is sent as "2026-03-10T12:00:00Z".
    Store().Sql().ExecSQL(SALES,
                          "UPDATE age_checks SET checked_at='2026-03-10 12:00:00' WHERE id=1;");

    nlohmann::ordered_json First = Store().Sales().BuildPendingAgeChecks();
    ASSERT_EQ(First.size(), 100u);
    EXPECT_EQ(First[0].dump(),
              R"({"local_age_check_id":1,"checked_at":"2026-03-10T12:00:00Z",)"
              R"("date_of_birth":"2008-03-10","age_years":18,"id_seen":true,)"
              R"("id_type":"DRIVING_LICENCE","id_number":"D-1","outcome":"APPROVED",)"
              R"("user_id":7,"user_name":" Ann ","local_bill_id":5})");
    EXPECT_EQ(First[99]["local_age_check_id"], 100);

    // Returns true for every argument it is handed.
    const auto AsSent = [](const nlohmann::ordered_json &) { return true; };
    // Values that name no row change nothing.
    for (const char *Value : {R"({"ids":[1,2]})", R"(["x", 0, -1, "0", 1.5, null, "2a"])", "7"})
        Store().Sales().MarkAgeChecksAccepted(nlohmann::ordered_json::parse(Value), AsSent);
    EXPECT_EQ(Pending(), 150);

    nlohmann::ordered_json Accepted = nlohmann::ordered_json::array();
    // Even ids go as numbers and odd ids as decimal strings; the second batch starting at 101
    // shows that both forms are accepted.
    for (const auto &Row : First) {
        const int64_t Id = Row["local_age_check_id"].get<int64_t>();
        if (Id % 2 == 0)
            Accepted.push_back(Id);
        else
            Accepted.push_back(std::to_string(Id));
    }
    // 9999 names no row and is ignored without stopping the rest.
    Accepted.push_back(9999);
    Store().Sales().MarkAgeChecksAccepted(Accepted, AsSent);

    nlohmann::ordered_json Second = Store().Sales().BuildPendingAgeChecks();
    ASSERT_EQ(Second.size(), 50u);
    EXPECT_EQ(Second[0]["local_age_check_id"], 101);
    EXPECT_EQ(Second[49]["local_age_check_id"], 150);
}

TEST_F(TAgeCheckStoreTest, NoPendingChecksGiveAnEmptyArray)
{
    // An empty pending set still gives a JSON array, not null.
    EXPECT_EQ(Store().Sales().BuildPendingAgeChecks().dump(), "[]");
}

} // namespace
