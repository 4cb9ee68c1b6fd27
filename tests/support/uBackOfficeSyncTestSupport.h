// Helpers for tests that run the back-office sync: a till identity of the test's own, and
// collecting the cycle in flight the way the timer would.
#pragma once

#include "uConfigFolder.h"
#include "uTestSupport.h"

#include <string>

// A configuration folder and machine id of the test's own, with an account stored for them;
// all put back when the object goes.
class TTestTillIdentity {
public:
    explicit TTestTillIdentity(const std::string &AEmail = "till@example.com",
                               const std::string &AAccountCode = "ACC-1");
    ~TTestTillIdentity();
    TTestTillIdentity(const TTestTillIdentity &) = delete;
    TTestTillIdentity &operator=(const TTestTillIdentity &) = delete;

private:
    TConfigFolder FConfig;
    TTempDir FDir;
};

// Waits (up to 20 s of real time) until the running manager's POST has ended.
void WaitForBackOfficeWorker();
// Waits for the POST in flight, runs one tick of the manager and waits for the POST that tick
// started.
void CollectBackOfficeCycle();
