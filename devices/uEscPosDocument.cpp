// The byte format every printed document shares: the byte filter, money and quantity texts,
// column fitting, the stream writers and the bill texts of the receipt and kitchen ticket.
#include "uEscPosPrinterInternal.h"

#include "uClock.h"
#include "uSystem.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The characters of bytes 80 to FF, as Unicode code points, eight bytes a row.
using TCodePageTable = std::array<char16_t, 128>;

// clang-format off
constexpr TCodePageTable PC437_CHARACTERS = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// PC850 with the euro sign at D5.
constexpr TCodePageTable PC858_CHARACTERS = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// One printed column: a whole UTF-8 character, or a single byte that starts none (such as the
// pound and euro bytes the money texts write).
struct TPrintedCharacter {
    // Bytes this column takes in the text; it stays 1 for any byte that does not start a complete
    // sequence.
    size_t Length = 1;
    // The decoded code point, or the raw byte value when decoding failed.
    char32_t CodePoint = 0;
    // False marks a lone byte that SafeReceiptText must treat separately from real characters.
    bool Decoded = false;
};

// Decodes one UTF-8 sequence at AIndex, which must be inside the text. Example: bytes C3 A9 give
// (0x03 << 6) | 0x29 = 0xE9 with Length 2.
TPrintedCharacter NextPrintedCharacter(const std::string &AText, size_t AIndex)
{
    TPrintedCharacter Result;
    const auto Lead = static_cast<unsigned char>(AText[AIndex]);
    Result.CodePoint = Lead;
    if (Lead < 0x80) {
        Result.Decoded = true;
        return Result;
    }
    size_t Length = 0;
    char32_t CodePoint = 0;
    // Lead bytes C0, C1, F5 and above, and stray continuation bytes, match no range and leave
    // Length 0.
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
        CodePoint = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        CodePoint = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        CodePoint = Lead & 0x07;
    }
    // A bad lead byte or a sequence cut off by the end of the text returns the single raw byte,
    // undecoded.
    if (Length == 0 || AIndex + Length > AText.size())
        return Result;
    for (size_t Offset = 1; Offset < Length; ++Offset) {
        const auto Next = static_cast<unsigned char>(AText[AIndex + Offset]);
        // A byte that is not a continuation ends decoding; only the lead byte is consumed, so the
        // next byte is tried on its own.
        if ((Next & 0xC0) != 0x80)
            return Result;
        CodePoint = (CodePoint << 6) | (Next & 0x3F);
    }
    Result.Length = Length;
    Result.CodePoint = CodePoint;
    Result.Decoded = true;
    return Result;
}

// The byte of the character in the code page, or "?" when the code page lacks it.
char CodePageByte(char32_t ACodePoint, TPrinterCodePage ACodePage)
{
    // Tab, line feed, carriage return and printable ASCII pass unchanged. Other control codes and
    // DEL become "?" unless the table lists them.
    if (ACodePoint == 0x09 || ACodePoint == 0x0A || ACodePoint == 0x0D ||
        (ACodePoint >= 0x20 && ACodePoint <= 0x7E))
        return static_cast<char>(ACodePoint);
    // Every code page other than cpPC858 uses the PC437 table.
    const TCodePageTable &Table = ACodePage == cpPC858 ? PC858_CHARACTERS : PC437_CHARACTERS;
    for (size_t Index = 0; Index < Table.size(); ++Index)
        if (Table[Index] == ACodePoint)
            return static_cast<char>(0x80 + Index);
    return '?';
}

// The first AColumns printed columns of the text, never half a character.
std::string FirstColumns(const std::string &S, size_t AColumns)
{
    // Steps one printed character at a time, so a multi-byte character is either kept whole or
    // dropped.
    size_t Index = 0;
    for (size_t Column = 0; Column < AColumns && Index < S.size(); ++Column)
        Index += NextPrintedCharacter(S, Index).Length;
    return S.substr(0, Index);
}

} // namespace

TPrinterCodePage ReceiptCodePage(const std::string &ACurrencyCode)
{
    // Only a euro currency selects PC858; every other code prints with PC437.
    return NormalizeCurrencyCode(ACurrencyCode) == CURRENCY_CODE_EUR ? cpPC858 : cpPC437;
}

