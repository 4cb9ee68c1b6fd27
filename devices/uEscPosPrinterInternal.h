// The devices unit's internals behind uEscPosPrinter.h: the byte documents (receipt, kitchen
// ticket, report, test page, drawer pulse) and the printer connections (raw TCP, USB printer
// nodes, serial ports). Only the devices unit and its tests include it.
#pragma once

#include "uBillRecords.h"
#include "uClock.h"
#include "uEscPosPrinter.h"
#include "uSettingsRecords.h"
#include "uShownAmounts.h"

#include <string_view>

class QImage;

// The growable byte stream a job is built in; it holds raw bytes, not UTF-8 text.
using TByteStream = std::string;

// ---------------------------------------------------------------------------------------------
// Byte format

inline constexpr std::string_view ESC_INITIALISE{"\x1B\x40", 2};
inline constexpr std::string_view ESC_CODE_PAGE_PC437{"\x1B\x74\x00", 3};
inline constexpr std::string_view ESC_CODE_PAGE_PC858{"\x1B\x74\x13", 3};
inline constexpr std::string_view ESC_CODE_PAGE_WPC1252{"\x1B\x74\x10", 3};
inline constexpr std::string_view ESC_CHARSET_UK{"\x1B\x52\x03", 3};
inline constexpr std::string_view ESC_CHARSET_USA{"\x1B\x52\x00", 3};
inline constexpr std::string_view ESC_ALIGN_LEFT{"\x1B\x61\x00", 3};
inline constexpr std::string_view ESC_ALIGN_CENTRE{"\x1B\x61\x01", 3};
inline constexpr std::string_view ESC_BOLD_ON{"\x1B\x45\x01", 3};
inline constexpr std::string_view ESC_BOLD_OFF{"\x1B\x45\x00", 3};
// Followed by bytes per row and rows, each a little-endian 16-bit value, then the dots.
inline constexpr std::string_view ESC_RASTER_IMAGE{"\x1D\x76\x30\x00", 4};
inline constexpr std::string_view ESC_FEED_AND_CUT{"\x1D\x56\x41\x00", 4};
// Pin 2, 25 x 2 ms on, 250 x 2 ms off; sent alone as the whole job.
inline constexpr std::string_view ESC_DRAWER_PULSE{"\x1B\x70\x00\x19\xFA", 5};

// UTF-8 text to the code page's single bytes: tab, LF, CR and printable ASCII stay, every other
// character the code page holds becomes its byte there ("\xC3\xA9" becomes 82 in PC437), and a
// character it lacks becomes one "?". The pound (9C) and euro (D5) bytes of the money texts pass
// unchanged; any other byte that starts no UTF-8 character becomes "?".
std::string SafeReceiptText(const std::string &S, TPrinterCodePage ACodePage = cpPC437);
// The bytes the text prints as: one per character, and one per byte that starts none.
int32_t PrintedWidth(const std::string &S);
// The text up to AColumns printed columns, never cut inside a character; not trimmed.
std::string FirstPrintedColumns(const std::string &S, int32_t AColumns);
// "2" within 0.0001 of a whole number, else at most three decimals ("1.235").
std::string QtyReceipt(double V);
// Trimmed, then cut to at most AMaxLen printed columns on a whole UTF-8 character; empty for
// AMaxLen <= 0. Widths here count printed columns, so accented letters keep lines aligned.
std::string FitText(const std::string &S, int32_t AMaxLen);
std::string PadRightText(const std::string &S, int32_t AWidth);
std::string PadLeftText(const std::string &S, int32_t AWidth);
// Always prints exactly 48 bytes: the right text fitted to 16, the left text padded to the rest.
std::string TwoColumnLine(const std::string &LeftText, const std::string &RightText);
void WriteRaw(TByteStream &AStream, std::string_view S);
// For command sequences; they never pass the byte filter.
void WriteEsc(TByteStream &AStream, std::string_view S);
// The text in the code page's bytes and CR LF; an empty text gives a blank line.
void WriteLine(TByteStream &AStream, const std::string &S, TPrinterCodePage ACodePage = cpPC437);
// AContext alone for code 0, else AContext + ": " + the system's message + " (code)".
std::string SystemErrorText(const std::string &AContext, int AErrorCode);
// SystemErrorText of errno: call it straight after the failing system call.
std::string LastSystemError(const std::string &AContext);
// The local time on AClock as "dd/mm/yyyy hh:nn", or with ":ss" added.
std::string ReceiptDateText(const IClock &AClock, bool AWithSeconds);
TReceiptBytes StreamToReceiptBytes(const TByteStream &AStream);
// AOnlinePrefix and the trimmed online order number, else ABillPrefix and the bill number.
std::string BillReference(const TPosBillSummary &ABill, const std::string &AOnlinePrefix,
                          const std::string &ABillPrefix);
// The "Table: ", "Customer: ", "Order location: " and "Clerk: " lines of the fields set.
void WriteBillDetailLines(TByteStream &AStream, const TPosBillSummary &ABill,
                          TPrinterCodePage ACodePage = cpPC437);
// The modifier's name, with its quantity and " x " before it when more than one.
std::string ModifierQtyText(const TPosBillLineModifier &AModifier);

// ---------------------------------------------------------------------------------------------
// Receipt

inline constexpr int32_t LOGO_MAX_WIDTH = 384;
inline constexpr int32_t LOGO_MAX_HEIGHT = 256;
inline constexpr int32_t LOGO_DARK_THRESHOLD = 180;

