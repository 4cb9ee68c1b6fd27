// The back-office service as a till meets it: over verified HTTPS through the till's own
// transport, on each store engine (PostgreSQL where the test run provides one).
#include "uBackOfficeCommands.h"
#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServer.h"
#include "uBackOfficeServiceFixture.h"
#include "uPosError.h"
#include "uServiceLoad.h"
#include "uSqlDatabase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TJson = nlohmann::json;
const char PATH[] = "/api/backoffice-sync.php";
const char EMAIL[] = "Owner@Example.com";
const char HASH[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

class TBackOfficeServiceTest : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        const std::string Engine = GetParam();
        if (Engine == "postgresql") {
            FStoreText = FreshPostgresStore();
            if (FStoreText.empty())
                GTEST_SKIP() << "No PostgreSQL in this run.";
            FService = std::make_unique<TTestBackOfficeService>(FStoreText);
        } else {
            FService = std::make_unique<TTestBackOfficeService>();
        }
        FCode = FService->AddAccountAndTill(EMAIL, HASH);
        FTillPost = FService->TillPost();
    }

    TJson Request(const TJson &AData = TJson::object()) const
    {
        TJson Document = AData;
        Document["action"] = "sync";
        Document["email"] = EMAIL;
        Document["account_code"] = FCode;
        Document["machine_hash"] = HASH;
        return Document;
    }

    TJson Post(const std::string &ABody)
    {
        std::string Response;
        std::string Error;
        EXPECT_TRUE(FTillPost(PATH, ABody, Response, Error)) << Error;
        const TJson Answer = TJson::parse(Response, nullptr, false);
        EXPECT_TRUE(Answer.is_object()) << Response;
        return Answer;
    }
    TJson Post(const TJson &ADocument) { return Post(ADocument.dump()); }

    std::vector<TStoredRow> Rows() { return FService->Store().RowsOf(1); }

    // This test's store for a second instance or a child: a new SQLite file, or the same
    // PostgreSQL database.
    std::string SharedStore() const
    {
        return FStoreText.empty() ? "sqlite:" + FDir.Path() + "child.sqlite" : FStoreText;
    }

    TTempDir FDir;
    std::string FStoreText; // the PostgreSQL store's text; empty for SQLite
    std::unique_ptr<TTestBackOfficeService> FService;
    std::string FCode;
    // The till's transport, sent to the service the test talks to.
    TBackOfficePost FTillPost;
};

TJson FirstSync()
{
    return {{"last_sale_id", 0},
            {"sales",
             {{{"local_sale_id", 1}, {"total_pence", 250}, {"currency_code", "GBP"}},
              {{"local_sale_id", 2}, {"total_pence", 400}, {"currency_code", "GBP"}}}},
            {"bills", {{{"local_bill_id", 5}, {"status", "CLOSED"}}}},
            {"age_checks", {{{"local_age_check_id", 9}, {"outcome", "PASSED"}}}},
            {"last_attendance_id", 0},
            {"attendance", {{{"local_entry_id", 3}, {"clock_out_at", ""}}}},
            {"stock_cursors", {{"stock_in", 0}, {"waste", 0}, {"transfer", 0}}},
            {"stock_movements",
             {{{"movement_type", "STOCK_IN"}, {"local_line_id", 4}},
              {{"movement_type", "WASTE"}, {"local_line_id", 2}}}},
            {"reconciliation_sessions", {{{"local_session_id", 1}, {"status", "OPEN"}}}},
            {"reconciliation_movements", {{{"local_movement_id", 7}, {"amount_pence", 500}}}},
            {"settings_snapshot", {{"preferences", {{"till_name", "Front"}}}}},
            {"archive_poll", {{"requested", true}, {"through_sale_id", 2}}}};
}

TEST_P(TBackOfficeServiceTest, AFirstSyncIsStoredAndAcceptedAndAResendAddsNothing)
{
    const TJson Expected = {
        {"ok", true},
        {"accepted_last_sale_id", 2},
        {"accepted_bill_ids", {5}},
        {"accepted_age_check_ids", {9}},
        {"accepted_last_attendance_id", 3},
        {"accepted_stock_cursors", {{"stock_in", 4}, {"waste", 2}, {"transfer", 0}}},
        {"accepted_reconciliation_session_ids", {1}},
        {"accepted_reconciliation_movement_ids", {7}},
        {"archive_poll_completed", true},
        {"archive_through_sale_id", 2}};
    // Identity compared as the service compares it: e-mail trimmed and case-free, hash case-free.
    TJson Document = Request(FirstSync());
    Document["email"] = "  owner@EXAMPLE.com ";
    EXPECT_EQ(Post(Document), Expected);
    ASSERT_EQ(Rows().size(), 9u);
    EXPECT_EQ(FService->Store().SnapshotCount(1), 1);

    // The answer was lost: the same request again is acknowledged again and stored once.
    Document["machine_hash"] = UpperText(HASH);
    EXPECT_EQ(Post(Document), Expected);
    EXPECT_EQ(Rows().size(), 9u);
    EXPECT_EQ(FService->Store().SnapshotCount(1), 1);

    // Nothing carried: only "ok".
    EXPECT_EQ(Post(Request()), TJson({{"ok", true}}));
}

