// zelko-till-identity as the till's user runs it: the account stored from standard input, and
// shown without its code.
#include "uConfigFolder.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the command with AArguments, AInput on its standard input; its output.
std::string RunCommand(const std::string &AArguments, const std::string &AInput, int &AStatus)
{
    TTempDir Dir;
    WriteFileText(Dir.Path() + "input", AInput);
    const std::string Command = std::string(ZELKO_TEST_BIN_DIR) + "/zelko-till-identity " +
                                AArguments + " < " + Dir.Path() + "input 2>&1";
    FILE *Pipe = popen(Command.c_str(), "r");
    std::string Output;
    char Buffer[512];
    size_t Read = 0;
    while (Pipe && (Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
        Output.append(Buffer, Read);
    AStatus = Pipe ? pclose(Pipe) : -1;
    return Output;
}

TEST(TTillIdentityCommandTest, SetStoresTheAccountAndShowNeverPrintsTheCode)
{
    const TConfigFolder Config;
    const TTillIdentity Till;
    const std::string Hash = Till.TillMachineHash();
    if (Hash.empty())
        GTEST_SKIP() << "This computer has no machine id.";
    int Status = 0;
    // A code not of the form the back office prints is refused and nothing is stored.
    const char *const Refused[] = {"s3cret-code-123", "0123456789abcdef0123456789abcde",
                                   "0123456789abcdef0123456789abcdef0",
                                   "0123456789abcdef 123456789abcdef"};
    for (const char *Code : Refused) {
        const std::string Said =
            RunCommand("set --email owner@example.com", std::string(Code) + "\n", Status);
        EXPECT_EQ(Said, "The account code is not the 32 hexadecimal digits that "
                        "`zelko-backoffice account add` printed.\n")
            << Code;
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 2) << Code;
    }
    TTillSyncIdentity Identity;
    EXPECT_FALSE(Till.GetTillSyncIdentity(Identity));

    const std::string Set = RunCommand("set --email owner@example.com",
                                       "  0123456789ABCDEF0123456789abcdef  \n", Status);
    EXPECT_EQ(Status, 0) << Set;

    ASSERT_TRUE(Till.GetTillSyncIdentity(Identity));
    EXPECT_EQ(Identity.Email, "owner@example.com");
    EXPECT_EQ(Identity.AccountCode, "0123456789abcdef0123456789abcdef");

    const std::string Shown = RunCommand("show", "", Status);
    EXPECT_EQ(Status, 0);
    EXPECT_NE(Shown.find("Machine hash: " + Hash), std::string::npos) << Shown;
    EXPECT_NE(Shown.find("owner@example.com"), std::string::npos) << Shown;
    EXPECT_EQ(Shown.find("0123456789abcdef0123456789abcdef"), std::string::npos) << Shown;

    EXPECT_NE(RunCommand("set --email owner@example.com", "\n", Status).find("No account code"),
              std::string::npos);
    EXPECT_NE(Status, 0);
    RunCommand("bogus", "", Status);
    EXPECT_NE(Status, 0);
}

} // namespace
