// The till's identity: the computer's name, the record kept for this computer alone with its
// account code sealed, and the location stored with it.
#include "uConfigFolder.h"
#include "uPosError.h"
#include "uSecretProtection.h"
#include "uSystem.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Puts the variable back as it was when the test ends.
class TKeptEnvironment {
public:
    // Notes at construction whether the variable was set, and its value. An unset variable and an
    // empty one are told apart by FHad, since FValue is empty in both cases.
    explicit TKeptEnvironment(const char *AName) : FName(AName)
    {
        const char *Value = std::getenv(AName);
        FHad = Value != nullptr;
        FValue = Value ? Value : "";
    }
    // A variable that was set gets its old value back, even an empty one. One that was unset is
    // removed again rather than left set to an empty value.
    ~TKeptEnvironment()
    {
        if (FHad)
            setenv(FName.c_str(), FValue.c_str(), 1);
        else
            unsetenv(FName.c_str());
    }

private:
    std::string FName;
    std::string FValue;
    bool FHad = false;
};

// Each case sets or clears COMPUTERNAME and expects the name with its blanks trimmed. A blank,
// empty or absent variable falls back to the host name, or to "Windows till" when the host name is
// empty.
TEST(TTillIdentityTest, TheMachineNameComesFromTheEnvironmentElseTheHostName)
{
    const TKeptEnvironment Kept("COMPUTERNAME");
    std::string Host = HostName();
    if (Host.empty())
        Host = "Windows till";
    const struct {
        const char *Value; // nullptr: unset
        std::string Expected;
    } Cases[] = {
        {"  FRONT-TILL  ", "FRONT-TILL"},
        {"BAR 2", "BAR 2"},
        {"   ", Host},
        {"", Host},
        {nullptr, Host},
    };
    for (const auto &Case : Cases) {
        if (Case.Value)
            setenv("COMPUTERNAME", Case.Value, 1);
        else
            unsetenv("COMPUTERNAME");
        EXPECT_EQ(ZelkoEposMachineName(), Case.Expected) << (Case.Value ? Case.Value : "unset");
    }
    // The last case leaves the variable unset, and even then the name is not empty.
    EXPECT_FALSE(ZelkoEposMachineName().empty());
}

// A test's own configuration folder and machine id.
class TTillIdentityRecordTest : public testing::Test {
protected:
    // Each test starts with a fixed 32-digit machine id in its own file and the computer named
    // FRONT. FKeptName puts the old name back when the fixture ends.
    void SetUp() override
    {
        SetMachineId("4f1c2a9e0b7d4c3e8a6f5b2d1c0e9f8a");
        setenv("COMPUTERNAME", "FRONT", 1);
    }

    void SetMachineId(const std::string &AId) { WriteFileText(FMachineIdFile, AId + "\n"); }
    std::string RecordFile() const { return FConfig.Path() + "zelko-epos/till-identity.json"; }
    bool Identity() { return FTill.GetTillSyncIdentity(FIdentity); }

    // Members are initialised in declaration order, and that order matters here. FDir must come
    // before FMachineIdFile, which must come before FTill, because each is built from the one
    // before.
    TKeptEnvironment FKeptName{"COMPUTERNAME"};
    TConfigFolder FConfig;
    TTempDir FDir;
    std::string FMachineIdFile = FDir.Path() + "machine-id";
    const TTillIdentity FTill{FMachineIdFile};
    TTillSyncIdentity FIdentity;
};

TEST_F(TTillIdentityRecordTest, AStoredAccountGivesTheIdentityWithTheCodeSealedInTheFile)
{
    // Before any account is stored there is no identity, and the location reads as empty.
    EXPECT_FALSE(Identity());
    EXPECT_EQ(FTill.GetTillLocation(), "");

    FTill.SetTillLocation("  Bar  ");
    // The e-mail is kept as given, blanks included, while the location is trimmed to "Bar".
    FTill.SetTillSyncAccount(" owner@example.com ", "c0de-5ecret-77");
    ASSERT_TRUE(Identity());
    EXPECT_EQ(FIdentity.Email, " owner@example.com ");
    EXPECT_EQ(FIdentity.AccountCode, "c0de-5ecret-77");
    EXPECT_EQ(FIdentity.MachineHash, FTill.TillMachineHash());
    EXPECT_EQ(FIdentity.MachineName, "FRONT");
    EXPECT_EQ(FIdentity.LocationName, "Bar");
    EXPECT_EQ(FTill.GetTillLocation(), "Bar");

    // The machine hash is 64 lowercase hexadecimal characters. The record file neither holds the
    // account code in plain text nor lets anyone but its owner read or write it.
    EXPECT_EQ(FTill.TillMachineHash().size(), 64u);
    EXPECT_EQ(FTill.TillMachineHash().find_first_not_of("0123456789abcdef"), std::string::npos);
    const std::string Bytes = ReadFileText(RecordFile());
    EXPECT_EQ(Bytes.find("c0de-5ecret-77"), std::string::npos);
    struct stat Status {};
    ASSERT_EQ(stat(RecordFile().c_str(), &Status), 0);
    EXPECT_EQ(Status.st_mode & 0777, 0600u);
}

