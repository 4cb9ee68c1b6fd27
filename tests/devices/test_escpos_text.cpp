// The byte format's text functions: money and quantity texts, fitting, the byte filter and the
// system error text.
#include "uPrinterTestSupport.h"

#include <cerrno>

namespace {

struct TMoneyCase {
    int64_t Raw;
    const char *CurrencyCode;
    std::string Expected;
};

TEST(EscPosText, MoneyReceiptWritesTheCodePageSignBeforeTheAmount)
{
    // The rows pin down how the sign is chosen: codes match regardless of case and surrounding
    // spaces ("usd", " eur "), and a code with no sign of its own, the empty one included, gets
    // the same sign byte as GBP. The raw values carry four decimal places, so 125000 prints as
    // 12.50 and 1234567 (123.4567) is rounded to 123.46. A negative amount puts the minus after
    // the sign, not before it.
    const TMoneyCase Cases[] = {
        {125000, "GBP",
         "\x9C"
         "12.50"},
        {125000, "usd", "$12.50"},
        {125000, "CHF",
         "\x9C"
         "12.50"},
        {125000, "",
         "\x9C"
         "12.50"},
        {-30000, "EUR", "\xD5-3.00"},
        {-15000, "GBP", "\x9C-1.50"},
        {0, " eur ",
         "\xD5"
         "0.00"},
        {1234567, "USD", "$123.46"},
    };
    // The failure message names the raw value and the code, so a failing row can be found without
    // counting rows.
    for (const TMoneyCase &Case : Cases)
        EXPECT_EQ(MoneyReceipt(Currency::FromRaw(Case.Raw), Case.CurrencyCode), Case.Expected)
            << Case.Raw << " " << Case.CurrencyCode;
}

TEST(EscPosText, QtyReceiptShowsWholeNumbersBareAndAtMostThreeDecimals)
{
    // Values are rounded to three decimals and then trailing zeros and a bare point are dropped:
    // 1.99999 rounds to 2.000 and prints as 2, 1.23456 becomes 1.235, and both 0.00001 and
    // -0.00001 round to zero and print as 0 with no minus.
    const std::pair<double, std::string> Cases[] = {
        {2.0, "2"},     {1.99999, "2"}, {0.5, "0.5"},    {1.23456, "1.235"}, {-1.0, "-1"},
        {2.25, "2.25"}, {0.00001, "0"}, {-0.00001, "0"}, {10.1, "10.1"},     {-0.5, "-0.5"},
    };
    for (const auto &[Value, Expected] : Cases)
        EXPECT_EQ(QtyReceipt(Value), Expected) << Value;
}

// Function picks which of the three fitters a row runs; Width may be zero or negative to check
// that such widths give an empty result.
struct TFitCase {
    const char *Function;
    std::string Text;
    int32_t Width;
    std::string Expected;
};

TEST(EscPosText, FittingTrimsCutsAndPads)
{
    // Fit trims whitespace, tabs and line ends included, from both sides before cutting to Width;
    // PadRightText also trims before padding. Both pads cut an overlong text from its end and keep
    // the start, so "abcdef" at width 3 gives "abc" either way. A zero or negative width gives an
    // empty string in every function.
    const TFitCase Cases[] = {
        {"Fit", "  abc  ", 2, "ab"},
        {"Fit", "abc", 0, ""},
        {"Fit", "abc", -3, ""},
        {"Fit", "\tabc\r\n", 10, "abc"},
        // Widths count printed columns, one per character, and a cut never leaves half a
        // character behind.
        {"Fit", "Caf\xC3\xA9", 3, "Caf"},
        {"Fit", "Caf\xC3\xA9", 4, "Caf\xC3\xA9"},
        {"Fit",
         "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e",
         3, "Cr\xC3\xA8"},
        {"Right", "ab", 5, "ab   "},
        {"Right", "  ab", 5, "ab   "},
        {"Right", "abcdef", 3, "abc"},
        {"Right", "Caf\xC3\xA9", 3, "Caf"},
        {"Right", "Caf\xC3\xA9", 5, "Caf\xC3\xA9 "},
        {"Left",
         "\xE2\x82\xAC"
         "5",
         4,
         "  \xE2\x82\xAC"
         "5"},
        {"Right", "x", -1, ""},
        {"Left", "ab", 5, "   ab"},
        {"Left", "abcdef", 3, "abc"},
        {"Left", " x ", 0, ""},
    };
    // Any name other than "Fit" or "Right" runs PadLeftText, so a new row must spell its function
    // exactly.
    for (const TFitCase &Case : Cases) {
        const std::string Function = Case.Function;
        // In the left-pad row the three-byte character and the digit count as two columns, so
        // width 4 adds two spaces in front.
        const std::string Result = Function == "Fit"     ? FitText(Case.Text, Case.Width)
                                   : Function == "Right" ? PadRightText(Case.Text, Case.Width)
                                                         : PadLeftText(Case.Text, Case.Width);
        EXPECT_EQ(Result, Case.Expected) << Function << " '" << Case.Text << "' " << Case.Width;
    }
}

// The right text, cut to 16 columns, sits at the end of the line and the label fills from the
// left. "Subtotal" (8) plus 24 spaces plus the first 16 letters makes 48; "TOTAL" (5) with a
// five-byte, five-column amount leaves 38 spaces.
TEST(EscPosText, TwoColumnLineIsAlways48BytesAndKeepsTheAmountOnTheLine)
{
    EXPECT_EQ(TwoColumnLine("Subtotal", "ABCDEFGHIJKLMNOPQRST"),
              "Subtotal" + std::string(24, ' ') + "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(TwoColumnLine("TOTAL", "\x9C"
                                     "9.05"),
              "TOTAL" + std::string(38, ' ') +
                  "\x9C"
                  "9.05");

