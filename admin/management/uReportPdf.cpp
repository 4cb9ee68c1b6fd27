/*
 * Writes a report as a minimal PDF 1.4 file. The file holds the title, the generated-at line, a
 * blank line and then the report lines, 64 to a page, in 9-point Courier on pages of 595 by 842
 * points. PdfSafeText turns each line's UTF-8 text into the font's WinAnsi bytes. TPdfWriter
 * gathers the bytes in memory and records each object's byte offset. The cross-reference table
 * needs those offsets, so it is written last, and then the whole file is saved in one call.
 */
#include "uReportPdf.h"

#include "uReportText.h"
#include "uWholeFile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int PAGE_WIDTH = 595;
constexpr int PAGE_HEIGHT = 842;
// Lines start at a baseline of 800 and step down 11 points, so the 64th line sits at 800 - 63 * 11
// = 107, which is still above the page's bottom edge.
constexpr size_t LINES_PER_PAGE = 64;
// Longer lines are cut to this many bytes of their UTF-8 text, before any escaping.
constexpr size_t MAX_LINE_CHARS = 104;

// The code point of a well-formed two- or three-byte UTF-8 character at AIndex, with its
// length; 0 when there is none.
char32_t DecodeCharacter(const std::string &S, size_t AIndex, size_t &ALength)
{
    const auto Byte = [&S](size_t AAt) { return static_cast<unsigned char>(S[AAt]); };
    const auto Continues = [&](size_t AAt) { return AAt < S.size() && (Byte(AAt) & 0xC0) == 0x80; };
    const unsigned char Lead = Byte(AIndex);
    // Two-byte form: lead bytes 0xC2 to 0xDF, which shuts out the overlong 0xC0 and 0xC1. For
    // example, "é" is C3 A9, giving (0x03 << 6) | 0x29 = 0xE9.
    if ((Lead & 0xE0) == 0xC0 && Lead >= 0xC2 && Continues(AIndex + 1)) {
        ALength = 2;
        return (static_cast<char32_t>(Lead & 0x1F) << 6) | (Byte(AIndex + 1) & 0x3F);
    }
    // Three-byte form: for example, the euro sign E2 82 AC gives (0x2 << 12) | (0x02 << 6) | 0x2C
    // = 0x20AC. Four-byte leads fall through and return 0.
    if ((Lead & 0xF0) == 0xE0 && Continues(AIndex + 1) && Continues(AIndex + 2)) {
        ALength = 3;
        const char32_t Code = (static_cast<char32_t>(Lead & 0x0F) << 12) |
                              (static_cast<char32_t>(Byte(AIndex + 1) & 0x3F) << 6) |
                              (Byte(AIndex + 2) & 0x3F);
        // Below 0x800 the form is overlong and counts as no character, but ALength has already
        // been set to 3.
        return Code >= 0x800 ? Code : 0;
    }
    return 0;
}

std::string OctalEscape(unsigned AByte)
{
    char Buffer[8];
    // A backslash and three octal digits: 0xE9 becomes "\351" and 0x80 becomes "\200".
    std::snprintf(Buffer, sizeof Buffer, "\\%03o", AByte);
    return Buffer;
}

// The document is built in memory and written whole, so a failed save leaves any older
// report of that name as it was.
class TPdfWriter {
public:
    void WriteAscii(const std::string &S) { FBytes += S; }

    void BeginObject(size_t AObjectId)
    {
        // Records where the object starts. FOffsets must already be sized past AObjectId, which
        // SaveReportPdf does before it writes anything.
        FOffsets[AObjectId] = FBytes.size();
        WriteAscii(std::to_string(AObjectId) + " 0 obj\n");
    }

    void EndObject() { WriteAscii("endobj\n"); }

    size_t Position() const { return FBytes.size(); }

    void SaveAs(const std::string &AFileName) const { WriteFileWhole(AFileName, FBytes); }

    std::vector<size_t> FOffsets;

private:
    std::string FBytes;
};

} // namespace

std::string PdfSafeText(const std::string &S)
{
    std::string Result;
    Result.reserve(S.size());
    for (size_t Index = 0; Index < S.size();) {
        const unsigned char Byte = static_cast<unsigned char>(S[Index]);
        // Parentheses and backslash delimit or escape PDF string literals, so they get a backslash
        // of their own.
        if (Byte == '(' || Byte == ')' || Byte == '\\') {
            Result.push_back('\\');
            Result.push_back(static_cast<char>(Byte));
            ++Index;
            continue;
        }
        if (Byte >= 32 && Byte <= 126) {
            Result.push_back(static_cast<char>(Byte));
            ++Index;
            continue;
        }
        size_t Length = 1;
        // Control bytes below 32, and DEL, give Code 0, so each one becomes a single "?".
        const char32_t Code = Byte >= 0x80 ? DecodeCharacter(S, Index, Length) : 0;
        // Code points 0xA0 to 0xFF have the same values in WinAnsi, so they go out as one escaped
        // byte.
        if (Code >= 0xA0 && Code <= 0xFF) {
            Result += OctalEscape(static_cast<unsigned>(Code));
        } else if (Code == 0x20AC) {
            // WinAnsi keeps the euro sign at byte 0x80.
            Result += OctalEscape(0x80);
        } else {
            // One "?" for each byte of a character the font's encoding lacks.
            if (Code == 0)
                Length = 1;
            Result.append(Length, '?');
        }
        // When Code is 0, Length has been forced back to 1, even after an overlong three-byte form
        // set it to 3. Each undecodable byte therefore gets its own "?" and the scan resumes at
        // the next byte.
        Index += Length;
    }
    return Result;
}

