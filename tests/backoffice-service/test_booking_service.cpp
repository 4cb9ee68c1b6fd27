// The service's bookings: added by command, sent with every sync answer of the site's tills,
// and an arrival confirmed once per booking, by arrival key, on each store engine.
#include "uBackOfficeCommands.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServer.h"
#include "uBackOfficeServiceFixture.h"
#include "uPosError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

namespace {

using TJson = nlohmann::json;
// Account e-mail and code hash that every parameterised test's fixture signs in with; bookings are
// added under this e-mail's key.
const char BOOKING_EMAIL[] = "bookings@example.com";
const char BOOKING_HASH[] = "aa11";

class TBookingServiceTest : public TServiceAccountTest {
protected:
    TBookingServiceTest() : TServiceAccountTest(BOOKING_EMAIL, BOOKING_HASH) {}
    TJson Handle(TJson ADocument) { return TServiceAccountTest::Handle(std::move(ADocument)); }
    // Sends a check-in for one booking with a fixed table 3 named "T3", which the arrival checks
    // below expect back.
    TJson CheckIn(int64_t ABookingId, const std::string &AKey, int64_t ABillId)
    {
        return Handle({{"action", "booking_check_in"},
                       {"booking_id", ABookingId},
                       {"arrival_key", AKey},
                       {"local_bill_id", ABillId},
                       {"table_id", 3},
                       {"table_name", "T3"}});
    }
};

TEST_P(TBookingServiceTest, BookingsRideOnTheSyncAnswerOnceTheSiteHasAny)
{
    // Before the site has any booking, the sync answer is only the ok flag, with no booking fields
    // at all.
    EXPECT_EQ(Handle({{"action", "sync"}}), TJson({{"ok", true}}));
    // A booking that is not a JSON object is refused with an exception, as is one for an e-mail
    // with no account on the next line.
    EXPECT_THROW(FService->Store().AddBooking(BackOfficeEmailKey(BOOKING_EMAIL), "[1]"), EPosError);
    EXPECT_THROW(FService->Store().AddBooking("nobody@example.com", "{}"), EPosError);
    // The store hands out its own id, 1, rather than keeping the "id" of 99 given in the booking.
    EXPECT_EQ(FService->Store()
                  .AddBooking(BackOfficeEmailKey(BOOKING_EMAIL),
                              R"({"id":99,"name":"Ada","status":"CONFIRMED"})")
                  .Id,
              1);

    const TJson Answer = Handle({{"action", "sync"}});
    const int64_t Site = Answer["booking_site_customer_id"];
    EXPECT_GT(Site, 0);
    EXPECT_EQ(Answer["booking_sync_available"], true);
    // Each synced booking keeps its given fields, but its id is the store's id and customer_id is
    // the site id from the same answer; key order does not matter to JSON equality.
    EXPECT_EQ(Answer["bookings"],
              TJson::parse(R"([{"name":"Ada","status":"CONFIRMED","id":1,"customer_id":)" +
                           std::to_string(Site) + "}]"));
}

TEST_P(TBookingServiceTest, AnArrivalIsConfirmedOncePerKey)
{
    ASSERT_EQ(
        FService->Store().AddBooking(BackOfficeEmailKey(BOOKING_EMAIL), R"({"name":"Ada"})").Id, 1);
    const TJson First = CheckIn(1, "KEY-1", 12);
    ASSERT_EQ(First["ok"], true) << First.dump();
    EXPECT_EQ(First["booking"]["id"], 1);
    EXPECT_EQ(First["arrival"]["state"], "ARRIVED");
    EXPECT_EQ(First["arrival"]["local_bill_id"], 12);
    EXPECT_EQ(First["arrival"]["table_name"], "T3");
    // The booking sent back carries the same arrival object as the top-level answer.
    EXPECT_EQ(First["booking"]["arrival"], First["arrival"]);

    // The same key again (its answer was lost): the same confirmation.
    EXPECT_EQ(CheckIn(1, "KEY-1", 12), First);

    // Safe marks answers that reject the arrival while allowing the till to release its empty
    // bill.
    struct TCase {
        const char *Name;
        TJson Answer;
        bool Safe;
    } const Cases[] = {
        {"another key", CheckIn(1, "KEY-2", 13), true},
        {"unknown booking", CheckIn(5, "KEY-3", 14), true},
        {"no key", Handle({{"action", "booking_check_in"}, {"booking_id", 1}}), false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Case.Answer["ok"], false);
        // A missing flag reads as false, so the "no key" case passes only if the flag is absent or
        // false.
        EXPECT_EQ(Case.Answer.value("safe_to_release_empty_bill", false), Case.Safe);
        // The rejection code must appear exactly for the safe cases, never for the malformed
        // request.
        EXPECT_EQ(Case.Answer.value("code", "") == "BOOKING_ARRIVAL_REJECTED", Case.Safe);
        EXPECT_FALSE(Case.Answer.value("message", "").empty());
    }
    // The rejected attempts leave the first arrival in place on the synced booking.
    EXPECT_EQ(Handle({{"action", "sync"}})["bookings"][0]["arrival"]["arrival_key"], "KEY-1");
}

// The same booking added again is one booking at the tills: the second add replaces the first
// (the operator corrects it), keeping its id and arrival; any other booking stays another.
TEST_P(TBookingServiceTest, ABookingAddedAgainIsOneBookingAtTheTills)
{
    const TJson Ada =
        TJson::parse(R"({"status":"CONFIRMED","name":"Ada","starts_at":"2026-12-12T19:30:00Z",)"
                     R"("party_size":2,"currency_code":"GBP","items":[]})");
    // Returns a copy of the booking with one field set, leaving the original untouched for later
    // variants.
    const auto With = [](TJson ABooking, const char *AKey, const TJson &AValue) {
        ABooking[AKey] = AValue;
        return ABooking;
    };
    // Runs the booking add command for the test account, fails the check with its error text on a
    // non-zero result, and returns its output.
    const auto Add = [this](const TJson &ABooking) {
        EXPECT_EQ(
            Command({"booking", "add", "--email", BOOKING_EMAIL, "--booking", ABooking.dump()}), 0)
            << FErr;
        return FOut;
    };
    const TJson Web7 = With(Ada, "reference", "WEB-7");
    EXPECT_EQ(Add(Web7), "Booking 1 added.\n");
    ASSERT_EQ(CheckIn(1, "KEY-1", 12)["ok"], true);
    // Matching reference WEB-7 replaces booking 1 even though the name and party size differ.
    EXPECT_EQ(Add(With(With(Web7, "party_size", 4), "name", "Ada Lovelace")),
              "Booking 1 replaced.\n");
    // Without a reference: the same name in any case, start and party size.
    EXPECT_EQ(Add(Ada), "Booking 2 added.\n");
    // Without a reference, " ADA " still matches "Ada" at the same start and party size, so
    // booking 2 is replaced and takes the new deposit.
    EXPECT_EQ(Add(With(With(Ada, "name", " ADA "), "deposit_paid_pence", 500)),
              "Booking 2 replaced.\n");
    // A different reference, a different party size or a different start each gives a new booking.
    EXPECT_EQ(Add(With(Web7, "reference", "WEB-8")), "Booking 3 added.\n");
    EXPECT_EQ(Add(With(Ada, "party_size", 3)), "Booking 4 added.\n");
    EXPECT_EQ(Add(With(Ada, "starts_at", "2026-12-13T19:30:00Z")), "Booking 5 added.\n");
    // Another account's booking is its own.
    FService->Store().AddAccount(BackOfficeEmailKey("other@example.com"), Sha256Hex("other"));
    // The same WEB-7 booking under another account is added fresh, not matched against this
    // account's booking 1.
    EXPECT_FALSE(FService->Store()
                     .AddBooking(BackOfficeEmailKey("other@example.com"), Web7.dump())
                     .Replaced);

    const TJson Bookings = Handle({{"action", "sync"}})["bookings"];
    // Only this site's five bookings are synced; the other account's booking is not among them.
    ASSERT_EQ(Bookings.size(), 5u) << Bookings.dump();
    // Booking 1 shows the replacement's name and party size but keeps the arrival confirmed before
    // the replace.
    EXPECT_EQ(Bookings[0]["name"], "Ada Lovelace");
    EXPECT_EQ(Bookings[0]["party_size"], 4);
    EXPECT_EQ(Bookings[0]["arrival"]["arrival_key"], "KEY-1");
    EXPECT_EQ(Bookings[1]["id"], 2);
    EXPECT_EQ(Bookings[1]["deposit_paid_pence"], 500);
}

TEST(BookingCommand, AddsABookingObjectToAnExistingAccount)
{
    TTempDir Dir;
    const std::string Store = "sqlite:" + Dir.Path() + "bookings.sqlite";
    // The account is created directly in the SQLite store that the command later opens through
    // --store.
    OpenBackOfficeStore(Store)->AddAccount(BackOfficeEmailKey(BOOKING_EMAIL), Sha256Hex("code"));
    struct TCase {
        const char *Email;
        const char *Booking;
        int Result;
        const char *Out;
    } const Cases[] = {
        {BOOKING_EMAIL,
         R"({"status":"CONFIRMED","name":"Ada","starts_at":"2026-12-12T19:30:00Z",)"
         R"("party_size":2,"currency_code":"GBP","items":[]})",
         0, "Booking 1 added.\n"},
        {BOOKING_EMAIL, "[1]", 1, "The booking must be a JSON object.\n"},
        {"nobody@example.com",
         R"({"status":"CONFIRMED","name":"Ada","starts_at":"2026-12-12T19:30:00Z",)"
         R"("party_size":2,"currency_code":"GBP","items":[]})",
         1, "There is no account with this e-mail address.\n"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Booking);
        const char *Args[] = {"zelko-backoffice", "booking",    "add",     "--email",    Case.Email,
                              "--booking",        Case.Booking, "--store", Store.c_str()};
        std::ostringstream Out, Err;
        // 9 is the number of entries in Args.
        EXPECT_EQ(RunBackOfficeCommand(9, Args, Out, Err), Case.Result);
        // Output and error text are joined, so one expected string covers both the success and the
        // failure messages.
        EXPECT_EQ(Out.str() + Err.str(), Case.Out);
    }
}

// Runs every parameterised test once on each engine, using the engine name as the test-name
// suffix.
INSTANTIATE_TEST_SUITE_P(Engines, TBookingServiceTest, testing::Values("sqlite", "postgresql"),
                         [](const auto &AInfo) { return std::string(AInfo.param); });

} // namespace
