// The card-reader routines: one clean line, redaction, an error fit to show, path segments,
// HTTPS addresses, currencies, minor units, tolerant JSON reading and the provider's refusal
// reason.
#include "uPosError.h"
#include "uSumUpRoutines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row gives an input, a cap in characters (0 means no cap) and the single line expected. Runs
// of line breaks become one space and runs of spaces collapse, but the tab in "a     b\tc" stays.
// In the last row, "ab", a two-byte é and "cd" cut at 3 keep é whole, which is four bytes.
TEST(SumUpTextTest, CleanSingleLineMakesOneLineAndCutsWholeCharacters)
{
    const struct {
        std::string Value;
        int32_t MaxLength;
        std::string Expected;
    } Cases[] = {
        {"first\r\n\r\nsecond", 0, "first second"},
        {"  padded \t", 0, "padded"},
        {"a     b\tc", 0, "a b\tc"},
        {std::string(600, 'x'), 500, std::string(500, 'x')},
        {std::string(600, 'x'), 0, std::string(600, 'x')},
        // Characters, not bytes: the accented letter stays whole.
        {"ab\xC3\xA9"
         "cd",
         3, "ab\xC3\xA9"},
    };
    // Streaming the input names the failing row in the report.
    for (const auto &Case : Cases)
        EXPECT_EQ(CleanSingleLine(Case.Value, Case.MaxLength), Case.Expected) << Case.Value;
}

// Matching is exact and case-sensitive, so "SK_1" survives, and a blank secret changes nothing.
TEST(SumUpTextTest, RedactionReplacesEveryExactOccurrence)
{
    EXPECT_EQ(RedactSecret("key sk_1 and sk_1", "sk_1"), "key [redacted] and [redacted]");
    EXPECT_EQ(RedactSecret("key SK_1", "sk_1"), "key SK_1");
    EXPECT_EQ(RedactSecret("text", "  "), "text");
    // The affiliate key inside the API key: the longer goes first, so no piece is left.
    EXPECT_EQ(RedactSecrets("a sk_live_afk_9 b afk_9", {"afk_9", "sk_live_afk_9"}),
              "a [redacted] b [redacted]");
}

