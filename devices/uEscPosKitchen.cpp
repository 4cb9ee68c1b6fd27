// The kitchen ticket (what to prepare, no prices), the plain report and the connection test
// page. None depends on the bill's currency.
#include "uEscPosPrinterInternal.h"

namespace {

// A rule of dashes exactly one printed line wide, printed between the sections of every document
// built here.
const std::string RULE_LINE(RECEIPT_LINE_WIDTH, '-');

// Reports take the USA character set: under the UK one byte 23 prints "£", so "Stock In #12"
// would read "Stock In £12"; their pound sign is the code page's own byte.
void WriteDocumentStart(TByteStream &AStream, TPrinterCodePage ACodePage = cpPC437,
                        bool AReport = false)
{
    // The reset is sent first so that the code page, character set and alignment chosen after it
    // are the ones in force.
    WriteEsc(AStream, ESC_INITIALISE);
    if (ACodePage == cpPC858) {
        // As a euro receipt starts.
        WriteEsc(AStream, ESC_CODE_PAGE_PC858);
        WriteEsc(AStream, ESC_CHARSET_USA);
    } else {
        WriteEsc(AStream, ESC_CODE_PAGE_PC437);
        // Without AReport, a PC437 document takes the UK set. That is the case for kitchen
        // tickets, which call this with the defaults.
        WriteEsc(AStream, AReport ? ESC_CHARSET_USA : ESC_CHARSET_UK);
    }
    // The title and date print centred; each caller switches to left alignment once they are
    // written.
    WriteEsc(AStream, ESC_ALIGN_CENTRE);
}

void WriteDocumentEnd(TByteStream &AStream)
{
    // Three blank lines of paper follow the last text before the feed and cut, so the cut falls
    // below the printed lines.
    WriteLine(AStream, "");
    WriteLine(AStream, "");
    WriteLine(AStream, "");
    WriteEsc(AStream, ESC_FEED_AND_CUT);
}

void WriteBold(TByteStream &AStream, const std::string &AText, TPrinterCodePage ACodePage = cpPC437)
{
    // Bold is turned off again right after the one line, so the next line prints normally.
    WriteEsc(AStream, ESC_BOLD_ON);
    WriteLine(AStream, AText, ACodePage);
    WriteEsc(AStream, ESC_BOLD_OFF);
}

// A hard cut every 48 printed columns, not at word boundaries, never inside a character.
void WriteInPieces(TByteStream &AStream, const std::string &AText,
                   TPrinterCodePage ACodePage = cpPC437)
{
    // Start moves on by the bytes of each piece, and FirstPrintedColumns never cuts inside a
    // character, so every piece begins on a whole character. A 100-column ASCII text prints as
    // pieces of 48, 48 and 4 columns; an empty text prints no line.
    for (size_t Start = 0; Start < AText.size();) {
        const std::string Piece = FirstPrintedColumns(AText.substr(Start), RECEIPT_LINE_WIDTH);
        WriteLine(AStream, Piece, ACodePage);
        Start += Piece.size();
    }
}

} // namespace

// The item line is bold, e.g. "2 x Burger", and cut to 48 columns. Each modifier follows as "  + "
// and its text cut to 44 columns, so it also stays within 48. An item without modifiers prints
// only its bold line.
void AddKitchenItemLine(TByteStream &AStream, const TPosBillLine &ALine)
{
    WriteBold(AStream,
              FitText(QtyReceipt(ALine.Qty) + " x " + ALine.ProductName, RECEIPT_LINE_WIDTH));
    for (const TPosBillLineModifier &Modifier : ALine.Modifiers)
        WriteLine(AStream, "  + " + FitText(ModifierQtyText(Modifier), RECEIPT_LINE_WIDTH - 4));
}

void WriteWrappedKitchenText(TByteStream &AStream, const std::string &AText)
{
    size_t Start = 0;
    // The loop runs while Start equals the size so that the empty piece after a final separator is
    // handled. Because that piece is empty it is skipped, and the break ends the loop.
    while (Start <= AText.size()) {
        // A line ends at CR, at LF or at a CR LF pair. For "a\r\nb" this finds 1, prints "a",
        // resumes at 3 and then prints "b".
        size_t End = AText.find_first_of("\r\n", Start);
        if (End == std::string::npos)
            End = AText.size();
        const std::string Line = TrimText(AText.substr(Start, End - Start));
        if (!Line.empty())
            WriteInPieces(AStream, Line);
        if (End >= AText.size())
            break;
        // A CR LF pair is stepped over as one break. A lone CR or LF is one break, so "\r\r" gives
        // an empty line, which is skipped.
        Start = End +
                ((AText[End] == '\r' && End + 1 < AText.size() && AText[End + 1] == '\n') ? 2 : 1);
    }
}

