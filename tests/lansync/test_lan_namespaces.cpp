// Tills in network namespaces of their own, joined by a bridge in another namespace: each a
// copy of the screenless till program with its own folder, identity and machine hash. Needs
// root and the ip command; skipped otherwise.
#include "uBackOfficeHttp.h"
#include "uBackOfficeServiceFixture.h"
#include "uLanSyncCrypto.h"
#include "uLanSyncProtocol.h"
#include "uSqlDatabase.h"
#include "uTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The account email given to every till on its command line and to the back-office service; tills
// under one email share one service account.
const char EMAIL[] = "owner@example.com";
// The group written into every provisioning file, passed to each till and used in the service's
// lan commands; the rogue cases use this number plus one to be refused.
constexpr int NAMESPACE_GROUP = 3;

// The output is discarded; true only when the command exits with status 0, so any failed ip step
// reads as false.
bool RunQuietly(const std::string &ACommand)
{
    return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0;
}

// Every name this run makes starts with this prefix. For example, process 4242 gives "zl4242a" for
// till a and "zl4242br" for the bridge, so parallel runs never share a name and a later run can
// tell which run made each one.
std::string Prefix()
{
    return "zl" + std::to_string(getpid());
}

// Namespaces left by a run that died are removed before a new run makes its own.
void RemoveStaleNamespaces()
{
    std::string Names;
    if (FILE *List = popen("ip netns list 2>/dev/null", "r")) {
        char Line[256];
        while (fgets(Line, sizeof(Line), List))
            Names += Line;
        pclose(List);
    }
    std::istringstream Lines(Names);
    std::string Name;
    // Only the first word of each listed line is taken as a name; the getline below drops the rest
    // of that line.
    while (Lines >> Name) {
        // Only names shaped like Prefix's: "zl" followed by at least two more characters.
        if (Name.rfind("zl", 0) != 0 || Name.size() < 4)
            continue;
        // The digits after "zl" are the owning run's process id: "zl4242br" stops at index 6 and
        // takes 4 characters, "4242"; a name of digits only takes everything to its end.
        const std::string Pid = Name.substr(2, Name.find_first_not_of("0123456789", 2) - 2);
        // Signal 0 sends nothing and only tests whether the process exists; when it fails, the run
        // that made the namespace is gone and the namespace is deleted. Namespaces of runs still
        // alive, parallel ones included, stay.
        if (!Pid.empty() && kill(std::stoi(Pid), 0) != 0)
            RunQuietly("ip netns del " + Name);
        std::getline(Lines, Name);
    }
}

// A bridge namespace and one namespace per till, 10.77.35.N/24 on each till's link.
class TTestLan {
public:
    ~TTestLan() { Remove(); }
    // Adds till ATill's namespace and its link to the bridge; false when any ip step fails, with
    // earlier steps left in place for Remove.
    bool Add(char ATill)
    {
        // The first till also makes the bridge namespace and its br0, after clearing what dead
        // runs left, so the bridge is made once per run.
        if (FTills.empty()) {
            RemoveStaleNamespaces();
            if (!RunQuietly("ip netns add " + Bridge()) ||
                !RunQuietly("ip -n " + Bridge() + " link add br0 type bridge") ||
                !RunQuietly("ip -n " + Bridge() + " link set br0 up"))
                return false;
        }
        // Recorded before the ip steps so Remove deletes the namespace even when a step below
        // fails.
        FTills.insert(ATill);
        const std::string Ns = Namespace(ATill);
        // The veth end that stays in the bridge namespace, e.g. "zl4242ao", joined to br0; the
        // till's end is eth0 inside its own namespace.
        const std::string Outer = Prefix() + ATill + "o";
        const std::string Address = "10.77.35." + std::to_string(ATill - 'a' + 1) + "/24";
        // The chain stops at the first ip step that fails.
        return RunQuietly("ip netns add " + Ns) &&
               RunQuietly("ip link add eth0 netns " + Ns + " type veth peer name " + Outer +
                          " netns " + Bridge()) &&
               RunQuietly("ip -n " + Bridge() + " link set " + Outer + " master br0 up") &&
               RunQuietly("ip -n " + Ns + " addr add " + Address + " dev eth0") &&
               RunQuietly("ip -n " + Ns + " link set eth0 up") &&
               RunQuietly("ip -n " + Ns + " link set lo up") &&
               RunQuietly("ip -n " + Ns + " route add default dev eth0");
    }
    // Deletes each till namespace, then the bridge; the set is cleared, so a second call from the
    // destructor only tries the bridge again.
    void Remove()
    {
        for (char Till : FTills)
            RunQuietly("ip netns del " + Namespace(Till));
        FTills.clear();
        RunQuietly("ip netns del " + Bridge());
    }
    static std::string Namespace(char ATill) { return Prefix() + ATill; }
    // The same address Add assigns, without the /24.
    static std::string Address(char ATill) { return "10.77.35." + std::to_string(ATill - 'a' + 1); }

private:
    static std::string Bridge() { return Prefix() + "br"; }
    // Letters of the tills given a namespace, so Remove knows what to delete.
    std::set<char> FTills;
};

