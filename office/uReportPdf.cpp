/*
 * Builds a report PDF in memory and writes it to disk in one go. TPdfWriter receives lines one by
 * one and packs 64 of them into each page's text stream. As each page fills, it is turned into a
 * page object and a content object, which are appended to a growing buffer along with their
 * offsets. SaveAs then writes the header, catalog, page tree and font, appends the pages, and
 * builds the cross-reference table from those offsets. PdfSafeText escapes every line, and both
 * save functions write the title, a "Generated:" line and a blank line before the report's own
 * lines.
 */
#include "uReportPdf.h"

#include "uReportText.h"
#include "uWholeFile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A4 in PDF points (1/72 inch), used as each page's MediaBox.
constexpr int PAGE_WIDTH = 595;
constexpr int PAGE_HEIGHT = 842;
// With the text starting at y=800 and 11 points between lines, the 64th line sits at 800 - 63*11 =
// 107, still inside the page.
constexpr size_t LINES_PER_PAGE = 64;
// The cut counts bytes of the raw line, before escaping, so the written string can be longer than
// this.
constexpr size_t MAX_LINE_CHARS = 104;

// The code point of a well-formed two- or three-byte UTF-8 character at AIndex, with its
// length; 0 when there is none.
char32_t DecodeCharacter(const std::string &S, size_t AIndex, size_t &ALength)
{
    const auto Byte = [&S](size_t AAt) { return static_cast<unsigned char>(S[AAt]); };
    const auto Continues = [&](size_t AAt) { return AAt < S.size() && (Byte(AAt) & 0xC0) == 0x80; };
    const unsigned char Lead = Byte(AIndex);
    // Lead bytes 0xC0 and 0xC1 would only start overlong forms, hence the 0xC2 floor; "é" (C3 A9)
    // gives (0x03 << 6) | 0x29 = 0xE9 with length 2.
    if ((Lead & 0xE0) == 0xC0 && Lead >= 0xC2 && Continues(AIndex + 1)) {
        ALength = 2;
        return (static_cast<char32_t>(Lead & 0x1F) << 6) | (Byte(AIndex + 1) & 0x3F);
    }
    // "€" (E2 82 AC) gives (2 << 12) | (2 << 6) | 0x2C = 0x20AC with length 3; four-byte leads
    // match neither branch and give 0.
    if ((Lead & 0xF0) == 0xE0 && Continues(AIndex + 1) && Continues(AIndex + 2)) {
        ALength = 3;
        const char32_t Code = (static_cast<char32_t>(Lead & 0x0F) << 12) |
                              (static_cast<char32_t>(Byte(AIndex + 1) & 0x3F) << 6) |
                              (Byte(AIndex + 2) & 0x3F);
        // A three-byte form of a value below 0x800 is overlong and is refused; ALength is already
        // 3 at this point, so the caller must not trust it when 0 comes back.
        return Code >= 0x800 ? Code : 0;
    }
    return 0;
}

std::string OctalEscape(unsigned AByte)
{
    char Buffer[8];
    // For 0xE9 this gives the four characters "\351", which a PDF literal string reads as that
    // single byte.
    std::snprintf(Buffer, sizeof Buffer, "\\%03o", AByte);
    return Buffer;
}