TEST_F(TTillIdentityRecordTest, ARecordCountsOnlyOnItsOwnComputerWhateverTheCaseOfItsHash)
{
    FTill.SetTillSyncAccount("owner@example.com", "code");
    FTill.SetTillLocation("Bar");
    // Written by another tool in capitals: still this computer's.
    std::string Bytes = ReadFileText(RecordFile());
    const std::string Hash = FTill.TillMachineHash();
    // Swaps the hash in the record for its capitals, and the record still counts as this
    // computer's.
    Bytes.replace(Bytes.find(Hash), Hash.size(), UpperText(Hash));
    WriteFileText(RecordFile(), Bytes);
    ASSERT_TRUE(Identity());
    EXPECT_EQ(FIdentity.MachineHash, UpperText(Hash));

    // With another machine id the record no longer matches. There is no identity, the fields read
    // back empty, and the location is empty.
    SetMachineId("0000000000000000000000000000beef");
    EXPECT_FALSE(Identity());
    EXPECT_EQ(FIdentity.Email, "");
    EXPECT_EQ(FTill.GetTillLocation(), "");
    // A location set here starts a record for this computer that holds nothing else.
    FTill.SetTillLocation("Terrace");
    EXPECT_EQ(FTill.GetTillLocation(), "Terrace");
    // The new record has a location but no account, so it gives no identity. Going back to the
    // first id then gives an empty location, so the earlier record is no longer read.
    EXPECT_FALSE(Identity());
    SetMachineId("4f1c2a9e0b7d4c3e8a6f5b2d1c0e9f8a");
    EXPECT_EQ(FTill.GetTillLocation(), "");
}

TEST_F(TTillIdentityRecordTest, BlankCredentialsAnotherKeyOrNoMachineIdGiveNoIdentity)
{
    const struct {
        const char *Email;
        const char *Code;
    } Blanks[] = {{"   ", "code"}, {"owner@example.com", "  "}, {"", ""}};
    // An e-mail or a code made only of blanks, or both left empty, gives no identity.
    for (const auto &Case : Blanks) {
        FTill.SetTillSyncAccount(Case.Email, Case.Code);
        EXPECT_FALSE(Identity()) << "[" << Case.Email << "] [" << Case.Code << "]";
    }

    FTill.SetTillSyncAccount("owner@example.com", "code");
    ASSERT_TRUE(Identity());
    // Another key file: the sealed code no longer opens.
    ASSERT_EQ(std::remove(SecretKeyFilePath().c_str()), 0);
    ProtectSecret("x", "another");
    EXPECT_FALSE(Identity());

    FTill.SetTillSyncAccount("owner@example.com", "code");
    // An empty machine id file gives an empty hash. With it there is no identity, setting a
    // location throws EPosError, and an id file that does not exist gives no identity either.
    SetMachineId("");
    EXPECT_EQ(FTill.TillMachineHash(), "");
    EXPECT_FALSE(Identity());
    EXPECT_THROW(FTill.SetTillLocation("Bar"), EPosError);
    EXPECT_FALSE(TTillIdentity(FDir.Path() + "absent").GetTillSyncIdentity(FIdentity));
}

TEST_F(TTillIdentityRecordTest, TheLocationIsTrimmedAndCutAtAWholeCharacter)
{
    // 170 bytes: the 160-byte cut would fall inside the 80th two-byte letter.
    std::string Long = "a";
    // One 'a', 84 copies of the two-byte é and one more 'a' make 1 + 168 + 1 = 170 bytes. The
    // first 159 bytes are the 'a' and 79 letters, so byte 160 is the first half of the 80th letter
    // and the cut falls back to 159.
    for (int Index = 0; Index < 84; ++Index)
        Long += "\xC3\xA9";
    Long += "a";
    ASSERT_EQ(Long.size(), 170u);
    // The leading tab and spaces and the trailing spaces are trimmed before the cut.
    FTill.SetTillLocation("\t " + Long + "  ");
    EXPECT_EQ(FTill.GetTillLocation(), Long.substr(0, 159));
    // Exactly 160 one-byte characters are kept whole.
    FTill.SetTillLocation(std::string(160, 'b'));
    EXPECT_EQ(FTill.GetTillLocation(), std::string(160, 'b'));
}

} // namespace