// One till program inside its namespace, spoken to line by line.
class TTillProcess {
public:
    // AHome ends in '/'; every file and folder of the till is appended to it.
    TTillProcess(char ATill, const std::string &AHome) : FTill(ATill), FHome(AHome) {}
    // Kills and reaps any running program and closes its pipes, so no till outlives its test.
    ~TTillProcess() { Kill(SIGKILL); }

    // Starts the program and waits for its first line to be "ready". Returns false on a pipe or
    // fork failure or on any other first line, including a timeout or the end of output.
    bool Start()
    {
        int Input[2];
        int Output[2];
        // O_CLOEXEC keeps these ends out of the program; the dup2 copies below do not carry the
        // flag, so only stdin and stdout stay open across exec.
        if (pipe2(Input, O_CLOEXEC) != 0 || pipe2(Output, O_CLOEXEC) != 0)
            return false;
        // Named before the fork: the child's own process id is another.
        const std::string Namespace = TTestLan::Namespace(FTill);
        FPid = fork();
        if (FPid == 0) {
            dup2(Input[0], STDIN_FILENO);
            dup2(Output[1], STDOUT_FILENO);
            // Opened in append mode, so a till started again in the same home keeps its earlier
            // log, and Errors reads every run.
            const int Errors = open((FHome + "stderr.log").c_str(),
                                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            dup2(Errors, STDERR_FILENO);
            // Each till keeps its config and local data under its own home; the LAN store that the
            // lock test opens lies under the local folder.
            setenv("XDG_CONFIG_HOME", (FHome + "config").c_str(), 1);
            setenv("LOCALAPPDATA", (FHome + "local").c_str(), 1);
            setenv("COMPUTERNAME", (std::string("TILL-") + FTill).c_str(), 1);
            const std::string Program = std::string(ZELKO_TEST_BIN_DIR) + "/zelko-lan-till";
            const std::string Group = std::to_string(NAMESPACE_GROUP);
            const std::string MachineId = FHome + "machine-id";
            // ip netns exec runs the program inside the till's namespace. Its arguments are the
            // till folder, the machine id file, the account email and the group.
            execlp("ip", "ip", "netns", "exec", Namespace.c_str(), Program.c_str(),
                   (FHome + "till").c_str(), MachineId.c_str(), EMAIL, Group.c_str(),
                   static_cast<char *>(nullptr));
            // Reached only when exec fails; the parent then sees the output end, and Start returns
            // false.
            _exit(127);
        }
        // The parent closes the child's ends, so a read on the output sees end of file once the
        // program's side closes.
        close(Input[0]);
        close(Output[1]);
        FInput = Input[1];
        FOutput = Output[0];
        return FPid > 0 && ReadLine() == "ready";
    }
    // The answer's lines before "done".
    std::vector<std::string> Command(const std::string &ALine)
    {
        const std::string Text = ALine + "\n";
        if (write(FInput, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
            return {"write failed"};
        std::vector<std::string> Lines;
        for (;;) {
            const std::string Line = ReadLine();
            if (Line == "done" || Line == "<timeout>")
                return Lines;
            Lines.push_back(Line);
        }
    }
    // The reply's first line, or empty when none came before "done".
    std::string One(const std::string &ALine)
    {
        const std::vector<std::string> Lines = Command(ALine);
        return Lines.empty() ? std::string() : Lines.front();
    }
    // The "attendance" reply's row lines with the "row " prefix cut; other lines are dropped.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> Rows;
        for (const std::string &Line : Command("attendance"))
            if (Line.rfind("row ", 0) == 0)
                Rows.push_back(Line.substr(4));
        return Rows;
    }
    // Any signal is sent, but only SIGKILL also reaps. After SIGTERM the caller calls Reap itself;
    // SIGSTOP and SIGCONT leave the program running or stopped.
    void Kill(int ASignal)
    {
        if (FPid > 0)
            kill(FPid, ASignal);
        if (ASignal == SIGKILL)
            Reap();
    }
    // True when the program ended within the wait ceiling.
    bool Reap()
    {
        if (FPid > 0 && !WaitUntil(
                            [this] {
                                int Status = 0;
                                return waitpid(FPid, &Status, WNOHANG) == FPid;
                            },
                            std::string("till ") + FTill + " to end"))
            return false;
        FPid = -1;
        if (FInput >= 0)
            close(FInput);
        if (FOutput >= 0)
            close(FOutput);
        FInput = FOutput = -1;
        FBuffer.clear();
        return true;
    }
    // The whole stderr log of this home, across every run of the till.
    std::string Errors() const { return ReadFileText(FHome + "stderr.log"); }
    pid_t Pid() const { return FPid; }
    // Whether a connection of this till to APeer's exchange port is up, as the till's own
    // namespace lists it.
    bool ConnectedTo(char APeer) const
    {
        in_addr Peer{};
        inet_pton(AF_INET, TTestLan::Address(APeer).c_str(), &Peer);
        char Remote[32];
        std::snprintf(Remote, sizeof Remote, "%08X:%04X", Peer.s_addr,
                      static_cast<unsigned>(LAN_SYNC_PORT));
        // /proc/<pid>/net/tcp lists the sockets of that process's network namespace, so going
        // through the till's pid shows the till's namespace, not the test's.
        std::ifstream Table("/proc/" + std::to_string(FPid) + "/net/tcp");
        std::string Line;
        // Skips the header line.
        std::getline(Table, Line);
        while (std::getline(Table, Line)) {
            std::istringstream Fields(Line);
            std::string Slot;
            std::string Local;
            std::string To;
            std::string State;
            // State 01 is an established connection.
            if (Fields >> Slot >> Local >> To >> State && To == Remote && State == "01")
                return true;
        }
        return false;
    }

private:
    // Returns the next line without its newline and keeps any later bytes in FBuffer for the next
    // call. Returns "<timeout>" when no whole line arrives within the wait ceiling or the output
    // ends.
    std::string ReadLine()
    {
        // One deadline per call, so a line that arrives in pieces still gets a single ceiling.
        const auto Deadline = std::chrono::steady_clock::now() + TEST_WAIT_CEILING;
        for (;;) {
            const size_t End = FBuffer.find('\n');
            if (End != std::string::npos) {
                const std::string Line = FBuffer.substr(0, End);
                FBuffer.erase(0, End + 1);
                return Line;
            }
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  Deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd Poll{FOutput, POLLIN, 0};
            if (Left <= 0 || poll(&Poll, 1, static_cast<int>(Left)) <= 0)
                return "<timeout>";
            char Chunk[4096];
            const ssize_t Read = read(FOutput, Chunk, sizeof(Chunk));
            // Zero means the program's side of the pipe is closed.
            if (Read <= 0)
                return "<timeout>";
            FBuffer.append(Chunk, static_cast<size_t>(Read));
        }
    }

    char FTill;
    std::string FHome;
    pid_t FPid = -1;
    int FInput = -1;
    int FOutput = -1;
    // Bytes read past the last whole line.
    std::string FBuffer;
};

class TLanNamespaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (getuid() != 0)
            GTEST_SKIP() << "the network-namespace tests need root (CI runs them as root)";
        if (!RunQuietly("ip -V"))
            GTEST_SKIP() << "the network-namespace tests need the ip command (iproute2)";
        // The file every Open provisions from: key id key-2024-a made of 32 bytes of 7, the same
        // key that GroupKey("key-2024-a", 7) builds.
        WriteProvisioning("provision.json", "key-2024-a", 7);
    }
    // Writes a provisioning file for this site and group with a single CURRENT key of 32 bytes
    // each AFill and an empty expiry.
    void WriteProvisioning(const std::string &AName, const std::string &AKeyId, uint8_t AFill)
    {
        const nlohmann::json Data = {
            {"available", true},
            {"protocol_version", 1},
            {"till_group_number", NAMESPACE_GROUP},
            {"site_id", "site-zelko-0001"},
            {"keys",
             {{{"key_id", AKeyId},
               {"role", "CURRENT"},
               {"key_base64", LanSyncBase64Encode(TLanSyncBytes(32, AFill))},
               {"activated_at", "2024-01-01T00:00:00Z"},
               {"expires_at", ""}}}}};
        WriteFileText(FDir.Path() + AName, Data.dump());
    }
    // Returns the till for a letter and makes it on first use: home folders, a machine id of 32
    // copies of the letter, and a namespace. The program is not started here.
    TTillProcess &Till(char ALetter)
    {
        auto Found = FTills.find(ALetter);
        if (Found != FTills.end())
            return *Found->second;
        const std::string Home = FDir.Path() + ALetter + "/";
        std::filesystem::create_directories(Home + "config");
        std::filesystem::create_directories(Home + "local");
        std::filesystem::create_directories(Home + "till");
        WriteFileText(Home + "machine-id", std::string(32, ALetter) + "\n");
        // A failed namespace is recorded as a failure, but the till is still made; later steps
        // fail on their own.
        EXPECT_TRUE(FLan.Add(ALetter));
        return *FTills.emplace(ALetter, std::make_unique<TTillProcess>(ALetter, Home))
                    .first->second;
    }
    // Starts the till, makes clerks 1 to 3 and provisions it.
    void Open(char ALetter)
    {
        // A fatal failure here leaves only Open; the calling test goes on and fails at its next
        // check.
        ASSERT_TRUE(Till(ALetter).Start()) << Till(ALetter).Errors();
        for (int Clerk = 1; Clerk <= 3; ++Clerk)
            Till(ALetter).Command("clerk " + std::to_string(Clerk) + " Clerk " +
                                  std::to_string(Clerk));
        // The till's reply ends in a space.
        EXPECT_EQ(Till(ALetter).One("provision " + FDir.Path() + "provision.json"),
                  "provision stored ");
    }
    // Waits until every till given holds ACount rows; true when all hold the same rows within
    // the wait ceiling. Looks twice a second: each look is a command to every till.
    bool Converge(const std::string &ATills, size_t ACount)
    {
        const auto Deadline = std::chrono::steady_clock::now() + TEST_WAIT_CEILING;
        for (;;) {
            bool Done = true;
            // The first till's rows are the reference, and each pass asks every till, the first
            // included. For example, "abc" with 3 needs all three to list the same three rows.
            // Asking stops within a pass once one till differs.
            const std::vector<std::string> First = Till(ATills[0]).Rows();
            for (char Letter : ATills)
                Done = Done && Till(Letter).Rows() == First && First.size() == ACount;
            if (Done)
                return true;
            // Checked after a pass, so one full pass always runs, even when the deadline has
            // passed.
            if (std::chrono::steady_clock::now() > Deadline)
                return false;
            std::this_thread::sleep_for(500ms);
        }
    }
    // Failure text: each till's rows, then its counts and peers replies.
    std::string Dump(const std::string &ATills)
    {
        std::string Text;
        for (char Letter : ATills) {
            Text += std::string("till ") + Letter + ":\n";
            for (const std::string &Row : Till(Letter).Rows())
                Text += "  " + Row + "\n";
            Text += "  " + Till(Letter).One("counts") + " " + Till(Letter).One("peers") + "\n";
        }
        return Text;
    }
    // Each row must split into six '|' fields, and the fifth is taken as the shift. A row with
    // another count ends the check; a shift seen twice fails it.
    static void ExpectEveryShiftOnce(const std::vector<std::string> &ARows)
    {
        std::set<std::string> Shifts;
        for (const std::string &Row : ARows) {
            std::vector<std::string> Fields;
            std::istringstream Parts(Row);
            for (std::string Field; std::getline(Parts, Field, '|');)
                Fields.push_back(Field);
            ASSERT_EQ(Fields.size(), 6u) << Row;
            EXPECT_TRUE(Shifts.insert(Fields[4]).second) << "twice: " << Row;
        }
    }

