// The lenient JSON reader under each leniency it is used with: the configuration and online
// order readers, which convert and raise, and the typed readers of LAN payloads and bookings,
// which read anything else as the default.
#include "uConfigJson.h"
#include "uJsonRead.h"
#include "uOnlineOrderJson.h"
#include "uPosError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

namespace {

using TJson = nlohmann::ordered_json;

// The two typed leniencies differ only in their real-number rule. Under jrWhole, a real without a
// fraction, such as "w" at 4.0, reads as the whole number 4. Under jrRefused it gives the default.
// Neither raises, so a typed read never answers "!".
const TJsonLeniency TYPED_WHOLE_REALS{nullptr, "", false, false, TJsonLeniency::jrWhole, false};
const TJsonLeniency TYPED_NO_REALS{nullptr, "", false, false, TJsonLeniency::jrRefused, false};

const TJson &Values()
{
    // Parsed once on first use and shared by every test. "u" is the largest unsigned 64-bit value.
    // "near" (9.21e18) lies just under the largest signed 64-bit value of about 9.22e18, and "far"
    // (1e19) lies just over it; that is what splits the whole-number answers.
    static const TJson Object = TJson::parse(
        R"({"t":" 7 ","i":-3,"u":18446744073709551615,"w":4.0,"h":2.5,"b":true,"n":null,)"
        R"("o":{},"near":9.21e18,"far":1e19,"x":"4.25"})");
    return Object;
}

// The reader's value as text, or "!" when it refused the member.
template <typename TValue> std::string Answer(const std::function<TValue()> &ARead)
{
    // Only EPosError becomes "!"; any other exception leaves the test as an error. Values go
    // through a plain stream, so a bool prints as 1 or 0 and a double of 4.0 prints as "4".
    try {
        std::ostringstream Text;
        Text << ARead();
        return Text.str();
    } catch (const EPosError &) {
        return "!";
    }
}

// The expected answers for one key, in the same order as the readers in TReaders.
struct TReadCase {
    const char *Key;
    const char *Configuration;
    const char *Online;
    const char *TypedWholeReals;
    const char *TypedNoReals;
};

// One kind of reader under the four leniencies, each giving its answer for a key as text.
using TReader = std::function<std::string(const std::string &)>;
struct TReaders {
    TReader Configuration;
    TReader Online;
    TReader TypedWholeReals;
    TReader TypedNoReals;
};

// Each key goes to all four readers, and the key is streamed after each check so that a failure
// names it.
void ExpectAnswers(std::initializer_list<TReadCase> ACases, const TReaders &AReaders)
{
    for (const TReadCase &Case : ACases) {
        EXPECT_EQ(AReaders.Configuration(Case.Key), Case.Configuration) << Case.Key;
        EXPECT_EQ(AReaders.Online(Case.Key), Case.Online) << Case.Key;
        EXPECT_EQ(AReaders.TypedWholeReals(Case.Key), Case.TypedWholeReals) << Case.Key;
        EXPECT_EQ(AReaders.TypedNoReals(Case.Key), Case.TypedNoReals) << Case.Key;
    }
}

// The reader of ARead's type under a leniency of its own.
template <typename TValue>
TReader Typed(TValue (*ARead)(const TJson &, const std::string &, TValue, const TJsonLeniency &),
              TValue ADefault, const TJsonLeniency &ALeniency)
{
    // The leniency is captured by reference, so the reader must not outlive it; only
    // namespace-scope constants are passed in.
    return [=, &ALeniency](const std::string &AKey) {
        return Answer<TValue>([&] { return ARead(Values(), AKey, ADefault, ALeniency); });
    };
}

template <typename TValue>
TReader Own(TValue (*ARead)(const TJson &, const std::string &, TValue), TValue ADefault)
{
    return [=](const std::string &AKey) {
        return Answer<TValue>([&] { return ARead(Values(), AKey, ADefault); });
    };
}

} // namespace

TEST(LenientJsonTest, TextUnderEachLeniency)
{
    // Turns a key-to-text reader, taken by value, into a TReader whose refusals read as "!".
    const auto Text = [](auto ARead) {
        return [=](const std::string &AKey) {
            return Answer<std::string>([&] { return ARead(AKey); });
        };
    };
    // Text comes back as written, spaces included. Configuration keeps a number's text as it
    // appears in the document ("4.0"), while the online reader writes it anew ("4"). Only the
    // online reader takes a boolean. The typed readers give the default for anything but text.
    ExpectAnswers(
        {
            {"t", " 7 ", " 7 ", " 7 ", " 7 "},
            {"i", "-3", "-3", "d", "d"},
            {"u", "18446744073709551615", "18446744073709551615", "d", "d"},
            {"w", "4.0", "4", "d", "d"},
            {"h", "2.5", "2.5", "d", "d"},
            {"b", "!", "true", "d", "d"},
            {"n", "d", "d", "d", "d"},
            {"o", "!", "!", "d", "d"},
            {"missing", "d", "d", "d", "d"},
        },
        {Text([](const std::string &AKey) { return ConfigJsonText(Values(), AKey, "d"); }),
         Text([](const std::string &AKey) { return OnlineJsonText(Values(), AKey, "d"); }),
         Text([](const std::string &AKey) {
             return LenientJsonText(Values(), AKey, "d", TYPED_WHOLE_REALS);
         }),
         Text([](const std::string &AKey) {
             return LenientJsonText(Values(), AKey, "d", TYPED_NO_REALS);
         })});
    // A root that is not an object gives the default rather than raising.
    EXPECT_EQ(LenientJsonText(TJson::array(), "t", "d", TYPED_WHOLE_REALS), "d");
}

