/*
 * Test helpers for the back-office sync: a till identity whose machine-id file and configuration
 * folder belong to the test, a post whose destination can be swapped while posts already handed
 * out share the same state, and functions that drive the sync manager's cycles by hand until
 * nothing is in flight.
 */
#include "uBackOfficeSyncTestSupport.h"

#include "uBackOfficeSettings.h"
#include "uBackOfficeSync.h"
#include "uTillIdentity.h"

#include <utility>

TTestTillIdentity::TTestTillIdentity(const std::string &AEmail, const std::string &AAccountCode,
                                     const std::string &AMachineId)
{
    // FIdentity was built from this path before the file exists, and Use() comes before
    // SetTillSyncAccount, so the account is stored while XDG_CONFIG_HOME names this test's folder.
    WriteFileText(FDir.Path() + "machine-id", AMachineId + "\n");
    Use();
    FIdentity.SetTillSyncAccount(AEmail, AAccountCode);
}

void TTestTillIdentity::Use() const
{
    FConfig.Use();
}

TTestTillIdentity::~TTestTillIdentity() = default;

TBackOfficePost TRoutedPost::Post() const
{
    // Captures the shared state, not this, so the post keeps working after the TRoutedPost is
    // gone; the target is copied under the lock and called outside it, so a RouteTo never waits on
    // a post in flight.
    return [State = FState](const std::string &APath, const std::string &ABody,
                            std::string &AResponse, std::string &AError) {
        TBackOfficePost Target;
        {
            std::lock_guard<std::mutex> Guard(State->Lock);
            Target = State->Target;
        }
        return Target ? Target(APath, ABody, AResponse, AError)
                      : PostZelkoEposJson(APath, ABody, AResponse, AError);
    };
}

void TRoutedPost::RouteTo(TBackOfficePost ATarget)
{
    std::lock_guard<std::mutex> Guard(FState->Lock);
    FState->Target = std::move(ATarget);
}

void WaitForBackOfficeWorker(TBackOfficeLink &ALink)
{
    TBackOfficeSyncManager *Manager = ALink.Manager();
    ASSERT_NE(Manager, nullptr);
    // Done when the manager stopped or its worker ended; a failed assertion returns from the
    // function, so WaitForRecords is then skipped.
    ASSERT_TRUE(WaitUntil([Manager] { return !Manager->InProgress() || Manager->WorkerFinished(); },
                          "the back-office worker to finish"));
    Manager->WaitForRecords();
}

void CollectBackOfficeCycle(TBackOfficeLink &ALink)
{
    WaitForBackOfficeWorker(ALink);
    ALink.Manager()->TimerTick();
    WaitForBackOfficeWorker(ALink);
}

void SyncBackOfficeNow(TStore &AStore, TBackOfficeLink &ALink)
{
    if (!ALink.Manager())
        ALink.Start();
    else
        ALink.RequestSync();
    // A cycle may ask for follow-ups; at most 100 are collected, and the assertion below fails if
    // one is still in progress.
    for (int Cycle = 0; Cycle < 100 && ALink.Manager()->InProgress(); ++Cycle)
        CollectBackOfficeCycle(ALink);
    ASSERT_FALSE(ALink.Manager()->InProgress());
    ALink.Manager()->WaitForRecords();
    EXPECT_EQ(TBackOfficeSettings(AStore).Text("backoffice_last_error", ""), "");
}

const char COLLIDING_LAYOUT_DEPLOYMENT[] = R"({"menu_layout_format":"ZELKO_GRID_16X10_V1",
    "products":[{"id":1,"plu_code":"NEW","open_price":true}],
    "menu_buttons":[
     {"id":1,"page_code":"MAIN","layout_orientation":"LANDSCAPE","zone_code":"LEFT","row_idx":1,
      "col_idx":1,"row_span":2,"col_span":2,"button_kind":"FUNCTION"},
     {"id":2,"page_code":"MAIN","layout_orientation":"LANDSCAPE","zone_code":"LEFT","row_idx":2,
      "col_idx":2,"row_span":1,"col_span":1,"button_kind":"FUNCTION"}]})";
const char COLLIDING_LAYOUT_REFUSAL[] =
    "The imported menu layout contains colliding visible buttons. Nothing was applied. Not "
    "applied: catalogue, preferences and lists.";
