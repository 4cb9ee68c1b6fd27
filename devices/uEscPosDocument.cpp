// The byte format every printed document shares: the byte filter, money and quantity texts,
// column fitting, the stream writers and the bill texts of the receipt and kitchen ticket.
#include "uEscPosPrinter.h"

#include "uClock.h"
#include "uSystem.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

std::string SafeReceiptText(const std::string &S)
{
    std::string Result = S;
    for (char &Character : Result) {
        const auto Byte = static_cast<unsigned char>(Character);
        const bool Kept = Byte == 0x09 || Byte == 0x0A || Byte == 0x0D ||
                          (Byte >= 0x20 && Byte <= 0x7E) || Byte == 0x9C || Byte == 0xD5;
        if (!Kept)
            Character = '?';
    }
    return Result;
}

std::string MoneyReceipt(Currency V, const std::string &ACurrencyCode)
{
    const std::string Code = NormalizeCurrencyCode(ACurrencyCode);
    std::string Sign = "\x9C";
    if (Code == CURRENCY_CODE_USD)
        Sign = "$";
    else if (Code == CURRENCY_CODE_EUR)
        Sign = "\xD5";
    // The screen's money text with its one-byte dollar sign gives the same digits and rounding.
    return Sign + MoneyForCurrency(V, CURRENCY_CODE_USD).substr(1);
}

std::string QtyReceipt(double V)
{
    char Buffer[64];
    const double Nearest = std::round(V);
    if (std::fabs(V - Nearest) <= 0.0001) {
        std::snprintf(Buffer, sizeof Buffer, "%.0f", Nearest + 0.0);
    } else {
        std::snprintf(Buffer, sizeof Buffer, "%.3f", V);
        std::string Text = Buffer;
        while (!Text.empty() && Text.back() == '0')
            Text.pop_back();
        if (!Text.empty() && Text.back() == '.')
            Text.pop_back();
        return Text == "-0" ? "0" : Text;
    }
    const std::string Text = Buffer;
    return Text == "-0" ? "0" : Text;
}

std::string FitText(const std::string &S, int32_t AMaxLen)
{
    if (AMaxLen <= 0)
        return {};
    return Utf8Truncate(TrimText(S), static_cast<size_t>(AMaxLen));
}

std::string PadRightText(const std::string &S, int32_t AWidth)
{
    std::string Result = FitText(S, AWidth);
    if (AWidth > 0 && Result.size() < static_cast<size_t>(AWidth))
        Result.append(static_cast<size_t>(AWidth) - Result.size(), ' ');
    return Result;
}

std::string PadLeftText(const std::string &S, int32_t AWidth)
{
    const std::string Fitted = FitText(S, AWidth);
    if (AWidth <= 0 || Fitted.size() >= static_cast<size_t>(AWidth))
        return Fitted;
    return std::string(static_cast<size_t>(AWidth) - Fitted.size(), ' ') + Fitted;
}

std::string TwoColumnLine(const std::string &LeftText, const std::string &RightText)
{
    const std::string Right = FitText(RightText, 16);
    const std::string Left =
        PadRightText(LeftText, RECEIPT_LINE_WIDTH - static_cast<int32_t>(Right.size()));
    return Left + Right;
}

void WriteRaw(TByteStream &AStream, std::string_view S)
{
    AStream.append(S);
}

void WriteEsc(TByteStream &AStream, std::string_view S)
{
    WriteRaw(AStream, S);
}

void WriteLine(TByteStream &AStream, const std::string &S)
{
    AStream.append(SafeReceiptText(S));
    AStream.append("\r\n");
}

std::string SystemErrorText(const std::string &AContext, int AErrorCode)
{
    if (AErrorCode == 0)
        return AContext;
    return AContext + ": " + SystemErrorMessage(AErrorCode) + " (" +
           std::to_string(AErrorCode) + ")";
}

std::string LastSystemError(const std::string &AContext)
{
    return SystemErrorText(AContext, errno);
}

std::string ReceiptDateText(bool AWithSeconds)
{
    const TDateTimeParts Now = Clock().NowLocal();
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

std::string BillReference(const TPosBillSummary &ABill, const std::string &AOnlinePrefix,
                          const std::string &ABillPrefix)
{
    const std::string External = TrimText(ABill.ExternalOrderNumber);
    if (!External.empty())
        return AOnlinePrefix + External;
    return ABillPrefix + std::to_string(ABill.DisplayBillNo);
}

void WriteBillDetailLines(TByteStream &AStream, const TPosBillSummary &ABill)
{
    if (!ABill.TableName.empty())
        WriteLine(AStream, "Table: " + ABill.TableName);
    if (!ABill.CustomerName.empty())
        WriteLine(AStream, "Customer: " + ABill.CustomerName);
    if (!ABill.LocationName.empty())
        WriteLine(AStream, "Order location: " + ABill.LocationName);
    if (!ABill.UserName.empty())
        WriteLine(AStream, "Clerk: " + ABill.UserName);
}

std::string ModifierQtyText(const TPosBillLineModifier &AModifier)
{
    if (AModifier.Qty > 1)
        return QtyReceipt(AModifier.Qty) + " x " + AModifier.ModifierName;
    return AModifier.ModifierName;
}
