// The commands run without --store on the store the service's settings file gives serve, as its
// unit reads the file; a file they cannot use is refused naming it, and only where the file
// names no store do they use the user's own, as the service does then.
#include "uBackOfficeServiceFixture.h"
#include "uBackOfficeStore.h"
#include "uPosError.h"
#include "uServiceSettings.h"
#include "uSystem.h"
#include "uTestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char SETTINGS_EMAIL[] = "owner@example.com";

// A home of its own, and the settings file the commands are pointed at (written only when a
// test writes it).
class TServiceSettingsTest : public testing::Test {
protected:
    TServiceSettingsTest()
    {
        chmod(FDir.Path().c_str(), 0777);
        ForceDirectories(FHome);
        chmod(FHome.c_str(), 0777);
    }
    // zelko-backoffice with AArgs as the service's user would run it; its exit code, with what
    // it printed on standard error in FErr.
    int Command(const std::vector<std::string> &AArgs, uid_t AUser = 0,
                std::map<std::string, std::string> AEnvironment = {})
    {
        AEnvironment.insert(
            {{"HOME", FHome}, {"XDG_DATA_HOME", ""}, {"ZELKO_BACKOFFICE_CONF", FFile}});
        return RunBackOfficeProgram(AArgs, FErr, "", AUser, AEnvironment);
    }
    bool MadeInHome() const { return PathExists(FHome + ".local/share/zelko-backoffice"); }

    // serve started as its unit starts it, AOptions the value of ZELKO_BACKOFFICE_OPTIONS in the
    // settings file beside ALines and the file's every line in its environment, or (AInSettings
    // false) with AArgs after "--listen 127.0.0.1:0" on its command line; then `account add` as
    // the service's user beside it, the same way. Gives serve and what the command printed
    // (its exit code in FCode, its standard error in FErr).
    struct TServeAndCommand {
        std::unique_ptr<TBackOfficeServiceChild> Service;
        std::vector<std::string> ServeArgs;
        std::string Out;
    };
    TServeAndCommand ServeAndCommand(const TTestBackOfficeService &ACertificates, bool AInSettings,
                                     const std::string &AOptions, const std::string &ALines,
                                     const std::vector<std::string> &AArgs)
    {
        TServeAndCommand Run;
        Run.ServeArgs = {"serve",
                         "--cert",
                         ACertificates.CertificateFile(),
                         "--key",
                         ACertificates.KeyFile(),
                         "--listen",
                         "127.0.0.1:0"};
        std::vector<std::string> CommandArgs = {"account", "add", "--email", SETTINGS_EMAIL};
        // The home systemd gives the service's user, which the commands have as that user.
        std::map<std::string, std::string> ServeEnvironment = {
            {"HOME", FHome}, {"XDG_DATA_HOME", ""}, {"PGPASSWORD", ""}};
        std::map<std::string, std::string> CommandEnvironment = ServeEnvironment;
        if (AInSettings) {
            WriteFileText(FFile, "ZELKO_BACKOFFICE_CERT=" + ACertificates.CertificateFile() +
                                     "\nZELKO_BACKOFFICE_KEY=" + ACertificates.KeyFile() +
                                     "\nZELKO_BACKOFFICE_OPTIONS=" + AOptions + "\n" + ALines);
            std::map<std::string, std::string> Settings;
            EXPECT_TRUE(ReadServiceSettings(FFile, Settings));
            Run.ServeArgs = ServeWordsUnderUnit(Settings);
            for (const auto &[Name, Value] : Settings)
                ServeEnvironment[Name] = Value;
            CommandEnvironment["ZELKO_BACKOFFICE_CONF"] = FFile;
        } else {
            Run.ServeArgs.insert(Run.ServeArgs.end(), AArgs.begin(), AArgs.end());
            CommandArgs.insert(CommandArgs.end(), AArgs.begin(), AArgs.end());
            CommandEnvironment["ZELKO_BACKOFFICE_CONF"] = FDir.Path() + "none.conf";
        }
        Run.Service = std::make_unique<TBackOfficeServiceChild>(Run.ServeArgs, ServeEnvironment);
        FCode = RunBackOfficeProgram(CommandArgs, FErr, "", 0, CommandEnvironment, &Run.Out);
        return Run;
    }