TEST_P(TBackOfficeServiceTest, SalesExportListsTheCurrentSalesOfTheAccountBetweenTheDates)
{
    TJson Sync = FirstSync();
    Sync["sales"][0]["sale_datetime"] = "2024-05-01T13:45:10Z";
    Sync["sales"][1]["sale_datetime"] = "2024-05-03T09:00:00Z";
    Post(Request(Sync));
    Sync["sales"][1]["total_pence"] = 450; // changed on the till: the new copy is current
    Post(Request(Sync));
    const std::string Store = FService->StoreText();
    const auto Export = [&Store](std::vector<std::string> AOptions, std::string &AOut) {
        std::vector<std::string> Words = {"zelko-backoffice", "sales", "export", "--store", Store};
        Words.insert(Words.end(), AOptions.begin(), AOptions.end());
        std::vector<const char *> Args;
        for (const std::string &Word : Words)
            Args.push_back(Word.c_str());
        std::ostringstream Out, Err;
        const int Code = RunBackOfficeCommand(static_cast<int>(Args.size()), Args.data(), Out, Err);
        AOut = Out.str();
        return Code;
    };
    const struct {
        std::vector<std::string> Options;
        int Code;
        std::vector<int64_t> Sales;
    } Cases[] = {
        {{"--email", " OWNER@example.com"}, 0, {1, 2}},
        {{"--email", EMAIL, "--from", "2024-05-02"}, 0, {2}},
        {{"--email", EMAIL, "--to", "2024-05-01"}, 0, {1}},
        {{"--email", EMAIL, "--from", "2024-05-02", "--to", "2024-05-02"}, 0, {}},
        // An account that does not exist is refused, not an empty export.
        {{"--email", "other@example.com"}, 1, {}},
        {{"--email", EMAIL, "--from", "1 May"}, 2, {}},
        {{}, 2, {}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Options));
        std::string Out;
        EXPECT_EQ(Export(Case.Options, Out), Case.Code);
        if (Case.Code != 0)
            continue;
        std::vector<int64_t> Sales;
        std::istringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);) {
            const TJson Exported = TJson::parse(Line);
            EXPECT_EQ(Exported["till_name"], "Front till");
            EXPECT_EQ(Exported["received_at"].get<std::string>().size(), 20u);
            Sales.push_back(Exported["sale"]["local_sale_id"].get<int64_t>());
            if (Sales.back() == 2) {
                EXPECT_EQ(Exported["sale"]["total_pence"], 450);
            }
        }
        EXPECT_EQ(Sales, Case.Sales);
    }
}

TEST_P(TBackOfficeServiceTest, AChangedRowBecomesCurrentAndAnOddOneIsKeptFlagged)
{
    Post(Request(FirstSync()));
    TJson Changed = FirstSync();
    Changed["bills"][0]["status"] = "REFUNDED";
    Changed["attendance"][0]["clock_out_at"] = "2024-05-01T17:00:00Z";
    Changed["sales"] = {{{"local_sale_id", 3}, {"total_pence", 100}, {"currency_code", "XYZ"}}};
    Changed["settings_snapshot"]["preferences"]["till_name"] = "Bar";
    const TJson Answer = Post(Request(Changed));
    EXPECT_EQ(Answer["ok"], true);
    EXPECT_EQ(Answer["accepted_last_sale_id"], 3);

    int Bills = 0, CurrentBills = 0;
    bool OddKept = false;
    for (const TStoredRow &Row : Rows()) {
        if (Row.Kind == "bill") {
            ++Bills;
            CurrentBills += Row.Current;
            if (Row.Current) {
                EXPECT_NE(Row.Body.find("REFUNDED"), std::string::npos);
            }
        }
        if (Row.Kind == "sale" && Row.LocalId == 3)
            OddKept = Row.Flagged && Row.Current;
        if (Row.Kind == "sale" && Row.LocalId == 1) {
            EXPECT_FALSE(Row.Flagged);
        }
    }
    EXPECT_EQ(Bills, 2);
    EXPECT_EQ(CurrentBills, 1);
    EXPECT_TRUE(OddKept);
    EXPECT_EQ(Rows().size(), 12u); // nine, a bill, a shift and a sale
    EXPECT_EQ(FService->Store().SnapshotCount(1), 2);
}

// Rows are stored a few statements at a time: as if one after another, within one request and
// across the statements' bounds.
TEST_P(TBackOfficeServiceTest, RowsAreStoredAsIfOneAfterAnotherWhateverTheirNumber)
{
    TJson Bills = TJson::array();
    for (int Bill = 1; Bill <= 450; ++Bill)
        Bills.push_back({{"local_bill_id", Bill}, {"status", "CLOSED"}});
    // The same bill twice more: changed, then as changed.
    Bills.push_back({{"local_bill_id", 7}, {"status", "REFUNDED"}});
    Bills.push_back({{"local_bill_id", 7}, {"status", "REFUNDED"}});
    EXPECT_EQ(Post(Request({{"bills", Bills}}))["accepted_bill_ids"].size(), 452u);
    const auto Count = [this](bool ACurrent) {
        const std::vector<TStoredRow> All = Rows();
        return std::count_if(All.begin(), All.end(), [ACurrent](const TStoredRow &ARow) {
            return ARow.Current == ACurrent;
        });
    };
    std::vector<TStoredRow> Stored = Rows();
    ASSERT_EQ(Stored.size(), 451u);
    EXPECT_EQ(Count(true), 450);
    EXPECT_NE(Stored.back().Body.find("REFUNDED"), std::string::npos);
    EXPECT_TRUE(Stored.back().Current);
    EXPECT_FALSE(Stored[6].Current); // the first copy of bill 7

    // All as they now stand again adds nothing; one changed past the first statements' rows
    // adds one.
    Bills.erase(Bills.end() - 2, Bills.end());
    Bills[6]["status"] = "REFUNDED";
    Post(Request({{"bills", Bills}}));
    EXPECT_EQ(Rows().size(), 451u);
    Bills[420]["status"] = "VOID";
    Post(Request({{"bills", Bills}}));
    Stored = Rows();
    ASSERT_EQ(Stored.size(), 452u);
    EXPECT_EQ(Count(true), 450);
    EXPECT_EQ(Stored.back().LocalId, 421);
    EXPECT_TRUE(Stored.back().Current);
}

// A row's text is stored as it came, whatever characters it holds, whether one row comes or
// many.
TEST_P(TBackOfficeServiceTest, RowsKeepEveryCharacterOfTheirText)
{
    std::vector<std::string> Texts = {
        "a \"quoted\" word", "back\\slash \\\" and \\\\",    "{braces},commas,", "NULL", "",
        "line\nbreak\ttab",  "caf\u00e9 \u20ac5 \U0001F600", "  spaces  "};
    // Brackets inside text never count towards the nesting limit.
    Texts.push_back(std::string(BACKOFFICE_MAX_JSON_DEPTH + 1, '[') + " \\\"{ unclosed");
    for (const size_t Count : {size_t{1}, Texts.size()}) {
        SCOPED_TRACE(Count);
        TJson Bills = TJson::array();
        for (size_t Index = 0; Index < Count; ++Index)
            Bills.push_back({{"local_bill_id", Count * 100 + Index}, {"status", Texts[Index]}});
        EXPECT_EQ(Post(Request({{"bills", Bills}}))["accepted_bill_ids"].size(), Count);
    }
    std::vector<std::string> Stored;
    for (const TStoredRow &Row : Rows())
        Stored.push_back(TJson::parse(Row.Body).at("status").get<std::string>());
    std::vector<std::string> Expected = {Texts[0]};
    Expected.insert(Expected.end(), Texts.begin(), Texts.end());
    EXPECT_EQ(Stored, Expected);
}