    // Members are destroyed in reverse order: tills are killed first, then the namespaces are
    // removed, then this folder.
    TTempDir FDir;
    TTestLan FLan;
    // Till hands out references to the owned TTillProcess objects, which stay put as letters are
    // added.
    std::map<char, std::unique_ptr<TTillProcess>> FTills;
};

TEST_F(TLanNamespaceTest, TwoThenThreeTillsShareEveryShift)
{
    Open('a');
    Open('b');
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle in");
    EXPECT_EQ(Till('b').One("toggle 2"), "toggle in");
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle out");
    EXPECT_EQ(Till('b').One("toggle 2"), "toggle out");
    // A and B each close one shift: 2 rows on both.
    ASSERT_TRUE(Converge("ab", 2)) << Dump("ab");

    // C joins after A and B already agree; its own shift makes 3.
    Open('c');
    EXPECT_EQ(Till('c').One("toggle 3"), "toggle in");
    EXPECT_EQ(Till('c').One("toggle 3"), "toggle out");
    // A till only sends its own shifts: C gets A's and B's from them directly.
    ASSERT_TRUE(Converge("abc", 3)) << Dump("abc");
    ExpectEveryShiftOnce(Till('a').Rows());
}

TEST_F(TLanNamespaceTest, KilledTillCatchesUpAndDeliversWhatItHad)
{
    Open('a');
    Open('b');
    Open('c');
    EXPECT_EQ(Till('c').One("toggle 3"), "toggle in");
    // C is killed with its clerk's shift still open in its store.
    Till('c').Kill(SIGKILL);
    // A day's 150 shifts while C is away.
    for (int Shift = 0; Shift < 75; ++Shift)
        for (char Letter : {'a', 'b'}) {
            // A uses clerk 1 and B clerk 2; each toggle pair opens and closes one shift.
            const std::string Clerk = Letter == 'a' ? "1" : "2";
            ASSERT_EQ(Till(Letter).One("toggle " + Clerk), "toggle in");
            ASSERT_EQ(Till(Letter).One("toggle " + Clerk), "toggle out");
        }
    // Started again in the same home: the same folder, machine id and store as before the kill.
    ASSERT_TRUE(Till('c').Start()) << Till('c').Errors();
    // 75 shifts each on A and B, plus C's open one: 151.
    ASSERT_TRUE(Converge("abc", 151)) << Dump("abc");
    for (char Letter : {'a', 'b', 'c'})
        ExpectEveryShiftOnce(Till(Letter).Rows());
}