TEST(SafeSumUpErrorTest, MakesProviderErrorsSafeToShow)
{
    struct TCase {
        std::string Value;
        std::string Key;
        std::string Expected;
    };
    // Unlike CleanSingleLine, \r and \n each become a space of their own, hence the two spaces
    // after the first [redacted]. Blank text falls back to a stock sentence, and a blank key
    // redacts nothing. In the last row, 499 x plus two two-byte é make 501 characters, so the 500
    // cap keeps one é, which is 501 bytes.
    const TCase Cases[] = {
        {"Bad key sk_live_1\r\nsent sk_live_1 again\n", "sk_live_1",
         "Bad key [redacted]  sent [redacted] again"},
        {"   \r\n  ", "", "The SumUp operation did not complete."},
        {" plain ", "  ", "plain"},
        {std::string(600, 'x'), "k", std::string(500, 'x')},
        // Characters, not bytes: the last one kept stays whole.
        {std::string(499, 'x') + "\xC3\xA9\xC3\xA9", "", std::string(499, 'x') + "\xC3\xA9"},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(SafeSumUpError(Case.Value, Case.Key), Case.Expected);
}

TEST(SafeSumUpErrorTest, TheAffiliateKeyIsRedactedToo)
{
    // The affiliate key goes out with every checkout, so a provider may quote it back.
    EXPECT_EQ(SafeSumUpError("key sk_1 affiliate afk_sk_1_x", "sk_1", "afk_sk_1_x"),
              "key [redacted] affiliate [redacted]");
    // Redaction runs before the cut: 495 z plus the ten-character placeholder make 505 characters,
    // and cutting to 500 leaves "[reda" rather than a piece of the key.
    EXPECT_EQ(SafeSumUpError(std::string(495, 'z') + "afk_secret", "", "afk_secret"),
              std::string(495, 'z') + "[reda");
}

TEST(SumUpTextTest, PathSegmentsAndAddresses)
{
    // Blanks at the ends are trimmed, and letters, digits and -_.~ pass. Every other byte is
    // percent-encoded in upper-case hex, so the inner blank is %20, the slash %2F and the two
    // bytes of é %C3%A9.
    EXPECT_EQ(EncodePathSegment(" Az09-_.~ /\xC3\xA9 "), "Az09-_.~%20%2F%C3%A9");
    EXPECT_EQ(EncodePathSegment("   "), "");

    const struct {
        const char *Value;
        bool Https;
    } Urls[] = {
        {" https://shop.example/done ", true}, {"HTTPS://shop.example", true}, {"https://", false},
        {"http://shop.example", false},        {"https://a\r\nb", false},      {"", false},
    };
    for (const auto &Url : Urls)
        EXPECT_EQ(IsHttpsUrl(Url.Value), Url.Https) << Url.Value;

    // The code is trimmed and upper-cased, and an empty one falls back to GBP.
    EXPECT_EQ(NormalizeCurrency(" eur "), "EUR");
    EXPECT_EQ(NormalizeCurrency(""), "GBP");
    EXPECT_TRUE(IsAlphaNumeric("abc123XYZ"));
    EXPECT_FALSE(IsAlphaNumeric("abc-1"));
    EXPECT_FALSE(IsAlphaNumeric(""));
}

// 0.125 and 0.375 are exact in binary, so ×100 gives true halves: 12.5 goes down to the even 12
// and 37.5 up to the even 38. 12.34 is not exact, yet still lands on 1234.
TEST(SumUpAmountTest, MinorUnitsRoundHalvesToEven)
{
    EXPECT_EQ(MajorToMinor(0.125, 2), 12);
    EXPECT_EQ(MajorToMinor(0.375, 2), 38);
    EXPECT_EQ(MajorToMinor(12.34, 2), 1234);
    EXPECT_EQ(MajorToMinor(5, 0), 5);
    EXPECT_DOUBLE_EQ(MinorToMajor(1234, 2), 12.34);
    EXPECT_EQ(MinorFactor(4), 10000);
    // try/catch rather than EXPECT_THROW, so that the message text can be checked too.
    try {
        MinorFactor(5);
        FAIL() << "a minor unit of 5 was taken";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), "The currency minor unit must be between 0 and 4.");
    }
    EXPECT_THROW(MinorFactor(-1), EPosError);
}

TEST(SumUpJsonTest, MembersReadTolerantly)
{
    const TJson Answer =
        TJson::parse(R"({"text":"t","number":12.5,"whole":7,"flag":true,"none":null,"list":[1],)"
                     R"("numeric":" 3.25 ","word":"abc","data":[1,2]})");
    // Strings come back as they are, and numbers and booleans are turned into text. Null, arrays,
    // absent members and a null object pointer all give the default.
    EXPECT_EQ(JsonText(&Answer, "text", "d"), "t");
    EXPECT_EQ(JsonText(&Answer, "whole", "d"), "7");
    EXPECT_EQ(JsonText(&Answer, "number", "d"), "12.5");
    EXPECT_EQ(JsonText(&Answer, "flag", "d"), "true");
    EXPECT_EQ(JsonText(&Answer, "none", "d"), "d");
    EXPECT_EQ(JsonText(&Answer, "list", "d"), "d");
    EXPECT_EQ(JsonText(&Answer, "missing", "d"), "d");
    EXPECT_EQ(JsonText(nullptr, "text", "d"), "d");
    // A numeric string is read too, with its blanks trimmed, but a word or null gives the default.
    EXPECT_DOUBLE_EQ(JsonFloat(&Answer, "number", -1), 12.5);
    EXPECT_DOUBLE_EQ(JsonFloat(&Answer, "numeric", -1), 3.25);
    EXPECT_DOUBLE_EQ(JsonFloat(&Answer, "word", -1), -1);
    EXPECT_DOUBLE_EQ(JsonFloat(&Answer, "none", -1), -1);
    // "data" that is not an object leaves the answer itself.
    EXPECT_EQ(JsonObjectOrSelf(&Answer), &Answer);
    const TJson Wrapped = TJson::parse(R"({"data":{"id":"x"}})");
    // When "data" is an object, JsonObjectOrSelf steps into it; a null pointer passes through.
    EXPECT_EQ(JsonText(JsonObjectOrSelf(&Wrapped), "id", ""), "x");
    EXPECT_EQ(JsonObjectOrSelf(nullptr), nullptr);
}