std::string SafeReceiptText(const std::string &S, TPrinterCodePage ACodePage)
{
    std::string Result;
    Result.reserve(S.size());
    // Index moves by each character's length, so a multi-byte character becomes one output byte.
    for (size_t Index = 0; Index < S.size();) {
        const TPrintedCharacter Character = NextPrintedCharacter(S, Index);
        Index += Character.Length;
        // Bytes 0x9C and 0xD5 that do not start a valid sequence are kept raw, so the one-byte
        // signs written by MoneyReceipt survive the filter. Any other undecoded byte becomes "?".
        if (Character.Decoded)
            Result.push_back(CodePageByte(Character.CodePoint, ACodePage));
        else if (Character.CodePoint == 0x9C || Character.CodePoint == 0xD5)
            Result.push_back(static_cast<char>(Character.CodePoint));
        else
            Result.push_back('?');
    }
    return Result;
}

// Counts columns as SafeReceiptText will print them: one per decoded character and one per stray
// byte.
int32_t PrintedWidth(const std::string &S)
{
    int32_t Width = 0;
    for (size_t Index = 0; Index < S.size(); Index += NextPrintedCharacter(S, Index).Length)
        ++Width;
    return Width;
}

std::string MoneyReceipt(Currency V, const std::string &ACurrencyCode)
{
    const std::string Code = NormalizeCurrencyCode(ACurrencyCode);
    // Starts from the 0x9C byte; only USD and EUR replace it.
    std::string Sign = "\x9C";
    if (Code == CURRENCY_CODE_USD)
        Sign = "$";
    else if (Code == CURRENCY_CODE_EUR)
        Sign = "\xD5";
    // The screen's money text with its one-byte dollar sign gives the same digits and rounding.
    return Sign + Money(V, CURRENCY_CODE_USD).substr(1);
}

std::string QtyReceipt(double V)
{
    char Buffer[64];
    const double Nearest = std::round(V);
    if (std::fabs(V - Nearest) <= 0.0001) {
        // Adding 0.0 turns a negative zero into positive zero before printing.
        std::snprintf(Buffer, sizeof Buffer, "%.0f", Nearest + 0.0);
    } else {
        std::snprintf(Buffer, sizeof Buffer, "%.3f", V);
        std::string Text = Buffer;
        while (!Text.empty() && Text.back() == '0')
            Text.pop_back();
        if (!Text.empty() && Text.back() == '.')
            Text.pop_back();
        // Example: -0.0004 prints "-0.000", trims to "-0", and is returned as "0".
        return Text == "-0" ? "0" : Text;
    }
    const std::string Text = Buffer;
    return Text == "-0" ? "0" : Text;
}

// Trims first, then keeps at most AMaxLen printed columns; a width of zero or less gives an empty
// text.
std::string FitText(const std::string &S, int32_t AMaxLen)
{
    if (AMaxLen <= 0)
        return {};
    return FirstColumns(TrimText(S), static_cast<size_t>(AMaxLen));
}

// Pads with spaces to exactly AWidth columns after fitting; a width of zero or less gives an empty
// text.
std::string PadRightText(const std::string &S, int32_t AWidth)
{
    std::string Result = FitText(S, AWidth);
    const int32_t Width = PrintedWidth(Result);
    if (Width < AWidth)
        Result.append(static_cast<size_t>(AWidth - Width), ' ');
    return Result;
}

// Right-aligns the fitted text within AWidth columns.
std::string PadLeftText(const std::string &S, int32_t AWidth)
{
    const std::string Fitted = FitText(S, AWidth);
    const int32_t Width = PrintedWidth(Fitted);
    if (Width >= AWidth)
        return Fitted;
    return std::string(static_cast<size_t>(AWidth - Width), ' ') + Fitted;
}

// The right text keeps at most 16 columns, and the left text is fitted and padded to fill the rest
// of RECEIPT_LINE_WIDTH. Example: a five-column right text leaves RECEIPT_LINE_WIDTH minus 5
// columns for the left.
std::string TwoColumnLine(const std::string &LeftText, const std::string &RightText)
{
    const std::string Right = FitText(RightText, 16);
    const std::string Left = PadRightText(LeftText, RECEIPT_LINE_WIDTH - PrintedWidth(Right));
    return Left + Right;
}

