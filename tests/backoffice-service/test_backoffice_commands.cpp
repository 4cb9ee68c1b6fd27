// The zelko-backoffice commands as an operator meets them: each refusal in one line with an
// exit code that is not 0, the tills of an account, why an order still waits, the listen
// address and its failures, and the log line of a till the service does not know; on each
// store engine (PostgreSQL where the test run provides one).
#include "uBackOfficeCommands.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServiceFixture.h"
#include "uMoneyText.h"
#include "uSystem.h"
#include "uTestCertificates.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/pem.h>
#include <pqxx/pqxx>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TCommandJson = nlohmann::ordered_json;
const char COMMANDS_EMAIL[] = "owner@example.com";
const char COMMANDS_HASH[] = "2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae";
const char COMMANDS_NOBODY[] = "nobody@example.com";
const char COMMANDS_NO_ACCOUNT[] = "There is no account with this e-mail address.\n";
// The smallest order and booking the till takes, as the README gives them.
const char COMMANDS_ORDER[] =
    R"({"order_key": "A1", "bill": {}, "lines": [{"product_name": "Burger", "qty": 1, )"
    R"("unit_price": 12.0}]})";
const char COMMANDS_BOOKING[] =
    R"({"status": "CONFIRMED", "name": "Ada Lovelace", "starts_at": "2026-12-12T19:30:00Z", )"
    R"("party_size": 2, "currency_code": "GBP", "items": []})";

class TBackOfficeCommandsTest : public TServiceAccountTest {
protected:
    TBackOfficeCommandsTest() : TServiceAccountTest(COMMANDS_EMAIL, COMMANDS_HASH) {}

    // A file holding AText, for the commands that read one.
    std::string File(const std::string &AText, const std::string &AName = "input.json")
    {
        const std::string Path = FDir.Path() + AName;
        WriteFileText(Path, AText);
        return Path;
    }
    // The "waiting" text `order list` gives the one order queued.
    std::string Waiting()
    {
        EXPECT_EQ(Command({"order", "list", "--email", COMMANDS_EMAIL}), 0) << FErr;
        const TCommandJson Line = TCommandJson::parse(FOut);
        return Line.value("waiting", "");
    }

    TTempDir FDir;
};

