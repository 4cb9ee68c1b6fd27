#include "uBackOfficeSyncTestSupport.h"

#include "uBackOfficeSync.h"
#include "uTillIdentity.h"

#include <chrono>
#include <thread>

TTestTillIdentity::TTestTillIdentity(const std::string &AEmail, const std::string &AAccountCode)
{
    const std::string MachineIdFile = FDir.Path() + "machine-id";
    WriteFileText(MachineIdFile, "4f1c2a9e0b7d4c3e8a6f5b2d1c0e9f8a\n");
    SetMachineIdPathForTests(MachineIdFile);
    SetTillSyncAccount(AEmail, AAccountCode);
}

TTestTillIdentity::~TTestTillIdentity()
{
    SetMachineIdPathForTests("");
}

void WaitForBackOfficeWorker()
{
    const TBackOfficeSyncManager *Manager = BackOfficeSyncManager();
    ASSERT_NE(Manager, nullptr);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Manager->InProgress() && !Manager->WorkerFinished() &&
           std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(Manager->InProgress() && !Manager->WorkerFinished());
}

void CollectBackOfficeCycle()
{
    WaitForBackOfficeWorker();
    BackOfficeSyncManager()->TimerTick();
    WaitForBackOfficeWorker();
}