    TTempDir FDir;
    const std::string FHome = FDir.Path() + "home/";
    const std::string FFile = FDir.Path() + "zelko-backoffice.conf";
    std::string FErr;
    int FCode = -1;
};

class TServiceSettingsStoreTest : public TServiceSettingsTest,
                                  public testing::WithParamInterface<const char *> {};

// The settings as the README writes them for the store, with PostgreSQL reached through the
// file's own settings: the commands' environment names a port where there is no server.
TEST_P(TServiceSettingsStoreTest, ACommandWithoutStoreWritesToTheStoreTheSettingsName)
{
    std::string Store;
    if (!StoreForEngine(GetParam(), Store, FDir.Path()))
        GTEST_SKIP() << "This run has no PostgreSQL.";
    const std::string Port = EnvironmentVariable("PGPORT");
    WriteFileText(FFile, "ZELKO_BACKOFFICE_CERT=/etc/zelko-backoffice/server.pem\n"
                         "ZELKO_BACKOFFICE_KEY=/etc/zelko-backoffice/server.key\n"
                         "ZELKO_BACKOFFICE_OPTIONS=\"--listen [::]:443 --store " +
                             Store + "\"\nPGPORT=" + (Port.empty() ? "5432" : Port) + "\n");
    const std::map<std::string, std::string> NoServer = {{"PGPORT", "1"}};
    ASSERT_EQ(Command({"account", "add", "--email", SETTINGS_EMAIL}, 0, NoServer), 0) << FErr;
    EXPECT_NO_THROW(OpenBackOfficeStore(Store)->RequireAccount(SETTINGS_EMAIL));
    ASSERT_EQ(Command({"till", "list", "--email", SETTINGS_EMAIL}, 0, NoServer), 0) << FErr;
    EXPECT_EQ(FErr, "");
    EXPECT_FALSE(MadeInHome());

    // --store given wins.
    const std::string Given = "sqlite:" + FDir.Path() + "given.sqlite";
    ASSERT_EQ(Command({"account", "add", "--email", "other@example.com", "--store", Given}), 0)
        << FErr;
    EXPECT_NO_THROW(OpenBackOfficeStore(Given)->RequireAccount("other@example.com"));
    EXPECT_THROW(OpenBackOfficeStore(Store)->RequireAccount("other@example.com"), EPosError);
    EXPECT_FALSE(MadeInHome());
}