TEST_P(TBackOfficeCommandsTest, EveryRefusalIsOneLineAndAnExitCodeThatIsNotZero)
{
    const std::string Order = File(COMMANDS_ORDER);
    const struct {
        std::vector<std::string> Args;
        int Code;
        std::string Message;
    } Cases[] = {
        // An account that does not exist, on every command that names one.
        {{"order", "list", "--email", COMMANDS_NOBODY}, 1, COMMANDS_NO_ACCOUNT},
        {{"deploy", "list", "--email", COMMANDS_NOBODY}, 1, COMMANDS_NO_ACCOUNT},
        {{"sales", "export", "--email", COMMANDS_NOBODY}, 1, COMMANDS_NO_ACCOUNT},
        {{"lan", "show", "--email", COMMANDS_NOBODY}, 1, COMMANDS_NO_ACCOUNT},
        {{"till", "list", "--email", COMMANDS_NOBODY}, 1, COMMANDS_NO_ACCOUNT},
        {{"till", "add", "--email", COMMANDS_NOBODY, "--machine-hash", std::string(64, 'e'),
          "--name", "X"},
         1,
         COMMANDS_NO_ACCOUNT},
        {{"order", "add", "--email", COMMANDS_NOBODY, "--till", "Front till", "--file", Order},
         1,
         COMMANDS_NO_ACCOUNT},
        {{"deploy", "--email", COMMANDS_NOBODY, "--till", "Front till", "--file",
          File(R"({"till_name":"Front"})", "configuration.json")},
         1,
         COMMANDS_NO_ACCOUNT},
        {{"booking", "add", "--email", COMMANDS_NOBODY, "--booking", COMMANDS_BOOKING},
         1,
         COMMANDS_NO_ACCOUNT},
        {{"lan", "on", "--email", COMMANDS_NOBODY, "--group", "1"}, 1, COMMANDS_NO_ACCOUNT},
        {{"lan", "rotate", "--email", COMMANDS_NOBODY, "--group", "1"}, 1, COMMANDS_NO_ACCOUNT},
        {{"lan", "off", "--email", COMMANDS_NOBODY, "--group", "1"}, 1, COMMANDS_NO_ACCOUNT},
        // Days that are not on the calendar.
        {{"sales", "export", "--email", COMMANDS_EMAIL, "--from", "2026-13-45"},
         2,
         "--from 2026-13-45 is not a day of the calendar (yyyy-mm-dd).\n"},
        {{"sales", "export", "--email", COMMANDS_EMAIL, "--to", "2025-02-29"},
         2,
         "--to 2025-02-29 is not a day of the calendar (yyyy-mm-dd).\n"},
        {{"sales", "export", "--email", COMMANDS_EMAIL, "--from", "2026-1-05"},
         2,
         "--from 2026-1-05 is not a day of the calendar (yyyy-mm-dd).\n"},
        // A machine hash not as the till prints it, wherever one is given.
        {{"till", "add", "--email", COMMANDS_EMAIL, "--machine-hash", "62f1", "--name", "Bar"},
         2,
         "--machine-hash 62f1 is not a machine hash: give the 64 hexadecimal digits "
         "`zelko-till-identity show` prints on the till.\n"},
        {{"till", "add", "--email", COMMANDS_EMAIL, "--machine-hash", std::string(64, 'g'),
          "--name", "Bar"},
         2,
         "--machine-hash " + std::string(64, 'g') +
             " is not a machine hash: give the 64 hexadecimal digits `zelko-till-identity show` "
             "prints on the till.\n"},
        {{"order", "add", "--email", COMMANDS_EMAIL, "--machine-hash", "Front till", "--file",
          Order},
         2,
         "--machine-hash Front till is not a machine hash: give the 64 hexadecimal digits "
         "`zelko-till-identity show` prints on the till.\n"},
        // A folder where a file is wanted.
        {{"order", "add", "--email", COMMANDS_EMAIL, "--till", "Front till", "--file", FDir.Path()},
         1,
         "The order file " + FDir.Path() + " is a folder, not a file.\n"},
        {{"deploy", "--email", COMMANDS_EMAIL, "--till", "Front till", "--file", FDir.Path()},
         1,
         "The configuration file " + FDir.Path() + " is a folder, not a file.\n"},
        // A second till of a name the account has.
        {{"till", "add", "--email", COMMANDS_EMAIL, "--machine-hash", std::string(64, 'e'),
          "--name", " Front till "},
         1,
         "The account has a till named \"Front till\" already.\n"},
        // A listen address that is not one.
        {{"serve", "--cert", "c.pem", "--key", "k.pem", "--listen", "[::1:8443"},
         2,
         "--listen [::1:8443 is not ADDRESS:PORT (an IPv6 address in brackets: [::]:443).\n"},
        {{"serve", "--cert", "c.pem", "--key", "k.pem", "--listen", "::1:8443"},
         2,
         "--listen ::1:8443 is not ADDRESS:PORT (an IPv6 address in brackets: [::]:443).\n"},
        {{"serve", "--cert", "c.pem", "--key", "k.pem", "--listen", "0.0.0.0:70000"},
         2,
         "--listen 0.0.0.0:70000 is not ADDRESS:PORT (an IPv6 address in brackets: [::]:443).\n"},
        // A value that may be a piece of a store text is not repeated.
        {{"sales", "export", "--email", COMMANDS_EMAIL, "--from", "zelko:Pw3xQr5t@db"},
         2,
         "The value of --from is not a day of the calendar (yyyy-mm-dd).\n"},
        {{"serve", "--cert", "c.pem", "--key", "k.pem", "--listen", "password=Pw3xQr5t"},
         2,
         "The value of --listen is not ADDRESS:PORT (an IPv6 address in brackets: [::]:443).\n"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        EXPECT_EQ(Command(Case.Args), Case.Code);
        EXPECT_EQ(FErr, Case.Message);
        EXPECT_EQ(FOut, "");
    }
    // Nothing was added by any of them; a leap day is a day.
    EXPECT_EQ(Command({"till", "list", "--email", COMMANDS_EMAIL}), 0);
    EXPECT_EQ(std::count(FOut.begin(), FOut.end(), '\n'), 1) << FOut;
    EXPECT_EQ(Command({"sales", "export", "--email", COMMANDS_EMAIL, "--from", "2024-02-29"}), 0)
        << FErr;
}

TEST_P(TBackOfficeCommandsTest, TillListShowsEachTillWithItsHashAndLastSync)
{
    ASSERT_EQ(Command({"till", "add", "--email", COMMANDS_EMAIL, "--machine-hash",
                       UpperText(std::string(64, 'b')), "--name", "Bar till"}),
              0)
        << FErr;
    ASSERT_EQ(Sync()["ok"], true);
    ASSERT_EQ(Command({"till", "list", "--email", " Owner@Example.com"}), 0) << FErr;
    std::istringstream Lines(FOut);
    std::string Line;
    std::vector<TCommandJson> Tills;
    while (std::getline(Lines, Line))
        Tills.push_back(TCommandJson::parse(Line));
    ASSERT_EQ(Tills.size(), 2u) << FOut;
    EXPECT_EQ(Tills[0]["till_name"], "Front till");
    EXPECT_EQ(Tills[0]["machine_hash"], COMMANDS_HASH);
    EXPECT_EQ(Tills[0]["last_sync_at"].get<std::string>().size(), 20u) << FOut;
    EXPECT_EQ(Tills[1], TCommandJson({{"till_name", "Bar till"},
                                      {"machine_hash", std::string(64, 'b')},
                                      {"last_sync_at", ""}}));
}

// What the till would refuse on import is refused when it is queued, with the till's reason.
TEST_P(TBackOfficeCommandsTest, OrdersAndBookingsTheTillWouldRefuseAreNotTaken)
{
    const std::string TillSays = "The till would refuse the order: ";
    const struct {
        const char *Order;
        std::string Message;
    } Orders[] = {
        {R"({"order_key":"A1"})", TillSays + "The online order has no bill details."},
        {R"({"order_key":"A1","bill":[]})", TillSays + "The online order has no bill details."},
        {R"({"order_key":"A1","bill":{}})", TillSays + "The online order has no line list."},
        {R"({"order_key":"A1","bill":{},"lines":[]})", TillSays + "The online order has no lines."},
        {R"({"order_key":"A1","bill":{},"lines":[{"qty":0}]})",
         TillSays + "An online order line has an invalid quantity."},
        {R"({"order_key":"A1","bill":{},"lines":[{"modifiers":[1]}]})",
         TillSays + "An online order modifier is invalid."},
        {R"({"order_key":"A1","bill":{},"lines":[{}],"tenders":[{"amount":-1}]})",
         TillSays + "An online order tender has an invalid amount."},
        {R"({"order_key":"A1","bill":{"total_pence":5},"lines":[{}]})",
         TillSays + "The online order exact totals are invalid."},
        {R"({"order_key":"A1","currency":"XYZ","bill":{},"lines":[{}]})",
         TillSays + "The online order currency is unsupported."},
        {R"({"order_key":"A1","bill":{},"lines":[{}],"kitchen_messages":[{"message":[]}]})",
         TillSays + "The online order value \"message\" is not a text."},
    };
    for (const auto &Case : Orders) {
        SCOPED_TRACE(Case.Order);
        EXPECT_EQ(Command({"order", "add", "--email", COMMANDS_EMAIL, "--till", "Front till",
                           "--file", File(Case.Order)}),
                  1);
        EXPECT_EQ(FErr, Case.Message + "\n");
    }
    EXPECT_TRUE(FService->ListedOrders(COMMANDS_EMAIL).empty());

    const TCommandJson Valid = TCommandJson::parse(COMMANDS_BOOKING);
    const auto With = [&Valid](const char *AKey, const TCommandJson &AValue) {
        TCommandJson Booking = Valid;
        if (AValue.is_null())
            Booking.erase(AKey);
        else
            Booking[AKey] = AValue;
        return Booking.dump();
    };
    const TCommandJson Item = {
        {"plu_code", "SOUP"}, {"quantity", 2}, {"tax_rate", 0.2}, {"unit_price_pence", 450}};
    TCommandJson NoProduct = Item;
    NoProduct.erase("plu_code");
    TCommandJson BadTax = Item;
    BadTax["tax_rate"] = 20;
    const struct {
        std::string Booking;
        const char *Message;
    } Bookings[] = {
        {R"({"status":"CONFIRMED"})", "The booking has no \"name\" text."},
        {With("status", nullptr),
         "The booking has no \"status\" text (CONFIRMED for a party that may arrive)."},
        {With("starts_at", "2026-02-30T19:30:00Z"),
         "The booking's \"starts_at\" is not a date and time (yyyy-mm-ddThh:mm:ssZ)."},
        {With("starts_at", "tonight"),
         "The booking's \"starts_at\" is not a date and time (yyyy-mm-ddThh:mm:ssZ)."},
        {With("party_size", 0), "The booking's \"party_size\" is not a whole number from 1."},
        {With("party_size", "2"), "The booking's \"party_size\" is not a whole number from 1."},
        {With("currency_code", "XYZ"),
         "The booking's \"currency_code\" is not a currency the till supports."},
        {With("deposit_paid_pence", -1), "Invalid booking deposit."},
        {With("items", nullptr),
         "Booking items are missing: give \"items\", an empty list for none."},
        {With("items", TCommandJson::array({1})), "Invalid booking item."},
        {With("items", TCommandJson::array({NoProduct})),
         "A booking item names no product: give its \"plu_code\" or \"product_id\"."},
        {With("items", TCommandJson::array({BadTax})),
         "Invalid booking item price, quantity or tax."},
    };
    for (const auto &Case : Bookings) {
        SCOPED_TRACE(Case.Booking);
        EXPECT_EQ(Command({"booking", "add", "--email", COMMANDS_EMAIL, "--booking", Case.Booking}),
                  1);
        EXPECT_EQ(FErr, std::string(Case.Message) + "\n");
    }
    std::vector<std::string> Stored;
    TBackOfficeTill Till;
    ASSERT_TRUE(FService->Store().FindTill(COMMANDS_EMAIL, COMMANDS_HASH, Till));
    EXPECT_EQ(FService->Store().BookingsOfTill(Till.Id, Stored), Till.AccountId);
    EXPECT_TRUE(Stored.empty());

    // The smallest of each is taken.
    EXPECT_EQ(Command({"order", "add", "--email", COMMANDS_EMAIL, "--till", "Front till", "--file",
                       File(COMMANDS_ORDER)}),
              0)
        << FErr;
    EXPECT_EQ(Command({"booking", "add", "--email", COMMANDS_EMAIL, "--booking",
                       With("items", TCommandJson::array({Item}))}),
              0)
        << FErr;
}

TEST_P(TBackOfficeCommandsTest, AQueuedOrderSaysWhyItWaitsFromWhatTheTillLastReported)
{
    ASSERT_EQ(Command({"order", "add", "--email", COMMANDS_EMAIL, "--till", "Front till", "--file",
                       File(COMMANDS_ORDER)}),
              0)
        << FErr;
    const std::string Rule =
        "The till takes orders only while daily reconciliation is on and its till is open";
    EXPECT_EQ(Waiting(), Rule + "; the till has not synced yet.");
    // A till that does not say.
    Sync();
    EXPECT_EQ(Waiting(), Rule + "; it takes this one with its next sync if so.");
    const auto Report = [this](bool AEnabled, bool AOpen) {
        Sync({{"reconciliation_enabled", AEnabled}, {"reconciliation_open", AOpen}});
    };
    Report(false, false);
    const std::string Off = Waiting();
    EXPECT_EQ(Off.rfind(Rule + "; at its last sync (", 0), 0u) << Off;
    EXPECT_NE(Off.find(") daily reconciliation was off."), std::string::npos) << Off;
    Report(true, false);
    EXPECT_NE(Waiting().find(") its till was not open."), std::string::npos);
    // A sync that says nothing of it leaves what the last one said.
    Sync();
    EXPECT_NE(Waiting().find(") its till was not open."), std::string::npos);
    Report(true, true);
    EXPECT_EQ(Waiting().rfind("The till takes it with its next sync: at its last sync (", 0), 0u);

    // Once the till reports on it, it no longer waits.
    Sync({{"online_order_acknowledgements",
           {{{"order_key", "A1"}, {"status", "RECEIVED"}, {"local_bill_id", 1}}}}});
    ASSERT_EQ(Command({"order", "list", "--email", COMMANDS_EMAIL}), 0);
    EXPECT_FALSE(TCommandJson::parse(FOut).contains("waiting")) << FOut;
}

INSTANTIATE_TEST_SUITE_P(Engines, TBackOfficeCommandsTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

// A command line the command cannot take says what is wrong with it, in one line before the
// usage: a word no command takes, an option the command does not take before one it misses.
TEST(BackOfficeCommandLine, AMissingOrUnknownOptionIsNamedBeforeTheUsage)
{
    TTempDir Dir;
    const std::string Store = "sqlite:" + Dir.Path() + "store.sqlite";
    const struct {
        std::vector<std::string> Args;
        const char *Line;
    } Cases[] = {
        {{"till", "add", "--email", COMMANDS_EMAIL, "--name", "Bar"},
         "Missing option --machine-hash."},
        {{"lan", "on", "--email", COMMANDS_EMAIL}, "Missing option --group."},
        {{"booking", "add", "--email", " ", "--booking", "{}"}, "Missing option --email."},
        {{"deploy", "--email", COMMANDS_EMAIL, "--file", "x.json"},
         "Missing option --machine-hash or --till."},
        {{"deploy", "--email", COMMANDS_EMAIL, "--till", "Bar", "--from-till", "Front", "--file",
          "x.json"},
         "Give --from-till or --file, not both."},
        {{"deploy", "--email", COMMANDS_EMAIL, "--till", "Bar", "--fil", "x.json"},
         "Unknown option --fil."},
        {{"deploy", "--till", "Bar", "--file", "x.json", "--group", "1"},
         "Unknown option --group."},
        {{"order", "list", "--email", COMMANDS_EMAIL, "--foo", "1", "--bar", "2"},
         "Unknown options --foo, --bar."},
        {{"till", "list", "--email", COMMANDS_EMAIL, "--email", COMMANDS_EMAIL},
         "Option --email is given twice."},
        {{"till", "list", "--store", Store, "--email"}, "Option --email has no value."},
        {{"acount", "add", "--email", COMMANDS_EMAIL}, "Unknown command acount."},
        {{"till", "lst", "--email", COMMANDS_EMAIL}, "Unknown word lst."},
        {{"till", "list", "all", "--email", COMMANDS_EMAIL}, "Unknown word all."},
        {{"deploy", "lst", "--email", COMMANDS_EMAIL}, "Unknown word lst."},
        {{"order", "list", "now", "later", "--email", COMMANDS_EMAIL}, "Unknown words now, later."},
        {{"lan", "--email", COMMANDS_EMAIL}, "Missing word after lan."},
        // Words and options after a store text may be pieces of its password: counted only.
        {{"till", "list", "--email", COMMANDS_EMAIL, "--store", "postgresql:host=db", "password",
          "=", "Kq7"},
         "3 words were not understood and not shown, as they may be part of a store text: give a "
         "store text with blanks in quotes."},
        {{"till", "list", "--email", COMMANDS_EMAIL, "--store=postgresql://u:Kq7", "Zw9@db/x"},
         "An option was not understood and not shown, as it may be part of a store text: give a "
         "store text with blanks in quotes."},
        {{"--email", COMMANDS_EMAIL}, "Missing command."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        std::vector<const char *> Argv = {"zelko-backoffice"};
        for (const std::string &Arg : Case.Args)
            Argv.push_back(Arg.c_str());
        if (Case.Args.back() != "--email") {
            Argv.push_back("--store");
            Argv.push_back(Store.c_str());
        }
        std::ostringstream Out, Err;
        EXPECT_EQ(RunBackOfficeCommand(static_cast<int>(Argv.size()), Argv.data(), Out, Err), 2);
        EXPECT_EQ(Out.str(), "");
        const std::string Text = Err.str();
        const size_t LineEnd = Text.find('\n');
        ASSERT_NE(LineEnd, std::string::npos) << Text;
        EXPECT_EQ(Text.substr(0, LineEnd), Case.Line);
        EXPECT_EQ(Text.find("Usage: zelko-backoffice ", LineEnd + 1), LineEnd + 1) << Text;
    }
    // None of them made a store.
    EXPECT_FALSE(FileExists(Dir.Path() + "store.sqlite"));
}

// --help or -h, alone or anywhere after a command, prints the whole usage on standard output
// with that command's lines first, and does nothing else.
TEST(BackOfficeCommandLine, HelpPrintsTheUsageWithTheCommandsOwnLinesFirst)
{
    TTempDir Dir;
    const std::string Store = "sqlite:" + Dir.Path() + "store.sqlite";
    const auto Run = [&Store](std::vector<std::string> AArgs, std::string &AOut) {
        AArgs.push_back("--store");
        AArgs.push_back(Store);
        std::vector<const char *> Argv = {"zelko-backoffice"};
        for (const std::string &Arg : AArgs)
            Argv.push_back(Arg.c_str());
        std::ostringstream Out, Err;
        const int Code = RunBackOfficeCommand(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
        AOut = Out.str();
        EXPECT_EQ(Err.str(), "");
        return Code;
    };
    const auto SortedLines = [](const std::string &AText) {
        std::vector<std::string> Lines;
        std::istringstream Stream(AText);
        for (std::string Line; std::getline(Stream, Line);)
            Lines.push_back(TrimText(Line.rfind("Usage:", 0) == 0 ? Line.substr(6) : Line));
        std::sort(Lines.begin(), Lines.end());
        return Lines;
    };
    std::string Whole;
    ASSERT_EQ(Run({"--help"}, Whole), 0);
    const std::string Usage = "Usage: zelko-backoffice ";
    EXPECT_EQ(Whole.rfind(Usage + "account add --email E", 0), 0u) << Whole;
    const struct {
        std::vector<std::string> Args;
        const char *First;
        const char *Second;
    } Cases[] = {
        {{"-h"}, "account add ", "till add "},
        {{"till", "list", "--help"}, "till list ", "till add "},
        {{"account", "add", "-h", "--email", COMMANDS_EMAIL}, "account add ", "till add "},
        {{"lan", "rotate", "--group", "1", "-h"}, "lan (on | rotate | off) ", "lan show "},
        {{"deploy", "list", "--foo", "1", "-h"}, "deploy list ", "deploy --email "},
        {{"till", "-h", "lst"}, "till add ", "till list "},
        {{"acount", "--help"}, "account add ", "till add "},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        std::string Out;
        EXPECT_EQ(Run(Case.Args, Out), 0);
        EXPECT_EQ(SortedLines(Out), SortedLines(Whole));
        EXPECT_EQ(Out.rfind(Usage + Case.First, 0), 0u) << Out;
        EXPECT_EQ(Out.find("\n       zelko-backoffice " + std::string(Case.Second)), Out.find('\n'))
            << Out;
    }
    EXPECT_FALSE(FileExists(Dir.Path() + "store.sqlite"));
}

// A listening socket on the loopback address of AFamily (AF_INET or AF_INET6); its port.
int ListenOnLoopbackForServe(int AFamily, uint16_t &APort)
{
    const int Socket = socket(AFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage Address{};
    socklen_t Length = sizeof(sockaddr_in);
    if (AFamily == AF_INET6) {
        auto &Ipv6 = reinterpret_cast<sockaddr_in6 &>(Address);
        Ipv6.sin6_family = AF_INET6;
        Ipv6.sin6_addr = in6addr_loopback;
        Length = sizeof Ipv6;
    } else {
        auto &Ipv4 = reinterpret_cast<sockaddr_in &>(Address);
        Ipv4.sin_family = AF_INET;
        Ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    if (Socket < 0 || bind(Socket, reinterpret_cast<sockaddr *>(&Address), Length) != 0 ||
        listen(Socket, 1) != 0 ||
        getsockname(Socket, reinterpret_cast<sockaddr *>(&Address), &Length) != 0) {
        if (Socket >= 0)
            close(Socket);
        return -1;
    }
    APort = ntohs(AFamily == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(Address).sin6_port
                                      : reinterpret_cast<sockaddr_in &>(Address).sin_port);
    return Socket;
}

// The user a permission case runs as: nobody when the test runs as root, who reads and writes
// any file, else the test's own user (0: no change); and that user's name.
uid_t UserWithoutRights(std::string &AName)
{
    const uid_t User = geteuid() == 0 ? 65534 : 0;
    const passwd *Entry = getpwuid(User == 0 ? geteuid() : User);
    AName = Entry ? Entry->pw_name : "";
    return User;
}

// The test service's certificate and key in a folder every user may use, readable by the user
// a permission case runs as.
struct TServeFiles {
    TServeFiles()
    {
        chmod(Dir.Path().c_str(), 0777);
        Certificate = Copied(Service.CertificateFile(), "server.pem");
        Key = Copied(Service.KeyFile(), "server.key");
    }
    std::string Copied(const std::string &AFrom, const std::string &AName) const
    {
        const std::string Path = Dir.Path() + AName;
        WriteFileText(Path, ReadFileText(AFrom));
        chmod(Path.c_str(), 0644);
        return Path;
    }

    TTestBackOfficeService Service;
    TTempDir Dir;
    std::string Certificate;
    std::string Key;
};

// --store takes sqlite:PATH, postgresql:CONNINFO, a libpq URI whole or a bare path; anything
// else that begins as a scheme, or a scheme with nothing after it, is refused in one line
// before a file is made where the command runs, and PostgreSQL's reason for not connecting is
// one line too. A command that makes a store says which, with its full path.
TEST(BackOfficeStoreOption, OnlyTheTwoSchemesOrAPathMakeAStore)
{
    // A text that names no store is not repeated: it may be a mistyped connection text.
    const std::string NotAStore = "--store is not sqlite:PATH or postgresql:CONNINFO (a file name "
                                  "with a colon goes after sqlite:, a connection text after "
                                  "postgresql:).\n";
    const std::string NoServer =
        "The PostgreSQL store could not be opened: connection to server on socket "
        "\"/nonexistent/.s.PGSQL.5432\" failed: No such file or directory: Is the server running "
        "locally and accepting connections on that socket?\n";
    // FOLDER/ stands for the folder the command runs in.
    const std::string Made = "Made a new store: FOLDER/";
    const struct {
        std::string Store;
        int Code;
        std::string Err;
        std::vector<std::string> Made;
    } Cases[] = {
        {"sqlite:shop.db", 0, Made + "shop.db.\n", {"shop.db"}},
        {"sqlite:c:d.db", 0, Made + "c:d.db.\n", {"c:d.db"}},
        {"./a:b.db", 0, Made + "a:b.db.\n", {"a:b.db"}},
        {"plain.db", 0, Made + "plain.db.\n", {"plain.db"}},
        {"postgresql:host=/nonexistent port=5432 dbname=x", 1, NoServer, {}},
        // libpq reads a URI itself: the socket named in it is the one it tried.
        {"postgresql:///x?host=/nonexistent&port=5432", 1, NoServer, {}},
        {"postgres:///x?host=/nonexistent&port=5432", 1, NoServer, {}},
        {"postgres:dbname=zelko", 2, NotAStore, {}},
        {"mysql://root@localhost/zelko", 2, NotAStore, {}},
        {"sqlit:shop.db", 2, NotAStore, {}},
        // A password is never shown, whatever else is wrong.
        {"postgresq://zelko:secret@db.example/zelko", 2, NotAStore, {}},
        {"postgre://zelko:my@secret@db.example/zelko", 2, NotAStore, {}},
        {"postgress:host=db.example password=secret dbname=zelko", 2, NotAStore, {}},
        {"postgresq://db.example/zelko?Password = secret&user=zelko", 2, NotAStore, {}},
        {"dbname=zelko password='a secret'",
         2,
         "--store is a file name holding a password: a PostgreSQL store begins with "
         "postgresql:, and its password goes in ~/.pgpass.\n",
         {}},
        {"", 2, "--store is empty: give sqlite:PATH or postgresql:CONNINFO.\n", {}},
        {"sqlite:", 2, "--store sqlite: has no file name.\n", {}},
        {"postgresql:", 2, "--store postgresql: has no connection text.\n", {}},
        {"postgresql: ", 2, "--store postgresql: has no connection text.\n", {}},
        {"postgresql://", 2, "--store postgresql:// has no connection text.\n", {}},
        {"postgres://", 2, "--store postgres:// has no connection text.\n", {}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Store);
        TTempDir Folder;
        std::string Err;
        EXPECT_EQ(RunBackOfficeProgram(
                      {"account", "add", "--email", COMMANDS_EMAIL, "--store", Case.Store}, Err,
                      Folder.Path()),
                  Case.Code);
        std::string Expected = Case.Err;
        if (const size_t At = Expected.find("FOLDER/"); At != std::string::npos)
            Expected.replace(At, 6, std::filesystem::canonical(Folder.Path()).string());
        EXPECT_EQ(Err, Expected);
        EXPECT_EQ(Err.find("secret"), std::string::npos);
        std::vector<std::string> Made;
        for (const auto &Entry : std::filesystem::directory_iterator(Folder.Path()))
            Made.push_back(Entry.path().filename().string());
        EXPECT_EQ(Made, Case.Made);
    }
}

// A store text with a password however mistyped, on the command line or in the service's
// settings file, with --store before it or joined to it by "=", is refused without showing any
// part of the password (Kq7 and Zw9), whatever refuses it: the store, libpq or the command line.
TEST(BackOfficeStoreOption, NoMistypedStoreTextShowsItsPassword)
{
    const char *const Stores[] = {
        "postgresql://zelko:Kq7Zw9@db.invalid/zelko",
        "postgresql:/zelko:Kq7Zw9@db.invalid/zelko",
        "postgresql: //zelko:Kq7Zw9@db.invalid/zelko",
        "postgresql//zelko:Kq7Zw9@db.invalid/zelko",
        "postgresql:zelko:Kq7Zw9@db.invalid/zelko",
        "postgresq://zelko:Kq7@Zw9@db.invalid/zelko",
        "postgresql://zelko:Kq7'Zw9@db.invalid/zelko",
        "postgresql:host=db.invalid password=Kq7&Zw9 dbname=zelko",
        "postgresql:host=db.invalid password='Kq7 Zw9' dbname=zelko",
        "postgresql://db.invalid/zelko?password=Kq7&Zw9",
        "postgresql:host=db.invalid PGPASSWORD=Kq7Zw9",
        "/srv/zelko password=Kq7&Zw9",
    };
    TTempDir Dir;
    const std::string File = Dir.Path() + "zelko-backoffice.conf";
    const std::string Home = EnvironmentVariable("HOME");
    setenv("HOME", Dir.Path().c_str(), 1);
    setenv("ZELKO_BACKOFFICE_CONF", File.c_str(), 1);
    for (const std::string Store : Stores)
        for (const bool InSettings : {false, true})
            for (const std::string Option : {"--store ", "--store="}) {
                SCOPED_TRACE(Store + (InSettings ? " in the settings, " : ", ") + Option);
                std::vector<std::string> Args = {"zelko-backoffice", "account", "add", "--email",
                                                 COMMANDS_EMAIL};
                if (InSettings)
                    WriteFileText(File, "ZELKO_BACKOFFICE_OPTIONS=\"" + Option + Store + "\"\n");
                else if (Option == "--store ")
                    Args.insert(Args.end(), {"--store", Store});
                else
                    Args.push_back(Option + Store);
                std::vector<const char *> Pointers;
                for (const std::string &Arg : Args)
                    Pointers.push_back(Arg.c_str());
                std::ostringstream Out;
                std::ostringstream Err;
                EXPECT_NE(RunBackOfficeCommand(static_cast<int>(Pointers.size()), Pointers.data(),
                                               Out, Err),
                          0);
                for (const char *Part : {"Kq7", "Zw9"}) {
                    EXPECT_EQ(Out.str().find(Part), std::string::npos) << Out.str();
                    EXPECT_EQ(Err.str().find(Part), std::string::npos) << Err.str();
                }
                unlink(File.c_str());
            }
    setenv("HOME", Home.c_str(), 1);
    unsetenv("ZELKO_BACKOFFICE_CONF");
    EXPECT_FALSE(PathExists(Dir.Path() + ".local"));
}

// A libpq URI opens the database it names, as every PostgreSQL tool would, and the command
// that made the store there says so; `postgresql:` with nothing after makes nothing in the
// database libpq would take without a name.
TEST(BackOfficeStoreOption, PostgresUrisOpenTheDatabaseTheyName)
{
    for (const std::string Scheme : {"postgresql://", "postgres://"}) {
        SCOPED_TRACE(Scheme);
        const std::string Store = FreshPostgresStore();
        if (Store.empty())
            GTEST_SKIP() << "This run has no PostgreSQL.";
        const std::string Database = Store.substr(Store.find('=') + 1);
        std::string Out, Err;
        ASSERT_EQ(RunBackOfficeCommandOn(Scheme + "/" + Database,
                                         {"account", "add", "--email", COMMANDS_EMAIL}, Out, Err),
                  0)
            << Err;
        EXPECT_EQ(Err.rfind("Made a new store: the PostgreSQL database " + Database + " on ", 0),
                  0u)
            << Err;
        EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
        // The account is in that database, and a second command finds the store made.
        EXPECT_NO_THROW(OpenBackOfficeStore(Store)->RequireAccount(COMMANDS_EMAIL));
        EXPECT_EQ(RunBackOfficeCommandOn(Scheme + "/" + Database,
                                         {"till", "list", "--email", COMMANDS_EMAIL}, Out, Err),
                  0);
        EXPECT_EQ(Err, "");
    }
    std::string Out, Err;
    EXPECT_EQ(RunBackOfficeCommandOn("postgresql:", {"account", "add", "--email", COMMANDS_EMAIL},
                                     Out, Err),
              2);
    EXPECT_EQ(Err, "--store postgresql: has no connection text.\n");
    pqxx::connection Default("");
    pqxx::nontransaction Work(Default);
    EXPECT_TRUE(Work.exec("SELECT to_regclass('accounts')")[0][0].is_null());
}

// Bracketed IPv6 listens; a listen that fails says why: the address in use, or a port below
// 1024 without the right to it.
TEST(BackOfficeListen, BracketedIpv6ListensAndAFailureSaysWhy)
{
    TServeFiles Files;
    const TTempDir &Dir = Files.Dir;
    const std::string &Certificate = Files.Certificate;
    const std::string &Key = Files.Key;
    const std::vector<std::string> Serve = {"serve",
                                            "--cert",
                                            Certificate,
                                            "--key",
                                            Key,
                                            "--store",
                                            "sqlite:" + Dir.Path() + "store.sqlite",
                                            "--listen"};
    uint16_t Port = 0;
    const int Taken = ListenOnLoopbackForServe(AF_INET6, Port);
    if (Taken < 0)
        GTEST_SKIP() << "This machine has no IPv6 loopback.";
    std::string Err;
    std::vector<std::string> Args = Serve;
    Args.push_back("[::1]:" + std::to_string(Port));
    EXPECT_EQ(RunBackOfficeProgram(Args, Err), 1);
    EXPECT_EQ(Err, "The service could not listen on [::1]:" + std::to_string(Port) +
                       ": the address is in use by another program.\n");
    close(Taken);

    // The same address free: it listens.
    TBackOfficeServerOptions Options;
    Options.CertificateFile = Certificate;
    Options.KeyFile = Key;
    Options.Address = "::1";
    Options.Port = 0;
    auto Store = OpenBackOfficeStore("sqlite:" + Dir.Path() + "other.sqlite");
    TBackOfficeServer Server(*Store, Options, [](const std::string &) {});
    Server.Bind();
    EXPECT_NE(Server.Port(), 0);

    // Port 444 as a user without the right to it, on a store of its own.
    Args = Serve;
    Args[6] = "sqlite:" + Dir.Path() + "unprivileged.sqlite";
    Args.push_back("127.0.0.1:444");
    const uid_t Nobody = 65534;
    EXPECT_EQ(RunBackOfficeProgram(Args, Err, "", geteuid() == 0 ? Nobody : 0), 1);
    EXPECT_EQ(Err, "The service could not listen on 127.0.0.1:444: permission denied: a port "
                   "below 1024 needs root or CAP_NET_BIND_SERVICE.\n");
    EXPECT_FALSE(PathExists(Dir.Path() + "unprivileged.sqlite"));
}

// A serve that cannot listen says so before it opens a store: a failed start makes no store
// file and no lock beside it.
TEST(BackOfficeListen, AStartThatCannotListenMakesNoStore)
{
    TServeFiles Files;
    uint16_t Port = 0;
    const int Taken = ListenOnLoopbackForServe(AF_INET, Port);
    ASSERT_GE(Taken, 0);
    std::string Name;
    const uid_t User = UserWithoutRights(Name);
    const struct {
        std::string Listen;
        uid_t User;
        std::string Why;
    } Cases[] = {
        {"127.0.0.1:" + std::to_string(Port), 0, "the address is in use by another program"},
        {"127.0.0.1:444", User,
         "permission denied: a port below 1024 needs root or CAP_NET_BIND_SERVICE"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Listen);
        const std::string Store = Files.Dir.Path() + "store.sqlite";
        std::string Err;
        EXPECT_EQ(RunBackOfficeProgram({"serve", "--cert", Files.Certificate, "--key", Files.Key,
                                        "--listen", Case.Listen, "--store", "sqlite:" + Store},
                                       Err, "", Case.User),
                  1);
        EXPECT_EQ(Err, "The service could not listen on " + Case.Listen + ": " + Case.Why + ".\n");
        EXPECT_FALSE(PathExists(Store));
        EXPECT_FALSE(PathExists(Store + ".lock"));
    }
    close(Taken);
}

// A SQLite store in a folder the user may not write is named as that permission, with the
// user: one the command would make, and one there already, whose journal and lock go beside it.
TEST(BackOfficeStoreFolder, AFolderTheUserMayNotWriteIsNamedWithTheUser)
{
    TServeFiles Files;
    std::string Name;
    const uid_t User = UserWithoutRights(Name);
    const std::string Folder = Files.Dir.Path() + "closed";
    ASSERT_TRUE(ForceDirectories(Folder));
    const std::string Existing = Folder + "/existing.sqlite";
    // Made while the folder is open, readable and writable by anyone.
    OpenBackOfficeStore("sqlite:" + Existing, TBackOfficeStoreUse::bsuNewOrCommand)
        ->AddAccount(BackOfficeEmailKey(COMMANDS_EMAIL), Sha256Hex("code"));
    chmod(Existing.c_str(), 0666);
    chmod(Folder.c_str(), 0555);
    const std::string New = Folder + "/new.sqlite";
    const std::string MayNot =
        " the user " + Name + " may not write in its folder " + Folder + ".\n";
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } Cases[] = {
        {{"account", "add", "--email", COMMANDS_EMAIL, "--store", "sqlite:" + New},
         "The store " + New + " cannot be made:" + MayNot},
        {{"serve", "--cert", Files.Certificate, "--key", Files.Key, "--listen", "127.0.0.1:0",
          "--store", "sqlite:" + New},
         "The store " + New + " cannot be made:" + MayNot},
        {{"till", "list", "--email", COMMANDS_EMAIL, "--store", "sqlite:" + Existing},
         "The store " + Existing + " cannot be opened:" + MayNot},
        {{"serve", "--cert", Files.Certificate, "--key", Files.Key, "--listen", "127.0.0.1:0",
          "--store", "sqlite:" + Existing},
         "The store " + Existing + " cannot be opened:" + MayNot},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        std::string Err;
        EXPECT_EQ(RunBackOfficeProgram(Case.Args, Err, "", User), 1);
        EXPECT_EQ(Err, Case.Err);
    }
    std::vector<std::string> Left;
    for (const auto &Entry : std::filesystem::directory_iterator(Folder))
        Left.push_back(Entry.path().filename().string());
    EXPECT_EQ(Left, std::vector<std::string>{"existing.sqlite"});
    chmod(Folder.c_str(), 0755);
}

// A file a command reads and cannot is named with the cause: missing, or not readable by the
// user the command runs as; nothing is made before.
TEST(BackOfficeCommandFiles, AFileTheCommandCannotReadIsNamedWithItsCause)
{
    TTempDir Dir;
    chmod(Dir.Path().c_str(), 0777);
    std::string Name;
    const uid_t User = UserWithoutRights(Name);
    const std::string Order = Dir.Path() + "order.json";
    WriteFileText(Order, COMMANDS_ORDER);
    chmod(Order.c_str(), 0600);
    const std::string Missing = Dir.Path() + "missing.json";
    const std::string Store = "sqlite:" + Dir.Path() + "store.sqlite";
    const struct {
        std::vector<std::string> Args;
        uid_t User;
        std::string Err;
    } Cases[] = {
        {{"order", "add", "--email", COMMANDS_EMAIL, "--till", "Front till", "--file", Order},
         User,
         "The order file " + Order + " is not readable by the user " + Name + ".\n"},
        {{"order", "add", "--email", COMMANDS_EMAIL, "--till", "Front till", "--file", Missing},
         0,
         "The order file " + Missing + " does not exist.\n"},
        {{"deploy", "--email", COMMANDS_EMAIL, "--till", "Front till", "--file", Order},
         User,
         "The configuration file " + Order + " is not readable by the user " + Name + ".\n"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        std::vector<std::string> Args = Case.Args;
        Args.push_back("--store");
        Args.push_back(Store);
        std::string Err;
        EXPECT_EQ(RunBackOfficeProgram(Args, Err, "", Case.User), 1);
        EXPECT_EQ(Err, Case.Err);
        EXPECT_FALSE(PathExists(Dir.Path() + "store.sqlite"));
    }
}

// A serve that cannot start TLS names the file and why, in one line: a file missing, one the
// service's user cannot read, the two swapped, one that holds the other of the two or neither,
// a key sealed with a passphrase, a key of another certificate; and a certificate no till
// takes: expired, not valid yet, or for another name.
TEST(BackOfficeServeTls, EachMistakeInTheFilesIsNamedWithItsFile)
{
    TTestBackOfficeService Certificates;
    TTempDir Dir;
    chmod(Dir.Path().c_str(), 0777);
    const auto Written = [&Dir](const std::string &AName, const std::string &AText) {
        const std::string Path = Dir.Path() + AName;
        WriteFileText(Path, AText);
        chmod(Path.c_str(), 0644);
        return Path;
    };
    const std::string Certificate =
        Written("server.pem", ReadFileText(Certificates.CertificateFile()));
    const std::string Key = Written("server.key", ReadFileText(Certificates.KeyFile()));
    const TTestServerCertificate &OtherName =
        TestServerCertificate("other.example.com", TTestAuthority::taTrusted);
    const std::string Other = Written("other.key", OtherName.KeyPem);
    const std::string OtherCertificate = Written("other.pem", OtherName.CertificatePem);
    // 2020-01-01 to 2021-01-01, and 2099-01-01 to 2100-01-01.
    const TTestServerCertificate &Expired =
        TestServerCertificate(BACKOFFICE_HOST, TTestAuthority::taTrusted, {1577836800, 1609459200});
    const TTestServerCertificate &Early =
        TestServerCertificate(BACKOFFICE_HOST, TTestAuthority::taTrusted, {4070908800, 4102444800});
    const std::string ExpiredCertificate = Written("expired.pem", Expired.CertificatePem);
    const std::string ExpiredKey = Written("expired.key", Expired.KeyPem);
    const std::string EarlyCertificate = Written("early.pem", Early.CertificatePem);
    const std::string EarlyKey = Written("early.key", Early.KeyPem);
    const std::string Neither = Written("notes.txt", "Not a PEM file.\n");
    const std::string Missing = Dir.Path() + "missing.key";
    std::string SealedPem;
    {
        BIO *Memory = BIO_new(BIO_s_mem());
        const char Passphrase[] = "passphrase";
        ASSERT_EQ(PEM_write_bio_PKCS8PrivateKey(
                      Memory, TestServerCertificate(BACKOFFICE_HOST, TTestAuthority::taTrusted).Key,
                      EVP_aes_256_cbc(), Passphrase, sizeof Passphrase - 1, nullptr, nullptr),
                  1);
        char *Data = nullptr;
        const long Length = BIO_get_mem_data(Memory, &Data);
        SealedPem.assign(Data, static_cast<size_t>(Length));
        BIO_free(Memory);
    }
    const std::string Sealed = Written("sealed.key", SealedPem);
    // Root reads a file of any mode: as root, the case runs as nobody on a key only root may
    // read.
    const std::string Locked = Written("locked.key", ReadFileText(Certificates.KeyFile()));
    const uid_t Reader = geteuid() == 0 ? 65534 : 0;
    chmod(Locked.c_str(), geteuid() == 0 ? 0600 : 0000);
    const passwd *ReaderEntry = getpwuid(Reader == 0 ? geteuid() : Reader);
    ASSERT_NE(ReaderEntry, nullptr);
    const std::string ReaderName = ReaderEntry->pw_name;

    const struct {
        std::string Certificate;
        std::string Key;
        uid_t User;
        std::string Line;
    } Cases[] = {
        {Certificate, Missing, 0, "The file given as --key, " + Missing + ", does not exist."},
        {Missing, Key, 0, "The file given as --cert, " + Missing + ", does not exist."},
        {Certificate, Locked, Reader,
         "The file given as --key, " + Locked + ", is not readable by the user " + ReaderName +
             "."},
        {Key, Certificate, 0,
         "The files given as --cert and --key are swapped: " + Key + " holds a private key and " +
             Certificate + " a certificate."},
        {Key, Key, 0,
         "The file given as --cert, " + Key + ", holds a private key, not a certificate."},
        {Certificate, Certificate, 0,
         "The file given as --key, " + Certificate + ", holds a certificate, not a private key."},
        {Certificate, Neither, 0,
         "The file given as --key, " + Neither +
             ", holds neither a certificate nor a private key in PEM form."},
        {Neither, Key, 0,
         "The file given as --cert, " + Neither +
             ", holds neither a certificate nor a private key in PEM form."},
        {Certificate, Sealed, 0,
         "The file given as --key, " + Sealed +
             ", holds a private key sealed with a passphrase; the service needs the key without "
             "one."},
        {Certificate, Other, 0,
         "The private key in " + Other + " (--key) is not the key of the certificate in " +
             Certificate + " (--cert)."},
        {ExpiredCertificate, ExpiredKey, 0,
         "The certificate in " + ExpiredCertificate +
             " (--cert) expired on 2021-01-01 00:00:00 UTC: no till takes it."},
        {EarlyCertificate, EarlyKey, 0,
         "The certificate in " + EarlyCertificate +
             " (--cert) is not valid until 2099-01-01 00:00:00 UTC: no till takes it before "
             "then."},
        {OtherCertificate, Other, 0,
         "The certificate in " + OtherCertificate +
             " (--cert) does not name backoffice.zelko-epos.com, the name the tills connect to: "
             "no till takes it."},
    };
    int Store = 0;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Line);
        std::string Err;
        const std::string StoreFile = Dir.Path() + "store" + std::to_string(++Store) + ".sqlite";
        EXPECT_EQ(
            RunBackOfficeProgram({"serve", "--cert", Case.Certificate, "--key", Case.Key,
                                  "--listen", "127.0.0.1:0", "--store", "sqlite:" + StoreFile},
                                 Err, "", Case.User),
            1);
        EXPECT_EQ(Err, Case.Line + "\n");
        // Named before a store is made.
        EXPECT_FALSE(PathExists(StoreFile));
    }
}

// A till the service does not know is logged with where it came from and the machine hash it
// gave, never its code.
TEST(BackOfficeListen, AnUnknownIdentityIsLoggedWithItsAddressAndMachineHash)
{
    TTestBackOfficeService Service;
    const std::string Code = Service.AddAccountAndTill(COMMANDS_EMAIL, COMMANDS_HASH);
    const std::string Stranger(64, 'f');
    const TCommandJson Request = {{"action", "sync"},
                                  {"email", COMMANDS_EMAIL},
                                  {"account_code", Code},
                                  {"machine_hash", Stranger}};
    std::string Response;
    std::string Error;
    ASSERT_TRUE(Service.TillPost()("/api/backoffice-sync.php", Request.dump(), Response, Error))
        << Error;
    EXPECT_EQ(TCommandJson::parse(Response)["ok"], false);
    bool Logged = false;
    for (const std::string &Line : Service.LogLines()) {
        EXPECT_EQ(Line.find(Code), std::string::npos) << Line;
        Logged = Logged ||
                 (Line.rfind("refused a request: the identity was not recognised (machine hash \"" +
                                 Stranger + "\")",
                             0) == 0 &&
                  Line.find(" from 127.0.0.1") != std::string::npos);
    }
    EXPECT_TRUE(Logged) << testing::PrintToString(Service.LogLines());
}

} // namespace
