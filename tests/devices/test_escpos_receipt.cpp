// The customer receipt, byte for byte: a golden receipt of a small bill, then the parts that
// vary (currency, template lines, items, balance, copy, maker block).
#include "uPrinterTestSupport.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

std::string Spaces(size_t ACount)
{
    return std::string(ACount, ' ');
}

// Builds raw bytes from integers, so a NUL or a high byte needs no escape-sequence care.
std::string Bytes(std::initializer_list<int> AValues)
{
    std::string Result;
    for (int Value : AValues)
        Result.push_back(static_cast<char>(Value));
    return Result;
}

Currency Money2(double AValue)
{
    return Currency::FromDouble(AValue);
}

// The base total is set apart from the unit price. ItemBlocks shows that a base total of 0 falls
// back to quantity × price.
TPosBillLine Line(double AQty, const std::string &AName, double AUnitPrice, double ABaseTotal)
{
    TPosBillLine Result;
    Result.Qty = AQty;
    Result.ProductName = AName;
    Result.UnitPrice = Money2(AUnitPrice);
    Result.BaseLineTotal = Money2(ABaseTotal);
    return Result;
}

TPosBillLineModifier Modifier(const std::string &AName, double AQty, double ALineTotal)
{
    TPosBillLineModifier Result;
    Result.ModifierName = AName;
    Result.Qty = AQty;
    Result.LineTotal = Money2(ALineTotal);
    return Result;
}

TPosBillTender Tender(const std::string &ACaption, double AAmount)
{
    TPosBillTender Result;
    Result.TenderCaption = ACaption;
    Result.Amount = Money2(AAmount);
    return Result;
}

TPosBillSummary CafeBill()
{
    TPosBillSummary Bill;
    Bill.DisplayBillNo = 42;
    Bill.TableName = "T4";
    Bill.UserName = "Anna";
    Bill.CurrencyCode = "GBP";
    Bill.Subtotal = Money2(7.54);
    Bill.Tax = Money2(1.51);
    Bill.Total = Money2(9.05);
    // Copy receipts print this opening time, cut to minutes, in place of the clock's time.
    Bill.OpenedAt = "2024-03-01 09:15:42";
    return Bill;
}

TPosBillLineArray CafeLines()
{
    TPosBillLine Latte = Line(2, "Latte", 3.20, 6.40);
    Latte.Modifiers.push_back(Modifier("Oat milk", 1, 0.40));
    TPosBillLine Muffin = Line(1, "Muffin", 2.50, 2.50);
    Muffin.DiscountAmount = Money2(0.25);
    Muffin.DiscountCaption = "Staff 10%";
    return {Latte, Muffin};
}

// The blank-only header line is skipped, and the padded one prints trimmed as "12 High Street".
TReceiptSettings CafeSettings()
{
    TReceiptSettings Settings;
    Settings.HeaderLines[1] = "The Corner Cafe";
    Settings.HeaderLines[2] = "  ";
    Settings.HeaderLines[3] = " 12 High Street ";
    return Settings;
}

// A negative final balance prints as change due and a positive one as balance due, per
// BalanceLineAndBillDiscount.
std::string Receipt(const TPosBillSummary &ABill, const TPosBillLineArray &ALines = {},
                    const TPosBillTenderArray &ATenders = {}, double AFinalBalance = 0,
                    bool AIsCopy = false, const TReceiptSettings &ASettings = TReceiptSettings())
{
    return TextOf(BuildReceiptBytes(TFixedClock(), ASettings, ABill, ALines, ATenders,
                                    Money2(AFinalBalance), AIsCopy));
}

