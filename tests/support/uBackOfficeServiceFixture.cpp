#include "uBackOfficeServiceFixture.h"

#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uTestCertificates.h"

#include <pqxx/pqxx>

#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <stdexcept>

TTestBackOfficeService::TTestBackOfficeService(const std::string &AStore)
{
    std::signal(SIGPIPE, SIG_IGN);
    const TTestServerCertificate &Certificate =
        TestServerCertificate(BACKOFFICE_HOST, TTestAuthority::taTrusted);
    FCertificateFile = FDir.Path() + "service.pem";
    FKeyFile = FDir.Path() + "service.key";
    FCaFile = FDir.Path() + "authority.pem";
    WriteFileText(FCertificateFile, Certificate.CertificatePem);
    WriteFileText(FKeyFile, Certificate.KeyPem);
    WriteFileText(FCaFile, TestAuthorityPem(TTestAuthority::taTrusted));

    std::unique_ptr<IBackOfficeStore> Opened =
        OpenBackOfficeStore(AStore.empty() ? "sqlite:" + FDir.Path() + "backoffice.sqlite" : AStore);
    FStore.reset(dynamic_cast<TSqlBackOfficeStore *>(Opened.release()));
    if (!FStore)
        throw std::runtime_error("The test back office has no SQL store.");
    TBackOfficeServerOptions Options;
    Options.CertificateFile = FCertificateFile;
    Options.KeyFile = FKeyFile;
    Options.Address = "127.0.0.1";
    Options.Port = 0;
    FServer = std::make_unique<TBackOfficeServer>(*FStore, Options, [this](const std::string &ALine) {
        std::lock_guard<std::mutex> Guard(FLogLock);
        FLog.push_back(ALine);
    });
    FServer->Bind();
    FThread = std::thread([this] { FServer->Run(); });
}

TTestBackOfficeService::~TTestBackOfficeService()
{
    SetBackOfficeTestRoute(nullptr);
    FServer->Stop();
    if (FThread.joinable())
        FThread.join();
}

THttpsTestRoute TTestBackOfficeService::Route() const
{
    THttpsTestRoute Route;
    Route.Address = "127.0.0.1";
    Route.Port = Port();
    Route.CaFile = FCaFile;
    return Route;
}

void TTestBackOfficeService::RouteTillHere(int32_t AStallTimeoutMs) const
{
    const THttpsTestRoute Here = Route();
    SetBackOfficeTestRoute(&Here, AStallTimeoutMs);
}

std::string TTestBackOfficeService::AddAccountAndTill(const std::string &AEmail,
                                                      const std::string &AMachineHash,
                                                      const std::string &AName)
{
    const std::string Code = "code-for-" + BackOfficeEmailKey(AEmail);
    FStore->AddAccount(BackOfficeEmailKey(AEmail), Sha256Hex(Code));
    FStore->AddTill(BackOfficeEmailKey(AEmail), BackOfficeMachineHashKey(AMachineHash), AName);
    return Code;
}

std::vector<std::string> TTestBackOfficeService::LogLines() const
{
    std::lock_guard<std::mutex> Guard(FLogLock);
    return FLog;
}

namespace {

bool PostgresRequired()
{
    const char *Required = std::getenv("ZELKO_REQUIRE_POSTGRESQL");
    return Required && std::string(Required) == "1";
}

} // namespace

// A new empty database on the PostgreSQL the run provides (pg_virtualenv sets PGHOST), as a
// store text; empty without one.
std::string FreshPostgresStore()
{
    if (!std::getenv("PGHOST") && !PostgresRequired())
        return std::string();
    static int Made = 0;
    const std::string Name = "zelko_test_" + std::to_string(getpid()) + "_" + std::to_string(++Made);
    pqxx::connection Connection("");
    pqxx::nontransaction Work(Connection);
    Work.exec("DROP DATABASE IF EXISTS " + Name);
    Work.exec("CREATE DATABASE " + Name);
    return "postgresql:dbname=" + Name;
}
