// A serve child on loopback facing a hostile network: a thousand connections that send
// nothing and a hundred clients that send a byte every five seconds, opened again as the
// service drops them; large bodies that stop half-way; two hundred that trickle. A till's syncs
// still go through, and the service's threads and memory stay where they were, or grow by what
// the bodies sent.
#include "uAddressLogThrottle.h"
#include "uBackOfficeHttp.h"
#include "uBackOfficeServer.h"
#include "uBackOfficeServiceFixture.h"
#include "uMoneyText.h"
#include "uServiceLoad.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TJson = nlohmann::json;
const char LOAD_PATH[] = "/api/backoffice-sync.php";
const char LOAD_EMAIL[] = "owner@example.com";
const char LOAD_HASH[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A field of /proc/<pid>/status ("Threads", "VmRSS" in kB).
int64_t ProcessStatus(pid_t APid, const std::string &AField)
{
    std::ifstream Status("/proc/" + std::to_string(APid) + "/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind(AField + ":", 0) == 0)
            return std::stoll(Line.substr(AField.size() + 1));
    return -1;
}

// Waits for ACondition, polling, for a minute at most.
template <typename TCondition> bool Eventually(TCondition ACondition)
{
    for (auto Until = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < Until; std::this_thread::sleep_for(50ms))
        if (ACondition())
            return true;
    return ACondition();
}

// An account with its front till on AStore, by the service's own commands; the account's code,
// empty (and a failed test) when a command failed.
std::string AddLoadTill(const std::string &AStore)
{
    std::string Out;
    std::string Err;
    if (RunBackOfficeCommandOn(AStore, {"account", "add", "--email", LOAD_EMAIL}, Out, Err) != 0) {
        ADD_FAILURE() << Err;
        return "";
    }
    const std::string Code = TrimText(Out.substr(Out.rfind(' ') + 1));
    if (RunBackOfficeCommandOn(AStore,
                               {"till", "add", "--email", LOAD_EMAIL, "--machine-hash", LOAD_HASH,
                                "--name", "Front till"},
                               Out, Err) != 0) {
        ADD_FAILURE() << Err;
        return "";
    }
    return Code;
}

// The front till's sync of one sale, answered as accepted.
bool SyncOneSale(const TBackOfficePost &APost, const std::string &ACode)
{
    const TJson Sync = {{"action", "sync"},
                        {"email", LOAD_EMAIL},
                        {"account_code", ACode},
                        {"machine_hash", LOAD_HASH},
                        {"sales", {{{"local_sale_id", 1}, {"total_pence", 250}}}}};
    std::string Response;
    std::string Error;
    return APost(LOAD_PATH, Sync.dump(), Response, Error) &&
           TJson::parse(Response, nullptr, false).value("accepted_last_sale_id", 0) == 1;
}

TEST(BackOfficeServiceUnderLoad, IdleAndSlowClientsStarveNeitherTheTillsNorTheService)
{
    RaiseDescriptorLimit();
    TTestBackOfficeService Certificates;
    TTempDir Folder;
    const std::string Store = "sqlite:" + Folder.Path() + "served.sqlite";
    const std::string Code = AddLoadTill(Store);
    ASSERT_FALSE(Code.empty());
    TBackOfficeServiceChild Child(Certificates, Store);
    ASSERT_NE(Child.Port(), 0) << Child.StandardError();
    const TBackOfficePost Post = BackOfficeRoutePost(Child.Route());
    const auto Synced = [&Post, &Code] { return SyncOneSale(Post, Code); };
    ASSERT_TRUE(Synced());
    const int64_t Threads = ProcessStatus(Child.Pid(), "Threads");
    const int64_t Memory = ProcessStatus(Child.Pid(), "VmRSS");
    ASSERT_GT(Threads, 0);

    {
        const THostileLoad Load(Child.Port(), 1000, 100, 50, 5s);
        ASSERT_TRUE(Eventually([&Load] { return Load.Open() >= 1100; })) << Load.Open();
        int64_t MostThreads = 0;
        int64_t MostMemory = 0;
        for (int Round = 0; Round < 5; ++Round) {
            EXPECT_TRUE(Synced()) << "sync " << Round << ", " << Load.Open() << " held";
            MostThreads = std::max(MostThreads, ProcessStatus(Child.Pid(), "Threads"));
            MostMemory = std::max(MostMemory, ProcessStatus(Child.Pid(), "VmRSS"));
        }
        // The slow ones outlive no deadline: the service drops them and they come back.
        ASSERT_TRUE(Eventually([&Load] { return Load.Dropped() >= 100; })) << Load.Dropped();
        EXPECT_TRUE(Synced());
        // Connections cost no thread; a socket and a little memory each (the sanitizers'
        // quarantine of freed blocks counts in the resident size too).
        EXPECT_EQ(MostThreads, Threads);
        EXPECT_LT(MostMemory - Memory, 640 * 1024) << "kB more while held";
    }
    EXPECT_TRUE(Synced());
    EXPECT_EQ(Child.Terminate(), 0);
}

// Syncs from twice as many threads as the service has workers, at once, a few times: each
// worker has done its part of a sync, and what it keeps for the next is in (the sanitizer's
// allocator keeps it too).
void WarmWorkers(const std::function<bool()> &ASynced)
{
    for (int Round = 0; Round < 4; ++Round) {
        std::vector<std::thread> Tills;
        for (size_t Index = 0; Index < 2 * BackOfficeWorkerCount(); ++Index)
            Tills.emplace_back([&ASynced] { EXPECT_TRUE(ASynced()); });
        for (std::thread &Till : Tills)
            Till.join();
    }
}

// The head of a body that declares ABytes.
std::string BodyHead(uint64_t ABytes)
{
    return std::string("POST ") + LOAD_PATH +
           " HTTP/1.1\r\nHost: backoffice.zelko-epos.com\r\n"
           "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(ABytes) + "\r\n\r\n";
}

// The sanitizer's quarantine would keep freed bodies resident; the service lets them go.
std::string LeanAllocator()
{
    const char *Sanitizer = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (Sanitizer ? Sanitizer : "") +
           ":quarantine_size_mb=0:allocator_release_to_os_interval_ms=0";
}

// A serve child on the engine of the parameter with the front till, whose first sync is in,
// and a sanitizer that gives freed bodies back at once.
class TBodiesTest : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        RaiseDescriptorLimit();
        if (!StoreForEngine(GetParam(), FStore, FFolder.Path()))
            GTEST_SKIP() << "No PostgreSQL in this run.";
        FCode = AddLoadTill(FStore);
        ASSERT_FALSE(FCode.empty());
        FChild.emplace(FCertificates, FStore, std::vector<std::string>{LeanAllocator()});
        ASSERT_NE(FChild->Port(), 0) << FChild->StandardError();
        FPost = BackOfficeRoutePost(FChild->Route());
        ASSERT_TRUE(Synced());
    }

    bool Synced() const { return SyncOneSale(FPost, FCode); }
    TBackOfficeServiceChild &Child() { return *FChild; }
    const std::string &Code() const { return FCode; }
    const std::string &Store() const { return FStore; }

private:
    TTestBackOfficeService FCertificates;
    TTempDir FFolder;
    std::string FStore;
    std::string FCode;
    std::optional<TBackOfficeServiceChild> FChild;
    TBackOfficePost FPost;
};