TEST_F(TLanNamespaceTest, PeersFirstRequestsAreAcceptedAfterTheWorkersRestart)
{
    Open('a');
    Open('b');
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle in");
    ASSERT_TRUE(Converge("ab", 1)) << Dump("ab");
    // New keys restart both tills' workers: new boot nonces, the same stores.
    WriteProvisioning("rotated.json", "key-2024-b", 9);
    for (char Letter : {'a', 'b'})
        EXPECT_EQ(Till(Letter).One("provision " + FDir.Path() + "rotated.json"),
                  "provision stored ");
    // Both are made after the rotation: B opens clerk 2's shift and A closes clerk 1's, giving 2
    // rows.
    EXPECT_EQ(Till('b').One("toggle 2"), "toggle in");
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle out");
    ASSERT_TRUE(Converge("ab", 2)) << Dump("ab");
    // B's log must hold no refusal of A's requests after the restart.
    EXPECT_EQ(Till('b').Errors().find("refused an exchange request"), std::string::npos)
        << Till('b').Errors();
}

TEST_F(TLanNamespaceTest, ClockOutMadeWhileTheLanStoreWasLockedReachesThePeerOnceTheLockGoes)
{
    Open('a');
    Open('b');
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle in");
    ASSERT_TRUE(Converge("ab", 1)) << Dump("ab");
    {
        // Another program writes in A's LAN store while the clerk clocks out.
        TSqlConnection Writer;
        // The store lies under the till's local folder set through LOCALAPPDATA at Start.
        Writer.SetDatabaseName(FDir.Path() + "a/local/Zelko Software/Zelko EPOS/lan-sync.db");
        Writer.Open();
        // A's own threads write there too; the lock is taken once they let go.
        sqlite3_busy_timeout(Writer.Handle(), 60000);
        // Keeps every other writer, the till's threads included, out of the store until the
        // ROLLBACK.
        Writer.ExecuteDirect("BEGIN EXCLUSIVE;");
        EXPECT_EQ(Till('a').One("toggle 1"), "toggle out");
        // Writer wrote nothing, so rolling back only releases the lock.
        Writer.ExecuteDirect("ROLLBACK;");
    }
    EXPECT_NE(Till('a').Errors().find("its listener failed"), std::string::npos)
        << Till('a').Errors();
    ASSERT_TRUE(Converge("ab", 1)) << Dump("ab");
    // B's row equals A's, which holds the clock-out.
    const std::string Row = Till('b').Rows().front();
    std::vector<std::string> Fields;
    std::istringstream Parts(Row);
    for (std::string Field; std::getline(Parts, Field, '|');)
        Fields.push_back(Field);
    ASSERT_EQ(Fields.size(), 6u) << Row;
    // A non-empty fourth field: the clock-out reached B.
    EXPECT_NE(Fields[3], "") << Row;
}

