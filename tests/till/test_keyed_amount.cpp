// The keypad's amounts read in the till's regional format (the C locale the tests run in): a
// point or a comma as the decimal point, signs and exponents as the locale reads them, and
// anything else, group separators and amounts beyond 1e11 refused.
#include "uMainPOS.h"

#include <gtest/gtest.h>

namespace {

// One keypad input: the text typed, whether it must be accepted, and the amount expected when it
// is.
struct TKeyedCase {
    const char *Text;
    bool Read;
    double Amount;
};

// A comma reads as a decimal point, never as a group separator, so "1,234" is 1.234 and "1,234.50"
// is refused. The limit 1e11 is inclusive: "100000000000" reads, while "100000000001", "1e12" and
// "1e400" are refused. Whitespace is allowed only around the number, never inside it, so "+ 3" and
// "1 e3" fail. "12.345678" must match the amount made from 12.3457. An exponent needs digits on
// both sides, which is why "1e", "e3", ".e3" and "5e+" fail.
const TKeyedCase KEYED_AMOUNT_CASES[] = {{"12", true, 12},
                                         {"12.50", true, 12.5},
                                         {" 12.50 ", true, 12.5},
                                         {"\t7\t", true, 7},
                                         {"12,50", true, 12.5},
                                         {"1,234", true, 1.234},
                                         {"5.", true, 5},
                                         {".5", true, 0.5},
                                         {",5", true, 0.5},
                                         {"5,", true, 5},
                                         {"00012", true, 12},
                                         {"+3", true, 3},
                                         {"-5", true, -5},
                                         {"-.5", true, -0.5},
                                         {"1e3", true, 1000},
                                         {"1E3", true, 1000},
                                         {"1e+3", true, 1000},
                                         {"1e-2", true, 0.01},
                                         {"1.5e3", true, 1500},
                                         {"1,5e3", true, 1500},
                                         {"1.e3", true, 1000},
                                         {"0.00015", true, 0.00015},
                                         {"12.345678", true, 12.3457},
                                         {"99999999999", true, 99999999999},
                                         {"100000000000", true, 1e11},
                                         {"100000000001", false, 0},
                                         {"1e12", false, 0},
                                         {"1e400", false, 0},
                                         {"", false, 0},
                                         {" ", false, 0},
                                         {".", false, 0},
                                         {",", false, 0},
                                         {"-", false, 0},
                                         {"00.5", true, 0.5},
                                         {"+,5", true, 0.5},

                                         {"+", false, 0},
                                         {"abc", false, 0},
                                         {"12a", false, 0},
                                         {"1,234.50", false, 0},
                                         {"1.234,50", false, 0},
                                         {"1..2", false, 0},
                                         {"1,,2", false, 0},
                                         {"--1", false, 0},
                                         {"+-1", false, 0},
                                         {"+ 3", false, 0},
                                         {"3-", false, 0},
                                         {"1 234", false, 0},
                                         {"1'234", false, 0},
                                         {"1_000", false, 0},
                                         {"0x10", false, 0},
                                         {"inf", false, 0},
                                         {"nan", false, 0},
                                         {"1e", false, 0},
                                         {"e3", false, 0},
                                         {".e3", false, 0},
                                         {"1e3.5", false, 0},
                                         {"5e+", false, 0},
                                         {"1 e3", false, 0}};

} // namespace

TEST(TKeyedAmountTest, TheKeypadReadsAmountsInTheRegionalFormat)
{
    for (const TKeyedCase &Case : KEYED_AMOUNT_CASES) {
        // The brackets make leading and trailing whitespace visible in a failure trace.
        SCOPED_TRACE(std::string("[") + Case.Text + "]");
        // Seeding 42 shows that a refused read leaves the amount untouched; a reader that cleared
        // or partly wrote it fails the check below.
        Currency Amount = Currency::FromDouble(42);
        EXPECT_EQ(ReadKeyedAmount(Case.Text, Amount), Case.Read);
        // A case that is read must give its amount, and a refused one must leave the seeded 42.
        EXPECT_EQ(Amount, Currency::FromDouble(Case.Read ? Case.Amount : 42));
    }
}
