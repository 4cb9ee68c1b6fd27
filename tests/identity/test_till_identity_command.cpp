// zelko-till-identity as the till's user runs it: the account stored from standard input, and
// shown without its code.
#include "uConfigFolder.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <cstdio>
#include <string>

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
    const std::string Set =
        RunCommand("set --email owner@example.com", "  s3cret-code-123  \n", Status);
    EXPECT_EQ(Status, 0) << Set;

    TTillSyncIdentity Identity;
    ASSERT_TRUE(Till.GetTillSyncIdentity(Identity));
    EXPECT_EQ(Identity.Email, "owner@example.com");
    EXPECT_EQ(Identity.AccountCode, "s3cret-code-123");

    const std::string Shown = RunCommand("show", "", Status);
    EXPECT_EQ(Status, 0);
    EXPECT_NE(Shown.find("Machine hash: " + Hash), std::string::npos) << Shown;
    EXPECT_NE(Shown.find("owner@example.com"), std::string::npos) << Shown;
    EXPECT_EQ(Shown.find("s3cret-code-123"), std::string::npos) << Shown;

    EXPECT_NE(RunCommand("set --email owner@example.com", "\n", Status).find("No account code"),
              std::string::npos);
    EXPECT_NE(Status, 0);
    RunCommand("bogus", "", Status);
    EXPECT_NE(Status, 0);
}

} // namespace
