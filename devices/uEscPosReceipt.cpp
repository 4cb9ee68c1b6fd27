// The customer receipt: logos, template lines, the bill's lines, totals, tenders and the
// maker's block at the foot. The copy of an earlier receipt is the same with a mark.
#include "uEscPosPrinterInternal.h"

#include "uPrinterStore.h"
#include "uStore.h"
#include "uSystem.h"

#include <QImage>
#include <QString>

#include <cmath>

namespace {

const char MAKER_COMPANY_NAME[] = "Zelko EPOS Ltd";
// Printed as the last line of the foot.
const char MAKER_WEB_ADDRESS[] = "www.zelkoepos.com";
// A rule of dashes one printed line wide.
const std::string RULE_LINE(RECEIPT_LINE_WIDTH, '-');

// The size follows the command as two 16-bit values, each with its low byte first. For 48 bytes
// per row and 100 rows the bytes are 30 00 64 00. Only the low 16 bits of each value are sent.
void WriteRasterHeader(TByteStream &AStream, int ABytesPerRow, int ARows)
{
    WriteEsc(AStream, ESC_RASTER_IMAGE);
    const char Size[4] = {static_cast<char>(ABytesPerRow & 0xFF),
                          static_cast<char>((ABytesPerRow >> 8) & 0xFF),
                          static_cast<char>(ARows & 0xFF), static_cast<char>((ARows >> 8) & 0xFF)};
    WriteRaw(AStream, std::string_view(Size, 4));
}

// The picture stretched to the target size over white, so transparent parts print blank.
QImage StretchedOnWhite(const QImage &APicture, int AWidth, int AHeight)
{
    // Scaling ignores the aspect ratio because the caller has already chosen a proportional size.
    // Converting to ARGB32 makes each pixel's alpha readable.
    const QImage Scaled =
        APicture.scaled(AWidth, AHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    QImage Canvas(AWidth, AHeight, QImage::Format_RGB32);
    for (int Row = 0; Row < AHeight; ++Row) {
        for (int Column = 0; Column < AWidth; ++Column) {
            const QRgb Pixel = Scaled.pixel(Column, Row);
            const int Alpha = qAlpha(Pixel);
            auto Blend = [Alpha](int AChannel) {
                // Each channel is mixed with white by its alpha, rounded to nearest. Alpha 0 gives
                // 255 and alpha 255 keeps the channel. A red of 0 at alpha 128 gives (0 + 255*127
                // + 127) / 255 = 127.
                return (AChannel * Alpha + 255 * (255 - Alpha) + 127) / 255;
            };
            Canvas.setPixel(Column, Row,
                            qRgb(Blend(qRed(Pixel)), Blend(qGreen(Pixel)), Blend(qBlue(Pixel))));
        }
    }
    return Canvas;
}

void WriteLogoRaster(TByteStream &AStream, const std::string &APath)
{
    QImage Picture;
    // A picture that fails to load writes nothing, not even a header.
    if (!Picture.load(QString::fromStdString(APath)) || Picture.isNull())
        return;
    const int64_t Width = Picture.width();
    const int64_t Height = Picture.height();
    if (Width < 1 || Height < 1)
        return;

    // The scale as a fraction, so the whole-dot cuts are exact.
    int64_t ScaleNumerator = 1;
    int64_t ScaleDenominator = 1;
    if (Width > LOGO_MAX_WIDTH) {
        ScaleNumerator = LOGO_MAX_WIDTH;
        ScaleDenominator = Width;
    }
    // The height limit is tested by cross-multiplying, so no rounded division decides it. An
    // 800x200 picture scales by 384/800 to 384x96. A 300x600 picture scales by 256/600 to 128x256.
    if (Height * ScaleNumerator > LOGO_MAX_HEIGHT * ScaleDenominator) {
        ScaleNumerator = LOGO_MAX_HEIGHT;
        ScaleDenominator = Height;
    }
    int TargetWidth = static_cast<int>(Width * ScaleNumerator / ScaleDenominator);
    const int TargetHeight = static_cast<int>(Height * ScaleNumerator / ScaleDenominator);
    // A raster row is whole bytes of 8 dots, so the width is trimmed down to a multiple of 8, e.g.
    // 130 becomes 128. A picture narrower than 8 dots after scaling is left out.
    TargetWidth -= TargetWidth % 8;
    if (TargetWidth < 8 || TargetHeight < 1)
        return;

    const QImage Canvas = StretchedOnWhite(Picture, TargetWidth, TargetHeight);
    if (Canvas.isNull())
        return;
    const int BytesPerRow = TargetWidth / 8;
    TByteStream Raster;
    Raster.reserve(static_cast<size_t>(BytesPerRow) * TargetHeight);
    for (int Row = 0; Row < TargetHeight; ++Row) {
        for (int Byte = 0; Byte < BytesPerRow; ++Byte) {
            unsigned char Value = 0;
            // The leftmost dot of each byte is its top bit (0x80 >> 0).
            for (int Bit = 0; Bit < 8; ++Bit) {
                const int Column = Byte * 8 + Bit;
                // Each dark pixel also blackens its four neighbours, so thin lines survive.
                if (PixelDark(Canvas, Column, Row) || PixelDark(Canvas, Column - 1, Row) ||
                    PixelDark(Canvas, Column + 1, Row) || PixelDark(Canvas, Column, Row - 1) ||
                    PixelDark(Canvas, Column, Row + 1))
                    Value |= static_cast<unsigned char>(0x80 >> Bit);
            }
            Raster.push_back(static_cast<char>(Value));
        }
    }
    // The header is written only after the whole raster is built, and a line feed follows it.
    WriteRasterHeader(AStream, BytesPerRow, TargetHeight);
    WriteRaw(AStream, Raster);
    WriteLine(AStream, "");
}

std::string CopyReceiptDate(const TPosBillSummary &ABill)
{
    // The stored close time is used, or the open time when the close time is blank. At most its
    // first 16 characters are kept, trimmed; a bill with neither time gives empty text.
    const std::string Stored = TrimText(ABill.ClosedAt).empty() ? ABill.OpenedAt : ABill.ClosedAt;
    return TrimText(Stored.substr(0, 16));
}

} // namespace

bool PixelDark(const QImage &ACanvas, int APixelX, int APixelY)
{
    if (APixelX < 0 || APixelY < 0 || APixelX >= ACanvas.width() || APixelY >= ACanvas.height())
        return false;
    const QRgb Pixel = ACanvas.pixel(APixelX, APixelY);
    // Gray is the plain average of the three channels. For example (200, 200, 100) gives 166,
    // which counts as dark.
    const int Gray = (qRed(Pixel) + qGreen(Pixel) + qBlue(Pixel)) / 3;
    return Gray < LOGO_DARK_THRESHOLD;
}

void AddReceiptLogo(TByteStream &AStream, const std::string &ALogoPath)
{
    const std::string Path = TrimText(ALogoPath);
    // A blank or missing path leaves the stream unchanged, without even the centring command.
    if (Path.empty() || !FileExists(Path))
        return;
    WriteEsc(AStream, ESC_ALIGN_CENTRE);
    // A logo that cannot be read or converted is left out; the receipt goes on without it.
    try {
        // The logo is built in its own stream and appended only if building it does not throw. A
        // raster cut short by an exception therefore never reaches the job.
        TByteStream Logo;
        WriteLogoRaster(Logo, Path);
        AStream.append(Logo);
    } catch (...) {
    }
}

void AddTemplateLines(TByteStream &AStream, const TReceiptTemplateLines &ALines,
                      const std::string &ADefaultLine, bool ACenter, TPrinterCodePage ACodePage)
{
    // The alignment command is sent before every line. Centred lines are cut to 48 columns; left
    // lines are written as trimmed, without a cut.
    auto WriteTemplateLine = [&AStream, ACenter, ACodePage](const std::string &ALine) {
        if (ACenter) {
            WriteEsc(AStream, ESC_ALIGN_CENTRE);
            WriteLine(AStream, FitText(ALine, RECEIPT_LINE_WIDTH), ACodePage);
        } else {
            WriteEsc(AStream, ESC_ALIGN_LEFT);
            WriteLine(AStream, ALine, ACodePage);
        }
    };
    bool AnyWritten = false;
    // Template lines are read from index 1 to Count inclusive, and blank ones are skipped.
    for (int32_t Index = 1; Index <= TReceiptTemplateLines::Count; ++Index) {
        const std::string Line = TrimText(ALines[Index]);
        if (Line.empty())
            continue;
        WriteTemplateLine(Line);
        AnyWritten = true;
    }
    // The default line prints only when every stored line was blank, and an empty default prints
    // nothing.
    if (!AnyWritten && !ADefaultLine.empty())
        WriteTemplateLine(ADefaultLine);
}

void AddItemLine(TByteStream &AStream, const TPosBillLine &ALine, const TShownBillLine &AShown,
                 const std::string &ACurrencyCode)
{
    const TPrinterCodePage CodePage = ReceiptCodePage(ACurrencyCode);
    // The amount takes 12 columns at the right and the name gets the rest. "2 x " leaves 48 - 4 -
    // 12 = 32 name columns, and "1.235 x " leaves 28. The name never gets fewer than 10.
    const int32_t AmountWidth = 12;
    const std::string QtyPart = QtyReceipt(ALine.Qty) + " x ";
    const int32_t QtyLength = static_cast<int32_t>(QtyPart.size());
    int32_t NameWidth = RECEIPT_LINE_WIDTH - QtyLength - AmountWidth;
    if (NameWidth < 10)
        NameWidth = 10;

    WriteLine(AStream,
              QtyPart + PadRightText(ALine.ProductName, NameWidth) +
                  PadLeftText(MoneyReceipt(AShown.Base, ACurrencyCode),
                              RECEIPT_LINE_WIDTH - QtyLength - NameWidth),
              CodePage);

    // The unit price line appears only when the quantity is not plus or minus one. A refund of one
    // item prints none, and the price is shown as a positive amount.
    if (std::fabs(std::fabs(ALine.Qty) - 1.0) > 0.000001) {
        const Currency UnitPrice = ALine.UnitPrice.Raw() < 0 ? -ALine.UnitPrice : ALine.UnitPrice;
        WriteLine(AStream, " @ " + MoneyReceipt(UnitPrice, ACurrencyCode) + " each", CodePage);
    }

    // 48 - 3 - 12 = 33 columns for each modifier's text. A modifier with no shown amount prints a
    // zero amount.
    const int32_t ModifierWidth = RECEIPT_LINE_WIDTH - 3 - AmountWidth;
    for (size_t Index = 0; Index < ALine.Modifiers.size(); ++Index) {
        const Currency Amount =
            Index < AShown.Modifiers.size() ? AShown.Modifiers[Index] : Currency();
        WriteLine(AStream,
                  " + " + PadRightText(ModifierQtyText(ALine.Modifiers[Index]), ModifierWidth) +
                      PadLeftText(MoneyReceipt(Amount, ACurrencyCode), AmountWidth),
                  CodePage);
    }

    // A line discount prints only when it is above zero, as its caption and the shown discount
    // with a minus sign.
    if (ALine.DiscountAmount.Raw() > 0)
        WriteLine(AStream,
                  " - " + PadRightText(ALine.DiscountCaption, ModifierWidth) +
                      PadLeftText("-" + MoneyReceipt(AShown.Discount, ACurrencyCode), 10),
                  CodePage);
}

void AddItemLine(TByteStream &AStream, const TPosBillLine &ALine, const std::string &ACurrencyCode)
{
    // The line is passed with an empty bill summary, so its amounts are rounded as if it were the
    // only line on the bill.
    AddItemLine(AStream, ALine, ShownBillFigures(TPosBillSummary(), {ALine}).Lines.front(),
                ACurrencyCode);
}

void AddBlackRule(TByteStream &AStream)
{
    // 72 bytes give 576 dots across and 4 rows, every bit set, so 288 bytes of 0xFF. Alignment is
    // set to left first so the bar starts at the margin.
    const int BytesPerRow = 72;
    const int Rows = 4;
    WriteEsc(AStream, ESC_ALIGN_LEFT);
    WriteRasterHeader(AStream, BytesPerRow, Rows);
    WriteRaw(AStream, std::string(static_cast<size_t>(BytesPerRow * Rows), '\xFF'));
    WriteLine(AStream, "");
    WriteEsc(AStream, ESC_ALIGN_CENTRE);
}

void WriteCenteredCopyrightLine(TByteStream &AStream)
{
    WriteEsc(AStream, ESC_ALIGN_CENTRE);
    WriteEsc(AStream, ESC_CODE_PAGE_WPC1252);
    WriteRaw(AStream, SafeReceiptText("Copyright "));
    // This byte is written raw, bypassing SafeReceiptText, so it is printed with the WPC1252 code
    // page selected above rather than being replaced by "?".
    WriteRaw(AStream, "\xA9");
    WriteRaw(AStream, SafeReceiptText(std::string(" ") + MAKER_COMPANY_NAME));
    // The line end is written by hand because WriteLine is not used for this mixed line.
    WriteRaw(AStream, "\r\n");
    WriteEsc(AStream, ESC_CODE_PAGE_PC437);
}

TReceiptBytes BuildReceiptBytes(const IClock &AClock, const TReceiptSettings &ASettings,
                                const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                                const TPosBillTenderArray &ATenders, Currency AFinalBalance,
                                bool AIsCopy)
{
    // A blank currency is taken as GBP. An unsupported one throws before any byte is built.
    std::string Code = UpperText(TrimText(ABill.CurrencyCode));
    if (Code.empty())
        Code = CURRENCY_CODE_GBP;
    if (!IsSupportedCurrencyCode(Code))
        throw EPosError("The receipt currency " + Code +
                        " is unsupported. The receipt was not printed.");

    const TPrinterCodePage CodePage = ReceiptCodePage(Code);
    TByteStream Stream;
    WriteEsc(Stream, ESC_INITIALISE);
    WriteEsc(Stream, CodePage == cpPC858 ? ESC_CODE_PAGE_PC858 : ESC_CODE_PAGE_PC437);
    // The UK set is used only for GBP; every other currency takes the USA set.
    WriteEsc(Stream, Code == CURRENCY_CODE_GBP ? ESC_CHARSET_UK : ESC_CHARSET_USA);
    WriteEsc(Stream, ESC_ALIGN_CENTRE);
    AddReceiptLogo(Stream, ASettings.HeaderLogoPath);

    WriteEsc(Stream, ESC_BOLD_ON);
    // The header lines print bold and centred. "ZELKO EPOS" is the fallback line when every stored
    // header line is blank.
    AddTemplateLines(Stream, ASettings.HeaderLines, "ZELKO EPOS", true, CodePage);
    WriteEsc(Stream, ESC_BOLD_OFF);
    WriteLine(Stream, "");
    if (AIsCopy) {
        WriteEsc(Stream, ESC_BOLD_ON);
        WriteLine(Stream, "COPY RECEIPT");
        WriteEsc(Stream, ESC_BOLD_OFF);
        WriteLine(Stream, "");
    }

    WriteEsc(Stream, ESC_ALIGN_LEFT);
    // A copy shows the bill's stored date instead of the present time.
    const std::string Date = AIsCopy ? CopyReceiptDate(ABill) : ReceiptDateText(AClock, false);
    WriteLine(Stream, TwoColumnLine(BillReference(ABill, "Online ", "Bill "), Date), CodePage);
    WriteBillDetailLines(Stream, ABill, CodePage);
    WriteLine(Stream, RULE_LINE);
    // Whole pence chosen so the items less the discounts make the TOTAL printed.
    const TShownBill Shown = ShownBillFigures(ABill, ALines);
    // Shown.Lines runs parallel to ALines, one entry per bill line at the same index.
    for (size_t Index = 0; Index < ALines.size(); ++Index)
        AddItemLine(Stream, ALines[Index], Shown.Lines[Index], Code);
    WriteLine(Stream, RULE_LINE);

    // The bill discount prints only when it is above zero, with its caption cut to 30 columns.
    if (ABill.DiscountAmount.Raw() > 0)
        WriteLine(Stream,
                  TwoColumnLine(FitText(ABill.DiscountCaption, 30),
                                "-" + MoneyReceipt(Shown.Discount, Code)),
                  CodePage);
    WriteLine(Stream, TwoColumnLine("Subtotal", MoneyReceipt(Shown.Subtotal, Code)));
    WriteLine(Stream, TwoColumnLine("Tax", MoneyReceipt(Shown.Tax, Code)));
    WriteEsc(Stream, ESC_BOLD_ON);
    WriteLine(Stream, TwoColumnLine("TOTAL", MoneyReceipt(Shown.Total, Code)));
    WriteEsc(Stream, ESC_BOLD_OFF);

    // Each tender is printed as a minus amount below the total.
    for (const TPosBillTender &Tender : ATenders)
        WriteLine(Stream,
                  TwoColumnLine(Tender.TenderCaption, "-" + MoneyReceipt(Tender.Amount, Code)),
                  CodePage);
    // A negative balance prints as positive change due. A zero balance prints neither line.
    if (AFinalBalance.Raw() < 0)
        WriteLine(Stream, TwoColumnLine("Change Due", MoneyReceipt(-AFinalBalance, Code)));
    else if (AFinalBalance.Raw() > 0)
        WriteLine(Stream, TwoColumnLine("Balance Due", MoneyReceipt(AFinalBalance, Code)));

    WriteLine(Stream, "");
    WriteEsc(Stream, ESC_ALIGN_CENTRE);
    AddTemplateLines(Stream, ASettings.FooterLines, "Thank you", true, CodePage);
    AddReceiptLogo(Stream, ASettings.FooterLogoPath);
    WriteLine(Stream, "");

    // The foot is a black bar, two centred lines and the web address, then left alignment and
    // three blank lines before the cut.
    AddBlackRule(Stream);
    WriteLine(Stream, "Powered by Zelko EPOS");
    WriteCenteredCopyrightLine(Stream);
    WriteLine(Stream, MAKER_WEB_ADDRESS);
    WriteEsc(Stream, ESC_ALIGN_LEFT);
    WriteLine(Stream, "");
    WriteLine(Stream, "");
    WriteLine(Stream, "");
    WriteEsc(Stream, ESC_FEED_AND_CUT);
    return StreamToReceiptBytes(Stream);
}
