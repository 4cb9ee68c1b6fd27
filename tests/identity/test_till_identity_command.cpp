// zelko-till-identity as the till's user runs it: the account stored from standard input, and
// shown without its code.
#include "uConfigFolder.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the command with AArguments, AInput on its standard input; its output, with its standard
// error unless AErr takes that.
std::string RunCommand(const std::string &AArguments, const std::string &AInput, int &AStatus,
                       std::string *AErr = nullptr)
{
    // The shell redirects the input from a file in a fresh temporary folder, so the command meets
    // a real end of file after AInput.
    TTempDir Dir;
    WriteFileText(Dir.Path() + "input", AInput);
    // Without AErr, "2>&1" mixes standard error into the returned output. With AErr, standard
    // error goes to its own file, which is read once the command has ended.
    const std::string Command = std::string(ZELKO_TEST_BIN_DIR) + "/zelko-till-identity " +
                                AArguments + " < " + Dir.Path() + "input " +
                                (AErr ? "2> " + Dir.Path() + "stderr" : std::string("2>&1"));
    FILE *Pipe = popen(Command.c_str(), "r");
    std::string Output;
    char Buffer[512];
    size_t Read = 0;
    // Reads until end of file. A failed popen leaves the output empty and sets the status to -1.
    while (Pipe && (Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
        Output.append(Buffer, Read);
    // pclose gives the wait status, which the tests read with WIFEXITED and WEXITSTATUS.
    AStatus = Pipe ? pclose(Pipe) : -1;
    if (AErr)
        *AErr = ReadFileText(Dir.Path() + "stderr");
    return Output;
}

TEST(TTillIdentityCommandTest, SetStoresTheAccountAndShowNeverPrintsTheCode)
{
    const TConfigFolder Config;
    const TTillIdentity Till;
    const std::string Hash = Till.TillMachineHash();
    // Skips rather than fails on a computer with no machine id, as no identity can be stored
    // without one.
    if (Hash.empty())
        GTEST_SKIP() << "This computer has no machine id.";
    int Status = 0;
    // A code not of the form the back office prints is refused and nothing is stored.
    const char *const Refused[] = {"s3cret-code-123", "0123456789abcdef0123456789abcde",
                                   "0123456789abcdef0123456789abcdef0",
                                   "0123456789abcdef 123456789abcdef"};
    // The refused codes are not hexadecimal, 31 digits, 33 digits, and 32 characters with a blank
    // among them. Each one gets the same sentence and exit status 2.
    for (const char *Code : Refused) {
        const std::string Said =
            RunCommand("set --email owner@example.com", std::string(Code) + "\n", Status);
        EXPECT_EQ(Said, "The account code is not the 32 hexadecimal digits that "
                        "`zelko-backoffice account add` printed.\n")
            << Code;
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 2) << Code;
    }
    TTillSyncIdentity Identity;
    // None of the refused runs stored an account.
    EXPECT_FALSE(Till.GetTillSyncIdentity(Identity));

    // Surrounding blanks are trimmed and capitals lowered, so the code is stored as 32 lowercase
    // digits.
    const std::string Set = RunCommand("set --email owner@example.com",
                                       "  0123456789ABCDEF0123456789abcdef  \n", Status);
    EXPECT_EQ(Status, 0) << Set;

    ASSERT_TRUE(Till.GetTillSyncIdentity(Identity));
    EXPECT_EQ(Identity.Email, "owner@example.com");
    EXPECT_EQ(Identity.AccountCode, "0123456789abcdef0123456789abcdef");

    // show prints the machine hash and the e-mail but never the code.
    const std::string Shown = RunCommand("show", "", Status);
    EXPECT_EQ(Status, 0);
    EXPECT_NE(Shown.find("Machine hash: " + Hash), std::string::npos) << Shown;
    EXPECT_NE(Shown.find("owner@example.com"), std::string::npos) << Shown;
    EXPECT_EQ(Shown.find("0123456789abcdef0123456789abcdef"), std::string::npos) << Shown;

    // An empty line gets "No account code" and a failing status, and an unknown command fails as
    // well.
    EXPECT_NE(RunCommand("set --email owner@example.com", "\n", Status).find("No account code"),
              std::string::npos);
    EXPECT_NE(Status, 0);
    RunCommand("bogus", "", Status);
    EXPECT_NE(Status, 0);
}

// --help or -h prints the usage on standard output, the command's own line first; a command
// line it cannot take is named in one line before the usage on standard error.
TEST(TTillIdentityCommandTest, HelpGoesToStandardOutputAndAMistakeIsNamedBeforeTheUsage)
{
    const TConfigFolder Config;
    const std::string ShowFirst = "Usage: zelko-till-identity show\n"
                                  "       zelko-till-identity set --email E   (account code on "
                                  "standard input)\n";
    const std::string SetFirst = "Usage: zelko-till-identity set --email E   (account code on "
                                 "standard input)\n"
                                 "       zelko-till-identity show\n";
    // Usage refers to one of the two texts above. Cases that name set get the set line first, and
    // all others get the show line first.
    const struct {
        const char *Arguments;
        const char *Mistake; // empty for help
        const std::string &Usage;
    } Cases[] = {
        {"--help", "", ShowFirst},
        {"-h", "", ShowFirst},
        {"show --help", "", ShowFirst},
        {"set --email owner@example.com -h", "", SetFirst},
        {"shwo", "Unknown command shwo.", ShowFirst},
        {"show now", "Unknown word now.", ShowFirst},
        {"set --email owner@example.com now", "Unknown word now.", SetFirst},
        {"set --emial owner@example.com", "Unknown option --emial.", SetFirst},
        {"set", "Missing option --email.", SetFirst},
        {"", "Missing command.", ShowFirst},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        int Status = 0;
        std::string Err;
        const std::string Out =
            RunCommand(Case.Arguments, "0123456789abcdef0123456789abcdef\n", Status, &Err);
        // An empty Mistake marks a help case: exit 0, the usage on standard output and nothing on
        // standard error. Otherwise the exit is 2, standard output is empty, and standard error
        // holds the mistake's line and then the usage.
        const bool Help = *Case.Mistake == '\0';
        ASSERT_TRUE(WIFEXITED(Status));
        EXPECT_EQ(WEXITSTATUS(Status), Help ? 0 : 2);
        EXPECT_EQ(Out, Help ? Case.Usage : "");
        // Case.Mistake is a char pointer, so the newline is first joined to the usage string to
        // give a std::string the pointer can be added to.
        EXPECT_EQ(Err, Help ? "" : Case.Mistake + ("\n" + Case.Usage));
    }
    // Every case had a valid code on standard input, yet none stored an account, not even the help
    // for set.
    TTillSyncIdentity Identity;
    EXPECT_FALSE(TTillIdentity().GetTillSyncIdentity(Identity));
}

// Someone who runs `set` at a terminal is told that it waits for the code, before it reads.
TEST(TTillIdentityCommandTest, SetAtATerminalSaysItWaitsForTheCodeBeforeItReads)
{
    const TConfigFolder Config;
    // A pseudo-terminal becomes the command's standard input, so the command sees a terminal. Its
    // standard error goes to a pipe that this test reads.
    const int Terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Terminal, 0);
    ASSERT_EQ(grantpt(Terminal), 0);
    ASSERT_EQ(unlockpt(Terminal), 0);
    const std::string Input = ptsname(Terminal);
    int Errors[2];
    ASSERT_EQ(pipe(Errors), 0);
    const std::string Program = std::string(ZELKO_TEST_BIN_DIR) + "/zelko-till-identity";
    const pid_t Child = fork();
    // In the child, the terminal's slave side becomes standard input and the pipe's write end
    // becomes standard error. Exit codes 99 and 98 mark a failed setup or exec, which the final
    // status check catches.
    if (Child == 0) {
        const int Slave = open(Input.c_str(), O_RDWR | O_NOCTTY);
        if (Slave < 0 || dup2(Slave, STDIN_FILENO) < 0 || dup2(Errors[1], STDERR_FILENO) < 0)
            _exit(99);
        execl(Program.c_str(), Program.c_str(), "set", "--email", "owner@example.com",
              static_cast<char *>(nullptr));
        _exit(98);
    }
    // The parent closes its copy of the write end, so reads reach end of file once the child
    // exits.
    close(Errors[1]);
    // Nothing is typed until the prompt has come.
    std::string Said;
    const std::string Prompt =
        "Waiting for the account code on standard input (type it, then Enter).\n";
    pollfd Poll{Errors[0], POLLIN, 0};
    char Buffer[256];
    // Reads until the whole prompt has arrived, waiting up to 120 seconds for each poll. A timeout
    // or end of file stops the loop early, and the comparison below then fails.
    while (Said.size() < Prompt.size() && poll(&Poll, 1, 120000) == 1) {
        const ssize_t Read = read(Errors[0], Buffer, sizeof Buffer);
        if (Read <= 0)
            break;
        Said.append(Buffer, static_cast<size_t>(Read));
    }
    EXPECT_EQ(Said, Prompt);
    const char Line[] = "\n";
    // Types an empty line, so the command reads no code and says so.
    EXPECT_EQ(write(Terminal, Line, 1), 1);
    // Reads the rest of standard error until end of file, which comes when the child exits.
    for (ssize_t Read = 0; (Read = read(Errors[0], Buffer, sizeof Buffer)) > 0;)
        Said.append(Buffer, static_cast<size_t>(Read));
    int Status = 0;
    waitpid(Child, &Status, 0);
    close(Errors[0]);
    close(Terminal);
    EXPECT_EQ(Said, Prompt + "No account code was given on standard input.\n");
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 2);
}

} // namespace