TEST_F(TLanNamespaceTest, StopSignalDuringAnExchangeWithASilentPeerEndsTheTillWithinTenSeconds)
{
    Open('a');
    Open('b');
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle in");
    ASSERT_TRUE(Converge("ab", 1)) << Dump("ab");
    // B stops answering: its kernel still takes A's connections, nothing reads them.
    Till('b').Kill(SIGSTOP);
    // Gives A a change to send to B.
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle out");
    // A's exchange with B is under way once A's connection to B is up.
    ASSERT_TRUE(WaitUntil([this] { return Till('a').ConnectedTo('b'); },
                          "till A to start an exchange with the silent till B"));
    // Timing starts just before the stop signal.
    const auto Sent = std::chrono::steady_clock::now();
    Till('a').Kill(SIGTERM);
    // Reap waits up to the wait ceiling; the 10 s limit is checked apart from it.
    EXPECT_TRUE(Till('a').Reap());
    // The product's own promise, measured on the wall clock: one exchange's read limit, then
    // the stop.
    const auto Took = std::chrono::steady_clock::now() - Sent;
    EXPECT_LT(Took, 10s) << std::chrono::duration_cast<std::chrono::milliseconds>(Took).count()
                         << " ms";
    Till('b').Kill(SIGCONT);
}