bool Contains(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

// Only pieces ended by CRLF are returned, so text after the last CRLF is dropped.
std::vector<std::string> SplitLines(const std::string &AText)
{
    std::vector<std::string> Result;
    size_t Start = 0;
    for (size_t End = AText.find("\r\n"); End != std::string::npos;
         End = AText.find("\r\n", Start)) {
        Result.push_back(AText.substr(Start, End - Start));
        Start = End + 2;
    }
    return Result;
}

const std::string INIT = Bytes({0x1B, 0x40});
const std::string CUT = Bytes({0x1D, 0x56, 0x41, 0x00});
// The data is 0x48 bytes per row over 4 rows, giving 288 bytes of set dots. Alignment switches to
// left before the raster and back to centre after it.
const std::string BLACK_RULE = LEFT + Bytes({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x04, 0x00}) +
                               std::string(288, '\xFF') + CRLF + CENTRE;
const std::string MAKER_BLOCK = BLACK_RULE + "Powered by Zelko EPOS" + CRLF + CENTRE +
                                Bytes({0x1B, 0x74, 0x10}) + "Copyright \xA9 Zelko EPOS Ltd" + CRLF +
                                Bytes({0x1B, 0x74, 0x00}) + "www.zelkoepos.com" + CRLF;

TEST(EscPosReceipt, GoldenReceiptOfASmallCashSale)
{
    // Every row fills 48 columns. "2 x Latte" (9) plus 27 spaces fills the 36-column name field,
    // then the amount is right-aligned in 12 columns: 7 spaces plus the 5-byte "\x9C6.40".
    // "Subtotal" takes 8 + 35 + 5 = 48, and "Bill 42" takes 7 + 25 + 16 = 48. The discount's
    // 6-byte amount gets only 4 spaces, ending the row at 46. A final balance of -0.95 prints as
    // "Change Due 0.95".
    const std::string Expected =
        INIT + Bytes({0x1B, 0x74, 0x00}) + Bytes({0x1B, 0x52, 0x03}) + CENTRE + BOLD_ON + CENTRE +
        "The Corner Cafe" + CRLF + CENTRE + "12 High Street" + CRLF + BOLD_OFF + CRLF + LEFT +
        "Bill 42" + Spaces(25) + "05/03/2024 14:07" + CRLF + "Table: T4" + CRLF + "Clerk: Anna" +
        CRLF + RULE + "2 x Latte" + Spaces(27) + Spaces(7) +
        "\x9C"
        "6.40" +
        CRLF +
        " @ \x9C"
        "3.20 each" +
        CRLF + " + Oat milk" + Spaces(25) + Spaces(7) +
        "\x9C"
        "0.40" +
        CRLF + "1 x Muffin" + Spaces(26) + Spaces(7) +
        "\x9C"
        "2.50" +
        CRLF + " - Staff 10%" + Spaces(24) + Spaces(4) +
        "-\x9C"
        "0.25" +
        CRLF + RULE + "Subtotal" + Spaces(35) +
        "\x9C"
        "7.54" +
        CRLF + "Tax" + Spaces(40) +
        "\x9C"
        "1.51" +
        CRLF + BOLD_ON + "TOTAL" + Spaces(38) +
        "\x9C"
        "9.05" +
        CRLF + BOLD_OFF + "Cash" + Spaces(37) +
        "-\x9C"
        "10.00" +
        CRLF + "Change Due" + Spaces(33) +
        "\x9C"
        "0.95" +
        CRLF + CRLF + CENTRE + CENTRE + "Thank you" + CRLF + CRLF + MAKER_BLOCK + LEFT + CRLF +
        CRLF + CRLF + CUT;
    const std::string Actual =
        Receipt(CafeBill(), CafeLines(), {Tender("Cash", 10.00)}, -0.95, false, CafeSettings());
    EXPECT_EQ(Actual, Expected);
}

TEST(EscPosReceipt, CurrencyChoosesCodePageAndCharacterSet)
{
    // The code is trimmed and case-folded, so "eur" and " usd " are accepted. An empty code gets
    // the same preamble as GBP. EUR changes the code-page byte to 0x13 with character set 0, and
    // USD keeps code page 0 with character set 0.
    const std::pair<std::string, std::string> Cases[] = {
        {"eur", Bytes({0x1B, 0x40, 0x1B, 0x74, 0x13, 0x1B, 0x52, 0x00})},
        {"GBP", Bytes({0x1B, 0x40, 0x1B, 0x74, 0x00, 0x1B, 0x52, 0x03})},
        {"", Bytes({0x1B, 0x40, 0x1B, 0x74, 0x00, 0x1B, 0x52, 0x03})},
        {" usd ", Bytes({0x1B, 0x40, 0x1B, 0x74, 0x00, 0x1B, 0x52, 0x00})},
    };
    for (const auto &[Code, Preamble] : Cases) {
        TPosBillSummary Bill = CafeBill();
        Bill.CurrencyCode = Code;
        const std::string Text = Receipt(Bill, CafeLines());
        EXPECT_EQ(Text.substr(0, 8), Preamble) << Code;
        // The copyright line switches code page and always comes back to PC437.
        EXPECT_TRUE(Contains(Text, Bytes({0x1B, 0x74, 0x10}) + "Copyright \xA9")) << Code;
    }

    TPosBillSummary Euro = CafeBill();
    Euro.CurrencyCode = "EUR";
    // The euro symbol is also a single byte here, so the row keeps 35 spaces, as does USD with
    // "$".
    EXPECT_TRUE(Contains(Receipt(Euro), "Subtotal" + Spaces(35) +
                                            "\xD5"
                                            "7.54" +
                                            CRLF));
    TPosBillSummary Dollar = CafeBill();
    Dollar.CurrencyCode = "USD";
    EXPECT_TRUE(Contains(Receipt(Dollar), "Subtotal" + Spaces(35) + "$7.54" + CRLF));
}

TEST(EscPosReceipt, UnsupportedCurrencyStopsTheBuild)
{
    TPosBillSummary Bill = CafeBill();
    Bill.CurrencyCode = " chf";
    // FAIL is reached only if nothing is thrown. Any exception other than EPosError escapes the
    // catch and fails the test too.
    try {
        Receipt(Bill, CafeLines());
        FAIL() << "A receipt in CHF was built.";
    } catch (const EPosError &Error) {
        // The message shows the code trimmed and upper-cased: " chf" becomes "CHF".
        EXPECT_STREQ(Error.what(),
                     "The receipt currency CHF is unsupported. The receipt was not printed.");
    }
}

TEST(EscPosReceipt, TemplateLinesFallBackToTheDefaultAndAreCutTo48)
{
    // With default settings, the default header line and the "Thank you" footer appear.
    const std::string Default = Receipt(CafeBill());
    EXPECT_TRUE(Contains(Default, BOLD_ON + CENTRE + "ZELKO EPOS" + CRLF + BOLD_OFF + CRLF));
    EXPECT_TRUE(Contains(Default, CENTRE + CENTRE + "Thank you" + CRLF));

    TReceiptSettings Settings;
    // Long is 60 characters. The centred header keeps the first 48, so "TWELVE" never prints.
    // Setting any header or footer line drops that section's default.
    const std::string Long = std::string(48, 'H') + "TWELVE CHARS";
    Settings.HeaderLines[5] = Long;
    Settings.FooterLines[10] = "Come again";
    const std::string Text = Receipt(CafeBill(), {}, {}, 0, false, Settings);
    EXPECT_TRUE(Contains(Text, BOLD_ON + CENTRE + std::string(48, 'H') + CRLF + BOLD_OFF));
    EXPECT_FALSE(Contains(Text, "TWELVE"));
    EXPECT_FALSE(Contains(Text, "ZELKO EPOS" + CRLF));
    EXPECT_TRUE(Contains(Text, CENTRE + "Come again" + CRLF));
    EXPECT_FALSE(Contains(Text, "Thank you"));

    // Left-aligned lines are trimmed but not cut.
    TByteStream Stream;
    TReceiptTemplateLines Lines;
    Lines[2] = "  " + Long + "  ";
    // The flag selects centring, and false gives left alignment: the 60-character line prints
    // whole, only trimmed. The "unused" default never appears because a line is set. With no lines
    // and an empty default, nothing is written, not even an alignment byte.
    AddTemplateLines(Stream, Lines, "unused", false);
    EXPECT_EQ(Stream, LEFT + Long + CRLF);
    TByteStream Empty;
    AddTemplateLines(Empty, TReceiptTemplateLines(), "", true);
    EXPECT_EQ(Empty, "");
}

struct TItemCase {
    const char *Name;
    TPosBillLine Line;
    std::vector<std::string> Expected;
};

TEST(EscPosReceipt, ItemBlocks)
{
    // A quantity of -1 prints as "-1 x" with no "@ each" line, and the negative amount takes 6
    // bytes after 6 spaces.
    TPosBillLine Refund = Line(-1, "Scone", 2.00, -2.00);
    TPosBillLine Unpriced = Line(3, "Tea", 0.99, 0);
    TPosBillLine TwoShots = Line(1, "Americano", 2.80, 2.80);
    TwoShots.Modifiers = {Modifier("Extra shot", 2, 1.00), Modifier("  Decaf  ", 1, 0)};
    TPosBillLine LongName = Line(1, std::string(60, 'N'), 1.00, 1.00);
    TPosBillLine Half = Line(0.5, "Cheese", 10.00, 5.00);
    TPosBillLine Discounted = Line(1, "Cake", 4.00, 4.00);
    Discounted.DiscountAmount = Money2(0.4);
    Discounted.DiscountCaption = std::string(40, 'D');

    // Widths are traced per case. "3 x Tea" shows 3 × 0.99 = 2.97. " + 2 x Extra shot" takes 17 +
    // 19 = 36 columns, and "Decaf" is trimmed with its 0.00 still printed. The 60-letter name
    // keeps 36 - 4 = 32. 0.5 prints without trailing zeros. The discount caption keeps 36 - 3 = 33
    // letters before a 6-byte amount padded by 4.
    const TItemCase Cases[] = {
        {"refund, no unit line", Refund, {"-1 x Scone" + Spaces(26) + Spaces(6) + "\x9C-2.00"}},
        {"base 0 is qty x price",
         Unpriced,
         {"3 x Tea" + Spaces(29) + Spaces(7) +
              "\x9C"
              "2.97",
          " @ \x9C"
          "0.99 each"}},
        {"modifiers",
         TwoShots,
         {"1 x Americano" + Spaces(23) + Spaces(7) +
              "\x9C"
              "2.80",
          " + 2 x Extra shot" + Spaces(19) + Spaces(7) +
              "\x9C"
              "1.00",
          " + Decaf" + Spaces(28) + Spaces(7) +
              "\x9C"
              "0.00"}},
        {"long name cut",
         LongName,
         {"1 x " + std::string(32, 'N') + Spaces(7) +
          "\x9C"
          "1.00"}},
        {"fraction",
         Half,
         {"0.5 x Cheese" + Spaces(24) + Spaces(7) +
              "\x9C"
              "5.00",
          " @ \x9C"
          "10.00 each"}},
        {"discount ends two columns early",
         Discounted,
         {"1 x Cake" + Spaces(28) + Spaces(7) +
              "\x9C"
              "4.00",
          " - " + std::string(33, 'D') + Spaces(4) +
              "-\x9C"
              "0.40"}},
    };
    for (const TItemCase &Case : Cases) {
        TByteStream Stream;
        AddItemLine(Stream, Case.Line, "GBP");
        EXPECT_EQ(SplitLines(Stream), Case.Expected) << Case.Name;
    }
}

TEST(EscPosReceipt, BalanceLineAndBillDiscount)
{
    // -5 prints "Change Due 5.00", 2.5 prints "Balance Due 2.50", and a zero balance prints
    // neither line.
    const std::string Change = Receipt(CafeBill(), {}, {}, -5);
    EXPECT_TRUE(Contains(Change, "Change Due" + Spaces(33) +
                                     "\x9C"
                                     "5.00" +
                                     CRLF));
    const std::string Due = Receipt(CafeBill(), {}, {}, 2.5);
    EXPECT_TRUE(Contains(Due, "Balance Due" + Spaces(32) +
                                  "\x9C"
                                  "2.50" +
                                  CRLF));
    const std::string Settled = Receipt(CafeBill());
    EXPECT_FALSE(Contains(Settled, "Change Due"));
    EXPECT_FALSE(Contains(Settled, "Balance Due"));

    // Every tender carries a leading minus, whatever its sign.
    const std::string Refunded = Receipt(CafeBill(), {}, {Tender("Card", -3.00)});
    // The tender's own minus stays after the symbol, so "Card" takes 4 + 37 + 7 = 48 columns.
    EXPECT_TRUE(Contains(Refunded, "Card" + Spaces(37) + "-\x9C-3.00" + CRLF));

    TPosBillSummary Bill = CafeBill();
    Bill.DiscountAmount = Money2(1.20);
    Bill.DiscountCaption = std::string(40, 'B');
    Bill.Total = Money2(7.85);
    // The bill discount caption is cut to 30 letters: 30 + 12 spaces + the 6-byte amount = 48. It
    // prints just before Subtotal.
    EXPECT_TRUE(Contains(Receipt(Bill, CafeLines()), std::string(30, 'B') + Spaces(12) +
                                                         "-\x9C"
                                                         "1.20" +
                                                         CRLF + "Subtotal"));
}

TEST(EscPosReceipt, AccentedLettersPrintInTheCodePageAndKeepTheColumns)
{
    // Each UTF-8 accented letter becomes one code-page byte, so it counts as one column. "1 x Café
    // crème" is 14 characters plus 22 spaces, which fills the 36-column name field.
    TPosBillLine Cafe = Line(1, "Caf\xC3\xA9 cr\xC3\xA8me", 2.50, 2.50);
    TPosBillLine Jalapeno = Line(2, "Jalape\xC3\xB1o poppers", 3.00, 6.00);
    Jalapeno.Modifiers = {Modifier("Cr\xC3\xA8me fra\xC3\xAE"
                                   "che",
                                   1, 0.40)};
    Jalapeno.DiscountAmount = Money2(0.60);
    Jalapeno.DiscountCaption = "Remise \xC3\xA9t\xC3\xA9";
    TPosBillLine Gyoza = Line(1, "Gy\xC5\x8Dza \xF0\x9F\xA5\x9F", 4.00, 4.00);
    TPosBillSummary Bill = CafeBill();
    Bill.TableName = "C\xC3\xB4t\xC3\xA9 jardin";
    Bill.Total = Money2(12.30);
    Bill.Tax = Money2(2.05);
    const std::string Text = Receipt(Bill, {Cafe, Jalapeno, Gyoza},
                                     {Tender("Esp\xC3\xA8"
                                             "ces",
                                             20.00)},
                                     -7.70);
    const std::vector<std::string> Lines = SplitLines(Text);

    const std::vector<std::string> Items = {
        "1 x Caf\x82 cr\x8Ame" + Spaces(22) + Spaces(7) +
            "\x9C"
            "2.50",
        "2 x Jalape\xA4o poppers" + Spaces(16) + Spaces(7) +
            "\x9C"
            "6.00",
        " @ \x9C"
        "3.00 each",
        " + Cr\x8Ame fra\x8C"
        "che" +
            Spaces(20) + Spaces(7) +
            "\x9C"
            "0.40",
        " - Remise \x82t\x82" + Spaces(23) + Spaces(4) +
            "-\x9C"
            "0.60",
        // A character PC437 lacks prints as one "?", however many bytes it takes.
        "1 x Gy?za ?" + Spaces(25) + Spaces(7) +
            "\x9C"
            "4.00",
    };
    // Item lines start after the first rule, which prints as 48 dashes. The assertion ensures
    // enough lines follow it before slicing.
    const auto First = std::find(Lines.begin(), Lines.end(), std::string(48, '-'));
    ASSERT_GT(Lines.end() - First, static_cast<std::ptrdiff_t>(Items.size()));
    EXPECT_EQ(std::vector<std::string>(First + 1, First + 1 + Items.size()), Items);
    // Skipping the "@ each" lines, each item row must be exactly 48 bytes, or 46 for a discount.
    // That holds only if every converted letter took a single byte.
    for (const std::string &Item : Items) {
        if (Item.rfind(" @ ", 0) != 0) {
            EXPECT_EQ(Item.size(), Item.rfind(" - ", 0) == 0 ? 46u : 48u) << Item;
        }
    }
    // The table name and the tender caption go through the same conversion as item names.
    EXPECT_TRUE(Contains(Text, CRLF + "Table: C\x93t\x82 jardin" + CRLF));
    EXPECT_TRUE(Contains(Text, BOLD_OFF +
                                   "Esp\x8A"
                                   "ces" +
                                   Spaces(34) +
                                   "-\x9C"
                                   "20.00" +
                                   CRLF));

    // A euro receipt prints in PC858, which holds letters PC437 lacks.
    Bill.CurrencyCode = "EUR";
    const std::string Euro = Receipt(Bill, {Line(1,
                                                 "Sm\xC3\xB8rrebr\xC3\xB8"
                                                 "d",
                                                 4.00, 4.00)});
    // In the euro receipt the converted name keeps the same 36-column field, and the amount uses
    // the euro symbol byte.
    EXPECT_TRUE(Contains(Euro, "1 x Sm\x9Brrebr\x9B"
                               "d" +
                                   Spaces(22) + Spaces(7) +
                                   "\xD5"
                                   "4.00"));
}

TEST(EscPosReceipt, ReferenceDetailsAndCopy)
{
    TPosBillSummary Online = CafeBill();
    Online.ExternalOrderNumber = "  W-1234 ";
    Online.TableName.clear();
    Online.CustomerName = "Sam";
    Online.LocationName = "Terrace";
    Online.UserName.clear();
    const std::string Text = Receipt(Online);
    // The external order number is trimmed: "Online W-1234" (13) + 19 spaces + the 16-character
    // time = 48. An empty table and an empty clerk print no lines, while customer and location
    // each add one.
    EXPECT_TRUE(Contains(Text, LEFT + "Online W-1234" + Spaces(19) + "05/03/2024 14:07" + CRLF +
                                   "Customer: Sam" + CRLF + "Order location: Terrace" + CRLF +
                                   RULE));
    EXPECT_FALSE(Contains(Text, "COPY RECEIPT"));

    const std::string Copy = Receipt(CafeBill(), {}, {}, 0, true);
    // A copy adds a bold "COPY RECEIPT" heading after the header block. Its time is the bill's
    // opening time cut to minutes, not the clock's.
    EXPECT_TRUE(Contains(Copy, BOLD_OFF + CRLF + BOLD_ON + "COPY RECEIPT" + CRLF + BOLD_OFF + CRLF +
                                   LEFT + "Bill 42" + Spaces(25) + "2024-03-01 09:15" + CRLF));
    TPosBillSummary Closed = CafeBill();
    Closed.ClosedAt = "2024-03-02 18:00:00";
    // When a closing time is set, the copy shows it instead of the opening time.
    EXPECT_TRUE(Contains(Receipt(Closed, {}, {}, 0, true),
                         "Bill 42" + Spaces(25) + "2024-03-02 18:00" + CRLF));
}

TEST(EscPosReceipt, MakerBlockAndBlackRule)
{
    TByteStream Rule;
    AddBlackRule(Rule);
    EXPECT_EQ(Rule, BLACK_RULE);

    TByteStream Copyright;
    WriteCenteredCopyrightLine(Copyright);
    EXPECT_EQ(Copyright, CENTRE + Bytes({0x1B, 0x74, 0x10}) + "Copyright \xA9 Zelko EPOS Ltd" +
                             CRLF + Bytes({0x1B, 0x74, 0x00}));

    TPosBillSummary Euro = CafeBill();
    Euro.CurrencyCode = "EUR";
    // This is a euro receipt, which began in another code page. It still ends with a block that
    // returns the code-page byte to 0x00, then left alignment, three line endings and the cut.
    const std::string Text = Receipt(Euro);
    const std::string Ending = MAKER_BLOCK + LEFT + CRLF + CRLF + CRLF + CUT;
    ASSERT_GE(Text.size(), Ending.size());
    EXPECT_EQ(Text.substr(Text.size() - Ending.size()), Ending);
}

} // namespace