// Like FitText but without trimming, so leading and trailing spaces count as columns.
std::string FirstPrintedColumns(const std::string &S, int32_t AColumns)
{
    return AColumns <= 0 ? std::string() : FirstColumns(S, static_cast<size_t>(AColumns));
}

// Appends bytes unfiltered, for printer commands and text already converted.
void WriteRaw(TByteStream &AStream, std::string_view S)
{
    AStream.append(S);
}

// Printer command sequences go through the same unfiltered append, so their control bytes are not
// replaced by the text filter.
void WriteEsc(TByteStream &AStream, std::string_view S)
{
    WriteRaw(AStream, S);
}

// Every text line goes through the code-page filter and ends with carriage return and line feed.
void WriteLine(TByteStream &AStream, const std::string &S, TPrinterCodePage ACodePage)
{
    AStream.append(SafeReceiptText(S, ACodePage));
    AStream.append("\r\n");
}

std::string SystemErrorText(const std::string &AContext, int AErrorCode)
{
    // An error code of zero adds nothing to the context.
    if (AErrorCode == 0)
        return AContext;
    return AContext + ": " + SystemErrorMessage(AErrorCode) + " (" + std::to_string(AErrorCode) +
           ")";
}

// Reads errno at the moment of the call, so it must come straight after the failing system call,
// before anything else can change errno.
std::string LastSystemError(const std::string &AContext)
{
    return SystemErrorText(AContext, errno);
}

std::string ReceiptDateText(const IClock &AClock, bool AWithSeconds)
{
    // Day, month and year come first, then hours, minutes and, when AWithSeconds is set, seconds,
    // all zero-padded.
    const TDateTimeParts Now = AClock.NowLocal();
    char Buffer[40];
    if (AWithSeconds)
        std::snprintf(Buffer, sizeof Buffer, "%02d/%02d/%04d %02d:%02d:%02d", Now.Day, Now.Month,
                      Now.Year, Now.Hour, Now.Minute, Now.Second);
    else
        std::snprintf(Buffer, sizeof Buffer, "%02d/%02d/%04d %02d:%02d", Now.Day, Now.Month,
                      Now.Year, Now.Hour, Now.Minute);
    return Buffer;
}

TReceiptBytes StreamToReceiptBytes(const TByteStream &AStream)
{
    return TReceiptBytes(AStream.begin(), AStream.end());
}

// A non-blank external order number takes precedence. Example: " 123 " gives AOnlinePrefix
// followed by "123"; otherwise bill number 42 gives ABillPrefix followed by "42".
std::string BillReference(const TPosBillSummary &ABill, const std::string &AOnlinePrefix,
                          const std::string &ABillPrefix)
{
    const std::string External = TrimText(ABill.ExternalOrderNumber);
    if (!External.empty())
        return AOnlinePrefix + External;
    return ABillPrefix + std::to_string(ABill.DisplayBillNo);
}

// Writes only the fields that are not empty, always in the order table, customer, location, clerk.
void WriteBillDetailLines(TByteStream &AStream, const TPosBillSummary &ABill,
                          TPrinterCodePage ACodePage)
{
    if (!ABill.TableName.empty())
        WriteLine(AStream, "Table: " + ABill.TableName, ACodePage);
    if (!ABill.CustomerName.empty())
        WriteLine(AStream, "Customer: " + ABill.CustomerName, ACodePage);
    if (!ABill.LocationName.empty())
        WriteLine(AStream, "Order location: " + ABill.LocationName, ACodePage);
    if (!ABill.UserName.empty())
        WriteLine(AStream, "Clerk: " + ABill.UserName, ACodePage);
}

// Only a quantity above 1 is shown. Example: quantity 2 gives "2 x " and the name, while 1, 0 or
// 0.5 give just the name.
std::string ModifierQtyText(const TPosBillLineModifier &AModifier)
{
    if (AModifier.Qty > 1)
        return QtyReceipt(AModifier.Qty) + " x " + AModifier.ModifierName;
    return AModifier.ModifierName;
}
