/*
 * Starts back-office services and commands for tests over one store that both sides share.
 * TTestBackOfficeService writes a trusted test certificate into a temp folder and opens the store,
 * an SQLite file there when none is given. It serves HTTPS on a loopback port from a background
 * thread and collects the server's log lines, while RunCommand runs command-line actions in
 * process against the same store text. TBackOfficeServiceChild and RunBackOfficeProgram instead
 * fork and exec the built zelko-backoffice program, sending its output to files. The PostgreSQL
 * helpers make a fresh database per call, and WaitForOpenBackOfficeTransaction polls until a sync
 * holds its transaction open.
 */
#include "uBackOfficeServiceFixture.h"

#include "uExecArgs.h"

#include "uBackOfficeCommands.h"
#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uSqlDatabase.h"
#include "uSystem.h"
#include "uTestCertificates.h"

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TTestBackOfficeService::TTestBackOfficeService(const std::string &AStore)
{
    // A peer that closes its socket mid-write then gives a write error, not a SIGPIPE that would
    // end the whole test process.
    std::signal(SIGPIPE, SIG_IGN);
    const TTestServerCertificate &Certificate =
        TestServerCertificate(BACKOFFICE_HOST, TTestAuthority::taTrusted);
    // The certificate and key serve HTTPS, and Route hands the authority file to clients so they
    // accept the server.
    FCertificateFile = FDir.Path() + "service.pem";
    FKeyFile = FDir.Path() + "service.key";
    FCaFile = FDir.Path() + "authority.pem";
    WriteFileText(FCertificateFile, Certificate.CertificatePem);
    WriteFileText(FKeyFile, Certificate.KeyPem);
    WriteFileText(FCaFile, TestAuthorityPem(TTestAuthority::taTrusted));

    // An empty store text gets an SQLite file in this fixture's temp folder. FStoreText is kept so
    // that commands open the same store.
    FStoreText = AStore.empty() ? "sqlite:" + FDir.Path() + "backoffice.sqlite" : AStore;
    std::unique_ptr<IBackOfficeStore> Opened = OpenBackOfficeStore(FStoreText);
    // Only an SQL-backed store is accepted: for any other kind dynamic_cast yields null and the
    // constructor throws.
    FStore.reset(dynamic_cast<TSqlBackOfficeStore *>(Opened.release()));
    if (!FStore)
        throw std::runtime_error("The test back office has no SQL store.");
    TBackOfficeServerOptions Options;
    Options.CertificateFile = FCertificateFile;
    Options.KeyFile = FKeyFile;
    Options.Address = "127.0.0.1";
    // Port 0 lets the system pick a free port, so concurrent runs do not clash; Route reads it
    // back through Port().
    Options.Port = 0;
    FServer =
        std::make_unique<TBackOfficeServer>(*FStore, Options, [this](const std::string &ALine) {
            std::lock_guard<std::mutex> Guard(FLogLock);
            FLog.push_back(ALine);
        });
    // Bind runs before the thread starts, so the port is fixed by the time the constructor
    // returns.
    FServer->Bind();
    FThread = std::thread([this] { FServer->Run(); });
}

