// Receipt logos: picture files of each format scaled into the printer's raster, darkness and
// the one-dot thickening, and files that must leave the receipt alone.
#include "uPrinterTestSupport.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace {

// The four-byte header carries a trailing NUL, so the length is explicit. RasterSize reads the
// four size bytes that follow it.
const std::string RASTER("\x1D\x76\x30\x00", 4);

std::string SavePicture(const TTempDir &ADir, const std::string &AName, const QImage &AImage)
{
    const std::string Path = ADir.Path() + AName;
    EXPECT_TRUE(AImage.save(QString::fromStdString(Path))) << Path;
    return Path;
}

QImage Filled(int AWidth, int AHeight, QColor AColor)
{
    QImage Image(AWidth, AHeight, QImage::Format_RGB32);
    Image.fill(AColor);
    return Image;
}

// The raster's dots per row and rows, or {0, 0} when the stream holds no raster.
std::pair<int, int> RasterSize(const std::string &AStream)
{
    // The size bytes start at offset 4. Bytes 4-5 are the little-endian width in bytes, times 8
    // for dots, and bytes 6-7 are the little-endian row count. A stream cut short before those
    // four bytes counts as having no raster.
    const size_t At = AStream.find(RASTER);
    if (At == std::string::npos || AStream.size() < At + 8)
        return {0, 0};
    auto Byte = [&](size_t AOffset) { return static_cast<unsigned char>(AStream[At + AOffset]); };
    return {(Byte(4) + 256 * Byte(5)) * 8, Byte(6) + 256 * Byte(7)};
}

std::string RasterData(const std::string &AStream)
{
    const auto [Dots, Rows] = RasterSize(AStream);
    // The data length is bytes per row times rows: 384 dots by 192 rows gives 48 × 192 = 9216
    // bytes. The second find assumes the raster is present.
    return AStream.substr(AStream.find(RASTER) + 8, static_cast<size_t>(Dots / 8 * Rows));
}

struct TLogoCase {
    int Width;
    int Height;
    const char *Extension;
    int ExpectedDots;
    int ExpectedRows;
};

TEST(EscPosLogo, PicturesAreScaledIntoTheRaster)
{
    TTempDir Dir;
    // 1000×500 scales to the 384-dot width and keeps its aspect, giving 192 rows. 500×400 is held
    // to 256 rows, so 500 × 256 / 400 = 320 dots. 100×1000 gives 25.6 dots at 256 rows, printed as
    // 24, a whole number of bytes. A 7×7 picture yields no raster, and 64×16 fits unchanged.
    const TLogoCase Cases[] = {
        {1000, 500, "png", 384, 192}, {500, 400, "bmp", 320, 256}, {100, 1000, "jpg", 24, 256},
        {7, 7, "png", 0, 0},          {64, 16, "jpeg", 64, 16},
    };
    for (const TLogoCase &Case : Cases) {
        const std::string Path = SavePicture(Dir,
                                             std::to_string(Case.Width) + "x" +
                                                 std::to_string(Case.Height) + "." + Case.Extension,
                                             Filled(Case.Width, Case.Height, Qt::black));
        TByteStream Stream;
        // The surrounding spaces check that the path is trimmed before the file is opened.
        AddReceiptLogo(Stream, "  " + Path + " ");
        if (Case.ExpectedDots == 0) {
            EXPECT_EQ(Stream, CENTRE) << Path;
            continue;
        }
        EXPECT_EQ(Stream.substr(0, 3), CENTRE) << Path;
        EXPECT_EQ(RasterSize(Stream), std::make_pair(Case.ExpectedDots, Case.ExpectedRows)) << Path;
        const size_t DataSize = static_cast<size_t>(Case.ExpectedDots / 8 * Case.ExpectedRows);
        // The stream is 3 centring bytes, the 8-byte raster header, the data and a closing CRLF.
        EXPECT_EQ(Stream.size(), 3u + 8u + DataSize + 2u) << Path;
        // An all-black picture sets every dot, so every data byte is 0xFF.
        EXPECT_EQ(RasterData(Stream), std::string(DataSize, '\xFF')) << Path;
        EXPECT_EQ(Stream.substr(Stream.size() - 2), "\r\n") << Path;
    }
}