void SaveReportPdf(const IClock &AClock, const std::string &AFileName, const std::string &ATitle,
                   const std::vector<std::string> &ALines)
{
    std::vector<std::string> AllLines;
    AllLines.reserve(ALines.size() + 3);
    AllLines.push_back(ATitle);
    AllLines.push_back(ReportGeneratedLine(AClock));
    AllLines.emplace_back();
    AllLines.insert(AllLines.end(), ALines.begin(), ALines.end());

    // At least one page. An empty report still has its three heading lines. With 130 lines in all,
    // (130 + 63) / 64 = 3 pages.
    const size_t PageCount =
        std::max<size_t>(1, (AllLines.size() + LINES_PER_PAGE - 1) / LINES_PER_PAGE);
    // Objects 1 to 3 are the catalog, the page tree and the font. Page p takes object 4 + 2p and
    // its content stream 5 + 2p, so 3 pages need 9 objects.
    const size_t TotalObjects = 2 * PageCount + 3;
    TPdfWriter Writer;
    // Index 0 matches the xref's free entry 0 and is never written.
    Writer.FOffsets.assign(TotalObjects + 1, 0);

    Writer.WriteAscii("%PDF-1.4\n");
    Writer.BeginObject(1);
    Writer.WriteAscii("<< /Type /Catalog /Pages 2 0 R >>\n");
    Writer.EndObject();

    std::string Kids;
    for (size_t Page = 0; Page < PageCount; ++Page) {
        if (Page > 0)
            Kids += ' ';
        // For three pages this gives "4 0 R 6 0 R 8 0 R".
        Kids += std::to_string(4 + 2 * Page) + " 0 R";
    }
    Writer.BeginObject(2);
    Writer.WriteAscii("<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(PageCount) +
                      " >>\n");
    Writer.EndObject();

    Writer.BeginObject(3);
    Writer.WriteAscii(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\n");
    Writer.EndObject();

    for (size_t Page = 0; Page < PageCount; ++Page) {
        Writer.BeginObject(4 + 2 * Page);
        Writer.WriteAscii("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                          std::to_string(PAGE_WIDTH) + " " + std::to_string(PAGE_HEIGHT) +
                          "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(5 + 2 * Page) + " 0 R >>\n");
        Writer.EndObject();

        // Begins text in font F1 at 9 points, at x 40 and y 800, with 11-point leading. Each line
        // is shown with Tj, then T* moves down one leading.
        std::string Content = "BT /F1 9 Tf 40 800 Td 11 TL\n";
        const size_t First = Page * LINES_PER_PAGE;
        const size_t Last = std::min(First + LINES_PER_PAGE, AllLines.size());
        for (size_t Index = First; Index < Last; ++Index)
            Content += "(" + PdfSafeText(AllLines[Index].substr(0, MAX_LINE_CHARS)) + ") Tj T*\n";
        Content += "ET\n";
        Writer.BeginObject(5 + 2 * Page);
        // /Length is the stream's byte count and must match Content exactly.
        Writer.WriteAscii("<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" +
                          Content + "endstream\n");
        Writer.EndObject();
    }

    const size_t XrefPosition = Writer.Position();
    // Each xref entry is exactly 20 bytes, counting the trailing space and newline. Entry 0 heads
    // the free list with generation 65535.
    std::string Xref = "xref\n0 " + std::to_string(TotalObjects + 1) + "\n0000000000 65535 f \n";
    for (size_t Object = 1; Object <= TotalObjects; ++Object) {
        char Entry[32];
        // A ten-digit, zero-padded byte offset for each object, in object order.
        std::snprintf(Entry, sizeof Entry, "%010zu 00000 n \n", Writer.FOffsets[Object]);
        Xref += Entry;
    }
    Writer.WriteAscii(Xref);
    // startxref gives the byte position where the xref table begins, which was recorded before the
    // table was written.
    Writer.WriteAscii("trailer\n<< /Size " + std::to_string(TotalObjects + 1) +
                      " /Root 1 0 R >>\nstartxref\n" + std::to_string(XrefPosition) + "\n%%EOF\n");
    Writer.SaveAs(AFileName);
}