TTestBackOfficeService::~TTestBackOfficeService()
{
    // Stop must make Run return, or the join below would wait for ever.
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

TBackOfficePost TTestBackOfficeService::TillPost(int32_t AStallTimeoutMs) const
{
    return BackOfficeRoutePost(Route(), AStallTimeoutMs);
}

std::string TTestBackOfficeService::AddAccountAndTill(const std::string &AEmail,
                                                      const std::string &AMachineHash,
                                                      const std::string &AName)
{
    // The code is the normalised email key with a prefix. Only its SHA-256 hex is stored, and the
    // plain code is returned for a till to present.
    const std::string Code = "code-for-" + BackOfficeEmailKey(AEmail);
    FStore->AddAccount(BackOfficeEmailKey(AEmail), Sha256Hex(Code));
    FStore->AddTill(BackOfficeEmailKey(AEmail), BackOfficeMachineHashKey(AMachineHash), AName);
    return Code;
}

int TTestBackOfficeService::RunCommand(std::vector<std::string> AArgs, std::string &AOut,
                                       std::string &AErr) const
{
    return RunBackOfficeCommandOn(FStoreText, std::move(AArgs), AOut, AErr);
}

int RunBackOfficeCommandOn(const std::string &AStore, std::vector<std::string> AArgs,
                           std::string &AOut, std::string &AErr)
{
    // The program name goes first as argv[0] and --store last, so every command acts on the given
    // store. The char pointers point into AArgs, which lives for the whole call.
    AArgs.insert(AArgs.begin(), "zelko-backoffice");
    AArgs.push_back("--store");
    AArgs.push_back(AStore);
    std::vector<const char *> Argv;
    for (const std::string &Arg : AArgs)
        Argv.push_back(Arg.c_str());
    std::ostringstream Out;
    std::ostringstream Error;
    const int Code = RunBackOfficeCommand(static_cast<int>(Argv.size()), Argv.data(), Out, Error);
    AOut = Out.str();
    AErr = Error.str();
    return Code;
}

int RunBackOfficeProgram(const std::vector<std::string> &AArgs, std::string &AErr,
                         const std::string &AFolder, uid_t AUser,
                         const std::map<std::string, std::string> &AEnvironment, std::string *AOut)
{
    TTempDir Dir;
    const std::string ErrPath = Dir.Path() + "stderr.txt";
    // O_CLOEXEC keeps these descriptors out of the exec'd program. The dup2 copies in the child
    // lack that flag, so only standard output and standard error reach it.
    const int OutFile =
        open((Dir.Path() + "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Everything the child needs is made before the fork: it only calls what is safe there.
    const std::string Program = std::string(ZELKO_TEST_BIN_DIR) + "/zelko-backoffice";
    TExecArgs Args;
    Args.Add(Program);
    for (const std::string &Arg : AArgs)
        Args.Add(Arg);
    TExecArgs Environment;
    Environment.AddEnvironment(AEnvironment);
    char *const *ArgPointers = Args.Pointers();
    char *const *EnvironmentPointers = Environment.Pointers();
    const int ErrFile = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const pid_t Child = fork();
    if (Child == 0) {
        // setgid has to come before setuid, since after giving up the user id the process may no
        // longer change its group. Each failed step exits with its own code, and 97 means execve
        // returned.
        if (AUser != 0 && (setgid(AUser) != 0 || setuid(AUser) != 0))
            _exit(99);
        if (dup2(ErrFile, STDERR_FILENO) < 0 || dup2(OutFile, STDOUT_FILENO) < 0)
            _exit(98);
        if (!AFolder.empty() && chdir(AFolder.c_str()) != 0)
            _exit(96);
        execve(Program.c_str(), ArgPointers, EnvironmentPointers);
        _exit(97);
    }
    close(ErrFile);
    close(OutFile);
    int Status = -1;
    waitpid(Child, &Status, 0);
    AErr = ReadFileText(ErrPath);
    if (AOut)
        *AOut = ReadFileText(Dir.Path() + "stdout.txt");
    // A child ended by a signal gives -1; otherwise the result is its exit code.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

std::vector<std::string> TTestBackOfficeService::ListedOrders(const std::string &AEmail) const
{
    std::string Out;
    std::string Error;
    EXPECT_EQ(RunCommand({"order", "list", "--email", AEmail}, Out, Error), 0) << Error;
    std::vector<std::string> Result;
    std::istringstream Lines(Out);
    std::string Line;
    // Each output line is one JSON order, flattened to "order_key|status|local_bill_id|message" so
    // that tests compare plain strings.
    while (std::getline(Lines, Line)) {
        const nlohmann::json Order = nlohmann::json::parse(Line);
        Result.push_back(Order["order_key"].get<std::string>() + "|" +
                         Order["status"].get<std::string>() + "|" +
                         std::to_string(Order["local_bill_id"].get<int64_t>()) + "|" +
                         Order["message"].get<std::string>());
    }
    return Result;
}

std::vector<std::string> TTestBackOfficeService::LogLines() const
{
    std::lock_guard<std::mutex> Guard(FLogLock);
    return FLog;
}

namespace {

bool PostgresRequired()
{
    // Only the exact value "1" makes PostgreSQL required.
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
    // The process id and a per-process counter give each call its own database name, even across
    // concurrent test processes.
    static int Made = 0;
    const std::string Name =
        "zelko_test_" + std::to_string(getpid()) + "_" + std::to_string(++Made);
    // An empty connection string lets libpq take the host and other settings from the environment,
    // such as PGHOST. nontransaction is used because CREATE DATABASE cannot run inside a
    // transaction block.
    pqxx::connection Connection("");
    pqxx::nontransaction Work(Connection);
    // Any database of the same name, left by an earlier process with the same id, is dropped
    // first.
    Work.exec("DROP DATABASE IF EXISTS " + Name);
    Work.exec("CREATE DATABASE " + Name);
    return "postgresql:dbname=" + Name;
}

bool StoreForEngine(const std::string &AEngine, std::string &AStore,
                    const std::string &ASqliteFolder)
{
    if (AEngine == "postgresql") {
        AStore = FreshPostgresStore();
        // Without a PostgreSQL server the store text is empty, and false tells the caller to skip.
        return !AStore.empty();
    }
    // For SQLite an empty folder gives an empty store text, which makes TTestBackOfficeService use
    // its own temp file.
    AStore = ASqliteFolder.empty() ? std::string() : "sqlite:" + ASqliteFolder + "served.sqlite";
    return true;
}

bool WaitForOpenBackOfficeTransaction(const std::string &AStore)
{
    if (AStore.rfind("postgresql:", 0) == 0) {
        // One connection for every look: a new one each time costs more than the look.
        pqxx::connection Connection(AStore.substr(11));
        return WaitUntil(
            [&Connection] {
                pqxx::nontransaction Work(Connection);
                // A backend on this database in the state 'idle in transaction' is a session
                // sitting inside an open transaction. This look's own query is active rather than
                // idle, so it does not match itself.
                return Work.exec("SELECT 1 FROM pg_stat_activity WHERE "
                                 "datname=current_database() AND state='idle in transaction'")
                           .size() > 0;
            },
            "a sync to hold its transaction open");
    }
    TSqlConnection Connection;
    // substr(7) drops "sqlite:", leaving the file path.
    Connection.SetDatabaseName(AStore.substr(7));
    Connection.Open();
    return WaitUntil(
        [&Connection] {
            try {
                // BEGIN IMMEDIATE takes SQLite's write lock. If it succeeds, nobody holds the lock
                // and the rollback releases it at once; if it throws, the service is taken to be
                // inside its write transaction.
                Connection.ExecuteDirect("BEGIN IMMEDIATE");
                Connection.ExecuteDirect("ROLLBACK");
                return false;
            } catch (const EPosError &) {
                return true; // the service holds the write lock
            }
        },
        "a sync to hold its transaction open");
}

void TServiceAccountTest::SetUp()
{
    std::string StoreText;
    // GetParam is the engine name, and without PostgreSQL the test is skipped rather than failed.
    if (!StoreForEngine(GetParam(), StoreText))
        GTEST_SKIP() << "No PostgreSQL in this run.";
    // Its store is held as the serving process holds it; the commands run beside it.
    FService = std::make_unique<TTestBackOfficeService>(StoreText);
    FCode = FService->AddAccountAndTill(FEmail, FMachineHash);
}

int TServiceAccountTest::Command(const std::vector<std::string> &AArgs)
{
    return FService->RunCommand(AArgs, FOut, FErr);
}

std::string TServiceAccountTest::HandleText(const std::string &ABody)
{
    std::string Line;
    // The body goes straight to the request handler on the service's store, with no HTTP, and the
    // log line it fills is dropped.
    return HandleBackOfficeRequest(FService->Store(), ABody, Line);
}

TBackOfficeServiceChild::TBackOfficeServiceChild(const TTestBackOfficeService &ACertificates,
                                                 const std::string &AStore,
                                                 const std::vector<std::string> &AEnvironment)
    : FCaFile(ACertificates.CaFile())
{
    std::map<std::string, std::string> Overrides;
    for (const std::string &Entry : AEnvironment) {
        // Each entry is split at its first '=', and an entry with no '=' becomes a variable with
        // an empty value.
        const size_t Equals = Entry.find('=');
        Overrides[Entry.substr(0, Equals)] =
            Equals == std::string::npos ? std::string() : Entry.substr(Equals + 1);
    }
    // Listening on port 0 makes the child print the port it was given, which Start reads from its
    // output.
    Start({"serve", "--cert", ACertificates.CertificateFile(), "--key", ACertificates.KeyFile(),
           "--listen", "127.0.0.1:0", "--store", AStore},
          Overrides);
}

TBackOfficeServiceChild::TBackOfficeServiceChild(
    const std::vector<std::string> &AArgs, const std::map<std::string, std::string> &AEnvironment)
{
    Start(AArgs, AEnvironment);
}

void TBackOfficeServiceChild::Start(const std::vector<std::string> &AArgs,
                                    const std::map<std::string, std::string> &AEnvironment)
{
    const std::string Program = std::string(ZELKO_TEST_BIN_DIR) + "/zelko-backoffice";
    const std::string OutPath = FDir.Path() + "stdout.txt";
    const std::string ErrorPath = FDir.Path() + "stderr.txt";
    TExecArgs Argv;
    Argv.Add(Program);
    for (const std::string &Arg : AArgs)
        Argv.Add(Arg);
    TExecArgs Env;
    Env.AddEnvironment(AEnvironment);
    char *const *ArgvPointers = Argv.Pointers();
    char *const *EnvPointers = Env.Pointers();
    // The argument and environment pointers are built before fork, so the child only opens files,
    // duplicates descriptors and execs. Exit code 127 marks a failed exec.
    FChild = fork();
    if (FChild == 0) {
        const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Error = open(ErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(Out, STDOUT_FILENO);
        dup2(Error, STDERR_FILENO);
        execve(Program.c_str(), ArgvPointers, EnvPointers);
        _exit(127);
    }
    // Polls the output file for the listening line. A child that exits first is reaped and FChild
    // is set to -1, which ends the wait with FPort still 0.
    WaitUntil(
        [&] {
            const std::string Out = FileExists(OutPath) ? ReadFileText(OutPath) : std::string();
            unsigned Port = 0;
            if (std::sscanf(Out.c_str(), "Listening on 127.0.0.1:%u.", &Port) == 1)
                FPort = static_cast<uint16_t>(Port);
            else if (waitpid(FChild, nullptr, WNOHANG) == FChild)
                FChild = -1;
            return FPort != 0 || FChild < 0;
        },
        "the back-office service to listen");
}

TBackOfficeServiceChild::~TBackOfficeServiceChild()
{
    Kill();
}

THttpsTestRoute TBackOfficeServiceChild::Route() const
{
    THttpsTestRoute Route;
    Route.Address = "127.0.0.1";
    Route.Port = FPort;
    Route.CaFile = FCaFile;
    return Route;
}

int TBackOfficeServiceChild::Wait()
{
    int Status = 0;
    // Gives -1 when the child does not end before WaitUntil gives up, leaving FChild set so Kill
    // can still end it. It also gives -1 when the child ended by a signal.
    if (!WaitUntil([&] { return waitpid(FChild, &Status, WNOHANG) == FChild; },
                   "the back-office service to end"))
        return -1;
    FChild = -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

int TBackOfficeServiceChild::Terminate()
{
    if (FChild <= 0)
        return -1;
    // SIGTERM lets the service shut down and report its own exit code through Wait.
    kill(FChild, SIGTERM);
    return Wait();
}

void TBackOfficeServiceChild::Kill()
{
    if (FChild <= 0)
        return;
    // The blocking waitpid reaps the killed child so no zombie is left. Setting FChild to -1 makes
    // later calls, such as the destructor's, do nothing.
    kill(FChild, SIGKILL);
    waitpid(FChild, nullptr, 0);
    FChild = -1;
}

std::string TBackOfficeServiceChild::StandardOutput() const
{
    // The file exists only once the child has opened it, so until then the output reads as empty.
    const std::string Path = FDir.Path() + "stdout.txt";
    return FileExists(Path) ? ReadFileText(Path) : std::string();
}

std::string TBackOfficeServiceChild::StandardError() const
{
    const std::string Path = FDir.Path() + "stderr.txt";
    return FileExists(Path) ? ReadFileText(Path) : std::string();
}