// Sixteen connections from one address each declare a 64 MiB body and send it, a MiB to each
// in turn, up to half of it and stop. The address may hold 64 MiB of what they sent: a body
// whose next bytes would pass that is refused and its memory freed. Those that stop fall below
// the body rate and are cut, and their memory goes with them. A till syncs all the while.
class TBodiesThatStopTest : public TBodiesTest {};

TEST_P(TBodiesThatStopTest, AreCutAtTheRateFloorAndTheirMemoryFreed)
{
    const std::string Head = BodyHead(64 * 1024 * 1024);
    const std::string Chunk(1024 * 1024, ' ');
    // Sixteen bodies from ASource, each sent AMiB a MiB at a time, in turn; the most resident
    // memory meanwhile.
    const auto Send = [&](const char *ASource, int AMiB,
                          std::vector<std::unique_ptr<TRawServiceConnection>> &ABodies) {
        int64_t Most = 0;
        for (int Index = 0; Index < 16; ++Index) {
            ABodies.push_back(std::make_unique<TRawServiceConnection>());
            EXPECT_TRUE(ABodies.back()->Connect(ASource, Child().Port()) &&
                        ABodies.back()->Handshake() && ABodies.back()->Send(Head));
        }
        std::vector<bool> Open(ABodies.size(), true);
        for (int MiB = 0; MiB < AMiB; ++MiB)
            for (size_t Index = 0; Index < ABodies.size(); ++Index)
                if (Open[Index]) {
                    Open[Index] = ABodies[Index]->Send(Chunk);
                    Most = std::max(Most, ProcessStatus(Child().Pid(), "VmRSS"));
                }
        return Most;
    };
    {
        // The same, a MiB each, from another address and closed by the client: the service's
        // buffers for as many connections are made once, and the sanitizer's allocator keeps
        // them. So are the workers', for the till's syncs.
        std::vector<std::unique_ptr<TRawServiceConnection>> Warming;
        Send("127.0.5.2", 1, Warming);
        WarmWorkers([this] { return Synced(); });
    }
    ASSERT_TRUE(Synced());
    const int64_t Memory = ProcessStatus(Child().Pid(), "VmRSS");
    std::atomic<bool> Stop{false};
    std::atomic<int> Answered{0};
    std::atomic<int> Missed{0};
    std::thread Till([&] {
        while (!Stop) {
            ++(Synced() ? Answered : Missed);
            std::this_thread::sleep_for(200ms);
        }
    });

    std::vector<std::unique_ptr<TRawServiceConnection>> Bodies;
    const int64_t MostMemory = Send("127.0.5.1", 32, Bodies);
    const auto Stopped = std::chrono::steady_clock::now();
    for (const auto &Body : Bodies)
        EXPECT_TRUE(Body->ClosedByService(120000));
    const auto Took = std::chrono::steady_clock::now() - Stopped;
    // Two windows on an idle machine: the one in which the body stopped, and the next. The
    // ceiling leaves a loaded machine room and still tells the rate floor from the old deadline
    // set by the declared length (over 17 minutes for these bodies).
    EXPECT_LE(Took, 2 * BACKOFFICE_BODY_WINDOW + 50s)
        << std::chrono::duration_cast<std::chrono::milliseconds>(Took).count() << " ms";
    // At most one address's body bytes at once, where each held what it was sent: the address
    // fills its allowance, and the sanitizer's allocator keeps freed blocks a while on top of
    // it, never as much as a second address's.
    EXPECT_LT(MostMemory - Memory,
              static_cast<int64_t>(BACKOFFICE_BODY_BYTES_PER_ADDRESS / 1024) + 32 * 1024)
        << "kB more while the bodies came";
    // Less than the cut body's 32 MiB: what is left is the sanitizer's allocator and shadow
    // for the connections' buffers, and the till's syncs.
    EXPECT_TRUE(Eventually([&] {
        return ProcessStatus(Child().Pid(), "VmRSS") - Memory < 24 * 1024;
    })) << ProcessStatus(Child().Pid(), "VmRSS") - Memory
        << " kB more once they were cut";
    Stop = true;
    Till.join();
    EXPECT_EQ(Missed, 0);
    EXPECT_GT(Answered, 0);
    EXPECT_NE(Child().StandardError().find("too many bodies are arriving"), std::string::npos);
    EXPECT_EQ(Child().Terminate(), 0);
}