// On SQLite each batch size is a statement text of its own: more sizes than a connection keeps
// prepared still store every row once.
TEST_P(TBackOfficeServiceTest, BatchesOfEverySizeAreStoredOnce)
{
    TJson Bills = TJson::array();
    for (int Bill = 1; Bill <= 140; ++Bill) {
        Bills.push_back({{"local_bill_id", Bill}, {"status", "CLOSED"}});
        ASSERT_EQ(Post(Request({{"bills", Bills}}))["accepted_bill_ids"].size(),
                  static_cast<size_t>(Bill));
    }
    const std::vector<TStoredRow> Stored = Rows();
    ASSERT_EQ(Stored.size(), 140u);
    for (size_t Index = 0; Index < Stored.size(); ++Index) {
        EXPECT_EQ(Stored[Index].LocalId, static_cast<int64_t>(Index + 1));
        EXPECT_TRUE(Stored[Index].Current);
    }
}

TEST_P(TBackOfficeServiceTest, ARequestNestedToTheLimitIsReadAndOneLevelDeeperIsRefused)
{
    // The request's own object and ALevels arrays under one key.
    const auto Nested = [this](int ALevels) {
        TJson Value = TJson::array();
        for (int Level = 1; Level < ALevels; ++Level) {
            TJson Outer = TJson::array();
            Outer.push_back(std::move(Value));
            Value = std::move(Outer);
        }
        TJson Document = Request(FirstSync());
        Document["notes"] = Value;
        return Document.dump();
    };
    EXPECT_EQ(Post(Nested(BACKOFFICE_MAX_JSON_DEPTH)),
              TJson({{"ok", false}, {"message", std::string(REFUSAL_NOT_JSON)}}));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Post(Nested(BACKOFFICE_MAX_JSON_DEPTH - 1))["ok"], true);
    EXPECT_FALSE(Rows().empty());
}

// An answer takes every part from the store together with the sync: the orders and the
// deployment still waiting for its till, the bookings of its account and the keys of its
// group, newest first, once the outcome and the acknowledgement it reports are stored. Another
// account's till of the same group gets none of it.
TEST_P(TBackOfficeServiceTest, AnAnswerCarriesEveryPartOfItsOwnTillAccountAndGroup)
{
    IBackOfficeStore &Store = FService->Store();
    const std::string Account = BackOfficeEmailKey(EMAIL);
    for (const char *Key : {"K1", "K2"})
        Store.QueueOnlineOrder(Account, HASH, Key,
                               TJson({{"order_key", Key}, {"bill", TJson::object()}}).dump());
    for (const char *Name : {"Bar", "Door"})
        Store.QueueDeployment(Account, HASH, "",
                              TJson({{"preferences", {{"till_name", Name}}}}).dump());
    for (const char *Name : {"Ada", "Bob"})
        Store.AddBooking(Account, TJson({{"name", Name}}).dump());
    std::string Out, Err;
    for (const char *Verb : {"on", "rotate"})
        ASSERT_EQ(FService->RunCommand({"lan", Verb, "--email", EMAIL, "--group", "2"}, Out, Err),
                  0)
            << Err;

    TJson Sync = FirstSync();
    Sync["settings_snapshot"]["till_group_number"] = 2;
    Sync["online_order_acknowledgements"] = {
        {{"order_key", "K1"}, {"status", "RECEIVED"}, {"local_bill_id", 1}, {"message", "Ok."}}};
    Sync["settings_ack"] = {{"deployment_id", 1}, {"status", "APPLIED"}, {"message", "Taken."}};
    const TJson Answer = Post(Request(Sync));
    EXPECT_EQ(Answer["accepted_last_sale_id"], 2);
    EXPECT_EQ(Answer["accepted_online_order_keys"], TJson({"K1"}));
    ASSERT_EQ(Answer["online_orders"].size(), 1u) << Answer;
    EXPECT_EQ(Answer["online_orders"][0]["order_key"], "K2");
    EXPECT_EQ(Answer["acknowledged_deployment_id"], 1);
    EXPECT_EQ(Answer["settings"]["deployment_id"], 2);
    EXPECT_EQ(Answer["booking_site_customer_id"], 1);
    ASSERT_EQ(Answer["bookings"].size(), 2u) << Answer;
    EXPECT_EQ(Answer["bookings"][1]["name"], "Bob");
    EXPECT_EQ(Answer["bookings"][1]["id"], 2);
    EXPECT_EQ(Answer["lan_sync"]["till_group_number"], 2);
    ASSERT_EQ(Answer["lan_sync"]["keys"].size(), 2u) << Answer;
    EXPECT_EQ(Answer["lan_sync"]["keys"][0]["role"], "CURRENT");
    EXPECT_EQ(Answer["lan_sync"]["keys"][1]["role"], "PREVIOUS");
    EXPECT_EQ(Rows().size(), 9u);

    const std::string OtherHash(64, 'c');
    const std::string OtherCode = FService->AddAccountAndTill("other@example.com", OtherHash);
    EXPECT_EQ(Post(TJson({{"action", "sync"},
                          {"email", "other@example.com"},
                          {"account_code", OtherCode},
                          {"machine_hash", OtherHash},
                          {"settings_snapshot", {{"till_group_number", 2}}}})),
              TJson({{"ok", true}}));
}

