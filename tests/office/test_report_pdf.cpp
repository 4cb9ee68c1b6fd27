// The hand-written report PDF: the exact bytes of a small document, the page split, the
// escaping, and every report read back by qpdf and pdftotext.
#include "uReportBuilders.h"
#include "uReportPdf.h"
#include "uSaleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole expected file for a titled report with no lines, under the clock fixed in SetUp. It
// has five objects, an xref table of byte offsets, and a startxref pointing at that table. The
// stream length 90 is the bytes between "stream" and "endstream": 28 for the text setup line, then
// 14, 36 and 9 for the three shown lines, and 3 for "ET" with its newline.
const char EMPTY_PDF[] =
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages "
    "/Kids [4 0 R] /Count 1 >>\nendobj\n3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont "
    "/Courier /Encoding /WinAnsiEncoding >>\nendobj\n4 0 obj\n<< /Type /Page /Parent 2 0 R "
    "/MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>\nendobj\n"
    "5 0 obj\n<< /Length 90 >>\nstream\nBT /F1 9 Tf 40 800 Td 11 TL\n(Empty) Tj T*\n(Generated: "
    "05/03/2024 14:07) Tj T*\n() Tj T*\nET\nendstream\nendobj\nxref\n0 6\n0000000000 65535 f \n"
    "0000000009 00000 n \n0000000058 00000 n \n0000000115 00000 n \n0000000210 00000 n \n"
    "0000000336 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n475\n%%EOF\n";