// The keys from our own back-office service, as a shop gets them: `lan on` for the tills'
// group, each till provisioned from the "lan_sync" of its next sync answer, then `lan rotate`
// and the same again. Both keep seeing each other's clock-ins; no key reaches the service's
// log.
TEST_F(TLanNamespaceTest, TillsExchangeWithKeysFromOurServiceAndAfterTheirRotation)
{
    TTestBackOfficeService Service;
    const TBackOfficePost Post = Service.TillPost();
    std::map<char, std::string> Hashes;
    std::string Code;
    for (char Letter : {'a', 'b'}) {
        ASSERT_TRUE(Till(Letter).Start()) << Till(Letter).Errors();
        for (int Clerk = 1; Clerk <= 2; ++Clerk)
            Till(Letter).Command("clerk " + std::to_string(Clerk) + " Clerk " +
                                 std::to_string(Clerk));
        // The "node" reply's second word is the till's machine hash, 64 characters long.
        std::istringstream Node(Till(Letter).One("node"));
        std::string Word;
        Node >> Word >> Hashes[Letter];
        ASSERT_EQ(Hashes[Letter].size(), 64u) << Till(Letter).One("node");
        // The first till creates the account and yields the code every sync sends; the second till
        // is added to that account.
        if (Letter == 'a')
            Code = Service.AddAccountAndTill(EMAIL, Hashes[Letter], "Till a");
        else
            Service.Store().AddTill(EMAIL, Hashes[Letter], "Till b");
    }
    // Every key any sync answer carried, before and after the rotation; checked against both logs
    // at the end.
    std::vector<std::string> Keys;
    // Each till syncs as it would and applies what the answer carries.
    const auto SyncAndProvision = [&](char ALetter) {
        const nlohmann::json Request = {{"action", "sync"},
                                        {"email", EMAIL},
                                        {"account_code", Code},
                                        {"machine_hash", Hashes[ALetter]},
                                        {"settings_snapshot",
                                         {{"preferences", {{"till_group_number", NAMESPACE_GROUP}}},
                                          {"till_group_number", NAMESPACE_GROUP}}}};
        std::string Answer;
        std::string Error;
        if (!Post("/api/backoffice-sync.php", Request.dump(), Answer, Error))
            return Error;
        const nlohmann::json Lan =
            nlohmann::json::parse(Answer).value("lan_sync", nlohmann::json());
        for (const nlohmann::json &Key : Lan.value("keys", nlohmann::json::array()))
            Keys.push_back(Key["key_base64"]);
        // One file per till, rewritten on each call.
        const std::string File = FDir.Path() + "from-service-" + ALetter + ".json";
        WriteFileText(File, Lan.dump());
        return Till(ALetter).One("provision " + File);
    };
    std::string Out;
    std::string Err;
    ASSERT_EQ(
        Service.RunCommand(
            {"lan", "on", "--email", EMAIL, "--group", std::to_string(NAMESPACE_GROUP)}, Out, Err),
        0)
        << Err;
    for (char Letter : {'a', 'b'})
        EXPECT_EQ(SyncAndProvision(Letter), "provision stored ");
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle in");
    EXPECT_EQ(Till('b').One("toggle 2"), "toggle in");
    ASSERT_TRUE(Converge("ab", 2)) << Dump("ab");

    // From the rotation on, neither till logs a warning: a peer's new run is expected.
    const size_t LoggedBefore[] = {Till('a').Errors().size(), Till('b').Errors().size()};
    ASSERT_EQ(Service.RunCommand(
                  {"lan", "rotate", "--email", EMAIL, "--group", std::to_string(NAMESPACE_GROUP)},
                  Out, Err),
              0)
        << Err;
    for (char Letter : {'a', 'b'}) {
        EXPECT_EQ(SyncAndProvision(Letter), "provision stored ");
        // Once stored, the same keys again change nothing.
        EXPECT_EQ(SyncAndProvision(Letter), "provision unchanged ");
    }
    EXPECT_EQ(Till('a').One("toggle 1"), "toggle out");
    EXPECT_EQ(Till('b').One("toggle 2"), "toggle out");
    ASSERT_TRUE(Converge("ab", 2)) << Dump("ab");
    // Both shifts closed on both tills: the clock-outs went with the new keys.
    const auto Closed = [this](char ALetter) {
        int Count = 0;
        for (const std::string &Row : Till(ALetter).Rows()) {
            std::vector<std::string> Fields;
            std::istringstream Parts(Row);
            for (std::string Field; std::getline(Parts, Field, '|');)
                Fields.push_back(Field);
            Count += Fields.size() == 6 && !Fields[3].empty();
        }
        return Count;
    };
    EXPECT_EQ(Closed('a'), 2) << Dump("ab");
    EXPECT_EQ(Closed('b'), 2) << Dump("ab");
    for (char Letter : {'a', 'b'}) {
        // Index 0 for 'a' and 1 for 'b'.
        const std::string Since = Till(Letter).Errors().substr(LoggedBefore[Letter - 'a']);
        EXPECT_EQ(Since.find("warning"), std::string::npos) << Letter << ":\n" << Since;
    }

    // Without keys, the loops below would check nothing.
    ASSERT_FALSE(Keys.empty());
    for (const std::string &Line : Service.LogLines())
        for (const std::string &Key : Keys)
            EXPECT_EQ(Line.find(Key), std::string::npos) << Line;
    for (char Letter : {'a', 'b'})
        for (const std::string &Key : Keys)
            EXPECT_EQ(Till(Letter).Errors().find(Key), std::string::npos);
}

// One POST from inside a till's namespace, on a thread of its own (a namespace is joined per
// thread): the status, or 0 when the till could not be reached.
int32_t PostInside(char ATill, const std::string &ABody, std::string *AAnswer = nullptr)
{
    int32_t Status = 0;
    std::thread Sender([&] {
        // ip netns add keeps each namespace as a file under /var/run/netns. setns with it moves
        // only this thread into the till's namespace, leaving the test's thread where it was.
        const int Handle =
            open(("/var/run/netns/" + TTestLan::Namespace(ATill)).c_str(), O_RDONLY | O_CLOEXEC);
        // Status stays 0 when the namespace can't be joined.
        if (Handle < 0 || setns(Handle, CLONE_NEWNET) != 0)
            return;
        close(Handle);
        std::string Answer;
        std::string Error;
        if (!LanSyncHttpPost(TTestLan::Address(ATill), LAN_SYNC_PORT, ABody, Status, Answer, Error))
            Status = 0;
        if (AAnswer)
            *AAnswer = Answer;
    });
    // Joined before returning, so Status and AAnswer are written.
    Sender.join();
    return Status;
}