    // Edge rows: both sides empty, an overlong label alone and with an overlong amount, a label
    // with multibyte letters and padding spaces, lead bytes that form no complete character, and
    // an amount with spaces around it.
    const std::pair<std::string, std::string> Cases[] = {
        {"", ""},
        {std::string(60, 'L'), ""},
        {std::string(60, 'L'), std::string(60, 'R')},
        {"  Caf\xC3\xA9 cr\xC3\xA8me  ", "\x9C"
                                         "1.00"},
        {std::string(20, '\xC3'), "\xE2\x82\xAC" + std::string(20, 'x')},
        {"Label", "  padded right  "},
    };
    for (const auto &[Left, Right] : Cases) {
        const std::string Line = TwoColumnLine(Left, Right);
        // PrintedWidth counts columns and SafeReceiptText turns each character into one byte, so
        // both give 48 even when the input holds multibyte or broken characters.
        EXPECT_EQ(PrintedWidth(Line), 48) << Left << " | " << Right;
        EXPECT_EQ(SafeReceiptText(Line).size(), 48u) << Left << " | " << Right;
        // The amount is never cut for a long label.
        const std::string Amount = FitText(Right, 16);
        // The line must end with the amount exactly as FitText gives it at 16 columns, which shows
        // the label is what gets shortened.
        EXPECT_EQ(Line.substr(Line.size() - Amount.size()), Amount);
    }
}

TEST(EscPosText, WriteLineFiltersTextButWritersPassCommandsUnchanged)
{
    // WriteLine runs the text through the receipt filter and adds CR LF: a two-byte letter becomes
    // one code-page byte, tab and the money sign bytes pass, and ESC, NUL, DEL and a stray high
    // byte each become "?". The explicit length 4 keeps the embedded NUL in the string.
    const std::pair<std::string, std::string> Cases[] = {
        {"", "\r\n"},
        {"Caf\xC3\xA9", "Caf\x82\r\n"},
        {"a\tb\x9C\xD5~", "a\tb\x9C\xD5~\r\n"},
        {"\x1B@", "?@\r\n"},
        {std::string("a\x00"
                     "b\x7F",
                     4),
         "a?b?\r\n"},
        {"\xA9 2024", "? 2024\r\n"},
    };
    for (const auto &[Text, Expected] : Cases) {
        TByteStream Stream;
        WriteLine(Stream, Text);
        EXPECT_EQ(Stream, Expected);
    }

    // The raw writers bypass the filter: the code-page command and the high bytes arrive exactly
    // as given, and an empty write adds nothing.
    TByteStream Stream;
    WriteEsc(Stream, ESC_CODE_PAGE_PC437);
    WriteRaw(Stream, "\xA9\xFF");
    WriteRaw(Stream, "");
    EXPECT_EQ(Stream, std::string("\x1B\x74\x00\xA9\xFF", 5));
    // Converting the stream to receipt bytes must not change a single byte either.
    EXPECT_EQ(StreamToReceiptBytes(Stream), BytesOf(Stream));
}