// The output of a shell command and its exit status.
std::string RunCommand(const std::string &ACommand, int &AStatus)
{
    std::string Output;
    // A null pipe means the shell could not be started; the caller then sees status -1 and empty
    // output.
    FILE *Pipe = popen(ACommand.c_str(), "r");
    if (!Pipe) {
        AStatus = -1;
        return Output;
    }
    char Buffer[4096];
    size_t Read = 0;
    // Reads until fread returns zero, so the whole output is kept, NUL bytes included, up to the
    // moment the command closes it.
    while ((Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
        Output.append(Buffer, Read);
    // pclose waits for the command and returns its raw wait status, so zero means it exited
    // normally with code zero.
    AStatus = pclose(Pipe);
    return Output;
}

// Non-empty lines with every run of blanks (and page breaks) made one blank.
std::vector<std::string> CollapsedLines(const std::string &AText)
{
    std::vector<std::string> Lines;
    std::istringstream Stream(AText);
    std::string Line;
    while (std::getline(Stream, Line)) {
        std::string Collapsed;
        for (const char Character : Line) {
            // Form feeds count as blanks, so pdftotext's page breaks fold into the text instead of
            // making lines of their own.
            const bool Blank = Character == ' ' || Character == '\f' || Character == '\t';
            if (Blank) {
                // Nothing is pushed while Collapsed is empty, so leading blanks vanish and every
                // later run becomes one space. For example "  a \f\t b" becomes "a b".
                if (!Collapsed.empty() && Collapsed.back() != ' ')
                    Collapsed.push_back(' ');
            } else {
                Collapsed.push_back(Character);
            }
        }
        // Runs are already one space, so this drops at most the single trailing blank.
        while (!Collapsed.empty() && Collapsed.back() == ' ')
            Collapsed.pop_back();
        // Lines that were empty or all blanks are dropped, so the comparison ignores blank lines
        // and vertical spacing.
        if (!Collapsed.empty())
            Lines.push_back(Collapsed);
    }
    return Lines;
}

class TReportPdfTest : public TClockedSaleStoreTest {
protected:
    void SetUp() override
    {
        TClockedSaleStoreTest::SetUp();
        // A fixed clock makes the Generated line of every saved PDF the same, which EMPTY_PDF and
        // the read-back expectations rely on.
        FClock.Now = {2024, 3, 5, 14, 7, 0, 0, 2};
    }
    std::string File(const std::string &AName) const { return FDir->Path() + AName; }
    std::string Saved(const std::string &ATitle, const std::vector<std::string> &ALines)
    {
        // Every call writes the same path and reads it back, so each check sees only the latest
        // save.
        SaveReportPdf(FClock, File("report.pdf"), ATitle, ALines);
        return ReadFileText(File("report.pdf"));
    }
};

TEST_F(TReportPdfTest, AnEmptyReportIsOnePageOfFiveObjects)
{
    // Comparing against the whole constant checks every byte, including the stream length and each
    // xref offset.
    EXPECT_EQ(Saved("Empty", {}), EMPTY_PDF);
    // The file is replaced, not appended to.
    EXPECT_EQ(Saved("Empty", {}), EMPTY_PDF);
}

TEST_F(TReportPdfTest, SixtyTwoReportLinesMakeTwoPagesWithTheirOffsets)
{
    // 61 lines still fit on one page; the 62 lines below spill onto a second.
    const std::vector<std::string> Sixty(61, "x");
    const std::string OnePage = Saved("T", Sixty);
    EXPECT_NE(OnePage.find("/Kids [4 0 R] /Count 1 >>"), std::string::npos);

    std::vector<std::string> Lines(62, "x");
    // One line carries parentheses, a backslash and an over-long tail. The cut counts raw bytes:
    // the 14-byte prefix leaves 90 of the y's inside 104. The three escapes then add three bytes
    // to what is written.
    Lines[0] = "Total (net) \\ " + std::string(150, 'y');
    const std::string Pdf = Saved("T", Lines);
    // The second page is object 6, and seven objects plus the free entry 0 make the trailer Size
    // 8.
    EXPECT_NE(Pdf.find("/Kids [4 0 R 6 0 R] /Count 2 >>"), std::string::npos);
    // The lone last line's stream length 41 is 28 bytes of text setup, 10 for the shown line with
    // its newline, and 3 for "ET" with its newline.
    EXPECT_NE(Pdf.find("trailer\n<< /Size 8 /Root 1 0 R >>"), std::string::npos);
    // The 150-byte tail is cut at 104 bytes before escaping.
    EXPECT_NE(Pdf.find("(Total \\(net\\) \\\\ " + std::string(104 - 14, 'y') + ") Tj T*\n"),
              std::string::npos);
    // The second page holds the last line alone.
    EXPECT_NE(Pdf.find("<< /Length 41 >>\nstream\nBT /F1 9 Tf 40 800 Td 11 TL\n(x) Tj T*\nET\n"),
              std::string::npos);

    // Every xref entry points at its object's number line, startxref at the table.
    const size_t Xref = Pdf.rfind("xref\n0 8\n");
    // Stops here so a missing table never turns npos into offsets for the loop below.
    ASSERT_NE(Xref, std::string::npos);
    // Everything after "startxref" must be exactly the table's byte offset and the end marker.
    EXPECT_EQ(Pdf.substr(Pdf.find("startxref\n") + 10), std::to_string(Xref) + "\n%%EOF\n");
    for (int Object = 1; Object <= 7; ++Object) {
        // The table header "xref\n0 8\n" is 9 bytes, and each entry is 20 bytes including its
        // newline. Entry N therefore starts at Xref + 9 + 20 N; entry 0 is the free entry and is
        // skipped.
        const size_t Entry = Xref + 9 + 20 * static_cast<size_t>(Object);
        const size_t Offset = std::stoul(Pdf.substr(Entry, 10));
        // The offset must land on "N 0 obj", which is the digits of N plus six bytes.
        EXPECT_EQ(Pdf.substr(Offset, std::to_string(Object).size() + 6),
                  std::to_string(Object) + " 0 obj")
            << Object;
    }
}

TEST_F(TReportPdfTest, LinesTakenAPartAtATimeMakeTheSameFile)
{
    std::vector<std::string> Lines;
    for (int Index = 0; Index < 200; ++Index)
        Lines.push_back("Line " + std::to_string(Index) + (Index % 3 ? "" : " (\xE2\x82\xAC)"));
    // No lines, one full page, and longer reports that run onto further pages.
    for (const size_t LineCount : {size_t{0}, size_t{61}, size_t{125}, size_t{200}}) {
        const std::vector<std::string> Report(Lines.begin(),
                                              Lines.begin() + static_cast<long>(LineCount));
        const std::string Whole = Saved("Parts", Report);
        // Parts smaller than a page, crossing page ends, and one part of 500 that holds every line
        // in a single call.
        for (const size_t PartSize : {size_t{1}, size_t{7}, size_t{64}, size_t{500}}) {
            SCOPED_TRACE(std::to_string(LineCount) + " lines by " + std::to_string(PartSize));
            size_t Given = 0;
            // The callback appends the next part to ANext and returns whether more remain. The
            // writer must therefore use lines given in the same call that reports the end, and an
            // empty report gives nothing and false at once.
            SaveReportPdfInParts(
                FClock, File("parts.pdf"), "Parts", [&](std::vector<std::string> &ANext) {
                    const size_t End = std::min(Report.size(), Given + PartSize);
                    ANext.insert(ANext.end(), Report.begin() + static_cast<long>(Given),
                                 Report.begin() + static_cast<long>(End));
                    Given = End;
                    return Given < Report.size();
                });
            EXPECT_EQ(ReadFileText(File("parts.pdf")), Whole);
        }
    }
}

TEST_F(TReportPdfTest, TextIsEscapedIntoWinAnsiOrQuestionMarks)
{
    const struct {
        std::string Text;
        std::string Expected;
    } Cases[] = {
        {"Total (net)", "Total \\(net\\)"},
        {"a\\b", "a\\\\b"},
        {"\xC2\xA3"
         "12.50",
         "\\24312.50"},
        {"\xE2\x82\xAC"
         "3.00",
         "\\2003.00"},
        {"caf\xC3\xA9", "caf\\351"},
        {"tab\there", "tab?here"},
        {"\x7F", "?"},
        // Characters WinAnsi lacks, and broken UTF-8: one "?" a byte.
        {"\xE2\x9C\x93", "???"},
        {"\xC3", "?"},
        {"\xA3"
         "1",
         "?1"},
    };
    // Parentheses and backslashes gain a backslash, and characters WinAnsi holds become
    // three-digit octal escapes. Tab and DEL become "?".
    for (const auto &Case : Cases)
        EXPECT_EQ(PdfSafeText(Case.Text), Case.Expected) << Case.Text;
    // A pound sign changes the stream's length by its escape.
    EXPECT_NE(Saved("Money", {"\xC2\xA3"
                              "12.50"})
                  .find("(\\24312.50) Tj T*"),
              std::string::npos);
}

TEST_F(TReportPdfTest, AFileThatCannotBeCreatedRaisesItsReason)
{
    try {
        // The folder does not exist, so the file cannot be opened at all.
        SaveReportPdf(FClock, File("missing/report.pdf"), "T", {});
        // Reached only if no exception was thrown.
        FAIL() << "no exception";
    } catch (const EPosError &Error) {
        // Only the reason phrase is checked, not the path in the message.
        EXPECT_NE(std::string(Error.what()).find("could not be created"), std::string::npos);
    }
}

// A 64 KiB disk of its own, mounted over a folder while the object lives.
class TSmallDisk {
public:
    explicit TSmallDisk(const std::string &AFolder) : FFolder(AFolder)
    {
        // The result of mkdir is ignored, so a folder that already exists is fine.
        mkdir(AFolder.c_str(), 0700);
        // When FWhyNot is set, nothing was mounted, the test skips, and the destructor leaves the
        // folder alone.
        if (geteuid() != 0)
            FWhyNot = "mounting a small disk needs root";
        else if (mount("tmpfs", AFolder.c_str(), "tmpfs", 0, "size=64k") != 0)
            FWhyNot = std::string("no small disk: ") + std::strerror(errno);
    }
    ~TSmallDisk()
    {
        // MNT_DETACH unmounts lazily, so files still open under the folder do not stop the
        // unmount.
        if (FWhyNot.empty())
            umount2(FFolder.c_str(), MNT_DETACH);
    }
    // Copying is deleted so exactly one object unmounts the folder.
    TSmallDisk(const TSmallDisk &) = delete;
    TSmallDisk &operator=(const TSmallDisk &) = delete;
    const std::string &WhyNot() const { return FWhyNot; }

private:
    std::string FFolder;
    std::string FWhyNot;
};

TEST_F(TReportPdfTest, ASaveOntoAFullDiskKeepsTheOlderReportAndAddsNothing)
{
    // The trailing separator lets Folder + name form the file paths below.
    const std::string Folder = File("disk/");
    TSmallDisk Disk(Folder);
    if (!Disk.WhyNot().empty())
        GTEST_SKIP() << Disk.WhyNot();
    // A small first report fits the disk, giving an older file to protect.
    SaveReportPdf(FClock, Folder + "sales.pdf", "Sales", {"Total 12.50"});
    const std::string Older = ReadFileText(Folder + "sales.pdf");
    ASSERT_NE(Older.find("(Total 12.50) Tj T*"), std::string::npos);

    // About 130 KiB of report onto the 64 KiB disk, over the older report and as a new file.
    const std::vector<std::string> Long(2000, std::string(60, 'x'));
    // The first name replaces an existing report and the second creates a new one; both must fail
    // the same way.
    for (const char *Name : {"sales.pdf", "new.pdf"}) {
        SCOPED_TRACE(Name);
        try {
            SaveReportPdf(FClock, Folder + Name, "Sales", Long);
            ADD_FAILURE() << "no exception";
        } catch (const EPosError &Error) {
            // The message carries the path and the system's text for ENOSPC, ending with a full
            // stop.
            EXPECT_EQ(std::string(Error.what()), "The file \"" + Folder + Name +
                                                     "\" could not be written: No space left "
                                                     "on device.");
        }
        EXPECT_EQ(ReadFileText(Folder + "sales.pdf"), Older);
        // Only the older report remains, so a failed save leaves no partial file behind.
        EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"sales.pdf"});
    }
    // The failed saves gave their space back.
    SaveReportPdf(FClock, Folder + "sales.pdf", "Sales", {"Total 13.00"});
    // The new total proves the failed saves did not keep any of the disk's space.
    EXPECT_NE(ReadFileText(Folder + "sales.pdf").find("(Total 13.00) Tj T*"), std::string::npos);
}

