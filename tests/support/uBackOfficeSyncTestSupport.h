// Helpers for tests that run the back-office sync: a till identity of the test's own, and
// collecting the cycle in flight the way the timer would.
#pragma once

#include "uBackOfficeHttp.h"
#include "uConfigFolder.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <memory>
#include <mutex>
#include <string>

// A configuration folder and machine id of the test's own, with an account stored for them;
// the folder is put back when the object goes. The objects under test are built with
// Identity().
class TTestTillIdentity {
public:
    explicit TTestTillIdentity(const std::string &AEmail = "till@example.com",
                               const std::string &AAccountCode = "ACC-1",
                               const std::string &AMachineId = "4f1c2a9e0b7d4c3e8a6f5b2d1c0e9f8a");
    ~TTestTillIdentity();
    TTestTillIdentity(const TTestTillIdentity &) = delete;
    TTestTillIdentity &operator=(const TTestTillIdentity &) = delete;

    // Makes this till's configuration folder the program's again, when a test plays more
    // than one till.
    void Use() const;
    const TTillIdentity &Identity() const { return FIdentity; }

private:
    TConfigFolder FConfig;
    TTempDir FDir;
    const TTillIdentity FIdentity{FDir.Path() + "machine-id"};
};

// A post made before its destination is known: the till's services are built with Post(), and
// the test routes it once its service runs, or to another between cycles. Unrouted it is the
// real transport.
class TRoutedPost {
public:
    TBackOfficePost Post() const;
    void RouteTo(TBackOfficePost ATarget);

private:
    struct TState {
        std::mutex Lock;
        TBackOfficePost Target;
    };
    // Shared with the posts handed out, which may outlive the object.
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};

class TBackOfficeLink;
class TStore;

// Waits (up to 20 s of real time) until the link's running manager's worker thread has ended.
void WaitForBackOfficeWorker(TBackOfficeLink &ALink);
// Waits for the POST in flight, runs one tick of the manager and waits for the POST that tick
// started.
void CollectBackOfficeCycle(TBackOfficeLink &ALink);
// Starts the link's sync, or asks the running one for a cycle, and collects it and the
// follow-ups it asks for until none is in flight; the last cycle left no error in AStore.
void SyncBackOfficeNow(TStore &AStore, TBackOfficeLink &ALink);

// A deployment of a new product with a layout whose two buttons overlap, and its refusal.
extern const char COLLIDING_LAYOUT_DEPLOYMENT[];
extern const char COLLIDING_LAYOUT_REFUSAL[];
