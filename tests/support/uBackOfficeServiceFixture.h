// Our back-office service run in the test program: on 127.0.0.1, a free port, a certificate
// for the back-office host from the test authority, and a store of its own (SQLite in a
// temporary folder unless a store text is given). TillPost is the till's transport sent to it
// with that authority alone trusted.
#pragma once

#include "uBackOfficeHttp.h"
#include "uBackOfficeServer.h"
#include "uHttpsClient.h"
#include "uSqlBackOfficeStore.h"
#include "uTestSupport.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TTestBackOfficeService {
public:
    explicit TTestBackOfficeService(const std::string &AStore = std::string());
    ~TTestBackOfficeService();
    TTestBackOfficeService(const TTestBackOfficeService &) = delete;
    TTestBackOfficeService &operator=(const TTestBackOfficeService &) = delete;

    uint16_t Port() const { return FServer->Port(); }
    THttpsTestRoute Route() const;
    // A post as PostZelkoEposJson makes it, sent here; for the life of the service.
    TBackOfficePost TillPost(int32_t AStallTimeoutMs = 12000) const;
    // A new account with one till; gives the account code.
    std::string AddAccountAndTill(const std::string &AEmail, const std::string &AMachineHash,
                                  const std::string &AName = "Front till");
    TSqlBackOfficeStore &Store() { return *FStore; }
    // The store text it serves, for a command run beside it.
    const std::string &StoreText() const { return FStoreText; }
    // Runs a zelko-backoffice command (without the program name) on its store, beside it, as
    // an operator would; the exit code, with what it printed.
    int RunCommand(std::vector<std::string> AArgs, std::string &AOut, std::string &AErr) const;
    // `order list` of the account: "key|status|bill|message" per order, oldest first.
    std::vector<std::string> ListedOrders(const std::string &AEmail) const;
    // The log lines written so far.
    std::vector<std::string> LogLines() const;
    // The PEM files the service presents and the authority that signed them.
    const std::string &CertificateFile() const { return FCertificateFile; }
    const std::string &KeyFile() const { return FKeyFile; }
    const std::string &CaFile() const { return FCaFile; }

private:
    TTempDir FDir;
    std::string FCertificateFile;
    std::string FKeyFile;
    std::string FCaFile;
    std::string FStoreText;
    std::unique_ptr<TSqlBackOfficeStore> FStore;
    std::unique_ptr<TBackOfficeServer> FServer;
    std::thread FThread;
    mutable std::mutex FLogLock;
    std::vector<std::string> FLog;
};

// Runs a zelko-backoffice command (without the program name) on the store text AStore, as an
// operator would beside the service; the exit code, with what it printed.
int RunBackOfficeCommandOn(const std::string &AStore, std::vector<std::string> AArgs,
                           std::string &AOut, std::string &AErr);

// The zelko-backoffice program run with AArgs (without its name) as a child process: in AFolder
// when given, as AUser when not 0, with AEnvironment's variables set; its exit code, with what
// it wrote on standard error in AErr (and on standard output in AOut when given).
int RunBackOfficeProgram(const std::vector<std::string> &AArgs, std::string &AErr,
                         const std::string &AFolder = "", uid_t AUser = 0,
                         const std::map<std::string, std::string> &AEnvironment = {},
                         std::string *AOut = nullptr);

// A new empty database on the PostgreSQL the run provides (pg_virtualenv sets PGHOST), as a
// store text; empty when the run has none and does not require one.
std::string FreshPostgresStore();
// The store a test on AEngine serves from: empty (a SQLite file of the service's own) for
// "sqlite", or with ASqliteFolder "served.sqlite" in it; a fresh PostgreSQL database for
// "postgresql". False when the run has none.
bool StoreForEngine(const std::string &AEngine, std::string &AStore,
                    const std::string &ASqliteFolder = "");
// Waits until a sync in flight holds its transaction open on the store text; false (and a
// failed test) when none did within the wait ceiling.
bool WaitForOpenBackOfficeTransaction(const std::string &AStore);

// A service test on the store engine of its parameter ("sqlite" or "postgresql", skipped when
// the run has no PostgreSQL): one account with one till, its commands run beside the service,
// and the till's requests handled as the server would.
class TServiceAccountTest : public testing::TestWithParam<const char *> {
protected:
    TServiceAccountTest(std::string AEmail, std::string AMachineHash)
        : FEmail(std::move(AEmail)), FMachineHash(std::move(AMachineHash))
    {
    }
    void SetUp() override;

    // A zelko-backoffice command on the service's store; its exit code, what it printed in
    // FOut and FErr.
    int Command(const std::vector<std::string> &AArgs);
    // ADocument sent by the till AMachineHash (the account's own when empty) with the account's
    // identity; the answer.
    template <typename TDocument>
    TDocument Handle(TDocument ADocument, const std::string &AMachineHash = std::string())
    {
        ADocument["email"] = FEmail;
        ADocument["account_code"] = FCode;
        ADocument["machine_hash"] = AMachineHash.empty() ? FMachineHash : AMachineHash;
        return TDocument::parse(HandleText(ADocument.dump()));
    }
    // One sync carrying AData.
    nlohmann::ordered_json Sync(nlohmann::ordered_json AData = nlohmann::ordered_json::object(),
                                const std::string &AMachineHash = std::string())
    {
        AData["action"] = "sync";
        return Handle(std::move(AData), AMachineHash);
    }

    const std::string FEmail;
    const std::string FMachineHash;
    std::unique_ptr<TTestBackOfficeService> FService;
    std::string FCode;
    std::string FOut;
    std::string FErr;

private:
    std::string HandleText(const std::string &ABody);
};

// The zelko-backoffice program serving as a child process on 127.0.0.1, a free port, with the
// test certificate; AEnvironment adds "NAME=value" entries to its environment.
class TBackOfficeServiceChild {
public:
    TBackOfficeServiceChild(const TTestBackOfficeService &ACertificates, const std::string &AStore,
                            const std::vector<std::string> &AEnvironment = {});
    // The program with AArgs (without its name: "serve", then its options) and AEnvironment's
    // variables set; it listens, or ends when serve refuses them.
    TBackOfficeServiceChild(const std::vector<std::string> &AArgs,
                            const std::map<std::string, std::string> &AEnvironment);
    ~TBackOfficeServiceChild(); // kills the child when it still runs
    TBackOfficeServiceChild(const TBackOfficeServiceChild &) = delete;
    TBackOfficeServiceChild &operator=(const TBackOfficeServiceChild &) = delete;

    // The port it printed once listening; 0 when it ended first or did not listen within the
    // wait ceiling.
    uint16_t Port() const { return FPort; }
    pid_t Pid() const { return FChild; }
    THttpsTestRoute Route() const;
    // SIGTERM, then its exit code once it ended (-1 when it did not end within the ceiling).
    int Terminate();
    // SIGKILL, as a crash or power loss would end it.
    void Kill();
    std::string StandardOutput() const;
    std::string StandardError() const;

private:
    void Start(const std::vector<std::string> &AArgs,
               const std::map<std::string, std::string> &AEnvironment);
    int Wait();

    TTempDir FDir;
    std::string FCaFile;
    pid_t FChild = -1;
    uint16_t FPort = 0;
};