TEST(EscPosLogo, DarkPixelsThickenByOneDotAndTransparencyIsWhite)
{
    TTempDir Dir;
    // A single black pixel at column 8, row 1, in a 16×3 picture gives two bytes per row, with the
    // leftmost dot in the high bit. Thickening adds the four orthogonal neighbours. Rows 0 and 2
    // get column 8 only (00 80), and row 1 gets columns 7, 8 and 9 (01 C0).
    QImage Dot = Filled(16, 3, Qt::white);
    Dot.setPixelColor(8, 1, Qt::black);
    TByteStream Stream;
    AddReceiptLogo(Stream, SavePicture(Dir, "dot.png", Dot));
    EXPECT_EQ(RasterData(Stream), std::string("\x00\x80\x01\xC0\x00\x80", 6));

    // A fully transparent picture counts as white, so 2 bytes per row over 2 rows gives four zero
    // bytes.
    QImage Clear(16, 2, QImage::Format_ARGB32);
    Clear.fill(Qt::transparent);
    TByteStream ClearStream;
    AddReceiptLogo(ClearStream, SavePicture(Dir, "clear.png", Clear));
    EXPECT_EQ(RasterData(ClearStream), std::string(4, '\x00'));

    // Gray 179 is dark and 180 is not, so the cut-off lies between them. (255, 255, 28) is dark
    // even with two channels full. Coordinates outside the picture, such as column -1, column 4 or
    // row 1, report light instead of reading past the image.
    QImage Gray(4, 1, QImage::Format_RGB32);
    Gray.setPixelColor(0, 0, QColor(179, 179, 179));
    Gray.setPixelColor(1, 0, QColor(180, 180, 180));
    Gray.setPixelColor(2, 0, QColor(255, 255, 28));
    Gray.setPixelColor(3, 0, QColor(0, 0, 0));
    EXPECT_TRUE(PixelDark(Gray, 0, 0));
    EXPECT_FALSE(PixelDark(Gray, 1, 0));
    EXPECT_TRUE(PixelDark(Gray, 2, 0));
    EXPECT_FALSE(PixelDark(Gray, -1, 0));
    EXPECT_FALSE(PixelDark(Gray, 4, 0));
    EXPECT_FALSE(PixelDark(Gray, 3, 1));
}

TEST(EscPosLogo, MissingOrUnreadableFilesLeaveTheReceiptAlone)
{
    TTempDir Dir;
    TByteStream Missing;
    // A missing file and a blank path write nothing at all, not even the centring bytes.
    AddReceiptLogo(Missing, Dir.Path() + "absent.png");
    AddReceiptLogo(Missing, "   ");
    EXPECT_EQ(Missing, "");

    const std::string Broken = Dir.Path() + "broken.png";
    WriteFileText(Broken, "not a picture");
    TByteStream Stream;
    // An existing file that fails to decode still leaves the centring bytes, so alignment is
    // written before the picture is read.
    AddReceiptLogo(Stream, Broken);
    EXPECT_EQ(Stream, CENTRE);

    // A receipt with a broken header logo still prints whole.
    TReceiptSettings Settings;
    Settings.HeaderLogoPath = Broken;
    Settings.FooterLogoPath = SavePicture(Dir, "footer.bmp", Filled(16, 8, Qt::black));
    TPosBillSummary Bill;
    const std::string Text =
        TextOf(BuildReceiptBytes(TFixedClock(), Settings, Bill, {}, {}, Currency(), false));
    // The 8-byte preamble is followed by the broken header logo's centring bytes and then the
    // receipt's own. The footer's 16×8 raster and the cut still appear, so the failed logo does
    // not stop the build.
    EXPECT_EQ(Text.substr(0, 14),
              std::string("\x1B\x40\x1B\x74\x00\x1B\x52\x03", 8) + CENTRE + CENTRE);
    EXPECT_EQ(RasterSize(Text), std::make_pair(16, 8));
    EXPECT_EQ(Text.substr(Text.size() - 4), std::string("\x1D\x56\x41\x00", 4));
}

} // namespace
