// The till's regional number format: quantities written with its decimal point, and the
// keypad's amounts read with a point as the decimal point (a comma read as one too) or with a
// comma as the decimal point and a point as the group separator; signs and exponents read,
// anything else, group separators and amounts beyond 1e11 refused.
#include "uNumberFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Read in the point format, then in the comma format; -1 for refused.
struct TKeyedCase {
    // The keypad's text as typed, surrounding spaces and tabs included, handed unchanged to
    // ReadKeyedAmount.
    const char *Text;
    // The amount expected from the default format, where a point is the decimal point and a comma
    // is read as one too; REFUSED when the read must fail.
    double Point;
    // The amount expected with a comma as the decimal point and a point as a group separator;
    // REFUSED when the read must fail.
    double Comma;
};

// A refusal is told from an amount by comparing with this value, so no case can expect a read of
// exactly -1; -5 is fine because only -1 is taken for a refusal.
constexpr double REFUSED = -1;

// A point is refused in the comma format, so '12.50' fails there rather than reading as 1250,
// while a comma reads as the decimal point in both. The limit is inclusive: '100000000000' reads
// as 1e11 and '100000000001' fails. A group separator anywhere, as in '1,234.50' or '1.234,50', is
// refused in both formats.
const TKeyedCase KEYED_AMOUNT_CASES[] = {{"12", 12, 12},
                                         {"12.50", 12.5, REFUSED},
                                         {" 12.50 ", 12.5, REFUSED},
                                         {"\t7\t", 7, 7},
                                         {"12,50", 12.5, 12.5},
                                         {"1,234", 1.234, 1.234},
                                         {"1.234", 1.234, REFUSED},
                                         {"5.", 5, REFUSED},
                                         {".5", 0.5, REFUSED},
                                         {",5", 0.5, 0.5},
                                         {"5,", 5, 5},
                                         {"00012", 12, 12},
                                         {"00.5", 0.5, REFUSED},
                                         {"+3", 3, 3},
                                         {"-5", -5, -5},
                                         {"-.5", -0.5, REFUSED},
                                         {"+,5", 0.5, 0.5},
                                         {"1e3", 1000, 1000},
                                         {"1E3", 1000, 1000},
                                         {"1e+3", 1000, 1000},
                                         {"1e-2", 0.01, 0.01},
                                         {"1.5e3", 1500, REFUSED},
                                         {"1,5e3", 1500, 1500},
                                         {"1.e3", 1000, REFUSED},
                                         {"0.00015", 0.00015, REFUSED},
                                         {"12.345678", 12.345678, REFUSED},
                                         {"99999999999", 99999999999, 99999999999},
                                         {"100000000000", 1e11, 1e11},
                                         {"100000000001", REFUSED, REFUSED},
                                         {"1e12", REFUSED, REFUSED},
                                         {"1e400", REFUSED, REFUSED},
                                         {"", REFUSED, REFUSED},
                                         {" ", REFUSED, REFUSED},
                                         {".", REFUSED, REFUSED},
                                         {",", REFUSED, REFUSED},
                                         {"-", REFUSED, REFUSED},
                                         {"+", REFUSED, REFUSED},
                                         {"abc", REFUSED, REFUSED},
                                         {"12a", REFUSED, REFUSED},
                                         {"1,234.50", REFUSED, REFUSED},
                                         {"1.234,50", REFUSED, REFUSED},
                                         {"1..2", REFUSED, REFUSED},
                                         {"1,,2", REFUSED, REFUSED},
                                         {"--1", REFUSED, REFUSED},
                                         {"+-1", REFUSED, REFUSED},
                                         {"+ 3", REFUSED, REFUSED},
                                         {"3-", REFUSED, REFUSED},
                                         {"1 234", REFUSED, REFUSED},
                                         {"1'234", REFUSED, REFUSED},
                                         {"1_000", REFUSED, REFUSED},
                                         {"0x10", REFUSED, REFUSED},
                                         {"inf", REFUSED, REFUSED},
                                         {"nan", REFUSED, REFUSED},
                                         {"1e", REFUSED, REFUSED},
                                         {"e3", REFUSED, REFUSED},
                                         {".e3", REFUSED, REFUSED},
                                         {"1e3.5", REFUSED, REFUSED},
                                         {"5e+", REFUSED, REFUSED},
                                         {"1 e3", REFUSED, REFUSED}};

} // namespace

TEST(TKeyedAmountTest, TheKeypadReadsAmountsInTheRegionalFormat)
{
    // Default construction gives the point format that the Point column expects.
    const TNumberFormat Point;
    // The comma format: a comma as its decimal point, a point as its group separator.
    const TNumberFormat Comma{",", "."};
    for (const TKeyedCase &Case : KEYED_AMOUNT_CASES) {
        // Brackets make leading and trailing spaces and tabs visible in a failure's trace.
        SCOPED_TRACE(std::string("[") + Case.Text + "]");
        for (const auto &[Format, Expected] :
             {std::pair{Point, Case.Point}, std::pair{Comma, Case.Comma}}) {
            SCOPED_TRACE("decimal point " + Format.DecimalPoint);
            const bool Read = Expected != REFUSED;
            // Seeded with 42 so a refusal is checked to leave the amount untouched, neither zeroed
            // nor half-read.
            Currency Amount = Currency::FromDouble(42);
            EXPECT_EQ(ReadKeyedAmount(Case.Text, Format, Amount), Read);
            // Both sides go through Currency::FromDouble, so a read 12.5 is compared as Currency
            // with the expected 12.5, and a refusal must still hold 42.
            EXPECT_EQ(Amount, Currency::FromDouble(Read ? Expected : 42));
        }
    }
}

TEST(SaleQuantityText, TwoPlacesAtMostWithTheDecimalPointGiven)
{
    struct TCase {
        double Quantity;
        const char *Point;
        const char *Text;
    };
    // Quantities round to two places and drop trailing zeros: 12.25 stays, 2.999 becomes 3, 0.004
    // becomes 0, and -0.001 becomes 0 with no minus sign. The decimal point written is the one
    // passed, so 1.5 with a comma gives '1,5'.
    for (const TCase &Case :
         {TCase{1.0, ".", "1"}, TCase{1.5, ",", "1,5"}, TCase{12.25, ".", "12.25"},
          TCase{0.004, ".", "0"}, TCase{-0.001, ".", "0"}, TCase{2.999, ".", "3"}})
        EXPECT_EQ(QuantityText(Case.Quantity, Case.Point), Case.Text) << Case.Quantity;
}