TEST_P(TBackOfficeServiceTest, EveryRefusalIsAJsonSentenceAndStoresNothing)
{
    const auto With = [this](const char *AKey, const TJson &AValue) {
        TJson Document = Request(FirstSync());
        Document[AKey] = AValue;
        return Document.dump();
    };
    TJson WithoutKey = Request(FirstSync());
    WithoutKey["bills"][0].erase("local_bill_id");
    TJson TextKey = Request(FirstSync());
    TextKey["sales"][1]["local_sale_id"] = "2";
    TJson WithoutIdentity = Request(FirstSync());
    WithoutIdentity.erase("machine_hash");
    const std::string Deep = std::string(10000, '[') + std::string(10000, ']');
    const struct {
        const char *Name;
        std::string Body;
        const char *Message;
    } Cases[] = {
        {"wrong code", With("account_code", "not-the-code"), REFUSAL_IDENTITY},
        {"blank code", With("account_code", ""), REFUSAL_IDENTITY},
        {"unknown e-mail", With("email", "someone@example.com"), REFUSAL_IDENTITY},
        {"another machine", With("machine_hash", std::string(64, 'a')), REFUSAL_IDENTITY},
        {"no machine hash", WithoutIdentity.dump(), REFUSAL_IDENTITY},
        {"code of the wrong type", With("account_code", 12345), REFUSAL_IDENTITY},
        {"bad JSON", "{\"action\":\"sync\",", REFUSAL_NOT_JSON},
        {"not an object", "[1,2,3]", REFUSAL_NOT_OBJECT},
        {"depth 10,000", Deep, REFUSAL_NOT_JSON},
        {"sales not an array", With("sales", {{"local_sale_id", 1}}), REFUSAL_MALFORMED},
        {"row without its key", WithoutKey.dump(), REFUSAL_MALFORMED},
        {"key as text", TextKey.dump(), REFUSAL_MALFORMED},
        {"unknown movement", With("stock_movements", {{{"local_line_id", 1}}}), REFUSAL_MALFORMED},
        {"last sale id as text", With("last_sale_id", "7"), REFUSAL_MALFORMED},
        {"another action", With("action", "erase_everything"), REFUSAL_ACTION},
        {"65 MiB", With("notes", std::string(65 * 1024 * 1024, 'x')), REFUSAL_TOO_LARGE},
    };
    for (const auto &Case : Cases) {
        const TJson Answer = Post(Case.Body);
        EXPECT_EQ(Answer, TJson({{"ok", false}, {"message", Case.Message}})) << Case.Name;
    }
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(FService->Store().SnapshotCount(1), 0);

    // The logs name the till, never the e-mail or code; the hash only of an identity not
    // recognised, so the shop can tell which till it was.
    Post(Request(FirstSync()));
    bool NamedTill = false;
    for (const std::string &Line : FService->LogLines()) {
        EXPECT_EQ(LowerText(Line).find("owner@example.com"), std::string::npos) << Line;
        EXPECT_EQ(Line.find(FCode), std::string::npos) << Line;
        if (Line.find("the identity was not recognised") == std::string::npos) {
            EXPECT_EQ(Line.find(HASH), std::string::npos) << Line;
        }
        NamedTill = NamedTill || Line.find("Front till") != std::string::npos;
    }
    EXPECT_TRUE(NamedTill);
}

TEST_P(TBackOfficeServiceTest, OneRequestSentToTwoInstancesAtOnceIsStoredOnce)
{
    if (FStoreText.empty()) {
        // One SQLite file serves one instance; a second is refused.
        const std::string File = "sqlite:" + FDir.Path() + "one.sqlite";
        const auto First = OpenBackOfficeStore(File);
        EXPECT_THROW(OpenBackOfficeStore(File), EPosError);
        return;
    }
    const std::unique_ptr<IBackOfficeStore> Second = OpenBackOfficeStore(FStoreText);
    const std::string Body = Request(FirstSync()).dump();
    std::string Answers[2];
    std::thread Threads[2];
    IBackOfficeStore *Stores[2] = {&FService->Store(), Second.get()};
    for (int Index = 0; Index < 2; ++Index)
        Threads[Index] = std::thread([&, Index] {
            std::string Line;
            Answers[Index] = HandleBackOfficeRequest(*Stores[Index], Body, Line);
        });
    for (std::thread &Thread : Threads)
        Thread.join();
    EXPECT_EQ(Answers[0], Answers[1]);
    EXPECT_EQ(TJson::parse(Answers[0])["ok"], true);
    EXPECT_EQ(Rows().size(), 9u);
}

