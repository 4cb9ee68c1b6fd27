// The kitchen ticket, the report and the connection test page, byte for byte, and the frame
// every document shares.
#include "uPrinterTestSupport.h"

#include <algorithm>

namespace {

// Eleven bytes are given explicitly because the sequence holds a NUL byte, where the plain
// char-pointer constructor would stop. It differs from REPORT_START only in the byte after ESC R:
// 0x03 here, 0x00 there.
const std::string START("\x1B\x40\x1B\x74\x00\x1B\x52\x03\x1B\x61\x01", 11);
// Reports print under the USA character set, where "#" stays "#".
const std::string REPORT_START("\x1B\x40\x1B\x74\x00\x1B\x52\x00\x1B\x61\x01", 11);
// Three line endings feed blank paper ahead of the four cut bytes. The cut bytes are built with an
// explicit length because the last one is NUL. The every-document test checks each output's final
// four bytes against this same sequence.
const std::string END = CRLF + CRLF + CRLF + std::string("\x1D\x56\x41\x00", 4);

TPosBillLineModifier Modifier(const std::string &AName, double AQty)
{
    TPosBillLineModifier Result;
    Result.ModifierName = AName;
    Result.Qty = AQty;
    return Result;
}

// The unit price is fixed at 5 units and never shows in the kitchen expectations, so only
// quantity, name and modifiers shape a kitchen line.
TPosBillLine Line(double AQty, const std::string &AName,
                  const TPosBillLineModifierArray &AModifiers = {})
{
    TPosBillLine Result;
    Result.Qty = AQty;
    Result.ProductName = AName;
    Result.UnitPrice = Currency::FromUnits(5);
    Result.Modifiers = AModifiers;
    return Result;
}

TBillKitchenMessage Message(const std::string &AText)
{
    TBillKitchenMessage Result;
    Result.MessageText = AText;
    return Result;
}

// The reference block prints "Online: 1234" from the trimmed external order number, and bill
// number 7 does not appear. The notes split on line breaks, drop the blank line and trim each
// piece, giving "No nuts" and "Ring on arrival". A modifier of quantity 1 prints its bare name and
// quantity 2 prints "2 x Bacon". Each item block ends with an empty line.
TEST(EscPosKitchen, GoldenTicketOfAnOnlineOrder)
{
    TPosBillSummary Bill;
    Bill.ExternalOrderNumber = " 1234 ";
    Bill.DisplayBillNo = 7;
    Bill.CustomerName = "Sam";
    Bill.UserName = "Web";
    Bill.Notes = "No nuts\r\n\r\n  Ring on arrival  ";
    Bill.CurrencyCode = "EUR";
    const TPosBillLineArray Lines = {
        Line(2, "Burger", {Modifier("Cheese", 1), Modifier("Bacon", 2)}), Line(1, "Fries")};

    const std::string Expected =
        START + BOLD_ON + "KITCHEN ORDER" + CRLF + BOLD_OFF + "05/03/2024 14:07" + CRLF + LEFT +
        RULE + "Online: 1234" + CRLF + "Customer: Sam" + CRLF + "Clerk: Web" + CRLF + RULE +
        BOLD_ON + "ORDER DETAILS" + CRLF + BOLD_OFF + "No nuts" + CRLF + "Ring on arrival" + CRLF +
        RULE + BOLD_ON + "2 x Burger" + CRLF + BOLD_OFF + "  + Cheese" + CRLF + "  + 2 x Bacon" +
        CRLF + CRLF + BOLD_ON + "1 x Fries" + CRLF + BOLD_OFF + CRLF + RULE + BOLD_ON +
        "KITCHEN MESSAGES" + CRLF + BOLD_OFF + "Table waiting" + CRLF + END;
    EXPECT_EQ(
        TextOf(BuildKitchenReceiptBytes(TFixedClock(), Bill, Lines, {Message("Table waiting")})),
        Expected);
}

// Notes made only of spaces and breaks give no ORDER DETAILS heading. With no items or messages,
// only the two rules around the reference block remain. Without an external order number the
// reference is "Bill: 15".
TEST(EscPosKitchen, EmptyBillPrintsHeaderAndRulesOnly)
{
    TPosBillSummary Bill;
    Bill.DisplayBillNo = 15;
    Bill.TableName = "Patio 2";
    Bill.LocationName = "Bar";
    Bill.Notes = "  \r\n ";
    EXPECT_EQ(TextOf(BuildKitchenReceiptBytes(TFixedClock(), Bill, {}, {})),
              START + BOLD_ON + "KITCHEN ORDER" + CRLF + BOLD_OFF + "05/03/2024 14:07" + CRLF +
                  LEFT + RULE + "Bill: 15" + CRLF + "Table: Patio 2" + CRLF +
                  "Order location: Bar" + CRLF + RULE + END);
}

TEST(EscPosKitchen, ItemsNotesAndMessagesAreCutToTheLine)
{
    TByteStream Item;
    // The 60-letter name and modifier both exceed one 48-column line.
    AddKitchenItemLine(Item, Line(1, std::string(60, 'P'), {Modifier(std::string(60, 'M'), 1)}));
    // "1 x " and "  + " each take 4 columns, so 48 - 4 = 44 letters of each name survive and the
    // rest is dropped rather than wrapped.
    EXPECT_EQ(Item, BOLD_ON + "1 x " + std::string(44, 'P') + CRLF + BOLD_OFF + "  + " +
                        std::string(44, 'M') + CRLF);

    // A lone LF, a lone CR and CRLF all break a note, and blank lines are dropped. A 100-letter
    // note wraps into pieces of 48, 48 and 4. Empty text or text made only of breaks writes
    // nothing.
    const std::pair<std::string, std::string> Notes[] = {
        {"First\n\nSecond", "First" + CRLF + "Second" + CRLF},
        {"One\rTwo\r\nThree", "One" + CRLF + "Two" + CRLF + "Three" + CRLF},
        {std::string(100, 'n'),
         std::string(48, 'n') + CRLF + std::string(48, 'n') + CRLF + std::string(4, 'n') + CRLF},
        {"", ""},
        {"\r\n\r\n", ""},
    };
    for (const auto &[Text, Expected] : Notes) {
        TByteStream Stream;
        WriteWrappedKitchenText(Stream, Text);
        EXPECT_EQ(Stream, Expected) << Text;
    }

    // Accented letters print as one byte each, so a piece holds 48 of them, none cut in half.
    std::string Accented;
    // Fifty two-byte UTF-8 letters are 100 bytes but only 50 printed characters. The wrap counts
    // printed characters, so it gives 48 and then 2.
    for (int Count = 0; Count < 50; ++Count)
        Accented += "\xC3\xA9";
    TByteStream Pieces;
    WriteWrappedKitchenText(Pieces, Accented);
    EXPECT_EQ(Pieces, std::string(48, '\x82') + CRLF + std::string(2, '\x82') + CRLF);
    TByteStream Dish;
    // "1 x " (4) plus "Jalapeño " (9 printed characters) is 13 columns, leaving 48 - 13 = 35 of
    // the 40 P letters.
    AddKitchenItemLine(Dish, Line(1, "Jalape\xC3\xB1o " + std::string(40, 'P')));
    EXPECT_EQ(Dish, BOLD_ON + "1 x Jalape\xA4o " + std::string(35, 'P') + CRLF + BOLD_OFF);

    TPosBillSummary Bill;
    // Unlike notes, messages are trimmed and cut, not wrapped. The two leading spaces go, 60 x
    // letters become 48 and the other 12 vanish. The empty message still writes a bare line
    // ending, which is why two CRLFs come before END.
    const std::string Ticket = TextOf(BuildKitchenReceiptBytes(
        TFixedClock(), Bill, {}, {Message("  " + std::string(60, 'x')), Message("")}));
    EXPECT_NE(Ticket.find(BOLD_OFF + std::string(48, 'x') + CRLF + CRLF + END), std::string::npos);
}

TEST(EscPosKitchen, ReportKeepsItsLinesUntrimmed)
{
    // In a report the rule comes before the switch to left alignment, the reverse of the kitchen
    // ticket.
    const std::string Head = REPORT_START + BOLD_ON + "X Read" + CRLF + BOLD_OFF +
                             "05/03/2024 14:07" + CRLF + RULE + LEFT;
    // Only the title is trimmed. Body lines keep their leading spaces, an empty line stays as a
    // bare CRLF, and a 100-character line wraps into 48 + 48 + 4.
    EXPECT_EQ(TextOf(BuildReportBytes(TFixedClock(), "  X Read  ",
                                      {"   Cash    10.00", "", std::string(100, 'r')})),
              Head + "   Cash    10.00" + CRLF + CRLF + std::string(48, 'r') + CRLF +
                  std::string(48, 'r') + CRLF + "rrrr" + CRLF + END);
    // With no lines the header is followed directly by the ending.
    EXPECT_EQ(TextOf(BuildReportBytes(TFixedClock(), "X Read", {})), Head + END);
}

TEST(EscPosKitchen, AReportTakenAPartAtATimePrintsTheSameBytes)
{
    const TStringList Lines = {"   Cash    10.00", "", std::string(100, 'r'), "Tea", ""};
    // Each call appends the next PartSize lines and returns whether any remain. With PartSize 2
    // the five lines come as 2, 2, 1 with returns true, true, false. The bytes must match the
    // whole-list build, so splitting into parts may neither add nor drop breaks, including for the
    // trailing empty line.
    for (const size_t PartSize : {size_t{1}, size_t{2}, size_t{5}}) {
        SCOPED_TRACE(PartSize);
        size_t Given = 0;
        const TReceiptBytes Parts =
            BuildReportBytesInParts(TFixedClock(), "X Read", [&](TStringList &ANext) {
                const size_t End = std::min(Lines.size(), Given + PartSize);
                // Iterator offsets need a signed type, hence the casts from size_t.
                ANext.insert(ANext.end(), Lines.begin() + static_cast<long>(Given),
                             Lines.begin() + static_cast<long>(End));
                Given = End;
                return Given < Lines.size();
            });
        EXPECT_EQ(TextOf(Parts), TextOf(BuildReportBytes(TFixedClock(), "X Read", Lines)));
    }
}

TEST(EscPosKitchen, TestPageCarriesTheConnectionAndSeconds)
{
    // The test page uses the report preamble. Its sentence wraps at 48 columns: "If you can read
    // this, the printer is configured " is exactly 48 characters and keeps its trailing space. The
    // last line adds the fixed clock's seconds, which the header time leaves out.
    EXPECT_EQ(TextOf(BuildConnectionTestBytes(TFixedClock(), "RECEIPT PRINTER TEST", "IP")),
              REPORT_START + BOLD_ON + "RECEIPT PRINTER TEST" + CRLF + BOLD_OFF +
                  "05/03/2024 14:07" + CRLF + RULE + LEFT + "Zelko EPOS printer connection test" +
                  CRLF + "Connection: IP" + CRLF +
                  "If you can read this, the printer is configured " + CRLF + "correctly." + CRLF +
                  "Printed: 05/03/2024 14:07:09" + CRLF + END);
}

TEST(EscPosKitchen, EveryDocumentStartsWithInitialiseAndEndsWithTheCut)
{
    TPosBillSummary Bill;
    Bill.CurrencyCode = "EUR";
    TPosBillLineArray Lines = {Line(1, "Soup")};
    const std::vector<std::pair<const char *, TReceiptBytes>> Documents = {
        {"receipt",
         BuildReceiptBytes(TFixedClock(), TReceiptSettings(), Bill, Lines, {}, Currency(), false)},
        {"copy",
         BuildReceiptBytes(TFixedClock(), TReceiptSettings(), Bill, {}, {}, Currency(), true)},
        {"kitchen", BuildKitchenReceiptBytes(TFixedClock(), Bill, Lines, {Message("Hot")})},
        {"empty kitchen", BuildKitchenReceiptBytes(TFixedClock(), TPosBillSummary(), {}, {})},
        {"report", BuildReportBytes(TFixedClock(), "Z Read", {"a"})},
        {"test page", BuildConnectionTestBytes(TFixedClock(), "KITCHEN PRINTER TEST", "Grill")},
    };
    for (const auto &[Name, Bytes] : Documents) {
        const std::string Text = TextOf(Bytes);
        // At least six bytes are required so that both the two-byte prefix and the four-byte
        // suffix can be taken without running out of range.
        ASSERT_GE(Text.size(), 6u) << Name;
        EXPECT_EQ(Text.substr(0, 2), "\x1B\x40") << Name;
        EXPECT_EQ(Text.substr(Text.size() - 4), std::string("\x1D\x56\x41\x00", 4)) << Name;
    }
}

} // namespace
