// A serve child on loopback facing a hostile network: a thousand connections that send
// nothing and a hundred clients that send a byte every five seconds, opened again as the
// service drops them. A till's syncs still go through, and the service's threads and memory
// stay where they were.
#include "uBackOfficeHttp.h"
#include "uBackOfficeServiceFixture.h"
#include "uServiceLoad.h"
#include "uposmodel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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

TEST(BackOfficeServiceUnderLoad, IdleAndSlowClientsStarveNeitherTheTillsNorTheService)
{
    RaiseDescriptorLimit();
    TTestBackOfficeService Certificates;
    TTempDir Folder;
    const std::string Store = "sqlite:" + Folder.Path() + "served.sqlite";
    std::string Out;
    std::string Err;
    ASSERT_EQ(RunBackOfficeCommandOn(Store, {"account", "add", "--email", LOAD_EMAIL}, Out, Err), 0)
        << Err;
    const std::string Code = TrimText(Out.substr(Out.rfind(' ') + 1));
    ASSERT_EQ(RunBackOfficeCommandOn(Store,
                                     {"till", "add", "--email", LOAD_EMAIL, "--machine-hash",
                                      LOAD_HASH, "--name", "Front till"},
                                     Out, Err),
              0)
        << Err;
    TBackOfficeServiceChild Child(Certificates, Store);
    ASSERT_NE(Child.Port(), 0) << Child.StandardError();
    const TBackOfficePost Post = BackOfficeRoutePost(Child.Route());
    const TJson Sync = {{"action", "sync"},
                        {"email", LOAD_EMAIL},
                        {"account_code", Code},
                        {"machine_hash", LOAD_HASH},
                        {"sales", {{{"local_sale_id", 1}, {"total_pence", 250}}}}};
    const auto Synced = [&Sync, &Post] {
        std::string Response;
        std::string Error;
        return Post(LOAD_PATH, Sync.dump(), Response, Error) &&
               TJson::parse(Response, nullptr, false).value("accepted_last_sale_id", 0) == 1;
    };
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

} // namespace
