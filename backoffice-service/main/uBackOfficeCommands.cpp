#include "uBackOfficeCommands.h"

#include "uBackOfficeServer.h"
#include "uBookingProtocol.h"
#include "uDeploymentCommands.h"
#include "uFileFaults.h"
#include "uLanCommands.h"
#include "uMoneyText.h"
#include "uOnlineOrderCommands.h"
#include "uPosError.h"
#include "uServiceSettings.h"
#include "uSqlBackOfficeStore.h"
#include "uSystem.h"
#include "uTlsFileCheck.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

namespace {

// Each line of the usage, after "zelko-backoffice ", with the commands it shows.
struct TUsageLine {
    std::vector<std::string> Commands;
    const char *Text;
};
const TUsageLine USAGE_LINES[] = {
    {{"account add"}, "account add --email E [--store S]"},
    {{"till add"}, "till add --email E --machine-hash H --name N [--store S]"},
    {{"till list"}, "till list --email E [--store S]"},
    {{"serve"}, "serve --cert F --key F [--listen ADDRESS:PORT | [IPV6]:PORT] [--store S]"},
    {{"order add"},
     "order add --email E (--machine-hash H | --till NAME) [--file ORDER.json] [--store S]"},
    {{"order list"}, "order list --email E [--store S]"},
    {{"deploy"},
     "deploy --email E (--machine-hash H | --till NAME) "
     "(--from-till NAME | --file CONFIGURATION.json) [--store S]"},
    {{"deploy list"}, "deploy list --email E [--store S]"},
    {{"booking add"}, "booking add --email E --booking JSON [--store S]"},
    {{"sales export"}, "sales export --email E [--from yyyy-mm-dd] [--to yyyy-mm-dd] [--store S]"},
    {{"lan on", "lan rotate", "lan off"},
     "lan (on | rotate | off) --email E --group N [--store S]"},
    {{"lan show"}, "lan show --email E [--store S]"},
};
const char USAGE_STORE[] =
    "The store S is sqlite:PATH (the default, in the user's data folder), postgresql:CONNINFO or "
    "a postgresql:// URI (the password in ~/.pgpass). Without --store, every command but serve "
    "takes the --store the service's settings file /etc/zelko-backoffice/zelko-backoffice.conf "
    "gives serve, when that file is there.\n";

std::string FirstWord(const std::string &ACommand)
{
    return ACommand.substr(0, ACommand.find(' '));
}

// The known command that AWords begin with, the longest; empty when none.
std::string CommandAtStart(const std::vector<std::string> &AWords)
{
    std::string Found;
    for (const TUsageLine &Line : USAGE_LINES)
        for (const std::string &Command : Line.Commands) {
            std::string Joined;
            for (size_t Index = 0; Index < AWords.size() && Joined.size() < Command.size(); ++Index)
                Joined += (Joined.empty() ? "" : " ") + AWords[Index];
            if (Joined == Command && Command.size() > Found.size())
                Found = Command;
        }
    return Found;
}

// The usage: the lines of the command AWords name first, then those of its first word, then
// the rest.
std::string UsageText(const std::vector<std::string> &AWords)
{
    const std::string Named = CommandAtStart(AWords);
    const std::string First = AWords.empty() ? std::string() : AWords.front();
    const auto Rank = [&](const TUsageLine &ALine) {
        int Best = 2;
        for (const std::string &Command : ALine.Commands)
            Best = std::min(Best, Command == Named ? 0 : FirstWord(Command) == First ? 1 : 2);
        return Best;
    };
    std::string Text;
    for (int Wanted = 0; Wanted <= 2; ++Wanted)
        for (const TUsageLine &Line : USAGE_LINES)
            if (Rank(Line) == Wanted)
                Text += std::string(Text.empty() ? "Usage: " : "       ") + "zelko-backoffice " +
                        Line.Text + "\n";
    return Text + USAGE_STORE;
}

// Whether AName is an option the usage shows, which is never a piece of a secret.
bool IsUsageOption(const std::string &AName)
{
    for (const TUsageLine &Line : USAGE_LINES) {
        const std::string Text = Line.Text;
        for (size_t At = Text.find(AName + " "); At != std::string::npos;
             At = Text.find(AName + " ", At + 1))
            if (At > 0 && std::string_view(" [(").find(Text[At - 1]) != std::string_view::npos)
                return true;
    }
    return false;
}

// The refusal of ACount words or options that may be pieces of a store text split at its
// blanks, as systemd and the shell split an unquoted one: counted, never shown, as any of them
// may be a piece of a password. AOne is "A word" or "An option", AMany its plural.
std::string NotShownRefusal(size_t ACount, const std::string &AOne, const std::string &AMany)
{
    const bool One = ACount == 1;
    return (One ? AOne + " was" : std::to_string(ACount) + " " + AMany + " were") +
           " not understood and not shown, as " + (One ? "it" : "they") +
           " may be part of a store text: give a store text with blanks in quotes.";
}

// An option whose value the command cannot take: its one-line reason, exit code 2.
struct TOptionRefused {
    std::string Message;
};

// An option with its value, as a refusal begins: the value left out when it may be a piece of
// a store text split at its blanks.
std::string OptionAndValue(const std::string &AName, const std::string &AValue)
{
    return MayBeginStoreText(AValue) ? "The value of " + AName : AName + " " + AValue;
}

// The whole text of a file a command reads; AWhat names it in the error.
std::string ReadCommandFile(const std::string &AFile, const std::string &AWhat)
{
    std::string Text;
    if (const int Error = ReadWholeFile(AFile, Text); Error != 0)
        throw EPosError(FileReadFailure("The " + AWhat + " file " + AFile, Error));
    return Text;
}

// The store in the user's data folder, which a use that may make the store makes.
std::string DefaultStore(TBackOfficeStoreUse AUse)
{
    std::string Data = EnvironmentVariable("XDG_DATA_HOME");
    if (Data.empty() || Data.front() != '/')
        Data = EnvironmentVariable("HOME") + "/.local/share";
    const std::string Folder = Data + "/zelko-backoffice";
    if (AUse != TBackOfficeStoreUse::bsuCommand)
        ForceDirectories(Folder);
    return "sqlite:" + Folder + "/backoffice.sqlite";
}

// A new account code: 128 random bits as 32 lower-case hex digits.
std::string NewAccountCode()
{
    unsigned char Bytes[16];
    if (RAND_bytes(Bytes, sizeof Bytes) != 1)
        throw EPosError("No account code could be made: the system gave no randomness.");
    static const char DIGITS[] = "0123456789abcdef";
    std::string Code;
    for (const unsigned char Byte : Bytes) {
        Code += DIGITS[Byte >> 4];
        Code += DIGITS[Byte & 0x0F];
    }
    OPENSSL_cleanse(Bytes, sizeof Bytes);
    return Code;
}

// "ADDRESS:PORT", or "[IPV6]:PORT" as URLs write an IPv6 address with its port.
bool SplitListen(const std::string &AText, TBackOfficeServerOptions &AOptions)
{
    const size_t Colon = AText.rfind(':');
    if (Colon == std::string::npos || Colon == 0)
        return false;
    std::string Address = AText.substr(0, Colon);
    if (Address.front() == '[') {
        if (Address.size() < 3 || Address.back() != ']')
            return false;
        Address = Address.substr(1, Address.size() - 2);
    } else if (Address.find(':') != std::string::npos) {
        return false;
    }
    const std::string Port = AText.substr(Colon + 1);
    if (Port.empty() || Port.size() > 5 ||
        Port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int Number = std::stoi(Port);
    if (Number > 65535)
        return false;
    AOptions.Address = Address;
    AOptions.Port = static_cast<uint16_t>(Number);
    return true;
}

int Serve(IBackOfficeStore &AStore, const TBackOfficeServerOptions &AOptions,
          TBackOfficeListener AListener, std::ostream &AOut, std::ostream &AErr)
{
    // SIGTERM and SIGINT are taken by one thread, so the server stops between requests.
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Every connection is a descriptor: as many as this user may have.
    rlimit Limit{};
    if (getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur < Limit.rlim_max) {
        Limit.rlim_cur = Limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &Limit);
    }
    // For tests only: holds each sync open before its commit, so a test can end the service
    // inside a transaction.
    const std::string Pause = EnvironmentVariable("ZELKO_TEST_PAUSE_BEFORE_COMMIT_MS");
    if (auto *Sql = dynamic_cast<TSqlBackOfficeStore *>(&AStore); Sql && !Pause.empty())
        Sql->SetPauseBeforeCommitForTests(std::chrono::milliseconds(std::stoi(Pause)));
    // Before listening: the syncs find a database connection each for as many as the service
    // serves at once, instead of opening their own, each a new database process with nothing
    // cached, just when the service is busiest (after a start, or at the lunch peak).
    AStore.OpenConnections(BackOfficeWorkerCount());
    std::mutex LogLock;
    TBackOfficeServer Server(AStore, AOptions, [&](const std::string &ALine) {
        std::lock_guard<std::mutex> Guard(LogLock);
        AErr << ALine << std::endl;
    });
    Server.Bind(std::move(AListener));
    AOut << "Listening on " << Server.Endpoint() << "." << std::endl;
    std::thread Waiter([&] {
        int Signal = 0;
        sigwait(&Signals, &Signal);
        Server.Stop();
    });
    Server.Run();
    // Run ended by the signal, or by a failure: the waiter is released either way.
    pthread_kill(Waiter.native_handle(), SIGTERM);
    Waiter.join();
    AErr << "Stopped." << std::endl;
    return 0;
}

// A "yyyy-mm-dd" option that is a day of the calendar; empty when not given.
void CheckDateOption(const std::string &AName, const std::string &AText)
{
    if (AText.empty())
        return;
    bool Digits = AText.size() == 10 && AText[4] == '-' && AText[7] == '-';
    for (size_t Index = 0; Digits && Index < AText.size(); ++Index)
        Digits = Index == 4 || Index == 7 || (AText[Index] >= '0' && AText[Index] <= '9');
    if (Digits) {
        const int Year = std::stoi(AText.substr(0, 4));
        const int Month = std::stoi(AText.substr(5, 2));
        const int Day = std::stoi(AText.substr(8, 2));
        static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
        if (Month >= 1 && Month <= 12 && Day >= 1 &&
            Day <= DAYS[Month - 1] + (Month == 2 && Leap ? 1 : 0))
            return;
    }
    throw TOptionRefused{OptionAndValue(AName, AText) +
                         " is not a day of the calendar (yyyy-mm-dd)."};
}

// A --machine-hash option, when given, must be what `zelko-till-identity show` printed.
void CheckMachineHashOption(const std::string &AText)
{
    if (!AText.empty() && !IsTillMachineHash(TrimText(AText)))
        throw TOptionRefused{OptionAndValue("--machine-hash", AText) +
                             " is not a machine hash: give the 64 hexadecimal digits "
                             "`zelko-till-identity show` prints on the till."};
}

// One JSON line per till of the account.
void ListTills(IBackOfficeStore &AStore, const std::string &AEmailKey, std::ostream &AOut)
{
    for (const TListedTill &Till : AStore.TillsOf(AEmailKey)) {
        const nlohmann::ordered_json Line = {{"till_name", Till.Name},
                                             {"machine_hash", Till.MachineHash},
                                             {"last_sync_at", Till.LastSyncAt}};
        AOut << Line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    AOut.flush();
}

// One JSON line per current sale of the account whose sale date is within the days given.
void ExportSales(IBackOfficeStore &AStore, const std::string &AEmailKey, const std::string &AFrom,
                 const std::string &ATo, std::ostream &AOut)
{
    for (const TExportedRow &Row : AStore.CurrentRows(AEmailKey, "sale")) {
        nlohmann::ordered_json Sale = nlohmann::ordered_json::parse(Row.Body, nullptr, false);
        if (Sale.is_discarded())
            continue;
        const auto Date = Sale.find("sale_datetime");
        const std::string Day =
            Date != Sale.end() && Date->is_string() ? Date->get<std::string>().substr(0, 10) : "";
        if ((!AFrom.empty() && Day < AFrom) || (!ATo.empty() && Day > ATo))
            continue;
        nlohmann::ordered_json Line = nlohmann::ordered_json::object();
        Line["till_name"] = Row.TillName;
        Line["received_at"] = Row.ReceivedAt;
        Line["sale"] = std::move(Sale);
        AOut << Line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    AOut.flush();
}

// A usage error of one line, which the usage follows; exit code 2.
struct TUsageError {
    std::string Message;
};

// The command AWords name; throws TUsageError naming the first word of them no command takes,
// or every word after a whole command. Only the first AShownWords may be shown: a refusal of
// any word after them counts the words it refuses instead.
std::string CommandOf(const std::vector<std::string> &AWords, size_t AShownWords)
{
    if (AWords.empty())
        throw TUsageError{"Missing command."};
    const auto NotShown = [&AWords](size_t AFrom) {
        return TUsageError{NotShownRefusal(AWords.size() - AFrom, "A word", "words")};
    };
    const std::string Command = CommandAtStart(AWords);
    if (Command.empty()) {
        bool Known = false;
        for (const TUsageLine &Line : USAGE_LINES)
            for (const std::string &Named : Line.Commands)
                Known = Known || FirstWord(Named) == AWords.front();
        if (!Known && AShownWords == 0)
            throw NotShown(0);
        if (!Known)
            throw TUsageError{"Unknown command " + AWords.front() + "."};
        if (AWords.size() == 1)
            throw TUsageError{"Missing word after " + AWords.front() + "."};
        if (AShownWords <= 1)
            throw NotShown(1);
        throw TUsageError{"Unknown word " + AWords[1] + "."};
    }
    const size_t Taken = static_cast<size_t>(std::count(Command.begin(), Command.end(), ' ')) + 1;
    if (AWords.size() > Taken) {
        if (AWords.size() > AShownWords)
            throw NotShown(Taken);
        std::string Names;
        for (size_t Index = Taken; Index < AWords.size(); ++Index)
            Names += (Names.empty() ? "" : ", ") + AWords[Index];
        throw TUsageError{(AWords.size() - Taken == 1 ? "Unknown word " : "Unknown words ") +
                          Names + "."};
    }
    return Command;
}

// A command line's --options, each taken by name by the command that runs; what is wrong with
// them is named in one line, an option the command does not take before one it misses.
class TCommandOptions {
public:
    // AShown: whether a refusal may show AName, which is not a piece of a store text.
    void Add(const std::string &AName, const std::string &AValue, bool AShown)
    {
        if (!AShown)
            FNotShown.insert(AName);
        if (FValues.count(AName))
            Refuse(AShown ? "Option " + AName + " is given twice."
                          : NotShownRefusal(1, "An option", "options"));
        FValues[AName] = AValue;
        FOrder.push_back(AName);
    }
    // Kept for Check: a command line that is wrong before any command reads it.
    void Refuse(const std::string &AMessage)
    {
        if (FRefusal.empty())
            FRefusal = AMessage;
    }
    bool Given(const std::string &AName) const { return FValues.count(AName) != 0; }
    // The value, or empty when not given.
    std::string Take(const std::string &AName)
    {
        FTaken.insert(AName);
        const auto Found = FValues.find(AName);
        return Found == FValues.end() ? std::string() : Found->second;
    }
    // The value of an option the command cannot go without; a blank one counts as missing.
    std::string Need(const std::string &AName)
    {
        const std::string Value = Take(AName);
        if (TrimText(Value).empty())
            Missing("Missing option " + AName + ".");
        return Value;
    }
    // Exactly one of two options, both taken already.
    void NeedOneOf(const std::string &AFirst, const std::string &AFirstValue,
                   const std::string &ASecond, const std::string &ASecondValue)
    {
        if (AFirstValue.empty() && ASecondValue.empty())
            Missing("Missing option " + AFirst + " or " + ASecond + ".");
        else if (!AFirstValue.empty() && !ASecondValue.empty())
            Missing("Give " + AFirst + " or " + ASecond + ", not both.");
    }
    // Throws TUsageError when anything is wrong, once the command has taken its options.
    void Check() const
    {
        if (!FRefusal.empty())
            throw TUsageError{FRefusal};
        std::vector<std::string> Unknown;
        bool Shown = true;
        for (const std::string &Name : FOrder)
            if (!FTaken.count(Name)) {
                Unknown.push_back(Name);
                Shown = Shown && !FNotShown.count(Name);
            }
        if (!Shown)
            throw TUsageError{NotShownRefusal(Unknown.size(), "An option", "options")};
        if (!Unknown.empty()) {
            std::string Names;
            for (const std::string &Name : Unknown)
                Names += (Names.empty() ? "" : ", ") + Name;
            throw TUsageError{(Unknown.size() == 1 ? "Unknown option " : "Unknown options ") +
                              Names + "."};
        }
        if (!FMissing.empty())
            throw TUsageError{FMissing};
    }

private:
    void Missing(const std::string &AMessage)
    {
        if (FMissing.empty())
            FMissing = AMessage;
    }

    std::map<std::string, std::string> FValues;
    std::vector<std::string> FOrder;
    std::set<std::string> FTaken;
    std::set<std::string> FNotShown;
    std::string FRefusal;
    std::string FMissing;
};

// A command line as every command reads it: its words, how many of them a refusal may show,
// each --option with the word after it, and whether --help or -h was given.
struct TCommandLine {
    std::vector<std::string> Words;
    size_t ShownWords = 0;
    TCommandOptions Options;
    bool Help = false;
};

// From the first argument that may begin a store text on (--store, or a word that looks like
// one), every argument may be a piece of it, split at its blanks: a refusal shows none but the
// usage's own options and a SQLite file joined to --store by "=".
TCommandLine ReadCommandLine(const std::vector<std::string> &AArgs)
{
    TCommandLine Line;
    bool InStore = false;
    for (size_t Index = 0; Index < AArgs.size(); ++Index) {
        const std::string &Arg = AArgs[Index];
        InStore = InStore || Arg.rfind("--store", 0) == 0 || MayBeginStoreText(Arg);
        // A SQLite file's name is shown, unless it holds a password.
        const bool Shown = !InStore || IsUsageOption(Arg) ||
                           (Arg.rfind("--store=sqlite:", 0) == 0 &&
                            BackOfficeStoreTextFault(Arg.substr(std::strlen("--store="))).empty());
        if (Arg == "--help" || Arg == "-h") {
            Line.Help = true;
        } else if (Arg.rfind("--", 0) != 0) {
            Line.Words.push_back(Arg);
            Line.ShownWords += InStore ? 0 : 1;
        } else if (Index + 1 >= AArgs.size()) {
            Line.Options.Refuse(Shown ? "Option " + Arg + " has no value."
                                      : NotShownRefusal(1, "An option", "options"));
        } else {
            const std::string &Value = AArgs[++Index];
            Line.Options.Add(Arg, Value, Shown);
            InStore = InStore || MayBeginStoreText(Value);
        }
    }
    return Line;
}

// serve's own options, once its --store is taken; throws TUsageError or TOptionRefused where
// serve refuses them.
TBackOfficeServerOptions TakeServeOptions(TCommandOptions &AOptions)
{
    TBackOfficeServerOptions Server;
    Server.CertificateFile = AOptions.Need("--cert");
    Server.KeyFile = AOptions.Need("--key");
    const std::string Listen = AOptions.Take("--listen");
    AOptions.Check();
    if (!Listen.empty() && !SplitListen(Listen, Server))
        throw TOptionRefused{OptionAndValue("--listen", Listen) +
                             " is not ADDRESS:PORT (an IPv6 address in brackets: [::]:443)."};
    return Server;
}

// The store a command uses without --store: the one serve takes under its unit, its command
// line built from the service's settings file and read by serve's own rules, reached with the
// file's every setting in the environment, as systemd gives them to serve: PostgreSQL's, and
// HOME and XDG_DATA_HOME, which place the store in the home and libpq's own files (~/.pgpass).
// Where there is no such file (or one systemd passes over) the user's own, as the service's is
// then; a file whose command line serve would refuse is refused, naming the file.
std::string ServiceStore(TBackOfficeStoreUse AUse)
{
    const std::string File = ServiceSettingsFile();
    std::map<std::string, std::string> Settings;
    if (!ReadServiceSettings(File, Settings))
        return DefaultStore(AUse);
    const std::string Named = "The service's settings file " + File;
    TCommandLine Serve = ReadCommandLine(ServeWordsUnderUnit(Settings));
    if (Serve.Help)
        throw EPosError(Named + " gives serve --help, with which it serves nothing.");
    const bool StoreGiven = Serve.Options.Given("--store");
    const std::string Store = Serve.Options.Take("--store");
    try {
        CommandOf(Serve.Words, Serve.ShownWords);
        TakeServeOptions(Serve.Options);
    } catch (const TUsageError &Refused) {
        throw EPosError(Named + " gives serve a command line it refuses: " + Refused.Message);
    } catch (const TOptionRefused &Refused) {
        throw EPosError(Named + " gives serve a command line it refuses: " + Refused.Message);
    }
    if (const std::string Fault = StoreGiven ? BackOfficeStoreTextFault(Store) : ""; !Fault.empty())
        throw EPosError(Named + " names no store the commands can use: " + Fault);
    // The unit runs serve in /, where the service's user may not write.
    const std::string Path = StoreGiven ? SqliteStorePath(Store) : std::string();
    const auto Relative = [&](const std::string &AGiven) {
        return EPosError(Named + " gives " + AGiven +
                         ", a path from the folder the service runs in, /: give the whole path.");
    };
    if (!Path.empty() && Path.front() != '/')
        throw Relative("--store " + Store);
    // A home from / would be another for the commands, wherever they run: the store in it, or
    // libpq's files.
    if (const auto Home = Settings.find("HOME");
        Home != Settings.end() && Path.empty() &&
        (Home->second.empty() || Home->second.front() != '/'))
        throw Relative("HOME=" + Home->second);
    // libpq reads the files these name from the folder it runs in.
    static const char *const PG_FILES[] = {"PGPASSFILE", "PGSERVICEFILE", "PGSYSCONFDIR",
                                           "PGSSLCERT",  "PGSSLKEY",      "PGSSLROOTCERT",
                                           "PGSSLCRL",   "PGSSLCRLDIR"};
    for (const char *Name : PG_FILES)
        if (const auto File = Settings.find(Name); File != Settings.end() && StoreGiven &&
                                                   Path.empty() && !File->second.empty() &&
                                                   File->second.front() != '/')
            throw Relative(File->first + "=" + File->second);
    for (const auto &[Name, Value] : Settings)
        setenv(Name.c_str(), Value.c_str(), 1);
    return StoreGiven ? Store : DefaultStore(AUse);
}

} // namespace

int RunBackOfficeCommand(int AArgCount, const char *const *AArgs, std::ostream &AOut,
                         std::ostream &AErr)
{
    TCommandLine Line = ReadCommandLine(
        std::vector<std::string>(AArgs + std::min(AArgCount, 1), AArgs + AArgCount));
    const std::vector<std::string> &Words = Line.Words;
    TCommandOptions &Options = Line.Options;
    if (Line.Help) {
        AOut << UsageText(Words) << std::flush;
        return 0;
    }
    const bool StoreGiven = Options.Given("--store");
    const std::string Store = Options.Take("--store");
    const auto Open = [&](TBackOfficeStoreUse AUse) {
        auto Opened =
            OpenBackOfficeStore(StoreGiven                                ? Store
                                : AUse == TBackOfficeStoreUse::bsuService ? DefaultStore(AUse)
                                                                          : ServiceStore(AUse),
                                AUse);
        // On standard error, so that standard output stays what the command gives: a store
        // made where the service does not look is seen at once.
        if (const std::string Made = Opened->MadeStore(); !Made.empty())
            AErr << "Made a new store: " << Made << "." << std::endl;
        return Opened;
    };
    try {
        const std::string Command = CommandOf(Words, Line.ShownWords);
        // Before anything is read or made: a mistyped scheme names no file to create.
        if (const std::string Fault = StoreGiven ? BackOfficeStoreTextFault(Store) : "";
            !Fault.empty())
            throw TOptionRefused{Fault};
        if (Command == "account add") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            Options.Check();
            auto Opened = Open(TBackOfficeStoreUse::bsuNewOrCommand);
            std::string Code = NewAccountCode();
            Opened->AddAccount(Email, Sha256Hex(Code));
            AOut << "Account code (shown once; give it to the till): " << Code << std::endl;
            OPENSSL_cleanse(Code.data(), Code.size());
            return 0;
        }
        if (Command == "till add") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            const std::string Hash = BackOfficeMachineHashKey(Options.Need("--machine-hash"));
            const std::string Name = TrimText(Options.Need("--name"));
            Options.Check();
            CheckMachineHashOption(Hash);
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            // The other commands name a till by its name: two of one name could not be told
            // apart.
            for (const TListedTill &Till : Opened->TillsOf(Email))
                if (Till.Name == Name)
                    throw EPosError("The account has a till named \"" + Name + "\" already.");
            Opened->AddTill(Email, Hash, Name);
            AOut << "Till added." << std::endl;
            return 0;
        }
        if (Command == "till list") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            Options.Check();
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            ListTills(*Opened, Email, AOut);
            return 0;
        }
        if (Command == "order add") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            const std::string Hash = Options.Take("--machine-hash");
            const std::string Name = Options.Take("--till");
            const std::string File = Options.Take("--file");
            Options.NeedOneOf("--machine-hash", Hash, "--till", Name);
            Options.Check();
            CheckMachineHashOption(Hash);
            std::string Order;
            if (File.empty())
                Order.assign(std::istreambuf_iterator<char>(std::cin), {});
            else
                Order = ReadCommandFile(File, "order");
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            AddOnlineOrder(*Opened, Email, Hash.empty() ? Name : Hash, Order, AOut);
            return 0;
        }
        if (Command == "order list") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            Options.Check();
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            ListOnlineOrders(*Opened, Email, AOut);
            return 0;
        }
        if (Command == "deploy") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            const std::string Hash = Options.Take("--machine-hash");
            const std::string Name = Options.Take("--till");
            const std::string FromTill = Options.Take("--from-till");
            const std::string File = Options.Take("--file");
            Options.NeedOneOf("--machine-hash", Hash, "--till", Name);
            Options.NeedOneOf("--from-till", FromTill, "--file", File);
            Options.Check();
            CheckMachineHashOption(Hash);
            const std::string Values = File.empty() ? "" : ReadCommandFile(File, "configuration");
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            AddDeployment(*Opened, Email, Hash.empty() ? Name : Hash, FromTill, Values, AOut);
            return 0;
        }
        if (Command == "deploy list") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            Options.Check();
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            Opened->RequireAccount(Email);
            ListDeployments(*Opened, Email, AOut);
            return 0;
        }
        if (Command == "booking add") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            const std::string Booking = Options.Need("--booking");
            Options.Check();
            CheckBookingToAdd(Booking);
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            const TAddedBooking Added = Opened->AddBooking(Email, Booking);
            AOut << "Booking " << Added.Id << (Added.Replaced ? " replaced." : " added.")
                 << std::endl;
            return 0;
        }
        if (Command == "sales export") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            const std::string From = Options.Take("--from");
            const std::string To = Options.Take("--to");
            Options.Check();
            CheckDateOption("--from", From);
            CheckDateOption("--to", To);
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            Opened->RequireAccount(Email);
            ExportSales(*Opened, Email, From, To, AOut);
            return 0;
        }
        if (Command == "lan on" || Command == "lan rotate" || Command == "lan off") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            const std::string GroupText = Options.Need("--group");
            Options.Check();
            const int64_t Group = ReadLanTillGroup(GroupText);
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            if (Command == "lan on")
                StartLanExchange(*Opened, Email, Group, AOut);
            else if (Command == "lan rotate")
                RotateLanExchangeKey(*Opened, Email, Group, AOut);
            else
                StopLanExchange(*Opened, Email, Group, AOut);
            return 0;
        }
        if (Command == "lan show") {
            const std::string Email = BackOfficeEmailKey(Options.Need("--email"));
            Options.Check();
            auto Opened = Open(TBackOfficeStoreUse::bsuCommand);
            Opened->RequireAccount(Email);
            ShowLanExchanges(*Opened, Email, AOut);
            return 0;
        }
        if (Command == "serve") {
            TBackOfficeServerOptions Server = TakeServeOptions(Options);
            // A mistake in the files, or an address it cannot listen on, is named before a
            // store is opened, or made.
            CheckTlsFiles(Server.CertificateFile, Server.KeyFile);
            TBackOfficeListener Listener(Server.Address, Server.Port);
            auto Opened = Open(TBackOfficeStoreUse::bsuService);
            return Serve(*Opened, Server, std::move(Listener), AOut, AErr);
        }
    } catch (const TUsageError &Usage) {
        AErr << Usage.Message << "\n" << UsageText(Words);
        return 2;
    } catch (const std::invalid_argument &Error) {
        // A usage error that says what was wrong says only that.
        AErr << Error.what() << std::endl;
        return 2;
    } catch (const TOptionRefused &Refused) {
        AErr << Refused.Message << std::endl;
        return 2;
    } catch (const std::exception &Error) {
        AErr << Error.what() << std::endl;
        return 1;
    }
    AErr << UsageText(Words);
    return 2;
}