TReceiptBytes BuildKitchenReceiptBytes(const IClock &AClock, const TPosBillSummary &ABill,
                                       const TPosBillLineArray &ALines,
                                       const TBillKitchenMessageArray &AMessages)
{
    TByteStream Stream;
    // With the defaults the ticket prints in PC437 with the UK set, so nothing here depends on the
    // bill's currency.
    WriteDocumentStart(Stream);
    WriteBold(Stream, "KITCHEN ORDER");
    WriteLine(Stream, ReceiptDateText(AClock, false));
    // Left alignment starts only after the title and date, which stay centred.
    WriteEsc(Stream, ESC_ALIGN_LEFT);
    WriteLine(Stream, RULE_LINE);

    WriteLine(Stream, BillReference(ABill, "Online: ", "Bill: "));
    WriteBillDetailLines(Stream, ABill);

    // The order details section appears only when the notes are not blank once trimmed.
    const std::string Notes = TrimText(ABill.Notes);
    if (!Notes.empty()) {
        WriteLine(Stream, RULE_LINE);
        WriteBold(Stream, "ORDER DETAILS");
        WriteWrappedKitchenText(Stream, Notes);
    }
    WriteLine(Stream, RULE_LINE);
    for (const TPosBillLine &Line : ALines) {
        AddKitchenItemLine(Stream, Line);
        // A blank line follows each item so items stay apart on the ticket.
        WriteLine(Stream, "");
    }
    // The messages section appears only when there are messages. Each message is cut to 48 columns
    // instead of wrapped, unlike the notes.
    if (!AMessages.empty()) {
        WriteLine(Stream, RULE_LINE);
        WriteBold(Stream, "KITCHEN MESSAGES");
        for (const TBillKitchenMessage &Message : AMessages)
            WriteLine(Stream, FitText(Message.MessageText, RECEIPT_LINE_WIDTH));
    }
    WriteDocumentEnd(Stream);
    return StreamToReceiptBytes(Stream);
}

namespace {

void WriteReportHead(TByteStream &AStream, const IClock &AClock, const std::string &ATitle,
                     TPrinterCodePage ACodePage)
{
    WriteDocumentStart(AStream, ACodePage, true);
    WriteBold(AStream, FitText(ATitle, RECEIPT_LINE_WIDTH), ACodePage);
    WriteLine(AStream, ReceiptDateText(AClock, false));
    WriteLine(AStream, RULE_LINE);
    WriteEsc(AStream, ESC_ALIGN_LEFT);
}

void WriteReportLines(TByteStream &AStream, const TStringList &ALines, TPrinterCodePage ACodePage)
{
    for (const std::string &Line : ALines) {
        if (Line.empty())
            WriteLine(AStream, "");
        else
            WriteInPieces(AStream, Line, ACodePage);
    }
}

} // namespace

TReceiptBytes BuildReportBytes(const IClock &AClock, const std::string &ATitle,
                               const TStringList &ALines, TPrinterCodePage ACodePage)
{
    TByteStream Stream;
    WriteReportHead(Stream, AClock, ATitle, ACodePage);
    WriteReportLines(Stream, ALines, ACodePage);
    WriteDocumentEnd(Stream);
    return StreamToReceiptBytes(Stream);
}

TReceiptBytes BuildReportBytesInParts(const IClock &AClock, const std::string &ATitle,
                                      const TReportNextLines &ANextLines,
                                      TPrinterCodePage ACodePage)
{
    TByteStream Stream;
    WriteReportHead(Stream, AClock, ATitle, ACodePage);
    TStringList Lines;
    bool More = true;
    while (More) {
        Lines.clear();
        More = ANextLines(Lines);
        WriteReportLines(Stream, Lines, ACodePage);
    }
    WriteDocumentEnd(Stream);
    return StreamToReceiptBytes(Stream);
}

TReceiptBytes BuildConnectionTestBytes(const IClock &AClock, const std::string &ATitle,
                                       const std::string &AConnection)
{
    return BuildReportBytes(AClock, ATitle,
                            {"Zelko EPOS printer connection test", "Connection: " + AConnection,
                             "If you can read this, the printer is configured correctly.",
                             "Printed: " + ReceiptDateText(AClock, true)});
}