TEST_F(TReportPdfTest, EveryReportPassesQpdfAndReadsBack)
{
    // A counted product and add-on give the stock reports rows to show.
    const int32_t Latte = AddProduct(Counted("Latte", 10));
    AddModifier(Counted("Oat milk", 4));
    // One paid sale with one line gives the Sales report a row. sale_id 1 assumes this is the
    // first sale inserted.
    Store().Sql().ExecSQL(
        TDbKind::dbSales,
        "INSERT INTO sales (sale_no, sale_datetime, user_id, subtotal, tax, total, "
        "status) VALUES (12, '2024-03-05 10:00:00', 7, 12.5, 0, 12.5, 'PAID');");
    Store().Sql().ExecSQL(
        TDbKind::dbSales,
        "INSERT INTO sale_lines (sale_id, product_id, product_name, qty, unit_price, "
        "line_total) VALUES (1, :p1, 'Latte', 1, 12.5, 12.5);",
        {std::to_string(Latte)});
    const TDateTimeParts Today = ReportToday(FClock);
    // The dated reports cover the month up to the fixed clock's day.
    const TDateTimeParts From = ReportMonthBefore(Today);
    const struct {
        const char *Title;
        std::function<void(TReportLines &)> Build;
    } Reports[] = {
        {"Current Stock",
         [this](TReportLines &ALines) {
             TReportBuilders(Store()).BuildCurrentStockReport(ALines);
         }},
        {"Period Summary",
         [&](TReportLines &ALines) {
             TReportBuilders(Store()).BuildPeriodSummaryReport(From, Today, ALines);
         }},
        {"Stock In",
         [&](TReportLines &ALines) {
             TReportBuilders(Store()).BuildStockInReport(From, Today, ALines);
         }},
        {"Waste",
         [&](TReportLines &ALines) {
             TReportBuilders(Store()).BuildWasteReport(From, Today, ALines);
         }},
        {"Transfer Stock",
         [&](TReportLines &ALines) {
             TReportBuilders(Store()).BuildTransferStockReport(From, Today, ALines);
         }},
        {"Stock Requirements",
         [this](TReportLines &ALines) {
             TReportBuilders(Store()).BuildStockRequirementReport(ALines);
         }},
        {"Sales",
         [&](TReportLines &ALines) {
             TReportBuilders(Store()).BuildSalesReport(From, Today, ALines);
         }},
        {"Time & Attendance",
         [this](TReportLines &ALines) { TReportBuilders(Store()).BuildAttendanceReport(ALines); }},
    };
    for (const auto &Report : Reports) {
        SCOPED_TRACE(Report.Title);
        TReportLines Lines;
        Report.Build(Lines);
        const std::string Path = File("report.pdf");
        SaveReportPdf(FClock, Path, Report.Title, Lines);
        int Status = 0;
        // qpdf exits with 0 only when it finds neither errors nor warnings. Its messages are
        // merged into Check so a failure shows them.
        const std::string Check = RunCommand("qpdf --check '" + Path + "' 2>&1", Status);
        EXPECT_EQ(Status, 0) << Check;
        // The "-" sends the text to standard output; -layout keeps the columns on their lines.
        const std::string Text = RunCommand("pdftotext -layout '" + Path + "' - 2>&1", Status);
        EXPECT_EQ(Status, 0) << Text;
        // The blank third line of each first page drops out in CollapsedLines, so the title and
        // Generated line come first.
        std::vector<std::string> Expected = {Report.Title, "Generated: 05/03/2024 14:07"};
        // Report lines are collapsed the same way, so padding and page breaks do not affect the
        // comparison.
        for (const std::string &Line : Lines)
            for (const std::string &Collapsed : CollapsedLines(Line))
                Expected.push_back(Collapsed);
        EXPECT_EQ(CollapsedLines(Text), Expected);
        // The Sales report holds the pound sign, which must come back from pdftotext as the same
        // UTF-8 bytes the report lines hold.
        if (std::string(Report.Title) == "Sales") {
            EXPECT_NE(Text.find("\xC2\xA3"
                                "12.50"),
                      std::string::npos);
        }
    }
}

} // namespace
