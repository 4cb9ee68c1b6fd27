// Protected secrets: the private key file and folder, sealing under a versioned header bound
// to the setting's name, earlier plain values, and values that cannot be opened.
#include "uConfigFolder.h"
#include "uPosError.h"
#include "uSecretProtection.h"

#include <sys/stat.h>

#include <string>

namespace {

// Returns the permission bits of APath, including setuid, setgid and sticky. If stat fails, it
// records a test failure and the zeroed struct yields 0.
mode_t ModeOf(const std::string &APath)
{
    struct stat Status {};
    EXPECT_EQ(stat(APath.c_str(), &Status), 0) << APath;
    return Status.st_mode & 07777;
}

TEST(SecretProtectionTest, KeyFileIsPrivateAndMadeOnce)
{
    TConfigFolder Config;
    const std::string KeyFile = SecretKeyFilePath();
    EXPECT_EQ(KeyFile, Config.Path() + "zelko-epos/secret-protection.key");
    // No key file exists before the first sealing, so ProtectSecret must create it.
    EXPECT_FALSE(FileExists(KeyFile));

    const std::string First = ProtectSecret("sk_live_0123456789", "sumup_api_key");
    ASSERT_TRUE(FileExists(KeyFile));
    // The key file is 0600 and its folder 0700, so only the owner can read them; the key itself is
    // 32 raw bytes.
    EXPECT_EQ(ModeOf(KeyFile), 0600u);
    EXPECT_EQ(ModeOf(Config.Path() + "zelko-epos"), 0700u);
    const std::string KeyBytes = ReadFileText(KeyFile);
    EXPECT_EQ(KeyBytes.size(), 32u);

    // The key stays; each sealing takes a fresh nonce.
    const std::string Second = ProtectSecret("sk_live_0123456789", "sumup_api_key");
    EXPECT_EQ(ReadFileText(KeyFile), KeyBytes);
    // A fresh nonce per sealing makes two sealings of the same text differ, yet both open to that
    // same text.
    EXPECT_NE(First, Second);
    for (const std::string &Stored : {First, Second}) {
        EXPECT_TRUE(IsProtectedSecret(Stored));
        EXPECT_EQ(Stored.find("sk_live"), std::string::npos);
        std::string Plain;
        EXPECT_TRUE(UnprotectSecret(Stored, "sumup_api_key", Plain));
        EXPECT_EQ(Plain, "sk_live_0123456789");
    }
}

TEST(SecretProtectionTest, AFolderOthersCouldEnterIsClosedToThem)
{
    TConfigFolder Config;
    ASSERT_EQ(mkdir((Config.Path() + "zelko-epos").c_str(), 0755), 0);
    // chmod after mkdir sets 0755 regardless of the umask. Protecting must then narrow the
    // existing folder to 0700.
    ASSERT_EQ(chmod((Config.Path() + "zelko-epos").c_str(), 0755), 0);
    ProtectSecret("secret", "sumup_api_key");
    EXPECT_EQ(ModeOf(Config.Path() + "zelko-epos"), 0700u);
}

TEST(SecretProtectionTest, StoredValuesOpenOnlyForTheirNameAndKey)
{
    TConfigFolder Config;
    const std::string Sealed = ProtectSecret("sup_afk_42", "sumup_affiliate_key");
    std::string Tampered = Sealed;
    // Flips one character near the end of the sealed text to 'A' or 'B', whichever differs, so the
    // value stays well-formed but must not open.
    Tampered[Tampered.size() - 3] = Tampered[Tampered.size() - 3] == 'A' ? 'B' : 'A';

    struct TCase {
        const char *Name;
        std::string Stored;
        std::string Setting;
        bool Opens;
        std::string Plain;
    };
    // An empty value and one without the header open as themselves. A sealed value opens only
    // under the setting it was sealed for, and any damaged, shortened or malformed sealed value
    // fails and leaves Plain as "".
    const TCase Cases[] = {
        {"empty stays empty", "", "sumup_affiliate_key", true, ""},
        {"an earlier plain value", "sup_afk_plain", "sumup_affiliate_key", true, "sup_afk_plain"},
        {"its own setting", Sealed, "sumup_affiliate_key", true, "sup_afk_42"},
        {"moved to another setting", Sealed, "sumup_api_key", false, ""},
        {"one byte changed", Tampered, "sumup_affiliate_key", false, ""},
        {"cut short", Sealed.substr(0, 20), "sumup_affiliate_key", false, ""},
        {"header only", "ZPS1:", "sumup_affiliate_key", false, ""},
        {"not base64", "ZPS1:***!", "sumup_affiliate_key", false, ""},
    };
    for (const TCase &Case : Cases) {
        // Starts non-empty so that a failed open is seen to clear Plain.
        std::string Plain = "left over";
        EXPECT_EQ(UnprotectSecret(Case.Stored, Case.Setting, Plain), Case.Opens) << Case.Name;
        EXPECT_EQ(Plain, Case.Plain) << Case.Name;
    }

    // Under another user's key file nothing opens, and opening makes no key file.
    TConfigFolder Other;
    std::string Plain;
    // With another config folder in use, the sealed value cannot be opened, and the failed open
    // creates no key file. After Use switches back, it opens again.
    EXPECT_FALSE(UnprotectSecret(Sealed, "sumup_affiliate_key", Plain));
    EXPECT_FALSE(FileExists(SecretKeyFilePath()));
    Config.Use();
    EXPECT_TRUE(UnprotectSecret(Sealed, "sumup_affiliate_key", Plain));
    // An empty secret seals to "", matching how "" opens as "".
    EXPECT_EQ(ProtectSecret("", "sumup_api_key"), "");
}

TEST(SecretProtectionTest, ARelativeConfigFolderFallsBackToTheHomeFolder)
{
    TConfigFolder Config;
    TTempDir Folder;
    const std::string Home = Folder.Path() + "home";
    // HOME is saved and restored at the end, because the test changes it for the whole process.
    const std::string PreviousHome = EnvironmentVariable("HOME");
    setenv("HOME", Home.c_str(), 1);
    // A relative XDG_CONFIG_HOME is ignored, so the key path falls back to HOME/.config, and that
    // folder is created with mode 0700.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(SecretKeyFilePath(), Home + "/.config/zelko-epos/secret-protection.key");
    ProtectSecret("secret", "sumup_api_key");
    EXPECT_TRUE(FileExists(Home + "/.config/zelko-epos/secret-protection.key"));
    EXPECT_EQ(ModeOf(Home + "/.config"), 0700u);
    setenv("HOME", PreviousHome.c_str(), 1);
}

TEST(SecretProtectionTest, AKeyFileThatIsNotAKeyRefusesToProtect)
{
    TConfigFolder Config;
    ASSERT_TRUE(ForceDirectories(Config.Path() + "zelko-epos"));
    // A key file of the wrong length makes ProtectSecret throw EPosError, and a sealed-looking
    // value cannot be opened with it.
    WriteFileText(SecretKeyFilePath(), "short");
    EXPECT_THROW(ProtectSecret("secret", "sumup_api_key"), EPosError);
    std::string Plain;
    EXPECT_FALSE(
        UnprotectSecret("ZPS1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "sumup_api_key", Plain));
}

} // namespace