// The document is built in memory and written whole, so a failed save leaves any older
// report of that name as it was. Each page is made as its lines come, so the lines need not be
// held; the head that lists the pages goes in front once their number is known.
class TPdfWriter {
public:
    void AddLine(const std::string &ALine)
    {
        // The first line of a page opens the text object: font F1 at 9 points, start at (40, 800),
        // 11 points of leading.
        if (FLinesOnPage == 0)
            FContent = PAGE_CONTENT_START;
        // A cut at 104 bytes can split a UTF-8 character, and PdfSafeText turns the leftover bytes
        // into "?". T* moves down one leading after each line.
        FContent += "(" + PdfSafeText(ALine.substr(0, MAX_LINE_CHARS)) + ") Tj T*\n";
        // A full page is closed at once, so the next line finds FLinesOnPage at 0 and starts fresh
        // content.
        if (++FLinesOnPage == LINES_PER_PAGE)
            EndPage();
    }
    void SaveAs(const std::string &AFileName)
    {
        // Every document has a page, even one with no line.
        if (FLinesOnPage > 0 || FPageCount == 0)
            EndPage();
        // The zero entry stands for the free object 0, which keeps Offsets[n] as object n's byte
        // position.
        std::vector<size_t> Offsets(1, 0);
        std::string Bytes = "%PDF-1.4\n";
        const auto Object = [&](size_t AObjectId, const std::string &AText) {
            Offsets.push_back(Bytes.size());
            Bytes += std::to_string(AObjectId) + " 0 obj\n" + AText + "endobj\n";
        };
        Object(1, "<< /Type /Catalog /Pages 2 0 R >>\n");
        std::string Kids;
        for (size_t Page = 0; Page < FPageCount; ++Page) {
            if (Page > 0)
                Kids += ' ';
            // Page k is object 4 + 2k and its content is 5 + 2k, because EndPage numbers them that
            // way after the fixed catalog (1), page tree (2) and font (3).
            Kids += std::to_string(4 + 2 * Page) + " 0 R";
        }
        Object(2, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(FPageCount) +
                      " >>\n");
        Object(3,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\n");
        // The page offsets are relative to FPages, so they are shifted by the position FPages is
        // about to take; this must run before the append below.
        for (const size_t Offset : FPageOffsets)
            Offsets.push_back(Bytes.size() + Offset);
        Bytes += FPages;
        std::string().swap(FPages);
        // That is 3 + 2 per page; two pages give 7 objects and an xref section "0 8".
        const size_t TotalObjects = Offsets.size() - 1;
        const size_t XrefPosition = Bytes.size();
        Bytes += "xref\n0 " + std::to_string(TotalObjects + 1) + "\n0000000000 65535 f \n";
        for (size_t Object = 1; Object <= TotalObjects; ++Object) {
            char Entry[32];
            // Each entry is 20 bytes, as the xref format requires: ten digits, space, five digits,
            // space, flag, space, newline.
            std::snprintf(Entry, sizeof Entry, "%010zu 00000 n \n", Offsets[Object]);
            Bytes += Entry;
        }
        Bytes += "trailer\n<< /Size " + std::to_string(TotalObjects + 1) +
                 " /Root 1 0 R >>\nstartxref\n" + std::to_string(XrefPosition) + "\n%%EOF\n";
        WriteFileWhole(AFileName, Bytes);
    }

private:
    static constexpr const char *PAGE_CONTENT_START = "BT /F1 9 Tf 40 800 Td 11 TL\n";

    void EndPage()
    {
        // This covers a document with no lines, where EndPage runs with nothing begun and FContent
        // may still hold an earlier page's text.
        if (FLinesOnPage == 0)
            FContent = PAGE_CONTENT_START;
        FContent += "ET\n";
        const size_t Page = FPageCount++;
        // The page object and then its content object are recorded in id order, so SaveAs can push
        // the offsets straight into the xref order.
        FPageOffsets.push_back(FPages.size());
        FPages += std::to_string(4 + 2 * Page) + " 0 obj\n" +
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(PAGE_WIDTH) +
                  " " + std::to_string(PAGE_HEIGHT) +
                  "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                  std::to_string(5 + 2 * Page) + " 0 R >>\nendobj\n";
        FPageOffsets.push_back(FPages.size());
        FPages += std::to_string(5 + 2 * Page) + " 0 obj\n<< /Length " +
                  std::to_string(FContent.size()) + " >>\nstream\n" + FContent +
                  "endstream\nendobj\n";
        FLinesOnPage = 0;
    }

    // The pages' objects, with where each begins among them.
    std::string FPages;
    std::vector<size_t> FPageOffsets;
    size_t FPageCount = 0;
    std::string FContent;
    size_t FLinesOnPage = 0;
};

} // namespace

std::string PdfSafeText(const std::string &S)
{
    std::string Result;
    Result.reserve(S.size());
    for (size_t Index = 0; Index < S.size();) {
        const unsigned char Byte = static_cast<unsigned char>(S[Index]);
        // These three would otherwise end the literal string or start an escape.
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
        // Bytes 0x00–0x1F and 0x7F give code 0 and so one "?". A malformed sequence also gives 0
        // and has its length reset to 1, so every following byte is examined again on its own.
        const char32_t Code = Byte >= 0x80 ? DecodeCharacter(S, Index, Length) : 0;
        // WinAnsi places these Latin-1 characters at their own code points.
        if (Code >= 0xA0 && Code <= 0xFF) {
            Result += OctalEscape(static_cast<unsigned>(Code));
        } else if (Code == 0x20AC) {
            // WinAnsi puts the euro sign at 0x80.
            Result += OctalEscape(0x80);
        } else {
            // One "?" for each byte of a character the font's encoding lacks.
            if (Code == 0)
                Length = 1;
            Result.append(Length, '?');
        }
        Index += Length;
    }
    return Result;
}

void SaveReportPdf(const IClock &AClock, const std::string &AFileName, const std::string &ATitle,
                   const std::vector<std::string> &ALines)
{
    TPdfWriter Writer;
    Writer.AddLine(ATitle);
    Writer.AddLine(ReportGeneratedLine(AClock));
    Writer.AddLine("");
    for (const std::string &Line : ALines)
        Writer.AddLine(Line);
    Writer.SaveAs(AFileName);
}

void SaveReportPdfInParts(const IClock &AClock, const std::string &AFileName,
                          const std::string &ATitle,
                          const std::function<bool(std::vector<std::string> &)> &ANextLines)
{
    TPdfWriter Writer;
    Writer.AddLine(ATitle);
    Writer.AddLine(ReportGeneratedLine(AClock));
    Writer.AddLine("");
    // One vector is reused for every part, so at most one part's lines are held at a time.
    std::vector<std::string> Lines;
    bool More = true;
    while (More) {
        Lines.clear();
        // The lines appended by the call that returns false are still written before the loop
        // ends.
        More = ANextLines(Lines);
        for (const std::string &Line : Lines)
            Writer.AddLine(Line);
    }
    Writer.SaveAs(AFileName);
}