TEST_P(TBackOfficeServiceTest, TwoTillsSyncingAtOnceAreBothStoredAndOnPostgresqlOverlap)
{
    const char OTHER_HASH[] = "60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752";
    FService->Store().AddTill(BackOfficeEmailKey(EMAIL), OTHER_HASH, "Bar till");
    FService->Store().SetPauseBeforeCommitForTests(std::chrono::milliseconds(1500));
    std::atomic<int> Finished{0};
    std::vector<std::thread> Tills;
    for (const char *Hash : {HASH, OTHER_HASH})
        Tills.emplace_back([&, Hash] {
            TJson Document = Request(FirstSync());
            Document["machine_hash"] = Hash;
            EXPECT_EQ(Post(Document)["ok"], true);
            ++Finished;
        });
    // Each till's sync holds only its own till's lock, so on PostgreSQL both transactions are
    // open together; one SQLite file takes them one after the other.
    int MostOpen = 0;
    if (!FStoreText.empty()) {
        pqxx::connection Connection(FStoreText.substr(11));
        while (Finished < 2 && MostOpen < 2) {
            pqxx::nontransaction Work(Connection);
            MostOpen = std::max<int>(
                MostOpen,
                Work.exec("SELECT 1 FROM pg_stat_activity WHERE datname=current_database() "
                          "AND state='idle in transaction'")
                    .size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    for (std::thread &Till : Tills)
        Till.join();
    if (!FStoreText.empty()) {
        EXPECT_EQ(MostOpen, 2);
    }
    EXPECT_EQ(FService->Store().RowsOf(1).size(), 9u);
    EXPECT_EQ(FService->Store().RowsOf(2).size(), 9u);
}

// Syncs that arrive while the database is busy are stored together on PostgreSQL, and each
// is still answered and stored as if it came alone: its own till's rows and answer, a
// re-send stored once, a refused one refused without the others.
TEST_P(TBackOfficeServiceTest, SyncsArrivingTogetherAreEachStoredAndAnsweredAsTheirOwn)
{
    constexpr int TILLS = 12;
    auto &Store = FService->Store();
    const std::string Account = BackOfficeEmailKey(EMAIL);
    std::vector<std::string> Hashes = {HASH};
    for (int Till = 2; Till <= TILLS; ++Till) {
        Hashes.push_back(Sha256Hex("till " + std::to_string(Till)));
        Store.AddTill(Account, Hashes.back(), "Till " + std::to_string(Till));
    }
    Store.QueueOnlineOrder(Account, Hashes[2], "K1",
                           TJson({{"order_key", "K1"}, {"bill", TJson::object()}}).dump());
    // On PostgreSQL each transaction waits before it commits, long enough on a busy machine
    // for the syncs behind it to queue; one SQLite file takes them one after another anyway.
    Store.SetPauseBeforeCommitForTests(std::chrono::milliseconds(FStoreText.empty() ? 0 : 1000));
    const auto SyncAtOnce = [&](const std::vector<TJson> &ADocuments) {
        std::vector<TJson> Answers(ADocuments.size());
        std::vector<std::thread> Threads;
        for (size_t Index = 0; Index < ADocuments.size(); ++Index)
            Threads.emplace_back([&, Index] {
                std::string Line;
                Answers[Index] =
                    TJson::parse(HandleBackOfficeRequest(Store, ADocuments[Index].dump(), Line));
            });
        for (std::thread &Thread : Threads)
            Thread.join();
        return Answers;
    };
    std::vector<TJson> Documents;
    for (const std::string &Hash : Hashes) {
        Documents.push_back(Request(FirstSync()));
        Documents.back()["machine_hash"] = Hash;
    }
    Documents.push_back(Documents[0]); // the first till's lost answer, sent again at once
    std::vector<TJson> Answers = SyncAtOnce(Documents);
    for (size_t Index = 0; Index < Answers.size(); ++Index) {
        EXPECT_EQ(Answers[Index]["ok"], true) << Index;
        EXPECT_EQ(Answers[Index]["accepted_bill_ids"], TJson({5})) << Index;
        EXPECT_EQ(Answers[Index].contains("online_orders"), Index == 2) << Index;
    }
    for (int Till = 1; Till <= TILLS; ++Till)
        EXPECT_EQ(Store.RowsOf(Till).size(), 9u) << Till;
    if (!FStoreText.empty()) {
        pqxx::connection Connection(FStoreText.substr(11));
        pqxx::nontransaction Work(Connection);
        EXPECT_LT(
            Work.exec1("SELECT count(DISTINCT CAST(xmin AS TEXT)) FROM till_rows")[0].as<int>(),
            TILLS);
    }

    // Every till changes a sale; one more request, with a wrong code, comes with them.
    for (TJson &Document : Documents)
        Document["sales"][0]["total_pence"] = 275;
    Documents.back()["account_code"] = "not-the-code";
    Answers = SyncAtOnce(Documents);
    for (size_t Index = 0; Index + 1 < Answers.size(); ++Index)
        EXPECT_EQ(Answers[Index]["ok"], true) << Index;
    EXPECT_EQ(Answers.back(), TJson({{"ok", false}, {"message", std::string(REFUSAL_IDENTITY)}}));
    for (int Till = 1; Till <= TILLS; ++Till) {
        const std::vector<TStoredRow> Stored = Store.RowsOf(Till);
        ASSERT_EQ(Stored.size(), 10u) << Till;
        EXPECT_EQ(std::count_if(Stored.begin(), Stored.end(),
                                [](const TStoredRow &ARow) { return !ARow.Current; }),
                  1)
            << Till;
        EXPECT_TRUE(Stored.back().Current) << Till;
        EXPECT_NE(Stored.back().Body.find("275"), std::string::npos) << Till;
    }
}

TEST_P(TBackOfficeServiceTest, AServeChildAnswersTheTillAndEndsCleanlyOnSigterm)
{
    const std::string Store = SharedStore();
    std::string Code;
    if (FStoreText.empty()) {
        // A fresh store set up by the commands, as an operator would.
        const std::string StoreArg = Store;
        const char *Account[] = {"zelko-backoffice", "account",       "add", "--email", EMAIL,
                                 "--store",          StoreArg.c_str()};
        std::ostringstream Out, Err;
        ASSERT_EQ(RunBackOfficeCommand(7, Account, Out, Err), 0) << Err.str();
        const std::string Printed = Out.str();
        Code = TrimText(Printed.substr(Printed.rfind(' ') + 1));
        EXPECT_EQ(Code.size(), 32u);
        const char *Till[] = {
            "zelko-backoffice", "till", "add",    "--email",  " owner@example.COM",
            "--machine-hash",   HASH,   "--name", "Bar till", "--store",
            StoreArg.c_str()};
        ASSERT_EQ(RunBackOfficeCommand(11, Till, Out, Err), 0) << Err.str();
        // A password never goes on the command line.
        const char *WithPassword[] = {"zelko-backoffice",
                                      "account",
                                      "add",
                                      "--email",
                                      "x@y.z",
                                      "--store",
                                      "postgresql:dbname=x password=secret"};
        std::ostringstream Refused;
        EXPECT_EQ(RunBackOfficeCommand(7, WithPassword, Out, Refused), 1);
        EXPECT_NE(Refused.str().find("~/.pgpass"), std::string::npos);
        FCode = Code;
    }
    const auto Connections = [this] {
        pqxx::connection Connection(FStoreText.substr(11));
        pqxx::nontransaction Work(Connection);
        return static_cast<int>(Work.exec("SELECT 1 FROM pg_stat_activity WHERE "
                                          "datname=current_database() AND pid<>pg_backend_pid()")
                                    .size());
    };
    const int Before = FStoreText.empty() ? 0 : Connections();
    TBackOfficeServiceChild Child(*FService, Store);
    ASSERT_NE(Child.Port(), 0) << Child.StandardError();
    // Listening, it has its connections open for the first syncs after its start, but leaves
    // most of the database's to other instances and the commands.
    if (!FStoreText.empty()) {
        EXPECT_GE(Connections() - Before, 2);
        pqxx::connection Connection(FStoreText.substr(11));
        pqxx::nontransaction Work(Connection);
        EXPECT_LE(Connections() - Before, Work.exec("SHOW max_connections")[0][0].as<int>() / 4);
    }
    FTillPost = BackOfficeRoutePost(Child.Route());
    EXPECT_EQ(Post(Request(FirstSync()))["accepted_last_sale_id"], 2);
    EXPECT_EQ(Child.Terminate(), 0);
    EXPECT_NE(Child.StandardError().find("sync stored"), std::string::npos);
    EXPECT_EQ(Child.StandardError().find(HASH), std::string::npos);
}

TEST_P(TBackOfficeServiceTest, AServiceKilledInsideASyncLeavesNothingStored)
{
    const std::string Store = SharedStore();
    if (FStoreText.empty()) {
        const auto Opened = OpenBackOfficeStore(Store);
        Opened->AddAccount(BackOfficeEmailKey(EMAIL), Sha256Hex(FCode));
        Opened->AddTill(BackOfficeEmailKey(EMAIL), HASH, "Front till");
    }
    TBackOfficeServiceChild Child(*FService, Store, {"ZELKO_TEST_PAUSE_BEFORE_COMMIT_MS=60000"});
    ASSERT_NE(Child.Port(), 0) << Child.StandardError();
    FTillPost = BackOfficeRoutePost(Child.Route());
    std::thread Till([this] {
        std::string Response, Error;
        EXPECT_FALSE(FTillPost(PATH, Request(FirstSync()).dump(), Response, Error));
    });
    const bool Open = WaitForOpenBackOfficeTransaction(Store);
    Child.Kill();
    Till.join();
    ASSERT_TRUE(Open);
    const auto Reopened = OpenBackOfficeStore(Store);
    EXPECT_TRUE(dynamic_cast<TSqlBackOfficeStore &>(*Reopened).RowsOf(1).empty());
    EXPECT_EQ(dynamic_cast<TSqlBackOfficeStore &>(*Reopened).SnapshotCount(1), 0);
}

// Every command an operator runs, beside a serve child that answers a till syncing all the
// while: a new account and till, an order, a booking, a deployment, the export and the LAN
// commands. The new till syncs at once.
TEST_P(TBackOfficeServiceTest, EveryCommandRunsBesideAServeChildAnsweringSyncs)
{
    const std::string Store = SharedStore();
    std::string Out;
    std::string Err;
    if (FStoreText.empty()) {
        ASSERT_EQ(RunBackOfficeCommandOn(Store, {"account", "add", "--email", EMAIL}, Out, Err), 0)
            << Err;
        FCode = TrimText(Out.substr(Out.rfind(' ') + 1));
        ASSERT_EQ(RunBackOfficeCommandOn(Store,
                                         {"till", "add", "--email", EMAIL, "--machine-hash", HASH,
                                          "--name", "Front till"},
                                         Out, Err),
                  0)
            << Err;
    }
    TBackOfficeServiceChild Child(*FService, Store);
    ASSERT_NE(Child.Port(), 0) << Child.StandardError();
    FTillPost = BackOfficeRoutePost(Child.Route());
    std::atomic<bool> Stop{false};
    std::atomic<int> Synced{0};
    std::atomic<int> Failed{0};
    std::thread Till([&] {
        while (!Stop) {
            std::string Response, Error;
            const bool Posted = FTillPost(PATH, Request(FirstSync()).dump(), Response, Error);
            ++(Posted && Response.find("\"ok\":true") != std::string::npos ? Synced : Failed);
        }
    });

    const std::string File = FDir.Path() + "input.json";
    const auto Run = [&](std::vector<std::string> AArgs, const std::string &AInput = "") {
        if (!AInput.empty()) {
            WriteFileText(File, AInput);
            AArgs.push_back("--file");
            AArgs.push_back(File);
        }
        const int Code = RunBackOfficeCommandOn(Store, AArgs, Out, Err);
        EXPECT_EQ(Code, 0) << testing::PrintToString(AArgs) << ": " << Err;
        return Code == 0;
    };
    const char NEW_EMAIL[] = "second@example.com";
    const std::string NewHash(64, 'e');
    ASSERT_TRUE(Run({"account", "add", "--email", NEW_EMAIL}));
    const std::string NewCode = TrimText(Out.substr(Out.rfind(' ') + 1));
    Run({"till", "add", "--email", NEW_EMAIL, "--machine-hash", NewHash, "--name", "New till"});
    Run({"order", "add", "--email", EMAIL, "--till", "Front till"},
        R"({"order_key":"K1","bill":{},"lines":[{"name":"Tea"}]})");
    Run({"booking", "add", "--email", EMAIL, "--booking",
         R"({"status":"CONFIRMED","name":"Ada","starts_at":"2026-12-12T19:30:00Z",)"
         R"("party_size":2,"currency_code":"GBP","items":[]})"});
    Run({"deploy", "--email", EMAIL, "--till", "Front till"}, R"({"till_name":"Front"})");
    Run({"sales", "export", "--email", EMAIL});
    Run({"lan", "on", "--email", EMAIL, "--group", "1"});
    Run({"lan", "rotate", "--email", EMAIL, "--group", "1"});
    Run({"lan", "show", "--email", EMAIL});
    Run({"lan", "off", "--email", EMAIL, "--group", "1"});
    Run({"order", "list", "--email", EMAIL});
    Run({"deploy", "list", "--email", EMAIL});

    TJson NewTill = Request();
    NewTill["email"] = NEW_EMAIL;
    NewTill["account_code"] = NewCode;
    NewTill["machine_hash"] = NewHash;
    EXPECT_EQ(Post(NewTill), TJson({{"ok", true}}));
    while (Synced < 3 && Failed == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Stop = true;
    Till.join();
    EXPECT_EQ(Failed, 0) << Child.StandardError();
    EXPECT_EQ(Child.Terminate(), 0);
}

// The status tells a refusal as other HTTP services do; the body stays the one the till reads.
TEST(BackOfficeServer, RefusalsAnswerWithTheirStatusAndTheSameBody)
{
    TTestBackOfficeService Service;
    const std::string Code = Service.AddAccountAndTill(EMAIL, HASH);
    const THttpsTestRoute Route = Service.Route();
    const TJson Identity = {
        {"action", "sync"}, {"email", EMAIL}, {"account_code", Code}, {"machine_hash", HASH}};
    const auto With = [&Identity](const char *AKey, const TJson &AValue) {
        TJson Document = Identity;
        Document[AKey] = AValue;
        return Document.dump();
    };
    const struct {
        const char *Name;
        std::string Method;
        std::string Path;
        std::string Body;
        int32_t Status;
        std::string Message; // empty: accepted
    } Cases[] = {
        {"a sync", "POST", PATH, Identity.dump(), 200, ""},
        {"not JSON", "POST", PATH, "{\"action\":", 400, REFUSAL_NOT_JSON},
        {"not an object", "POST", PATH, "[]", 400, REFUSAL_NOT_OBJECT},
        {"malformed", "POST", PATH, With("sales", 5), 400, REFUSAL_MALFORMED},
        {"another action", "POST", PATH, With("action", "erase"), 400, REFUSAL_ACTION},
        {"wrong code", "POST", PATH, With("account_code", "x"), 403, REFUSAL_IDENTITY},
        {"unknown till", "POST", PATH, With("machine_hash", "ab"), 403, REFUSAL_IDENTITY},
        {"over the cap", "POST", PATH, std::string(65 * 1024 * 1024, ' '), 413, REFUSAL_TOO_LARGE},
        {"another path", "POST", "/api/other.php", Identity.dump(), 404, REFUSAL_ENDPOINT},
        {"a query", "POST", std::string(PATH) + "?x=1", Identity.dump(), 404, REFUSAL_ENDPOINT},
        {"a GET", "GET", PATH, "", 404, REFUSAL_ENDPOINT},
    };
    for (const auto &Case : Cases) {
        THttpsRequest Request;
        Request.Method = Case.Method;
        Request.Host = BACKOFFICE_HOST;
        Request.Path = Case.Path;
        Request.Body = Case.Body;
        Request.UserAgent = "Zelko EPOS";
        Request.Headers = {"Content-Type: application/json", "Accept: application/json"};
        const THttpsResponse Response = PerformHttpsRequest(Request, &Route);
        ASSERT_TRUE(Response.Answered) << Case.Name << ": " << Response.Detail;
        EXPECT_EQ(Response.StatusCode, Case.Status) << Case.Name;
        EXPECT_EQ(Response.Body,
                  Case.Message.empty() ? std::string("{\"ok\":true}") : BuildRefusal(Case.Message))
            << Case.Name;
    }
}

// The head of an answer is the one tills have always read: the fields in this order, a kept
// connection closed after its fifth request, and "Connection: close" when it closes.
TEST(BackOfficeServer, AnswersKeepTheHeadTillsHaveAlwaysRead)
{
    TTestBackOfficeService Service;
    const std::string Request = std::string("POST ") + PATH +
                                " HTTP/1.1\r\nHost: backoffice.zelko-epos.com\r\n"
                                "User-Agent: Zelko EPOS\r\nContent-Type: application/json\r\n"
                                "Accept: application/json\r\nContent-Length: 2\r\n\r\n{}";
    const std::string Body = BuildRefusal(REFUSAL_IDENTITY);
    const std::string Kept = "HTTP/1.1 403 Forbidden\r\nContent-Length: 62\r\n"
                             "Content-Type: application/json\r\n"
                             "Keep-Alive: timeout=5, max=5\r\n\r\n" +
                             Body;
    const std::string Closed = "HTTP/1.1 403 Forbidden\r\nConnection: close\r\n"
                               "Content-Length: 62\r\nContent-Type: application/json\r\n\r\n" +
                               Body;
    TRawServiceConnection Connection;
    ASSERT_TRUE(Connection.Connect("127.0.0.1", Service.Port()));
    ASSERT_TRUE(Connection.Handshake());
    for (int Index = 1; Index <= 5; ++Index) {
        ASSERT_TRUE(Connection.Send(Request));
        EXPECT_EQ(Connection.ReceiveAnswer(60000), Index < 5 ? Kept : Closed) << Index;
    }
    EXPECT_TRUE(Connection.ClosedByService(60000));

    // Asked to close, over the cap, or not HTTP at all.
    const struct {
        std::string Request;
        std::string Answer;
    } Cases[] = {
        {"POST " + std::string(PATH) +
             " HTTP/1.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}",
         Closed},
        {"POST " + std::string(PATH) + " HTTP/1.1\r\nContent-Length: 70000000\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\nContent-Length: 50\r\n"
         "Content-Type: application/json\r\n\r\n" +
             BuildRefusal(REFUSAL_TOO_LARGE)},
        {"NOT HTTP\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 60\r\n"
         "Content-Type: application/json\r\n\r\n" +
             BuildRefusal(REFUSAL_ENDPOINT)},
    };
    for (const auto &Case : Cases) {
        TRawServiceConnection Once;
        ASSERT_TRUE(Once.Connect("127.0.0.1", Service.Port()));
        ASSERT_TRUE(Once.Handshake());
        ASSERT_TRUE(Once.Send(Case.Request));
        EXPECT_EQ(Once.ReceiveAnswer(60000), Case.Answer);
    }
}

// One address holds a bounded number of connections, whatever they do; the rest of the world
// is still served, and a freed place is taken again.
TEST(BackOfficeServer, ConnectionsFromOneAddressAreCappedAndOthersStillServed)
{
    RaiseDescriptorLimit();
    TTestBackOfficeService Service;
    const std::string Code = Service.AddAccountAndTill(EMAIL, HASH);
    const TBackOfficePost Post = Service.TillPost();
    // Silent connections, taken in the order made: the next one is one too many.
    std::vector<std::unique_ptr<TRawServiceConnection>> Held;
    for (int Index = 0; Index < BACKOFFICE_CONNECTIONS_PER_ADDRESS; ++Index) {
        Held.push_back(std::make_unique<TRawServiceConnection>());
        ASSERT_TRUE(Held.back()->Connect("127.0.3.1", Service.Port()));
    }
    TRawServiceConnection OneTooMany;
    ASSERT_TRUE(OneTooMany.Connect("127.0.3.1", Service.Port()));
    EXPECT_FALSE(OneTooMany.Handshake());

    const TJson Document = {
        {"action", "sync"}, {"email", EMAIL}, {"account_code", Code}, {"machine_hash", HASH}};
    std::string Response;
    std::string Error;
    ASSERT_TRUE(Post(PATH, Document.dump(), Response, Error)) << Error;
    EXPECT_EQ(Response, "{\"ok\":true}");

    Held.front()->Close();
    bool Taken = false;
    for (int Try = 0; Try < 3000 && !Taken; ++Try) {
        TRawServiceConnection Again;
        Taken = Again.Connect("127.0.3.1", Service.Port()) && Again.Handshake();
        if (!Taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(Taken);
}

// PostgreSQL ends the service's connections (restarted, or an administrator ended them): the
// serving thread goes on with a new connection. A sync whose connection is lost inside its
// transaction is refused and stores nothing; the one after it is stored.
TEST_P(TBackOfficeServiceTest, AConnectionTheDatabaseEndsIsReplaced)
{
    if (FStoreText.empty())
        GTEST_SKIP() << "A SQLite file has no connection to lose.";
    const auto EndConnections = [this] {
        pqxx::connection Connection(FStoreText.substr(11));
        pqxx::nontransaction Work(Connection);
        Work.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                  "WHERE datname=current_database() AND pid<>pg_backend_pid()");
    };
    std::string Line;
    const auto Sync = [&](const TJson &ADocument) {
        return TJson::parse(HandleBackOfficeRequest(FService->Store(), ADocument.dump(), Line));
    };
    ASSERT_EQ(Sync(Request())["ok"], true) << Line;

    EndConnections();
    EXPECT_EQ(Sync(Request(FirstSync()))["ok"], true) << Line;
    EXPECT_EQ(Rows().size(), 9u);

    TJson Changed = FirstSync();
    Changed["sales"][0]["total_pence"] = 275;
    FService->Store().SetPauseBeforeCommitForTests(std::chrono::milliseconds(1500));
    std::thread Administrator([&] {
        if (WaitForOpenBackOfficeTransaction(FStoreText))
            EndConnections();
    });
    const TJson Refused = Sync(Request(Changed));
    Administrator.join();
    EXPECT_EQ(Refused["ok"], false) << Line;
    EXPECT_EQ(Rows().size(), 9u);

    FService->Store().SetPauseBeforeCommitForTests(std::chrono::milliseconds(0));
    EXPECT_EQ(Sync(Request(Changed))["ok"], true) << Line;
    EXPECT_EQ(Rows().size(), 10u);
}

// A quiet service keeps to one database connection, whichever serving thread takes each
// request: opening one costs more than a whole sync.
TEST_P(TBackOfficeServiceTest, SyncsOneAfterAnotherShareOneConnection)
{
    if (FStoreText.empty())
        GTEST_SKIP() << "A SQLite file is one connection.";
    for (int Sync = 0; Sync < 3; ++Sync)
        std::thread([&] {
            std::string Line;
            EXPECT_EQ(TJson::parse(HandleBackOfficeRequest(
                          FService->Store(), Request(FirstSync()).dump(), Line))["ok"],
                      true)
                << Line;
        }).join();
    pqxx::connection Connection(FStoreText.substr(11));
    pqxx::nontransaction Work(Connection);
    EXPECT_EQ(Work.exec("SELECT 1 FROM pg_stat_activity WHERE datname=current_database() "
                        "AND pid<>pg_backend_pid()")
                  .size(),
              1u);
}

// Tills syncing together must find room in the queue of new connections (one dropped there
// is tried again only a second later), and an answer's body must not wait on the till's
// delayed acknowledgement of its head (accepted connections take the listening socket's
// setting).
TEST(BackOfficeServer, ListensWithALongQueueAndSendsAnswersAtOnce)
{
    TTestBackOfficeService Service;
    int Queue = -1;
    int NoDelay = -1;
    for (const auto &Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int Socket = std::atoi(Entry.path().filename().c_str());
        sockaddr_in Address{};
        socklen_t Length = sizeof Address;
        int Listening = 0;
        socklen_t Size = sizeof Listening;
        if (getsockname(Socket, reinterpret_cast<sockaddr *>(&Address), &Length) != 0 ||
            Address.sin_family != AF_INET || ntohs(Address.sin_port) != Service.Port() ||
            getsockopt(Socket, SOL_SOCKET, SO_ACCEPTCONN, &Listening, &Size) != 0 || !Listening)
            continue;
        tcp_info Info{};
        socklen_t InfoSize = sizeof Info;
        ASSERT_EQ(getsockopt(Socket, IPPROTO_TCP, TCP_INFO, &Info, &InfoSize), 0);
        Queue = static_cast<int>(Info.tcpi_sacked); // a listening socket's longest queue
        Size = sizeof NoDelay;
        ASSERT_EQ(getsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &NoDelay, &Size), 0);
    }
    EXPECT_GE(Queue, 128);
    EXPECT_NE(NoDelay, 0);
}

// A till's connection that waited in the listener's queue before the service took it: the
// handshake time the log gives counts that wait, and says how much of it it was.
TEST(BackOfficeServer, TheLoggedHandshakeCountsTheWaitInTheListenersQueue)
{
    TTestBackOfficeService Files;
    std::mutex Lock;
    std::vector<std::string> Log;
    TBackOfficeServerOptions Options;
    Options.CertificateFile = Files.CertificateFile();
    Options.KeyFile = Files.KeyFile();
    Options.Address = "127.0.0.1";
    Options.Port = 0;
    TBackOfficeServer Server(Files.Store(), Options, [&](const std::string &ALine) {
        std::lock_guard<std::mutex> Guard(Lock);
        Log.push_back(ALine);
    });
    Server.Bind();
    // Established by the kernel while nothing accepts yet.
    TRawServiceConnection Connection;
    ASSERT_TRUE(Connection.Connect("127.0.4.1", Server.Port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::thread Serving([&Server] { Server.Run(); });
    const bool Secured = Connection.Handshake();
    const bool Sent =
        Secured && Connection.Send(std::string("POST ") + PATH +
                                   " HTTP/1.1\r\nHost: backoffice.zelko-epos.com\r\n"
                                   "Connection: close\r\nContent-Length: 2\r\n\r\n{}");
    const std::string Answer = Sent ? Connection.ReceiveAnswer(60000) : std::string();
    Server.Stop();
    Serving.join();
    ASSERT_TRUE(Secured);
    EXPECT_NE(Answer.find(BuildRefusal(REFUSAL_IDENTITY)), std::string::npos) << Answer;

    static const std::regex Times("\\[handshake ([0-9.]+) ms, ([0-9.]+) ms of it queued, "
                                  "waited [0-9.]+ ms, handled [0-9.]+ ms\\]$");
    std::smatch Match;
    const auto Timed = std::find_if(Log.begin(), Log.end(), [&Match](const std::string &ALine) {
        return std::regex_search(ALine, Match, Times);
    });
    ASSERT_NE(Timed, Log.end()) << testing::PrintToString(Log);
    const double Handshake = std::stod(Match[1].str());
    const double Queued = std::stod(Match[2].str());
    // The kernel counts in clock ticks of a few milliseconds.
    EXPECT_GE(Queued, 280.0) << *Timed;
    EXPECT_GE(Handshake, Queued) << *Timed;
}

INSTANTIATE_TEST_SUITE_P(Engines, TBackOfficeServiceTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

} // namespace