// The same with settings already loaded; the date is read from AClock.
TReceiptBytes BuildReceiptBytes(const IClock &AClock, const TReceiptSettings &ASettings,
                                const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                                const TPosBillTenderArray &ATenders, Currency AFinalBalance,
                                bool AIsCopy);
// Nothing at all for a blank path or a missing file; a picture that cannot be read or
// converted leaves only the centring behind.
void AddReceiptLogo(TByteStream &AStream, const std::string &ALogoPath);
void AddTemplateLines(TByteStream &AStream, const TReceiptTemplateLines &ALines,
                      const std::string &ADefaultLine, bool ACenter,
                      TPrinterCodePage ACodePage = cpPC437);
// The line's amounts as the receipt shows them (whole pence, adding up to the total printed).
void AddItemLine(TByteStream &AStream, const TPosBillLine &ALine, const TShownBillLine &AShown,
                 const std::string &ACurrencyCode);
// A line printed on its own, its amounts rounded as if it were the whole bill.
void AddItemLine(TByteStream &AStream, const TPosBillLine &ALine, const std::string &ACurrencyCode);
// A solid bar across the paper; leaves the alignment centred.
void AddBlackRule(TByteStream &AStream);
// Switches to WPC1252 for the copyright sign and back to PC437.
void WriteCenteredCopyrightLine(TByteStream &AStream);
// Dark below gray 180; positions outside the canvas are not dark.
bool PixelDark(const QImage &ACanvas, int APixelX, int APixelY);

// ---------------------------------------------------------------------------------------------
// Kitchen ticket, report and test page (PC437, UK set, whatever the bill's currency)

TReceiptBytes BuildKitchenReceiptBytes(const IClock &AClock, const TPosBillSummary &ABill,
                                       const TPosBillLineArray &ALines,
                                       const TBillKitchenMessageArray &AMessages);
void AddKitchenItemLine(TByteStream &AStream, const TPosBillLine &ALine);
// Every line of the text trimmed, blank ones skipped, each cut into pieces of 48 columns.
void WriteWrappedKitchenText(TByteStream &AStream, const std::string &AText);
// Lines are printed untrimmed in pieces of 48 columns; an empty list prints none. A report
// with money in euros prints in PC858, where the euro sign is.
TReceiptBytes BuildReportBytes(const IClock &AClock, const std::string &ATitle,
                               const TStringList &ALines, TPrinterCodePage ACodePage = cpPC437);
TReceiptBytes BuildReportBytesInParts(const IClock &AClock, const std::string &ATitle,
                                      const TReportNextLines &ANextLines,
                                      TPrinterCodePage ACodePage = cpPC437);
TReceiptBytes BuildConnectionTestBytes(const IClock &AClock, const std::string &ATitle,
                                       const std::string &AConnection);

// ---------------------------------------------------------------------------------------------
// Printer connections

inline constexpr uint16_t DEFAULT_PRINTER_TCP_PORT = 9100;
inline constexpr size_t PRINTER_WRITE_CHUNK = 4096;

// The one writer of every printing operation. AEndpoint tells the last place tried.
bool TryWritePrinterSettings(const TPrinterConnections &APrinters,
                             const TReceiptSettings &ASettings, const TReceiptBytes &ABytes,
                             std::string &AEndpoint, std::string &AError);
TReceiptSettings ReceiptSettingsForKitchen(const TKitchenPrinter &APrinter,
                                           const TReceiptSettings &AReceiptSettings);
bool ParseNetworkPrinterLocation(const std::string &ALocation, std::string &AHost, uint16_t &APort,
                                 std::string &AError);
// Host, a colon and the port (9100 when the stored port is outside 1..65535).
bool PrinterNetworkLocation(const TReceiptSettings &ASettings, std::string &ALocation,
                            std::string &AError);
bool TryWriteNetworkPrinter(const TPrinterConnections &APrinters, const std::string &ALocation,
                            const TReceiptBytes &ABytes, std::string &AError);
void EnumerateUsbPrintDevicePaths(const TPrinterConnections &APrinters, TStringList &APaths);
// Adds S unless it is blank or already listed (ignoring letter case).
void AddUnique(TStringList &AList, const std::string &S);
// A device path typed or deployed directly: an absolute path, or a Windows "\\?\" path that
// is then refused as no device node here.
bool IsDirectDevicePath(const std::string &AText);
// The name and vendor/product filters of the settings against one present USB printer.
bool UsbPathMatchesSettings(const std::string &APath, int32_t AVendorId, int32_t AProductId,
                            const TReceiptSettings &ASettings);
void BuildUsbPrinterPaths(const TPrinterConnections &APrinters, const TReceiptSettings &ASettings,
                          TStringList &APaths);
bool TryOpenDevicePath(const TPrinterConnections &APrinters, const std::string &ADevicePath,
                       std::string &AError);
bool TryWriteDevicePath(const TPrinterConnections &APrinters, const std::string &ADevicePath,
                        const TReceiptBytes &ABytes, std::string &AError);
// "COMn" (or "\\.\COMn") names the n-th serial port, "/dev/ttyS<n-1>"; a "/dev/tty*" name is
// used as it is; anything else gives empty text and no serial attempt.
std::string SerialDevicePath(const TPrinterConnections &APrinters, const std::string &APortName);
bool TryWriteSerialPrinter(const TPrinterConnections &APrinters, const TReceiptSettings &ASettings,
                           const TReceiptBytes &ABytes, std::string &AError);