TEST(EscPosText, EachCharacterBecomesOneByteOfTheCodePageInForce)
{
    // The same UTF-8 text with its expected bytes under each code page; the PC437 column is also
    // what SafeReceiptText gives when no code page is passed.
    struct TCase {
        std::string Text;
        std::string PC437;
        std::string PC858;
    };
    const TCase Cases[] = {
        {"Caf\xC3\xA9", "Caf\x82", "Caf\x82"},
        {"Jalape\xC3\xB1o", "Jalape\xA4o", "Jalape\xA4o"},
        {"M\xC3\xBCsli \xC3\x87"
         "a",
         "M\x81sli \x80"
         "a",
         "M\x81sli \x80"
         "a"},
        {"\xC2\xA3"
         "5",
         "\x9C"
         "5",
         "\x9C"
         "5"},
        // Letters one code page holds and the other lacks.
        {"Sm\xC3\xB8rrebr\xC3\xB8"
         "d",
         "Sm?rrebr?d",
         "Sm\x9Brrebr\x9B"
         "d"},
        {"\xE2\x82\xAC"
         "5",
         "?5",
         "\xD5"
         "5"},
        {"\xCE\xB1\xC3\x9F", "\xE0\xE1", "?\xE1"},
        // Outside both: one "?" per character, however many bytes it takes.
        {"Gy\xC5\x8Dza \xF0\x9F\xA5\x9F", "Gy?za ?", "Gy?za ?"},
        // The money texts' own sign bytes pass; other stray bytes and controls do not.
        {"\x9C"
         "1 \xD5"
         "2 \xA9\x1B",
         "\x9C"
         "1 \xD5"
         "2 ??",
         "\x9C"
         "1 \xD5"
         "2 ??"},
    };
    for (const TCase &Case : Cases) {
        EXPECT_EQ(SafeReceiptText(Case.Text), Case.PC437) << Case.Text;
        EXPECT_EQ(SafeReceiptText(Case.Text, cpPC858), Case.PC858) << Case.Text;
        // The printed width equals the PC437 byte count because every character, mapped or
        // replaced by "?", becomes exactly one byte there.
        EXPECT_EQ(PrintedWidth(Case.Text), static_cast<int32_t>(Case.PC437.size())) << Case.Text;
    }
    // A EUR code, with case and surrounding space ignored, selects PC858; GBP and USD keep PC437.
    EXPECT_EQ(ReceiptCodePage(" eur"), cpPC858);
    EXPECT_EQ(ReceiptCodePage("GBP"), cpPC437);
    EXPECT_EQ(ReceiptCodePage("USD"), cpPC437);
}

TEST(EscPosText, SystemErrorTextNamesTheMessageAndTheCode)
{
    // SystemErrorText appends the system text for the code and the code in brackets; a code of
    // zero returns the message alone.
    EXPECT_EQ(SystemErrorText("Cannot write ESC/POS data", 5),
              "Cannot write ESC/POS data: Input/output error (5)");
    EXPECT_EQ(SystemErrorText("Cannot write ESC/POS data", 0), "Cannot write ESC/POS data");
    // LastSystemError reads errno, so errno is set right before each call; a library call in
    // between could change it.
    errno = 5;
    EXPECT_EQ(LastSystemError("Cannot write ESC/POS data"),
              "Cannot write ESC/POS data: Input/output error (5)");
    errno = 0;
    EXPECT_EQ(LastSystemError("Nothing failed"), "Nothing failed");
}

TEST(EscPosText, DatesUseDayMonthYearAndTheInstalledClock)
{
    // TFixedClock supplies a set time so the text does not depend on the real clock; the flag only
    // adds the seconds.
    const TFixedClock Clock;
    EXPECT_EQ(ReceiptDateText(Clock, false), "05/03/2024 14:07");
    EXPECT_EQ(ReceiptDateText(Clock, true), "05/03/2024 14:07:09");
}

} // namespace