INSTANTIATE_TEST_SUITE_P(Engines, TServiceSettingsStoreTest,
                         testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

// A settings file there that the command cannot use is refused in one line naming it, and
// nothing is made: not readable by the user, a folder, options serve would refuse, or a store
// that is none (its password not shown).
TEST_F(TServiceSettingsTest, ASettingsFileTheCommandCannotUseIsRefusedNamingIt)
{
    const std::string Named = "The service's settings file " + FFile;
    const uid_t Reader = geteuid() == 0 ? 65534 : 0;
    const passwd *Entry = getpwuid(Reader == 0 ? geteuid() : Reader);
    ASSERT_NE(Entry, nullptr);
    const std::string ReaderName = Entry->pw_name;
    const struct {
        const char *Why;
        std::string Text; // empty: a folder
        mode_t Mode;
        std::string Err;
    } Cases[] = {
        {"not readable", "ZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:/srv/a.sqlite\"\n", 0,
         Named + " is not readable by the user " + ReaderName + "."},
        {"a folder", "", 0755, Named + " is a folder, not a file."},
        {"--store without a value", "ZELKO_BACKOFFICE_OPTIONS=\"--listen [::]:443 --store\"\n",
         0644, Named + " gives serve a command line it refuses: Option --store has no value."},
        {"--store twice",
         "ZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:/srv/a.sqlite --store sqlite:/srv/b.sqlite\"\n",
         0644, Named + " gives serve a command line it refuses: Option --store is given twice."},
        {"a misspelt scheme with a password",
         "ZELKO_BACKOFFICE_OPTIONS=\"--store postgresq://zelko:secret@db.example/zelko\"\n", 0644,
         Named + " names no store the commands can use: --store is not sqlite:PATH or "
                 "postgresql:CONNINFO (a file name with a colon goes after sqlite:, a connection "
                 "text after postgresql:)."},
        // The unit runs serve in /: the store in a home from there is not the commands'.
        {"a home that is not a whole path",
         "HOME=service\nZELKO_BACKOFFICE_OPTIONS=\"--listen [::]:443\"\n", 0644,
         Named + " gives HOME=service, a path from the folder the service runs in, /: give the "
                 "whole path."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        if (Case.Text.empty())
            ASSERT_TRUE(ForceDirectories(FFile));
        else
            WriteFileText(FFile, Case.Text);
        chmod(FFile.c_str(), Case.Mode);
        EXPECT_EQ(Command({"account", "add", "--email", SETTINGS_EMAIL}, Reader), 1);
        EXPECT_EQ(FErr, Case.Err + "\n");
        EXPECT_FALSE(MadeInHome());
        if (Case.Text.empty())
            rmdir(FFile.c_str());
        else
            unlink(FFile.c_str());
    }
}

// Where the settings give serve no store (no file, no options, options without --store), the
// service serves from its user's home, and so does the command.
TEST_F(TServiceSettingsTest, WhereTheSettingsNameNoStoreTheCommandUsesTheHome)
{
    const std::string HomeStore = FHome + ".local/share/zelko-backoffice/backoffice.sqlite";
    const struct {
        const char *Why;
        std::string Text; // empty: no file
    } Cases[] = {
        {"no settings file", ""},
        {"the certificate alone", "ZELKO_BACKOFFICE_CERT=/etc/zelko-backoffice/server.pem\n"},
        {"options without --store", "ZELKO_BACKOFFICE_OPTIONS=\"--listen [::]:443\"\n"},
        {"--store in a comment",
         "# ZELKO_BACKOFFICE_OPTIONS=\"--store postgresql:dbname=zelko\"\n"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        if (!Case.Text.empty())
            WriteFileText(FFile, Case.Text);
        EXPECT_EQ(Command({"account", "add", "--email", SETTINGS_EMAIL}), 0) << FErr;
        EXPECT_EQ(FErr, "Made a new store: " + HomeStore + ".\n");
        EXPECT_NO_THROW(OpenBackOfficeStore(HomeStore)->RequireAccount(SETTINGS_EMAIL));
        std::filesystem::remove_all(FHome + ".local");
        unlink(FFile.c_str());
    }
}

// The command takes the store serve takes under its unit, or refuses in one line naming the
// file: the file read as systemd reads an EnvironmentFile (quotes, blanks, comments, joined
// lines, the last assignment winning; a file with an assignment that is not UTF-8 passed over,
// as the unit's "-" lets systemd), ZELKO_BACKOFFICE_OPTIONS split as systemd splits an unbraced
// $VAR (quotes respected, then removed), and the words read by serve's own rules. DIR/ stands
// for the test's folder; an empty store is the home's.
TEST_F(TServiceSettingsTest, TheCommandTakesTheStoreServeTakesUnderItsUnit)
{
    const std::string Refuses = "gives serve a command line it refuses: ";
    const auto NotShown = [](const std::string &AWords, const std::string &AThey) {
        return AWords + " not understood and not shown, as " + AThey +
               " may be part of a store text: give a store text with blanks in quotes.";
    };
    const struct {
        const char *Why;
        std::string Text;
        std::string Store; // where the account is added; empty: the home's
        std::string Err;   // after "The service's settings file FILE "; empty: none
    } Cases[] = {
        {"double quotes", "ZELKO_BACKOFFICE_OPTIONS=\"--listen [::]:443 --store sqlite:DIR/a\"\n",
         "DIR/a", ""},
        {"single quotes", "ZELKO_BACKOFFICE_OPTIONS='--store sqlite:DIR/a'", "DIR/a", ""},
        {"blanks around =", "  ZELKO_BACKOFFICE_OPTIONS =   --store\tsqlite:DIR/a   \r\n", "DIR/a",
         ""},
        {"a line joined by \\",
         "ZELKO_BACKOFFICE_OPTIONS=--listen 0.0.0.0:443 \\\n --store sqlite:DIR/b\n", "DIR/b", ""},
        {"two options lines",
         "ZELKO_BACKOFFICE_OPTIONS=--store sqlite:DIR/a\nZELKO_BACKOFFICE_OPTIONS=--store "
         "sqlite:DIR/b\n",
         "DIR/b", ""},
        {"# and ; lines, a comment ending in \\",
         "; ZELKO_BACKOFFICE_OPTIONS=--store sqlite:DIR/a\n# a comment \\\n"
         "ZELKO_BACKOFFICE_OPTIONS=--store sqlite:DIR/b\n",
         "", ""},
        {"export", "export ZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:DIR/a\"\n", "", ""},
        {"a name without =", "ZELKO_BACKOFFICE_OPTIONS\n--store sqlite:DIR/a\n", "", ""},
        {"PostgreSQL's settings beside a SQLite store",
         "PGHOST=db.example\nPGUSER=zelko\nZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:DIR/a\"\n",
         "DIR/a", ""},
        // The split removes the quotes inside the value, and a backslash keeps what follows.
        {"a quoted path with a blank", "ZELKO_BACKOFFICE_OPTIONS='--store \"sqlite:DIR/a b\"'",
         "DIR/a b", ""},
        {"an escaped quoted path with a blank",
         "ZELKO_BACKOFFICE_OPTIONS=\"--store \\\"sqlite:DIR/a b\\\"\"", "DIR/a b", ""},
        {"quotes within a word", "ZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:DIR/\\\"a\\\"\"",
         "DIR/a", ""},
        {"a blank escaped", "ZELKO_BACKOFFICE_OPTIONS=--store sqlite:DIR/a\\\\ b", "DIR/a b", ""},
        // systemd refuses an assignment that is not UTF-8, so the unit passes the whole file
        // over; a comment is not read.
        {"Latin-1 in another line",
         "SHOP=Caf\xe9\nZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:DIR/a\"\n", "", ""},
        {"Latin-1 in a comment", "# Caf\xe9\nZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:DIR/a\"\n",
         "DIR/a", ""},
        // Where serve refuses its command line, so does the command; a word after a store text
        // may be a piece of its password, split at a blank, and is counted, not shown.
        {"a blank in a path", "ZELKO_BACKOFFICE_OPTIONS='--store sqlite:DIR/a b'", "",
         Refuses + NotShown("A word was", "it")},
        {"--store=", "ZELKO_BACKOFFICE_OPTIONS=\"--listen [::]:443 --store=sqlite:DIR/a\"\n", "",
         Refuses + "Option --store=sqlite:DIR/a has no value."},
        {"--store= before another option",
         "ZELKO_BACKOFFICE_OPTIONS=\"--store=sqlite:DIR/a --listen [::]:443\"\n", "",
         Refuses + NotShown("A word was", "it")},
        {"a comment after the closing quote",
         "ZELKO_BACKOFFICE_OPTIONS=\"--listen [::]:443 --store sqlite:DIR/a\"  # our store\n", "",
         Refuses + NotShown("2 words were", "they")},
        {"a misspelt option", "ZELKO_BACKOFFICE_OPTIONS=\"--stor sqlite:DIR/a\"\n", "",
         Refuses + "Unknown option --stor."},
        {"a malformed --listen", "ZELKO_BACKOFFICE_OPTIONS=\"--listen 443 --store sqlite:DIR/a\"\n",
         "", Refuses + "--listen 443 is not ADDRESS:PORT (an IPv6 address in brackets: [::]:443)."},
        {"no certificate",
         "ZELKO_BACKOFFICE_CERT=\nZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:DIR/a\"\n", "",
         Refuses + "Missing option --cert."},
        {"a certificate given twice",
         "ZELKO_BACKOFFICE_OPTIONS=\"--cert /srv/a.pem --store sqlite:DIR/a\"\n", "",
         Refuses + "Option --cert is given twice."},
        {"--help", "ZELKO_BACKOFFICE_OPTIONS=\"--help --store sqlite:DIR/a\"\n", "",
         "gives serve --help, with which it serves nothing."},
        // The unit runs serve in /.
        {"a relative SQLite path",
         "ZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:backoffice.sqlite\"\n", "",
         "gives --store sqlite:backoffice.sqlite, a path from the folder the service runs in, /: "
         "give the whole path."},
        {"a relative bare path", "ZELKO_BACKOFFICE_OPTIONS=\"--store backoffice.sqlite\"\n", "",
         "gives --store backoffice.sqlite, a path from the folder the service runs in, /: give "
         "the whole path."},
    };
    const std::string HomeStore = FHome + ".local/share/zelko-backoffice/backoffice.sqlite";
    const std::string Folder = FDir.Path() + "folder/";
    ASSERT_TRUE(ForceDirectories(Folder));
    const auto InDir = [&](std::string AText) {
        for (size_t At = AText.find("DIR/"); At != std::string::npos; At = AText.find("DIR/", At))
            AText.replace(At, 4, FDir.Path());
        return AText;
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        WriteFileText(FFile, InDir(Case.Text));
        const int Code = RunBackOfficeProgram(
            {"account", "add", "--email", SETTINGS_EMAIL}, FErr, Folder, 0,
            {{"HOME", FHome}, {"XDG_DATA_HOME", ""}, {"ZELKO_BACKOFFICE_CONF", FFile}});
        if (Case.Err.empty()) {
            const std::string Store = Case.Store.empty() ? HomeStore : InDir(Case.Store);
            EXPECT_EQ(Code, 0) << FErr;
            EXPECT_EQ(FErr, "Made a new store: " + Store + ".\n");
            EXPECT_NO_THROW(OpenBackOfficeStore("sqlite:" + Store)->RequireAccount(SETTINGS_EMAIL));
            std::filesystem::remove(Store);
        } else {
            EXPECT_EQ(Code, 1);
            EXPECT_EQ(FErr, "The service's settings file " + FFile + " " + InDir(Case.Err) + "\n");
        }
        EXPECT_TRUE(std::filesystem::is_empty(Folder));
        std::filesystem::remove_all(FHome + ".local");
        for (const char *Name : {"a", "b", "a b"})
            EXPECT_FALSE(PathExists(FDir.Path() + Name)) << Name;
    }
}

// A store text written each way people mistype one, on the command line as a shell splits it and
// in the settings file as the unit splits it, and a home or data folder in the file: neither
// the command nor serve, started as its unit starts it with the file's every line in its
// environment, shows any part of the password (anywhere, serve's log included), and the command
// uses the store serve serves from, or both refuse. DIR/ stands for the test's folder.
TEST_F(TServiceSettingsTest, NoSplitStoreTextShowsItsPasswordAndTheCommandUsesServesStore)
{
    const TTestBackOfficeService Certificates;
    struct TCase {
        const char *Form;
        std::string Options;           // after "--listen 127.0.0.1:0 ", unquoted in the file
        std::string Lines;             // the file's other lines
        std::vector<std::string> Args; // the same as a shell gives them; none: the file's alone
        std::vector<std::string> Secret;
        std::string Store; // the store serve serves from; empty: serve refuses
    };
    std::vector<TCase> Cases = {
        {"key=value with blanks, unquoted",
         "--store postgresql:host=db.invalid port=1 dbname=x password = 'Cd6f Gh7j'",
         "",
         {"--store", "postgresql:host=db.invalid", "port=1", "dbname=x", "password", "=",
          "Cd6f Gh7j"},
         {"Cd6f", "Gh7j"},
         ""},
        {"key=value with blanks, quoted",
         "--store \"postgresql:host=db.invalid port=1 password = 'Cd6f Gh7j'\"",
         "",
         {"--store", "postgresql:host=db.invalid port=1 password = 'Cd6f Gh7j'"},
         {"Cd6f", "Gh7j"},
         ""},
        {"a URI password with a blank, unquoted",
         "--store postgresql://u:Kp3v Mq8s@db.invalid:1/x",
         "",
         {"--store", "postgresql://u:Kp3v", "Mq8s@db.invalid:1/x"},
         {"Kp3v", "Mq8s"},
         ""},
        {"a URI password with a blank, after --store=",
         "--store=postgresql://u:Kp3v Mq8s@db.invalid:1/x",
         "",
         {"--store=postgresql://u:Kp3v", "Mq8s@db.invalid:1/x"},
         {"Kp3v", "Mq8s"},
         ""},
        {"a URI password with a blank, quoted",
         "--store 'postgresql://u:Kp3v Mq8s@db.invalid:1/x'",
         "",
         {"--store", "postgresql://u:Kp3v Mq8s@db.invalid:1/x"},
         {"Kp3v", "Mq8s"},
         ""},
        {"a URI password holding \" and %",
         "--store 'postgresql://u:Ab1x\"Cd2y%zz@db.invalid/x'",
         "",
         {"--store", "postgresql://u:Ab1x\"Cd2y%zz@db.invalid/x"},
         {"Ab1x", "Cd2y"},
         ""},
        {"XDG_DATA_HOME",
         "",
         "XDG_DATA_HOME=DIR/data\n",
         {},
         {},
         "sqlite:DIR/data/zelko-backoffice/backoffice.sqlite"},
        {"HOME",
         "",
         "HOME=DIR/service\n",
         {},
         {},
         "sqlite:DIR/service/.local/share/zelko-backoffice/backoffice.sqlite"},
        {"HOME, and XDG_DATA_HOME not a whole path",
         "",
         "HOME=DIR/service\nXDG_DATA_HOME=data\n",
         {},
         {},
         "sqlite:DIR/service/.local/share/zelko-backoffice/backoffice.sqlite"},
    };
    // The password is in the .pgpass of the file's HOME alone.
    ForceDirectories(FDir.Path() + "service");
    if (const std::string Postgres = FreshPostgresStore(); !Postgres.empty()) {
        const std::string Password = EnvironmentVariable("PGPASSWORD");
        WriteFileText(FDir.Path() + "service/.pgpass", "*:*:*:*:" + Password + "\n");
        chmod((FDir.Path() + "service/.pgpass").c_str(), 0600);
        Cases.push_back({"PostgreSQL's password in ~/.pgpass of HOME",
                         "--store " + Postgres,
                         "HOME=DIR/service\n",
                         {},
                         {Password},
                         Postgres});
    }
    const auto InDir = [this](std::string AText) {
        for (size_t At = AText.find("DIR/"); At != std::string::npos; At = AText.find("DIR/", At))
            AText.replace(At, 4, FDir.Path());
        return AText;
    };
    for (const TCase &Case : Cases) {
        for (const bool InSettings : {true, false}) {
            if (!InSettings && Case.Args.empty())
                continue;
            SCOPED_TRACE(std::string(Case.Form) + (InSettings ? ", in the settings" : ""));
            const TServeAndCommand Run =
                ServeAndCommand(Certificates, InSettings, "--listen 127.0.0.1:0 " + Case.Options,
                                InDir(Case.Lines), Case.Args);
            TBackOfficeServiceChild &Service = *Run.Service;
            const std::string &Out = Run.Out;
            const int Code = FCode;
            const std::string Store = InDir(Case.Store);
            if (Store.empty()) {
                EXPECT_EQ(Service.Port(), 0);
                EXPECT_NE(Code, 0);
            } else {
                EXPECT_NE(Service.Port(), 0) << Service.StandardError();
                EXPECT_EQ(Service.StandardError().rfind("Made a new store: ", 0), 0u)
                    << Service.StandardError();
                // The command found the store serve made, and wrote there.
                EXPECT_EQ(Code, 0) << FErr;
                EXPECT_EQ(FErr, "");
                EXPECT_NO_THROW(OpenBackOfficeStore(Store, TBackOfficeStoreUse::bsuCommand)
                                    ->RequireAccount(SETTINGS_EMAIL));
                EXPECT_EQ(Service.Terminate(), 0);
            }
            EXPECT_FALSE(MadeInHome());
            for (const std::string &Part : Case.Secret)
                for (const std::string &Shown :
                     {Out, FErr, Service.StandardOutput(), Service.StandardError()})
                    EXPECT_EQ(Shown.find(Part), std::string::npos) << Shown;
            std::filesystem::remove_all(FDir.Path() + "data");
            std::filesystem::remove_all(FDir.Path() + "service/.local");
            unlink(FFile.c_str());
        }
    }
}

// A store text mistyped each way people mistype one, on the command line, through the settings
// file and for serve: libpq's own parser reads it first, and the refusal names the kind of
// mistake, showing of the text only where the store is and as whom, never four letters of the
// password in a row; libpq's words about the connection have the text's other values taken out.
TEST_F(TServiceSettingsTest, AStoreTextShowsOnlyWhatLibpqReadsAsNotSecret)
{
    const TTestBackOfficeService Certificates;
    const std::string Unreadable = "is not a connection text libpq can read: give key=value words";
    const std::string NoPort = " has a port that is not a number: a URI's port follows its host";
    const std::string InPgpass = "Give the PostgreSQL password in ~/.pgpass, not in --store.";
    const std::string NotAStore = "--store is not sqlite:PATH or postgresql:CONNINFO";
    const std::string FileWithPassword = "--store is a file name holding a password";
    const struct {
        const char *Form;
        std::string Store;
        std::string Secret;
        std::string Refusal; // a piece of the one line refusing it
    } Cases[] = {
        {"the host forgotten", "postgresql://zelko:Xy7zAb8c", "Xy7zAb8c",
         "--store postgresql:// (host zelko)" + NoPort},
        // A shell cuts "postgresql://zelko:Xy7z&Ab8c@db.invalid/x" at the unquoted "&".
        {"a URI cut at &", "postgresql://zelko:Xy7z", "Xy7z",
         "--store postgresql:// (host zelko)" + NoPort},
        {"a colon for =", "postgresql:host=localhost password:Qw9eRt2y dbname=x", "Qw9eRt2y",
         "--store postgresql:... " + Unreadable},
        {"the scheme forgotten", "password:Qw9eRt2y host=localhost dbname=x", "Qw9eRt2y",
         NotAStore},
        {"a misspelt scheme", "postgresq://zelko:Kq7wZw9e@db.invalid/zelko", "Kq7wZw9e", NotAStore},
        {"a scheme without its colon", "postgresql//zelko:Kq7wZw9e@db.invalid/zelko", "Kq7wZw9e",
         FileWithPassword},
        {"a scheme with one slash", "postgresql:/zelko:Kq7wZw9e@db.invalid/zelko", "Kq7wZw9e",
         "--store postgresql:... " + Unreadable},
        {"a file name with password=", "/srv/zelko password=Kq7w&Zw9e", "Kq7w&Zw9e",
         FileWithPassword},
        {"a URI password with \" and %", "postgresql://u:Ab1x\"Cd2y%zz@db.invalid/x",
         "Ab1x\"Cd2y%zz", "--store postgresql://... " + Unreadable},
        {"a URI password with # and ?", "postgresql://u:Gh4k#Lm5n?Op6q@db.invalid/x",
         "Gh4k#Lm5n?Op6q", InPgpass},
        {"a URI password with :, = and a backslash", "postgresql://u:Zx3c:Vb6n=Qa1z\\Ws2x@h/x",
         "Zx3c:Vb6n=Qa1z\\Ws2x", InPgpass},
        {"several hosts", "postgresql://u:Pq2wEr5t@h1:1,h2:2/x", "Pq2wEr5t", InPgpass},
        {"an IPv6 host", "postgresql://u:Pq2wEr5t@[::1]:1/x", "Pq2wEr5t", InPgpass},
        {"no user", "postgresql://:Pq2wEr5t@db.invalid/x", "Pq2wEr5t", InPgpass},
        {"?password=", "postgresql://db.invalid/x?password=Pq2wEr5t", "Pq2wEr5t", InPgpass},
        {"libpq's backslash escape", "postgresql:host=db.invalid password='Rt\\'5yUi8o'",
         "Rt'5yUi8o", InPgpass},
        {"password= and a tab", "postgresql:host=db.invalid password=\tZx3cVb6n", "Zx3cVb6n",
         InPgpass},
        {"PGPASSWORD= in the text", "postgresql:host=db.invalid PGPASSWORD=Kq7wZw9e", "Kq7wZw9e",
         "--store postgresql:... " + Unreadable},
        // libpq repeats a value it cannot take when it connects.
        {"another value libpq repeats",
         "postgresql:host=/nonexistent port=5432 dbname=x sslmode=Ts5uHy7j", "Ts5uHy7j",
         "The PostgreSQL store could not be opened: invalid sslmode value: \"[redacted]\""},
    };
    // The text as one word of the options the unit splits, in the file's double quotes.
    const auto Quoted = [](const std::string &AText, const std::string &AEscaped) {
        std::string Text;
        for (const char Char : AText)
            Text += (AEscaped.find(Char) != std::string::npos ? "\\" : "") + std::string(1, Char);
        return Text;
    };
    for (const auto &Case : Cases) {
        for (const bool InSettings : {false, true}) {
            SCOPED_TRACE(std::string(Case.Form) + (InSettings ? ", in the settings" : ""));
            const std::string Options =
                "--listen 127.0.0.1:0 --store \"" + Quoted(Case.Store, "\"\\") + "\"";
            const TServeAndCommand Run =
                ServeAndCommand(Certificates, InSettings, "\"" + Quoted(Options, "\"\\`$") + "\"",
                                "", {"--store", Case.Store});
            const TBackOfficeServiceChild &Service = *Run.Service;
            const std::string &Out = Run.Out;
            // The test's quoting gives serve the text whole.
            ASSERT_EQ(Run.ServeArgs.back(), Case.Store);
            EXPECT_NE(FCode, 0);
            EXPECT_EQ(Service.Port(), 0);
            for (const std::string &Shown : {FErr, Service.StandardError()}) {
                EXPECT_NE(Shown.find(Case.Refusal), std::string::npos) << Shown;
                EXPECT_EQ(std::count(Shown.begin(), Shown.end(), '\n'), 1) << Shown;
            }
            for (const std::string &Shown :
                 {Out, FErr, Service.StandardOutput(), Service.StandardError()})
                for (size_t At = 0; At + 4 <= Case.Secret.size(); ++At)
                    EXPECT_EQ(Shown.find(Case.Secret.substr(At, 4)), std::string::npos) << Shown;
            EXPECT_FALSE(MadeInHome());
            unlink(FFile.c_str());
        }
    }
}

// libpq reads a file a PostgreSQL setting names from the folder it runs in, which for serve is /:
// a relative one in the settings file is refused naming it, as the commands run elsewhere.
TEST_F(TServiceSettingsTest, ARelativePostgresFileInTheSettingsIsRefusedNamingIt)
{
    for (const std::string Line : {"PGPASSFILE=pgpass", "PGSERVICEFILE=pg_service.conf"}) {
        SCOPED_TRACE(Line);
        WriteFileText(FFile, Line + "\nZELKO_BACKOFFICE_OPTIONS=\"--store postgresql:dbname=x\"\n");
        WriteFileText(FDir.Path() + "pgpass", "*:*:*:*:x\n");
        EXPECT_EQ(RunBackOfficeProgram({"account", "add", "--email", SETTINGS_EMAIL}, FErr,
                                       FDir.Path(), 0,
                                       {{"HOME", FHome}, {"ZELKO_BACKOFFICE_CONF", FFile}}),
                  1);
        EXPECT_EQ(FErr, "The service's settings file " + FFile + " gives " + Line +
                            ", a path from the folder the service runs in, /: give the whole "
                            "path.\n");
    }
    // Beside a SQLite store, libpq reads nothing.
    WriteFileText(FFile, "PGPASSFILE=pgpass\nZELKO_BACKOFFICE_OPTIONS=\"--store sqlite:" +
                             FDir.Path() + "a.sqlite\"\n");
    EXPECT_EQ(RunBackOfficeProgram({"account", "add", "--email", SETTINGS_EMAIL}, FErr, FDir.Path(),
                                   0, {{"HOME", FHome}, {"ZELKO_BACKOFFICE_CONF", FFile}}),
              0)
        << FErr;
}

} // namespace

// The commands assume the unit's own defaults and command line where the settings file gives
// none: the unit file says the same.
TEST(ServiceUnitDefaults, AreTheOnesTheCommandsAssume)
{
    const std::string Unit =
        ReadFileText(std::string(ZELKO_TEST_SOURCE_DIR) +
                     "/../backoffice-service/systemd/zelko-backoffice.service.in");
    std::map<std::string, std::string> Environment;
    std::istringstream Lines(Unit);
    for (std::string Line; std::getline(Lines, Line);) {
        if (Line.rfind("Environment=", 0) != 0)
            continue;
        std::string Assignment = Line.substr(std::string("Environment=").size());
        if (Assignment.size() >= 2 && Assignment.front() == '"' && Assignment.back() == '"')
            Assignment = Assignment.substr(1, Assignment.size() - 2);
        const size_t Equals = Assignment.find('=');
        ASSERT_NE(Equals, std::string::npos) << Line;
        Environment[Assignment.substr(0, Equals)] = Assignment.substr(Equals + 1);
    }
    EXPECT_EQ(Environment.size(), 3u);
    EXPECT_NE(Unit.find(" serve --cert ${ZELKO_BACKOFFICE_CERT} --key ${ZELKO_BACKOFFICE_KEY} "
                        "$ZELKO_BACKOFFICE_OPTIONS\n"),
              std::string::npos);
    EXPECT_EQ(ServeWordsUnderUnit({}), ServeWordsUnderUnit(Environment));
}