TEST(LenientJsonTest, WholeNumberUnderEachLeniency)
{
    // Text " 7 " reads as 7 for both raising readers. Configuration refuses 2.5 and true, which
    // the online reader reads as 2 and 1. Online, 9.21e18 fits a signed 64-bit value, while both
    // raising readers refuse 1e19 and the unsigned maximum.
    ExpectAnswers(
        {
            {"t", "7", "7", "9", "9"},
            {"i", "-3", "-3", "-3", "-3"},
            {"u", "!", "!", "9", "9"},
            {"w", "4", "4", "4", "9"},
            {"h", "!", "2", "9", "9"},
            {"b", "!", "1", "9", "9"},
            {"n", "9", "9", "9", "9"},
            {"o", "!", "!", "9", "9"},
            {"near", "!", "9210000000000000000", "9", "9"},
            {"far", "!", "!", "9", "9"},
            {"x", "!", "!", "9", "9"},
        },
        {Own<int64_t>(ConfigJsonInt64, 9), Own<int64_t>(OnlineJsonInt64, 9),
         Typed<int64_t>(LenientJsonInt64, 9, TYPED_WHOLE_REALS),
         Typed<int64_t>(LenientJsonInt64, 9, TYPED_NO_REALS)});
}

TEST(LenientJsonTest, NumberUnderEachLeniency)
{
    // Both raising readers convert text such as "4.25", and only the online one takes true, as 1.
    // Every leniency reads a real, so "h" is 2.5 in all four.
    ExpectAnswers(
        {
            {"t", "7", "7", "9.5", "9.5"},
            {"h", "2.5", "2.5", "2.5", "2.5"},
            {"b", "!", "1", "9.5", "9.5"},
            {"x", "4.25", "4.25", "9.5", "9.5"},
            {"o", "!", "!", "9.5", "9.5"},
            {"n", "9.5", "9.5", "9.5", "9.5"},
        },
        {Own<double>(ConfigJsonNumber, 9.5), Own<double>(OnlineJsonNumber, 9.5),
         Typed<double>(LenientJsonNumber, 9.5, TYPED_WHOLE_REALS),
         Typed<double>(LenientJsonNumber, 9.5, TYPED_NO_REALS)});
}

TEST(LenientJsonTest, ConfigurationFlags)
{
    const TJson Object = TJson::parse(
        R"({"on":true,"one":1,"zero":0.0,"yes":" TRUE ","no":"false","half":" 0.5 ","word":"yes",)"
        R"("list":[1],"n":null})");
    // Text is trimmed and matched without case (" TRUE "). Numeric text counts by its value, so "
    // 0.5 " is true. Other words and arrays are refused, and null or a missing member gives the
    // default of true, printed as "1".
    const std::pair<const char *, const char *> Cases[] = {
        {"on", "1"},   {"one", "1"},  {"zero", "0"}, {"yes", "1"}, {"no", "0"},
        {"half", "1"}, {"word", "!"}, {"list", "!"}, {"n", "1"},   {"missing", "1"},
    };
    for (const auto &Case : Cases) {
        const std::string Key = Case.first;
        EXPECT_EQ(Answer<bool>([&] { return ConfigJsonFlag(Object, Key, true); }), Case.second)
            << Key;
    }
}

// Each reader keeps its own error and its own words for a value it cannot take.
TEST(LenientJsonTest, RefusalsNameTheMember)
{
    // Returns "no error" when nothing is raised, so a missing refusal fails the comparison instead
    // of escaping it.
    const auto Message = [](const std::function<void()> &ARead) {
        try {
            ARead();
        } catch (const EPosError &Error) {
            return std::string(Error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(Message([] { ConfigJsonText(Values(), "o", ""); }),
              "The configuration value \"o\" is not a text.");
    EXPECT_EQ(Message([] { ConfigJsonInt64(Values(), "h", 0); }),
              "The configuration value \"h\" is not a whole number.");
    EXPECT_EQ(Message([] { ConfigJsonNumber(Values(), "b", 0); }),
              "The configuration value \"b\" is not a number.");
    EXPECT_EQ(Message([] { ConfigJsonFlag(Values(), "o", false); }),
              "The configuration value \"o\" is not true or false.");
    EXPECT_EQ(Message([] { OnlineJsonInt64(Values(), "far", 0); }),
              "The online order value \"far\" is not a whole number.");
    // The online text refusal has a type of its own, yet Answer turns it into "!" in the text
    // test, so it is also caught as EPosError.
    EXPECT_THROW(OnlineJsonText(Values(), "o", ""), EOnlineOrderRefused);
}