TEST(SumUpJsonTest, ParseRefusesWhatIsNotAnObject)
{
    const struct {
        const char *Text;
        const char *Error;
    } Cases[] = {
        {" \r\n ", "SumUp returned an empty response."},
        {"<html>", "SumUp returned invalid JSON."},
        {"{\"a\":", "SumUp returned invalid JSON."},
        {"[1,2]", "SumUp returned JSON in an unexpected format."},
        {"\"text\"", "SumUp returned JSON in an unexpected format."},
        {"{\"a\":1}", ""},
    };
    for (const auto &Case : Cases) {
        TJson Object;
        std::string Error;
        // An empty expected error marks the one row that must parse; each failure message tells
        // blank, malformed and non-object text apart.
        EXPECT_EQ(ParseJsonObject(Case.Text, Object, Error), *Case.Error == '\0') << Case.Text;
        EXPECT_EQ(Error, Case.Error) << Case.Text;
    }
}

TEST(SumUpJsonTest, ProviderErrorMessageFindsTheReasonAndItsCode)
{
    // A detail inside "errors", whether an array entry or an object, wins over "message". The code
    // is added in brackets unless the text already holds it, and "title" serves when there is no
    // message. With only a top-level error_code the fallback is returned, and with no object the
    // fallback is made one line, or "Request rejected." when it is blank.
    const struct {
        const char *Answer; // nullptr: no object
        const char *Fallback;
        const char *Expected;
    } Cases[] = {
        {R"({"message":"Bad key","errors":[{"code":"E1"}]})", "", "Bad key (E1)"},
        {R"({"message":"m","errors":{"detail":"Reader busy","code":"BUSY"}})", "",
         "Reader busy (BUSY)"},
        {R"({"message":"Code E7 failed","errors":[{"code":"E7"}]})", "", "Code E7 failed"},
        {R"({"title":"T","error":"e"})", "", "T"},
        {R"({"errors":[{"error_code":"X"}]})", "", "(X)"},
        {R"({"error_code":"TOP"})", "fallback", "fallback"},
        {nullptr, "", "Request rejected."},
        {nullptr, "line\none", "line one"},
    };
    for (const auto &Case : Cases) {
        TJson Object;
        const TJson *Answer = nullptr;
        if (Case.Answer) {
            Object = TJson::parse(Case.Answer);
            Answer = &Object;
        }
        EXPECT_EQ(ProviderErrorMessage(Answer, Case.Fallback), Case.Expected)
            << (Case.Answer ? Case.Answer : "none");
    }
}

TEST(SumUpJsonTest, RedactionReachesEveryTextAtAnyDepth)
{
    // Strings are redacted inside nested arrays and objects, while the member name "k1" and the
    // number 5 are left as they are.
    TJson Answer = TJson::parse(R"({"a":"k1","b":[{"c":"x k1 y"}],"k1":5})");
    RedactJsonStrings(Answer, {"k1"});
    EXPECT_EQ(Answer.dump(), R"({"a":"[redacted]","b":[{"c":"x [redacted] y"}],"k1":5})");
}

} // namespace