// Two hundred addresses each declare a 64 MiB body and send it faster than the body rate
// asks: together they declare twice what the service lets all bodies hold, one more the
// odd rest of it, but they hold only what they sent. None is refused, a till's sync from
// another address is answered all along, and the service's memory grows by what the bodies
// sent and a little more.
class TTricklingBodiesTest : public TBodiesTest {};

TEST_P(TTricklingBodiesTest, CostWhatHasArrivedAndLeaveTheTillsServed)
{
    WarmWorkers([this] { return Synced(); });
    constexpr int BODIES = 200;
    constexpr uint64_t DECLARED = 64ull * 1024 * 1024;
    // 2 x 64 MiB x 200 is more than a quarter of any machine this runs on.
    ASSERT_LT(BackOfficeBodyBytesLimit(), DECLARED * BODIES);
    // 8 KiB every quarter second from its head on: 160 KiB in 5 seconds, where the rate asks 64,
    // so a loaded machine's late sends still keep each body inside its windows.
    const std::string Piece(8 * 1024, ' ');
    constexpr auto EVERY = 250ms;
    constexpr auto TRICKLED = 4s;

    std::atomic<bool> Stop{false};
    std::atomic<int> Answered{0};
    std::atomic<int> Missed{0};
    std::atomic<int64_t> SlowestMs{0};
    std::thread Till([&] {
        while (!Stop) {
            const auto Sent = std::chrono::steady_clock::now();
            ++(Synced() ? Answered : Missed);
            const auto Took = std::chrono::steady_clock::now() - Sent;
            SlowestMs = std::max<int64_t>(
                SlowestMs, std::chrono::duration_cast<std::chrono::milliseconds>(Took).count());
            std::this_thread::sleep_for(200ms);
        }
    });

    struct TBody {
        std::unique_ptr<TRawServiceConnection> Connection;
        std::chrono::steady_clock::time_point Next;
        std::atomic<bool> Open{false}; // its opener is done with it
    };
    std::vector<TBody> Bodies(BODIES);
    // The rest of the allowance beyond whole 64 MiB bodies, declared and never sent.
    TRawServiceConnection Rest;
    if (const uint64_t Left = BackOfficeBodyBytesLimit() % DECLARED; Left > 0) {
        ASSERT_TRUE(Rest.Connect("127.1.1.1", Child().Port()) && Rest.Handshake() &&
                    Rest.Send(BodyHead(Left)));
    }
    // Every body keeps its rate from its first piece on, while the others are still opening:
    // two hundred handshakes can outlast a body's first window.
    std::atomic<bool> Trickle{true};
    std::atomic<int64_t> Sent{0}; // bytes after the first pieces
    std::thread Trickler([&] {
        while (Trickle) {
            for (TBody &Body : Bodies) {
                if (!Body.Open)
                    continue;
                for (; Body.Next <= std::chrono::steady_clock::now(); Body.Next += EVERY) {
                    EXPECT_TRUE(Body.Connection->Send(Piece));
                    Sent += static_cast<int64_t>(Piece.size());
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    {
        // Eight at a time, each from an address of its own with its head and a first piece.
        std::vector<std::thread> Openers;
        for (int First = 0; First < 8; ++First)
            Openers.emplace_back([&, First] {
                for (int Index = First; Index < BODIES; Index += 8) {
                    TBody &Body = Bodies[Index];
                    Body.Connection = std::make_unique<TRawServiceConnection>();
                    const bool Opened =
                        Body.Connection->Connect("127.1.0." + std::to_string(1 + Index),
                                                 Child().Port()) &&
                        Body.Connection->Handshake() &&
                        Body.Connection->Send(BodyHead(DECLARED) + Piece);
                    EXPECT_TRUE(Opened);
                    Body.Next = std::chrono::steady_clock::now() + EVERY;
                    Body.Open = Opened;
                }
            });
        for (std::thread &Opener : Openers)
            Opener.join();
    }
    // The connections' own buffers are in; from here the bodies alone grow.
    const int64_t Memory = ProcessStatus(Child().Pid(), "VmRSS");
    const int64_t SentBefore = Sent;
    int64_t MostOver = 0; // kB resident beyond what was sent since
    for (const auto Until = std::chrono::steady_clock::now() + TRICKLED;
         std::chrono::steady_clock::now() < Until; std::this_thread::sleep_for(50ms))
        MostOver = std::max(MostOver, ProcessStatus(Child().Pid(), "VmRSS") - Memory -
                                          (Sent - SentBefore) / 1024);
    Trickle = false;
    Trickler.join();
    Stop = true;
    Till.join();
    // None was answered or closed: nothing came back on any.
    std::vector<pollfd> Answers;
    for (const TBody &Body : Bodies)
        Answers.push_back({Body.Connection->Socket(), POLLIN, 0});
    EXPECT_EQ(poll(Answers.data(), Answers.size(), 0), 0);
    const int64_t Received = Sent - SentBefore;
    RecordProperty("received_kB", static_cast<int>(Received / 1024));
    RecordProperty("most_resident_over_received_kB", static_cast<int>(MostOver));
    RecordProperty("slowest_sync_ms", static_cast<int>(SlowestMs));
    EXPECT_EQ(Missed, 0) << "slowest sync " << SlowestMs << " ms";
    EXPECT_GT(Answered, 0);
    // Beyond what arrived: the till's syncs, and in a sanitizer's build the shadow of an eighth
    // and the redzones beside each block. At their declared lengths the bodies would hold
    // 12.5 GiB.
#if defined(__SANITIZE_ADDRESS__)
    const int64_t Slack = Received / 1024 / 4 + 16 * 1024;
#else
    const int64_t Slack = 8 * 1024;
#endif
    EXPECT_LT(MostOver, Slack) << "kB resident beyond the " << Received / 1024
                               << " kB the bodies sent";
    Bodies.clear();
    Rest.Close();
    EXPECT_EQ(Child().Terminate(), 0);
}

// The lines of a log that name AAddress.
std::vector<std::string> LinesNaming(const std::string &ALog, const std::string &AAddress)
{
    std::vector<std::string> Lines;
    std::istringstream Log(ALog);
    for (std::string Line; std::getline(Log, Line);)
        if (Line.find(AAddress) != std::string::npos)
            Lines.push_back(Line);
    return Lines;
}

// A sync of the front till of exactly ABytes: 64 sales from AFirstId on, and a padding the
// service reads past.
std::string PaddedSync(const std::string &ACode, int AFirstId, size_t ABytes)
{
    TJson Sync = {{"action", "sync"},
                  {"email", LOAD_EMAIL},
                  {"account_code", ACode},
                  {"machine_hash", LOAD_HASH},
                  {"sales", TJson::array()}};
    for (int Id = AFirstId; Id < AFirstId + 64; ++Id)
        Sync["sales"].push_back({{"local_sale_id", Id}, {"total_pence", 250}});
    std::string Text = Sync.dump();
    Text.pop_back();
    Text += ",\"padding\":\"";
    Text.append(ABytes - Text.size() - 2, ' ');
    return Text + "\"}";
}

// A body cut at the rate floor or refused for its address's allowance lets its bytes go at
// once, and the log says so with the address and the bytes, once a minute from an address.
class TBodiesLetGoTest : public TBodiesTest {};

TEST_P(TBodiesLetGoTest, ACutOrRefusedBodyIsLoggedOnceAMinuteWithItsAddressAndBytes)
{
    // Three bodies from one address that stop after their first thousand bytes: all are cut.
    std::vector<std::unique_ptr<TRawServiceConnection>> Stopped;
    for (int Index = 0; Index < 3; ++Index) {
        Stopped.push_back(std::make_unique<TRawServiceConnection>());
        ASSERT_TRUE(Stopped.back()->Connect("127.0.6.1", Child().Port()) &&
                    Stopped.back()->Handshake() &&
                    Stopped.back()->Send(BodyHead(1024 * 1024) + std::string(1000, ' ')));
    }
    for (const auto &Body : Stopped)
        EXPECT_TRUE(Body->ClosedByService(120000));

    // Four bodies from another address that declare 40 MiB each and are sent a MiB to each in
    // turn, 32 MiB in all: the address may hold 64 MiB, so at least two are refused. The client
    // closes the rest before any is whole or falls behind.
    const std::string Chunk(1024 * 1024, ' ');
    std::vector<std::unique_ptr<TRawServiceConnection>> Bodies;
    for (int Index = 0; Index < 4; ++Index) {
        Bodies.push_back(std::make_unique<TRawServiceConnection>());
        ASSERT_TRUE(Bodies.back()->Connect("127.0.6.2", Child().Port()) &&
                    Bodies.back()->Handshake() && Bodies.back()->Send(BodyHead(40 * 1024 * 1024)));
    }
    std::vector<bool> Open(Bodies.size(), true);
    for (int MiB = 0; MiB < 32; ++MiB)
        for (size_t Index = 0; Index < Bodies.size(); ++Index)
            if (Open[Index])
                Open[Index] = Bodies[Index]->Send(Chunk);
    EXPECT_TRUE(
        Eventually([this] { return !LinesNaming(Child().StandardError(), "127.0.6.2").empty(); }));
    Bodies.clear();
    ASSERT_TRUE(Synced());
    EXPECT_EQ(Child().Terminate(), 0);

    const std::string Log = Child().StandardError();
    EXPECT_EQ(LinesNaming(Log, "127.0.6.1"),
              std::vector<std::string>{"cut a request body from 127.0.6.1: it arrived slower "
                                       "than 65536 bytes in 5 seconds; freed the 1000 bytes it "
                                       "held"});
    const std::vector<std::string> Refused = LinesNaming(Log, "127.0.6.2");
    ASSERT_EQ(Refused.size(), 1u) << Log;
    const std::string Start = "refused a request body from 127.0.6.2: too many bodies are "
                              "arriving from its address; freed the ";
    ASSERT_EQ(Refused[0].rfind(Start, 0), 0u) << Refused[0];
    const uint64_t Held = std::stoull(Refused[0].substr(Start.size()));
    EXPECT_GT(Held, 0u);
    EXPECT_LE(Held, 32u * 1024 * 1024);
    EXPECT_EQ(Refused[0].substr(Refused[0].size() - 14), " bytes it held");
}

// Two syncs of 64 MiB from one address at once: each fits the address's allowance alone, so
// the one refused first lets its bytes go and the other is taken whole. What is stored is the
// sales of the syncs answered, each whole.
TEST_P(TBodiesLetGoTest, OfTwoBodiesThatEachFitTheirAddressAtMostOneIsRefused)
{
    constexpr size_t BYTES = BACKOFFICE_BODY_BYTES_PER_ADDRESS;
    const std::vector<std::string> Syncs = {PaddedSync(Code(), 1001, BYTES),
                                            PaddedSync(Code(), 2001, BYTES)};
    ASSERT_EQ(Syncs[0].size(), BYTES);
    std::vector<std::string> Statuses(Syncs.size());
    std::vector<std::thread> Tills;
    for (size_t Index = 0; Index < Syncs.size(); ++Index)
        Tills.emplace_back([&, Index] {
            TRawServiceConnection Till;
            if (!Till.Connect("127.0.7.1", Child().Port()) || !Till.Handshake() ||
                !Till.Send(BodyHead(BYTES)))
                return;
            const std::string &Sync = Syncs[Index];
            for (size_t At = 0; At < Sync.size(); At += 1024 * 1024)
                if (!Till.Send(Sync.substr(At, 1024 * 1024)))
                    break;
            const std::string Answer = Till.ReceiveAnswer(180000);
            Statuses[Index] = Answer.substr(0, Answer.find("\r\n"));
        });
    for (std::thread &Till : Tills)
        Till.join();

    std::set<int64_t> Expected = {1}; // the fixture's first sync
    int Refused = 0;
    for (size_t Index = 0; Index < Syncs.size(); ++Index) {
        if (Statuses[Index] == "HTTP/1.1 200 OK") {
            for (int64_t Id = 1001 + 1000 * static_cast<int64_t>(Index), Last = Id + 64; Id < Last;
                 ++Id)
                Expected.insert(Id);
        } else {
            EXPECT_EQ(Statuses[Index], "HTTP/1.1 503 Service Unavailable");
            ++Refused;
        }
    }
    EXPECT_LE(Refused, 1) << Child().StandardError();
    std::string Out;
    std::string Err;
    ASSERT_EQ(RunBackOfficeCommandOn(Store(), {"sales", "export", "--email", LOAD_EMAIL}, Out, Err),
              0)
        << Err;
    std::set<int64_t> Stored;
    std::istringstream Lines(Out);
    for (std::string Line; std::getline(Lines, Line);)
        Stored.insert(TJson::parse(Line)["sale"]["local_sale_id"].get<int64_t>());
    EXPECT_EQ(Stored, Expected);
    EXPECT_EQ(Child().Terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, TBodiesLetGoTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

// One line a minute for each address, whatever the others' lines.
TEST(AddressLogThrottle, LetsOneLineAMinuteThroughForEachAddress)
{
    using namespace std::chrono;
    const struct {
        const char *Address;
        seconds At;
        bool Allowed;
    } Steps[] = {
        {"192.0.2.1", 0s, true},   {"192.0.2.1", 59s, false}, {"192.0.2.2", 59s, true},
        {"192.0.2.1", 60s, true},  {"192.0.2.2", 60s, false}, {"192.0.2.1", 119s, false},
        {"192.0.2.2", 119s, true}, {"192.0.2.1", 300s, true},
    };
    TAddressLogThrottle Throttle;
    const steady_clock::time_point Start{hours(1)};
    for (const auto &Step : Steps)
        EXPECT_EQ(Throttle.Allow(Step.Address, Start + Step.At), Step.Allowed)
            << Step.Address << " at " << Step.At.count() << " s";
}

INSTANTIATE_TEST_SUITE_P(Engines, TTricklingBodiesTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

INSTANTIATE_TEST_SUITE_P(Engines, TBodiesThatStopTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

} // namespace