// The local time ASeconds from now as a wire time text.
std::string LocalTimeText(int ASeconds)
{
    // Local clock fields with a literal Z; for example, 09:30:00 local with ASeconds 4 gives
    // "…T09:30:04Z".
    const std::time_t When = std::time(nullptr) + ASeconds;
    std::tm Parts{};
    localtime_r(&When, &Parts);
    char Text[32];
    std::strftime(Text, sizeof(Text), "%Y-%m-%dT%H:%M:%SZ", &Parts);
    return Text;
}

// 32 bytes each AFill, matching a provisioned key with the same id and fill.
TLanSyncKey GroupKey(const std::string &AKeyId, uint8_t AFill, TLanSyncKeyRole ARole = lskrCurrent)
{
    TLanSyncKey Key;
    Key.KeyId = AKeyId;
    Key.Role = ARole;
    Key.KeyBytes = TLanSyncSecret(TLanSyncBytes(32, AFill));
    return Key;
}

TEST_F(TLanNamespaceTest, RogueEnvelopesAreRefusedWithNothingStoredAndALineEach)
{
    Open('a');
    // A previous key that runs out while the test runs, written just before the till takes
    // it; a busy machine that let it run out first gets a longer one.
    nlohmann::json Data = nlohmann::json::parse(ReadFileText(FDir.Path() + "provision.json"));
    std::time_t Expiry = 0;
    std::string Provisioned;
    // Lives of 4, 8, 16, 32 and 64 s are tried in turn. The loop ends on the first "provision
    // stored " or after 64.
    for (int Life = 4; Life <= 64 && Provisioned != "provision stored "; Life *= 2) {
        // keys[1] is replaced on each pass: a PREVIOUS key of bytes 5 expiring Life seconds on.
        Data["keys"][1] = {{"key_id", "key-2023-z"},
                           {"role", "PREVIOUS"},
                           {"key_base64", LanSyncBase64Encode(TLanSyncBytes(32, 5))},
                           {"activated_at", "2023-01-01T00:00:00Z"},
                           {"expires_at", LocalTimeText(Life)}};
        // Taken after the text, so Expiry never falls before the time written.
        Expiry = std::time(nullptr) + Life;
        WriteFileText(FDir.Path() + "expiring.json", Data.dump());
        Provisioned = Till('a').One("provision " + FDir.Path() + "expiring.json");
    }
    ASSERT_EQ(Provisioned, "provision stored ");
    std::istringstream Node(Till('a').One("node"));
    std::string Word;
    TLanSyncNodeIdentity Receiver;
    // The "node" reply: a word, then device id, site, group, instance, boot nonce and event
    // generation.
    Node >> Word >> Receiver.DeviceId >> Receiver.SiteId >> Receiver.TillGroupNumber >>
        Receiver.InstanceId >> Receiver.BootNonce >> Receiver.EventGeneration;
    ASSERT_EQ(Receiver.SiteId, "site-zelko-0001");

    // Numbers each sealed envelope, keeping device and event ids apart.
    int Case = 0;
    // A request from a rogue of its own, so each refusal is a line of its own.
    const auto Sealed = [&](const std::function<void(nlohmann::json &)> &ATamper,
                            const TLanSyncKey &AKey = GroupKey("key-2024-a", 7),
                            int32_t AGroup = NAMESPACE_GROUP, int64_t ASequence = 1,
                            bool AWithEvent = true) {
        TLanSyncNodeIdentity Rogue;
        Rogue.SiteId = Receiver.SiteId;
        Rogue.TillGroupNumber = AGroup;
        Rogue.DeviceId = "rogue-" + std::to_string(++Case) + "-device";
        Rogue.InstanceId = "rogue-instance-0001";
        Rogue.BootNonce = "rogue-boot-0001";
        Rogue.EventGeneration = "rogue-generation-0001";
        // Target takes AGroup too, so the wrong-group case is sealed consistently for the other
        // group.
        TLanSyncNodeIdentity Target = Receiver;
        Target.TillGroupNumber = AGroup;
        TLanSyncExchangeRequest Request;
        Request.Limit = 100;
        TLanSyncEvent Event;
        Event.EventId = "rogue-event-" + std::to_string(Case);
        Event.OriginDeviceId = Rogue.DeviceId;
        Event.EventGeneration = Rogue.EventGeneration;
        Event.EventSequence = 1;
        Event.EventType = "ATTENDANCE_SHIFT_UPSERT";
        Event.EntityId = "shift-rogue-00000001";
        Event.OccurredAt = "2024-05-01T09:30:00Z";
        Event.PayloadJson = nlohmann::json({{"shift_id", "shift-rogue-00000001"},
                                            {"user_id", 1},
                                            {"user_number", 1},
                                            {"user_name", "Mallory"},
                                            {"clock_in_at", "2024-05-01T09:30:00Z"},
                                            {"clock_out_at", ""},
                                            {"till_group_number", AGroup},
                                            {"forced_clock_out_by_user_id", 0},
                                            {"forced_clock_out_by_user_name", ""}})
                                .dump();
        // Left out for the replay check, so the accepted request stores nothing.
        if (AWithEvent)
            Request.Events.push_back(Event);
        std::string Json;
        std::string Error;
        EXPECT_TRUE(LanSyncSealEnvelope(LanSyncBuildExchangeRequestJson(Request), "POST", Rogue,
                                        Target, ASequence, AKey, Json, Error));
        nlohmann::json Envelope = nlohmann::json::parse(Json);
        ATamper(Envelope);
        return Envelope.dump();
    };
    const auto Text = [](const char *AName, const char *AValue) {
        return [AName, AValue](nlohmann::json &AEnvelope) { AEnvelope[AName] = AValue; };
    };
    // Changes the third character of a base64 field: 'A' becomes 'B' and any other becomes 'A', so
    // the value always differs.
    const auto Flip = [](const char *AName) {
        return [AName](nlohmann::json &AEnvelope) {
            std::string Value = AEnvelope[AName];
            Value[2] = Value[2] == 'A' ? 'B' : 'A';
            AEnvelope[AName] = Value;
        };
    };
    struct TCase {
        const char *Name;
        std::string Body;
        int32_t Status;
    };
    // 15 cases, each expected 401. "unknown key" is untampered but sealed with an id the till
    // lacks; "wrong group" is untampered but sealed for group plus one.
    std::vector<TCase> Cases = {
        {"site", Sealed(Text("site_id", "site-zelko-0002")), 401},
        {"group", Sealed([](nlohmann::json &E) { E["till_group_number"] = NAMESPACE_GROUP + 1; }),
         401},
        {"sender device", Sealed(Text("sender_device_id", "rogue-other-device")), 401},
        {"sender instance", Sealed(Text("sender_instance_id", "rogue-instance-0002")), 401},
        {"sender boot", Sealed(Text("sender_boot_nonce", "rogue-boot-0002")), 401},
        {"sender generation", Sealed(Text("sender_event_generation", "rogue-generation-0002")),
         401},
        {"receiver device", Sealed(Text("receiver_device_id", "till-other-0001")), 401},
        {"receiver boot", Sealed(Text("receiver_boot_nonce", "boot-other-0001")), 401},
        {"sequence", Sealed([](nlohmann::json &E) { E["request_seq"] = 2; }), 401},
        {"key id", Sealed(Text("key_id", "key-2024-b")), 401},
        {"nonce", Sealed(Flip("nonce_base64")), 401},
        {"ciphertext", Sealed(Flip("ciphertext_base64")), 401},
        {"tag", Sealed(Flip("tag_base64")), 401},
        {"unknown key", Sealed([](nlohmann::json &) {}, GroupKey("key-2099-x", 7)), 401},
        {"wrong group",
         Sealed([](nlohmann::json &) {}, GroupKey("key-2024-a", 7), NAMESPACE_GROUP + 1), 401},
    };
    for (const TCase &Each : Cases)
        EXPECT_EQ(PostInside('a', Each.Body), Each.Status) << Each.Name;
    // The same envelope again is answered from the record; an older sequence is refused.
    const std::string Good =
        Sealed([](nlohmann::json &) {}, GroupKey("key-2024-a", 7), NAMESPACE_GROUP, 5, false);
    std::string First;
    std::string Again;
    ASSERT_EQ(PostInside('a', Good, &First), 200);
    EXPECT_EQ(PostInside('a', Good, &Again), 200);
    // The repeat gets the recorded answer byte for byte.
    EXPECT_EQ(First, Again);
    // Sequence 4 after 5 is accepted; every rogue shares the instance id and boot nonce, and only
    // the device id differs.
    EXPECT_EQ(PostInside('a', Sealed([](nlohmann::json &) {}, GroupKey("key-2024-a", 7),
                                     NAMESPACE_GROUP, 4)),
              409);
    // Waits past Expiry, so the post below is sealed with a PREVIOUS key that has run out.
    WaitUntil([Expiry] { return std::time(nullptr) > Expiry; }, "the previous key to run out");
    EXPECT_EQ(
        PostInside('a', Sealed([](nlohmann::json &) {}, GroupKey("key-2023-z", 5, lskrPrevious))),
        401);

    const std::string Errors = Till('a').Errors();
    size_t Lines = 0;
    for (size_t At = Errors.find("refused an exchange request"); At != std::string::npos;
         At = Errors.find("refused an exchange request", At + 1))
        ++Lines;
    // 15 cases, plus the refused sequence 4 and the expired key: 17 lines. The accepted request
    // and its repeat add none.
    EXPECT_EQ(Lines, Cases.size() + 2) << Errors;
    EXPECT_NE(Errors.find("sealed with an expired key"), std::string::npos) << Errors;
    EXPECT_EQ(Errors.find("BwcH"), std::string::npos) << "key bytes in the log";
    // Refused requests stored nothing, and the accepted one carried no event.
    EXPECT_EQ(Till('a').One("counts"), "counts local=0 remote=0 pending=0");
    EXPECT_TRUE(Till('a').Rows().empty());
}

} // namespace
