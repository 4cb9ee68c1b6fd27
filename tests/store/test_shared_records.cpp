/*
 * Unit tests for the shared value helpers. They cover the fixed-point Currency type with four
 * decimals (rounding, scaling and range checks that throw EPosError), UTF-8 aware trimming and
 * truncation, currency codes, symbols and money text, cash denomination tables, stock quantity
 * text, and small conversions for colours, action kinds, manager access, till groups, poll times
 * and receipt template lines. Most tests are table driven: a local case struct holds inputs and
 * expected results, and a loop checks every row, streaming the input into the failure message.
 * Only the two BaseCurrency tests build a TStore; the rest call free functions directly.
 */
#include "uCatalogueRecords.h"
#include "uMoneyText.h"
#include "uPosError.h"
#include "uSettingsRecords.h"
#include "uStaffRecords.h"
#include "uStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Restores the base currency so tests that change it do not leak into others.
bool IsValidUtf8(const std::string &AText)
{
    // Walks the text one encoded character at a time. The lead byte fixes the length: below 0x80
    // is one byte, 0xC2–0xDF two, 0xE0–0xEF three and 0xF0–0xF4 four. Any other lead fails at
    // once, including a continuation byte with no lead and the leads 0xC0 and 0xC1. An empty text
    // passes.
    size_t Index = 0;
    while (Index < AText.size()) {
        const auto Lead = static_cast<unsigned char>(AText[Index]);
        size_t Length = 0;
        if (Lead < 0x80)
            Length = 1;
        else if (Lead >= 0xC2 && Lead <= 0xDF)
            Length = 2;
        else if (Lead >= 0xE0 && Lead <= 0xEF)
            Length = 3;
        else if (Lead >= 0xF0 && Lead <= 0xF4)
            Length = 4;
        else
            return false;
        // A lead whose character would run past the end means the text was cut inside a character.
        if (Index + Length > AText.size())
            return false;
        for (size_t Offset = 1; Offset < Length; ++Offset) {
            // Masking with 0xC0 keeps the top two bits, and every continuation byte must have them
            // as binary 10.
            if ((static_cast<unsigned char>(AText[Index + Offset]) & 0xC0) != 0x80)
                return false;
        }
        Index += Length;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Currency arithmetic

TEST(CurrencyArithmetic, RoundHalfEvenSendsExactHalvesToTheEvenNeighbour)
{
    struct TCase {
        double Value;
        int64_t Expected;
    };
    // Exact halves go to the even integer on either sign, so 2.5 gives 2 and 3.5 gives 4, and -0.5
    // gives 0. Values just off a half, such as 0.4999 and 0.5001, round to the nearer integer as
    // usual.
    const std::vector<TCase> Cases = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},    {3.5, 4},    {-0.5, 0},
        {-1.5, -2}, {-2.5, -2}, {0.4999, 0}, {0.5001, 1}, {-0.5001, -1},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(RoundHalfEven(Case.Value), Case.Expected) << Case.Value;
}

TEST(CurrencyArithmetic, FromDoubleScalesToTenThousandths)
{
    struct TCase {
        double Value;
        int64_t ExpectedRaw;
    };
    // Currency holds a count of ten-thousandths, so FromDouble scales by 10000 and rounds half to
    // even. 1.2345 becomes 12345, and 0.00004 (0.4 of a step) becomes 0 while 0.00006 becomes 1.
    // Among the halves, 0.00035 scales to 3.5 and goes up to 4, 0.00045 scales to 4.5 and goes
    // down to 4, and 0.12345 scales to 1234.5 and keeps the even 1234.
    const std::vector<TCase> Cases = {
        {1.2345, 12345},
        {-1.2345, -12345},
        {0.1, 1000},
        {19.99, 199900},
        {0.00004, 0},
        {0.00006, 1},
        {-0.00006, -1},
        // Scaled products that land exactly on a half go to the even neighbour.
        {0.00005, 0},
        {0.00025, 2},
        {0.00035, 4},
        {0.00045, 4},
        {-0.00025, -2},
        {0.12345, 1234},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(Currency::FromDouble(Case.Value).Raw(), Case.ExpectedRaw) << Case.Value;
}

TEST(CurrencyArithmetic, MultipliedByQuantityTruncatesTowardZero)
{
    struct TCase {
        double Quantity;
        int64_t AmountRaw;
        int64_t ExpectedRaw;
    };
    // Each row holds a quantity, an amount as a raw count, and the expected raw product. In the
    // 2.00005 row the quantity first becomes 20000 ten-thousandths by the half-even rule (20000.5
    // goes to the even 20000), so times 1.0000 it gives exactly 2.0000. In the last row the result
    // fits, but the raw counts multiplied, 99999999999 × 10000000000, pass the 64-bit range, so
    // the step in between must not overflow.
    const std::vector<TCase> Cases = {
        {1.5, 3333, 4999},   // 4999.5 ten-thousandths, cut to 4999
        {-1.5, 3333, -4999}, // toward zero, not down
        {1.5, -3333, -4999},
        {-1.5, -3333, 4999},
        {3.0, 12500, 37500},
        {0.0, 12500, 0},
        {2.00005, 10000, 20000},                     // the quantity itself is first made an amount
        {1000000.0, 99999999999, 99999999999000000}, // no overflow in the product
    };
    for (const TCase &Case : Cases) {
        EXPECT_EQ(Currency::FromRaw(Case.AmountRaw).MultipliedByQuantity(Case.Quantity).Raw(),
                  Case.ExpectedRaw)
            << Case.Quantity << " x " << Case.AmountRaw;
    }
}

// FromUnits scales by 10000 and FromMinorUnits by 100, so 3 units are 30000 and 150 minor units
// are 15000. MultipliedBy takes two amounts: 1.2345 × 0.5 is 6172.5 ten-thousandths, and the test
// expects 6172.
TEST(CurrencyArithmetic, ConstructorsAndOperators)
{
    EXPECT_EQ(Currency().Raw(), 0);
    EXPECT_EQ(Currency::FromUnits(3).Raw(), 30000);
    EXPECT_EQ(Currency::FromMinorUnits(150).Raw(), 15000);
    EXPECT_EQ((Currency::FromRaw(15000) - Currency::FromRaw(20000)).Raw(), -5000);
    EXPECT_EQ((-Currency::FromRaw(5)).Raw(), -5);
    EXPECT_LT(Currency::FromRaw(-1), Currency());
    EXPECT_EQ(Currency::FromRaw(12345).MultipliedBy(Currency::FromRaw(5000)).Raw(), 6172);
}

// Shared tail of every out-of-range message. The bounds are the 64-bit integer limits read as
// ten-thousandths.
const std::string MONEY_RANGE =
    " is outside the money range (-922337203685477.5808 to 922337203685477.5807).";

// What a conversion gives: the raw count, or the refusal's message.
std::string Converted(const std::function<Currency()> &AConvert)
{
    // Turns either outcome into a string, so one EXPECT_EQ checks a good raw count and a refusal's
    // text in the same table. Only EPosError is caught, so any other exception still escapes and
    // fails the test.
    try {
        return std::to_string(AConvert().Raw());
    } catch (const EPosError &Error) {
        return Error.what();
    }
}

TEST(CurrencyArithmetic, ConversionsRefuseWhatTheCountCannotHold)
{
    const double Nan = std::numeric_limits<double>::quiet_NaN();
    const double Infinity = std::numeric_limits<double>::infinity();
    // FromDouble refuses non-finite values with one message and values past the count with
    // another, printing the value as a stream prints a double (1e+308, nan, -inf). 9.0e15 fails
    // because 9e15 × 10000 = 9e19, past the largest count of about 9.22e18. 900000000000000.0
    // gives 9e18, which still fits.
    const struct {
        double Value;
        std::string Expected;
    } Reals[] = {
        {1e308, "The amount 1e+308" + MONEY_RANGE},
        {-1e308, "The amount -1e+308" + MONEY_RANGE},
        {9.0e15, "The amount 9e+15" + MONEY_RANGE},
        {Nan, "The amount nan is not a finite number."},
        {Infinity, "The amount inf is not a finite number."},
        {-Infinity, "The amount -inf is not a finite number."},
        {0.01, "100"},
        {99999.99, "999999900"},
        // The edges of the count: 2^63 is one past the largest, -2^63 itself fits.
        {922337203685477.5807, "The amount 922337203685478" + MONEY_RANGE},
        {-922337203685477.5808, "-9223372036854775808"},
        {900000000000000.0, "9000000000000000000"},
    };
    for (const auto &Case : Reals)
        EXPECT_EQ(Converted([&] { return Currency::FromDouble(Case.Value); }), Case.Expected)
            << Case.Value;

    // FromText trims blanks and accepts a sign, a missing leading digit and an exponent: " +2.5 "
    // gives 25000, "-.5" gives -5000 and "1e3" gives 10000000. NaN, infinities, hex, doubled
    // signs, trailing junk and the empty text are refused as not a number. Out-of-range messages
    // quote the text as given, so "1e999" is reported as out of range in its own spelling rather
    // than as an infinity.
    const struct {
        const char *Text;
        std::string Expected;
    } Texts[] = {
        {"1e308", "The amount \"1e308\"" + MONEY_RANGE},
        {"-1e308", "The amount \"-1e308\"" + MONEY_RANGE},
        {"9.0e15", "The amount \"9.0e15\"" + MONEY_RANGE},
        {"1e999", "The amount \"1e999\"" + MONEY_RANGE},
        {"NaN", "The amount \"NaN\" is not a number."},
        {"inf", "The amount \"inf\" is not a number."},
        {"-inf", "The amount \"-inf\" is not a number."},
        {"+-5", "The amount \"+-5\" is not a number."},
        {"abc", "The amount \"abc\" is not a number."},
        {"", "The amount \"\" is not a number."},
        {"2.50x", "The amount \"2.50x\" is not a number."},
        {"0x10", "The amount \"0x10\" is not a number."},
        {"0.01", "100"},
        {"99999.99", "999999900"},
        {" +2.5 ", "25000"},
        {"-.5", "-5000"},
        {"1e3", "10000000"},
    };
    for (const auto &Case : Texts)
        EXPECT_EQ(Converted([&] { return Currency::FromText(Case.Text); }), Case.Expected)
            << Case.Text;
}

TEST(CurrencyArithmetic, ArithmeticThatLeavesTheRangeRaisesInsteadOfWrapping)
{
    // Largest and Smallest are the raw 64-bit limits, so every step past them must raise the
    // shared worked-out message instead of wrapping.
    const Currency Largest = Currency::FromRaw(std::numeric_limits<int64_t>::max());
    const Currency Smallest = Currency::FromRaw(std::numeric_limits<int64_t>::min());
    const std::string Worked =
        "A worked-out amount falls outside the money range (-922337203685477.5808 to "
        "922337203685477.5807).";
    EXPECT_EQ(Converted([&] { return Largest + Currency::FromRaw(1); }), Worked);
    EXPECT_EQ(Converted([&] { return Smallest - Currency::FromRaw(1); }), Worked);
    // The smallest count has no positive counterpart in two's complement, so negating it must
    // raise too.
    EXPECT_EQ(Converted([&] { return -Smallest; }), Worked);
    // The compound += must raise just as the binary + does.
    EXPECT_EQ(Converted([&] {
                  Currency Total = Largest;
                  return Total += Largest;
              }),
              Worked);
    EXPECT_EQ(Converted([&] { return Largest.MultipliedByQuantity(2.0); }), Worked);
    // 2^60 units would need 2^60 × 10000 ten-thousandths, far past the range. The message quotes
    // the count given and, for minor units, says so.
    EXPECT_EQ(Converted([&] { return Currency::FromUnits(int64_t{1} << 60); }),
              "The amount 1152921504606846976" + MONEY_RANGE);
    EXPECT_EQ(Converted([&] { return Currency::FromMinorUnits(int64_t{1} << 60); }),
              "The amount 1152921504606846976 minor units" + MONEY_RANGE);
    // Right at the edges nothing changes.
    EXPECT_EQ((Largest - Currency::FromRaw(1) + Currency::FromRaw(1)), Largest);
    EXPECT_EQ(Largest.MultipliedByQuantity(1.0), Largest);
    // 92233720368547758 × 100 = 9223372036854775800, seven below the largest count, so this
    // minor-unit count still converts.
    EXPECT_EQ(Currency::FromMinorUnits(92233720368547758).Raw(), 9223372036854775800);
}

// ---------------------------------------------------------------------------------------------
// Text helpers

TEST(TextHelpers, TrimUpperLowerAndCompare)
{
    // TrimText strips control characters as well as blanks at both ends. The three-byte text of a
    // NUL, 'x' and 0x1F trims to "x", a run of blanks trims to empty, and inner spaces stay.
    EXPECT_EQ(TrimText(" \t\r\n usd \n"), "usd");
    EXPECT_EQ(TrimText(std::string("\0x\x1F", 3)), "x");
    EXPECT_EQ(TrimText("   "), "");
    EXPECT_EQ(TrimText("a b"), "a b");
    // Only ASCII letters change case; the two-byte sequences pass through byte for byte.
    EXPECT_EQ(UpperText("caf\xC3\xA9 mix 1"), "CAF\xC3\xA9 MIX 1");
    EXPECT_EQ(LowerText("MENU \xC3\x89"), "menu \xC3\x89");
    EXPECT_TRUE(SameTextIgnoringCase("Manager", "MANAGER"));
    EXPECT_FALSE(SameTextIgnoringCase("MANAGER", "MANAGERS"));
    EXPECT_FALSE(SameTextIgnoringCase("\xC3\xA9", "\xC3\x89")); // ASCII rules only
}

TEST(TextHelpers, Utf8TruncateCutsOnlyAtWholeCharacters)
{
    const std::string Mixed = "a\xC2\xA3"
                              "b\xE2\x82\xAC"
                              "c\xF0\x9F\x8D\x94"; // a£b€c🍔
    struct TCase {
        std::string Text;
        size_t MaxBytes;
        std::string Expected;
    };
    // Utf8Truncate keeps the longest prefix of at most MaxBytes that ends on a whole character,
    // and a limit inside a character drops all of it. The character widths in Mixed are 1, 2, 1,
    // 3, 1 and 4 bytes. So limit 2 falls inside the two-byte character and leaves "a", and limit
    // 11 falls inside the four-byte character and leaves the first 8 bytes.
    const std::vector<TCase> Cases = {
        {"hello", 10, "hello"},
        {"hello", 5, "hello"},
        {"hello", 3, "hel"},
        {"hello", 0, ""},
        {Mixed, 1, "a"},
        {Mixed, 2, "a"}, // inside £
        {Mixed, 3, "a\xC2\xA3"},
        {Mixed, 5,
         "a\xC2\xA3"
         "b"}, // inside €
        {Mixed, 6,
         "a\xC2\xA3"
         "b"},
        {Mixed, 7,
         "a\xC2\xA3"
         "b\xE2\x82\xAC"},
        {Mixed, 11,
         "a\xC2\xA3"
         "b\xE2\x82\xAC"
         "c"}, // inside the 4-byte character
        {Mixed, 12, Mixed},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(Utf8Truncate(Case.Text, Case.MaxBytes), Case.Expected) << Case.MaxBytes;

    // Every limit over a text of mixed widths leaves valid UTF-8 within the limit.
    const std::string Long = Mixed + "\xD0\x96\xE4\xB8\xAD" + Mixed;
    // Sweeps every limit from 0 to one past the length. Each cut must fit the limit, be valid
    // UTF-8, be a prefix of the original, and lose fewer than four bytes.
    for (size_t Limit = 0; Limit <= Long.size() + 1; ++Limit) {
        const std::string Cut = Utf8Truncate(Long, Limit);
        EXPECT_LE(Cut.size(), Limit);
        EXPECT_TRUE(IsValidUtf8(Cut)) << Limit;
        EXPECT_EQ(Long.compare(0, Cut.size(), Cut), 0);
        // Cut.size() + 4 > min(Limit, size) allows at most three lost bytes, which is all a cut
        // inside one character of up to four bytes can cost.
        EXPECT_GT(Cut.size() + 4, std::min(Limit, Long.size())); // no more than a char lost
    }
}

TEST(TextHelpers, FirstCharactersAndSingleLines)
{
    const std::string Mixed = "a\xC2\xA3"
                              "b\xE2\x82\xAC"
                              "c\xF0\x9F\x8D\x94"; // a£b€c🍔
    // Counts characters, not bytes. A count of 2 keeps the first two characters, a count of zero
    // or below gives empty, and a count past the end gives the whole text.
    const struct {
        std::string Text;
        int32_t Count;
        std::string Expected;
    } Characters[] = {
        {Mixed, 0, ""},
        {Mixed, -1, ""},
        {Mixed, 2, "a\xC2\xA3"},
        {Mixed, 4,
         "a\xC2\xA3"
         "b\xE2\x82\xAC"},
        {Mixed, 6, Mixed},
        {Mixed, 60, Mixed},
        {"\x82\x82x", 1, "\x82\x82"}, // stray continuation bytes stay with the first
    };
    for (const auto &Case : Characters)
        EXPECT_EQ(Utf8FirstCharacters(Case.Text, Case.Count), Case.Expected) << Case.Count;

    // SingleLineText trims the ends and turns each CR and LF inside into a space, so "
    // one\r\ntwo\n" gives "one  two" with two spaces. Tabs are left alone.
    const std::pair<const char *, const char *> Lines[] = {
        {" one\r\ntwo\n", "one  two"},
        {"\r\n", ""},
        {"tab\there", "tab\there"},
        {"plain", "plain"},
    };
    for (const auto &[Text, Expected] : Lines)
        EXPECT_EQ(SingleLineText(Text), Expected) << Text;
}

// ---------------------------------------------------------------------------------------------
// Currency codes and money text

TEST(CurrencyCodes, NormaliseSupportAndSymbol)
{
    struct TCase {
        std::string Code;
        std::string Normalized;
        bool Supported;
        std::string Symbol;
    };
    // NormalizeCurrencyCode trims and upper-cases, and gives GBP for any code it does not support;
    // of these rows only USD, EUR and GBP are supported. CurrencySymbol gives a sign for a
    // supported code and falls back to the pound sign for a blank one. For any other code it gives
    // the trimmed, upper-cased text plus a space, which is why CHF amounts read "CHF -1.50".
    const std::vector<TCase> Cases = {
        {" usd ", "USD", true, "$"},     {"eur", "EUR", true, "€"},
        {"GBP", "GBP", true, "£"},       {"", "GBP", false, "£"},
        {"   ", "GBP", false, "£"},      {"CHF", "GBP", false, "CHF "},
        {" chf ", "GBP", false, "CHF "}, {"US D", "GBP", false, "US D "},
    };
    for (const TCase &Case : Cases) {
        EXPECT_EQ(NormalizeCurrencyCode(Case.Code), Case.Normalized) << Case.Code;
        EXPECT_EQ(IsSupportedCurrencyCode(Case.Code), Case.Supported) << Case.Code;
        EXPECT_EQ(CurrencySymbol(Case.Code), Case.Symbol) << Case.Code;
    }
    EXPECT_STREQ(POUND_SIGN, "£");
}

// The store's base currency; a store that opens nothing is enough.
TEST(BaseCurrency, BaseCurrencyIsAlwaysSupported)
{
    // A new store starts in GBP. An unsupported code such as CHF resets the base to GBP rather
    // than keeping the USD set before.
    TStore Store;
    EXPECT_EQ(Store.CurrencyCode(), "GBP");
    Store.UseCurrencyCode(" usd");
    EXPECT_EQ(Store.CurrencyCode(), "USD");
    Store.UseCurrencyCode("CHF");
    EXPECT_EQ(Store.CurrencyCode(), "GBP");
    Store.UseCurrencyCode("eur");
    EXPECT_EQ(Store.CurrencyCode(), "EUR");
}

TEST(MoneyText, FormatsTwoDecimalsWithTheSignAfterTheSymbol)
{
    struct TCase {
        int64_t Raw;
        std::string Code;
        std::string Expected;
    };
    // Money rounds to two places half away from zero, unlike the half-even rule of FromDouble. 50
    // raw (0.005) shows as 0.01 and -50 as -0.01, while 49 shows as 0.00 with no minus sign.
    // 1249950 is 124.995, which carries to 125.00. The two count limits must print without
    // overflowing when the half step is added.
    const std::vector<TCase> Cases = {
        {-15000, "GBP", "£-1.50"},
        {-15000, "USD", "$-1.50"},
        {-15000, "EUR", "€-1.50"},
        {-15000, "CHF", "CHF -1.50"},
        {-15000, "", "£-1.50"},
        {0, "GBP", "£0.00"},
        {12345678, "GBP", "£1234.57"}, // no thousands separator
        {50, "GBP", "£0.01"},          // a half hundredth rounds away from zero
        {49, "GBP", "£0.00"},
        {-50, "GBP", "£-0.01"},
        {-49, "GBP", "£0.00"},       // rounds to nothing, so no minus sign
        {1249950, "GBP", "£125.00"}, // carry into the whole units
        {std::numeric_limits<int64_t>::min(), "GBP", "£-922337203685477.58"},
        {std::numeric_limits<int64_t>::max(), "GBP", "£922337203685477.58"},
    };
    for (const TCase &Case : Cases) {
        EXPECT_EQ(Money(Currency::FromRaw(Case.Raw), Case.Code), Case.Expected)
            << Case.Raw << " " << Case.Code;
    }
}

TEST(BaseCurrency, MoneyFollowsTheBaseCurrency)
{
    TStore Store;
    // Money takes the code as an argument, so it follows the store only through CurrencyCode().
    EXPECT_EQ(Money(Currency::FromRaw(-15000), Store.CurrencyCode()), "£-1.50");
    Store.UseCurrencyCode("USD");
    EXPECT_EQ(Money(Currency::FromRaw(-15000), Store.CurrencyCode()), "$-1.50");
    Store.UseCurrencyCode("EUR");
    EXPECT_EQ(Money(Currency::FromUnits(2), Store.CurrencyCode()), "€2.00");
}

// ---------------------------------------------------------------------------------------------
// Cash denominations

TEST(CashDenominations, CountsPerCurrency)
{
    // Codes are trimmed and case-folded here, and an unsupported code such as CHF gets a 12-entry
    // table.
    EXPECT_EQ(CashDenominationCount("EUR"), 15);
    EXPECT_EQ(CashDenominationCount("usd"), 12);
    EXPECT_EQ(CashDenominationCount("GBP"), 12);
    EXPECT_EQ(CashDenominationCount("CHF"), 12);
    EXPECT_LE(CashDenominationCount("EUR"), MAX_CASH_DENOMINATION_COUNT);
}

TEST(CashDenominations, ValuesAndLabels)
{
    struct TCase {
        std::string Code;
        int32_t Index;
        int64_t MinorUnits;
        std::string Label;
    };
    // Index 0 is the largest denomination. Labels show whole units after the currency sign and
    // minor units with a 'p' or 'c' suffix. A negative index or one past the end gives 0 and an
    // empty label rather than throwing. CHF uses the pound table.
    const std::vector<TCase> Cases = {
        {"GBP", 0, 5000, "£50"},    {"GBP", 5, 100, "£1"}, {"GBP", 6, 50, "50p"},
        {"GBP", 11, 1, "1p"},       {"GBP", 12, 0, ""},    {"GBP", -1, 0, ""},
        {"USD", 0, 10000, "$100"},  {"USD", 6, 100, "$1"}, {"USD", 8, 25, "25c"},
        {"USD", 10, 5, "5c"},       {"USD", 11, 1, "1c"},  {"USD", 12, 0, ""},
        {" eur", 0, 50000, "€500"}, {"EUR", 8, 100, "€1"}, {"EUR", 9, 50, "50c"},
        {"EUR", 13, 2, "2c"},       {"EUR", 14, 1, "1c"},  {"EUR", 15, 0, ""},
        {"CHF", 0, 5000, "£50"},    {"CHF", 10, 2, "2p"},  {"CHF", 12, 0, ""},
    };
    for (const TCase &Case : Cases) {
        EXPECT_EQ(CashDenominationMinorUnits(Case.Index, Case.Code), Case.MinorUnits)
            << Case.Code << " " << Case.Index;
        EXPECT_EQ(CashDenominationLabel(Case.Index, Case.Code), Case.Label)
            << Case.Code << " " << Case.Index;
    }
}

TEST(CashDenominations, EveryTableRunsLargestFirst)
{
    // Each value must be strictly greater than the next, so every table starts at the largest and
    // holds no repeats.
    for (const std::string Code : {"GBP", "USD", "EUR"}) {
        for (int32_t Index = 1; Index < CashDenominationCount(Code); ++Index) {
            EXPECT_GT(CashDenominationMinorUnits(Index - 1, Code),
                      CashDenominationMinorUnits(Index, Code))
                << Code << " " << Index;
        }
    }
}

TEST(CashDenominations, CountTotalSkipsZeroAndNegativeSlots)
{
    TCashCount Count;
    // A new TCashCount starts with every slot at zero.
    for (const int64_t Amount : Count.AmountsPence)
        EXPECT_EQ(Amount, 0);
    EXPECT_EQ(CashCountTotalPence(Count), 0);

    Count.AmountsPence[0] = 5000;
    // Negative slots are skipped rather than subtracted, so the total is 5000 + 20 = 5020.
    Count.AmountsPence[3] = -100;
    Count.AmountsPence[14] = 20;
    EXPECT_EQ(CashCountTotalPence(Count), 5020);

    // A corrupt count does not wrap round to a negative total.
    Count.AmountsPence[1] = std::numeric_limits<int64_t>::max();
    // Adding the largest 64-bit value to 5020 would overflow, so the total is expected to stop at
    // that value.
    EXPECT_EQ(CashCountTotalPence(Count), std::numeric_limits<int64_t>::max());
}

// ---------------------------------------------------------------------------------------------
// Stock quantities

TEST(StockQuantities, UnitsForQuantity)
{
    struct TCase {
        double Quantity;
        double Multiplier;
        double Expected;
    };
    // Quantity times multiplier, where a multiplier of zero or below counts as 1 and a negative
    // quantity gives 0. So 2 × 0 gives 2, 2 × -4 gives 2, -1 × 3 gives 0 and 3 × 0.25 gives 0.75.
    const std::vector<TCase> Cases = {
        {2.0, 0.0, 2.0}, {-1.0, 3.0, 0.0}, {1.5, 2.0, 3.0},
        {0.0, 2.0, 0.0}, {2.0, -4.0, 2.0}, {3.0, 0.25, 0.75},
    };
    for (const TCase &Case : Cases) {
        EXPECT_DOUBLE_EQ(StockUnitsForQuantity(Case.Quantity, Case.Multiplier), Case.Expected)
            << Case.Quantity << " x " << Case.Multiplier;
    }
}

TEST(StockQuantities, TextUsesUpToFifteenDecimals)
{
    struct TCase {
        double Quantity;
        std::string Expected;
    };
    // Rounds to fifteen decimals and drops trailing zeros and a bare point. So 0.1 + 0.2 shows as
    // 0.3, 1/3 shows as fifteen threes, and 0.9999999999999999 carries to 1. Anything that rounds
    // to zero, -0.0 included, shows as 0 with no sign. Large values are written out in full rather
    // than with an exponent.
    const std::vector<TCase> Cases = {
        {2.0, "2"},
        {0.125, "0.125"},
        {-0.125, "-0.125"},
        {0.0, "0"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {1234.5678, "1234.5678"},
        {1234567.0, "1234567"}, // no thousands separator
        {1e20, "100000000000000000000"},
        {0.000000000000001, "0.000000000000001"},
        {0.0000000000000004, "0"}, // past the fifteenth decimal
        {0.0000000000000006, "0.000000000000001"},
        {-0.0000000000000004, "0"}, // no sign on a value shown as zero
        {0.9999999999999999, "1"},
        {1.0 / 3.0, "0.333333333333333"},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(StockQuantityText(Case.Quantity), Case.Expected) << Case.Quantity;
}

// ---------------------------------------------------------------------------------------------
// Other conversions

TEST(Conversions, HexToColor)
{
    constexpr TColor Default = 0xABCDEF;
    struct TCase {
        std::string Text;
        TColor Expected;
    };
    // Only '#' plus exactly six hex digits, in either case, is accepted, and the byte order is
    // swapped, so #RRGGBB becomes 0xBBGGRR and #12171F gives 0x1F1712. Any other shape returns the
    // given default: no '#', a leading blank, five or seven digits, a non-hex digit or a sign.
    const std::vector<TCase> Cases = {
        {"#12171F", 0x1F1712}, {"#12171f", 0x1F1712}, {"#000000", 0x000000}, {"#FFFFFF", 0xFFFFFF},
        {"#FF0000", 0x0000FF}, // red in the lowest byte
        {"12171F", Default},   {"#12171", Default},   {"#12171F0", Default}, {"#12171G", Default},
        {"#-1171F", Default},  {" #12171F", Default}, {"", Default},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(HexToColorDef(Case.Text, Default), Case.Expected) << Case.Text;
}

TEST(Conversions, ActionKinds)
{
    struct TCase {
        std::string Text;
        TPosActionKind Expected;
    };
    // Matching ignores case but does no trimming, so " MENU" and "MODIFIER " fall back to
    // pakProduct, as do empty and unknown text.
    const std::vector<TCase> Cases = {
        {"MENU", pakMenu},       {"menu", pakMenu},         {" MENU", pakProduct},
        {"PRODUCT", pakProduct}, {"Function", pakFunction}, {"modifier", pakModifier},
        {"", pakProduct},        {"BUTTON", pakProduct},    {"MODIFIER ", pakProduct},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(ActionKindFromDb(Case.Text), Case.Expected) << Case.Text;

    // Every kind survives a round trip through its database text, and pakFunction's value is
    // pinned at 3.
    for (const TPosActionKind Kind : {pakMenu, pakProduct, pakModifier, pakFunction})
        EXPECT_EQ(ActionKindFromDb(ActionKindToDb(Kind)), Kind);
    EXPECT_EQ(ActionKindToDb(pakModifier), "MODIFIER");
    EXPECT_EQ(static_cast<int>(pakFunction), 3);
}

TEST(Conversions, ManagerAccessAndTillGroups)
{
    // Manager access goes by the trimmed type, ignoring case: MANAGER and ADMIN qualify and the
    // other types do not.
    EXPECT_TRUE(UserTypeHasManagerAccess(" manager "));
    EXPECT_TRUE(UserTypeHasManagerAccess("Admin"));
    EXPECT_FALSE(UserTypeHasManagerAccess("TRAINEE"));
    EXPECT_FALSE(UserTypeHasManagerAccess("STANDARD"));
    EXPECT_FALSE(UserTypeHasManagerAccess(""));

    struct TCase {
        int32_t Value;
        bool Valid;
        int32_t Normalized;
    };
    // Valid till groups run from 1 to 9999. Normalising keeps a valid number and maps 0, 10000 or
    // a negative to 1.
    const std::vector<TCase> Cases = {
        {0, false, 1},      {1, true, 1},      {42, true, 42},
        {9999, true, 9999}, {10000, false, 1}, {-5, false, 1},
    };
    for (const TCase &Case : Cases) {
        EXPECT_EQ(IsValidTillGroupNumber(Case.Value), Case.Valid) << Case.Value;
        EXPECT_EQ(NormalizeTillGroupNumber(Case.Value), Case.Normalized) << Case.Value;
    }
}

TEST(Conversions, BackOfficePollTime)
{
    struct TCase {
        std::string Text;
        bool Valid;
        std::string Normalized;
    };
    // After trimming, the text must be a two-digit hour 00–23, a colon and a two-digit minute
    // 00–59. A one-digit hour, a dot, a sign or a letter makes it invalid, and an invalid time
    // normalises to 03:00.
    const std::vector<TCase> Cases = {
        {" 07:30 ", true, "07:30"}, {"00:00", true, "00:00"},  {"23:59", true, "23:59"},
        {"7:30", false, "03:00"},   {"24:00", false, "03:00"}, {"07:60", false, "03:00"},
        {"07.30", false, "03:00"},  {"+7:30", false, "03:00"}, {"07:3a", false, "03:00"},
        {"", false, "03:00"},
    };
    for (const TCase &Case : Cases) {
        EXPECT_EQ(IsValidBackOfficePollTime(Case.Text), Case.Valid) << Case.Text;
        EXPECT_EQ(NormalizeBackOfficePollTime(Case.Text), Case.Normalized) << Case.Text;
    }
}

TEST(Records, ReceiptTemplateLinesAreNumberedOneToTen)
{
    // Template lines are indexed from 1 up to RECEIPT_TEMPLATE_LINE_COUNT, which the test takes as
    // 10, and indexes 0 and 11 throw std::out_of_range. A copy keeps the lines, and unset ones
    // read as empty.
    TReceiptSettings Settings;
    Settings.HeaderLines[1] = "first";
    Settings.HeaderLines[RECEIPT_TEMPLATE_LINE_COUNT] = "last";
    const TReceiptSettings Copy = Settings;
    EXPECT_EQ(Copy.HeaderLines[1], "first");
    EXPECT_EQ(Copy.HeaderLines[10], "last");
    EXPECT_EQ(Copy.FooterLines[5], "");
    EXPECT_THROW(Settings.HeaderLines[0] = "x", std::out_of_range);
    EXPECT_THROW(Settings.HeaderLines[11] = "x", std::out_of_range);
}
