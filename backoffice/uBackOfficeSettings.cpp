/*
 * Reads and writes the back-office keys of the core settings through the store given at
 * construction. It records each sync attempt, failure and success with a local timestamp from that
 * store's clock.
 */
#include "uBackOfficeSettings.h"

#include "uClock.h"
#include "uCoreSettings.h"
#include "uCoreStore.h"
#include "uStore.h"

#include <charconv>

int64_t TBackOfficeSettings::Int64(const std::string &AKey, int64_t ADefault) const
{
    const std::string Value = Text(AKey, std::to_string(ADefault));
    int64_t Number = 0;
    const char *First = Value.data();
    const char *Last = First + Value.size();
    const auto [End, Error] = std::from_chars(First, Last, Number);
    // from_chars accepts no leading space, plus sign or trailing text, and it reports overflow. So
    // " 42", "+5", "12a" and numbers too large all give ADefault; a missing key parses ADefault's
    // own text back.
    if (First == Last || Error != std::errc() || End != Last)
        return ADefault;
    return Number;
}

std::string TBackOfficeSettings::Text(const std::string &AKey, const std::string &ADefault) const
{
    return CoreSetting(&FStore, AKey, ADefault);
}

void TBackOfficeSettings::Put(const std::string &AKey, const std::string &AValue) const
{
    FStore.Core().Settings().Write(AKey, AValue);
}

std::string TBackOfficeSettings::DiagnosticTimestamp() const
{
    return NowLocalText(FStore.Clock());
}

void TBackOfficeSettings::RecordAttempt() const
{
    RecordAttemptAt(DiagnosticTimestamp());
}

void TBackOfficeSettings::RecordAttemptAt(const std::string &ATimestamp) const
{
    Put(TBackOfficeRecord::brLastAttemptAt, ATimestamp);
}

void TBackOfficeSettings::RecordFailure(const std::string &AMessage) const
{
    std::string Message = BackOfficeErrorText(AMessage);
    // Trimming comes first, so a message of spaces alone also records the generic refusal.
    if (Message.empty())
        Message = "The Back Office did not accept the sync request.";
    Put(TBackOfficeRecord::brLastError, Message);
}

void TBackOfficeSettings::RecordSuccess(const std::string &AKeptError) const
{
    RecordSuccessAt(DiagnosticTimestamp(), AKeptError);
}

void TBackOfficeSettings::RecordSuccessAt(const std::string &ATimestamp,
                                          const std::string &AKeptError) const
{
    // Both records are written under one core write scope and committed together.
    TDbWriteScope Write(FStore, TDbKind::dbCore);
    Put(TBackOfficeRecord::brLastSuccessAt, ATimestamp);
    Put(TBackOfficeRecord::brLastError, BackOfficeErrorText(AKeptError));
    Write.Commit();
}

std::string BackOfficeErrorText(const std::string &AText)
{
    return Utf8Truncate(TrimText(AText), BACKOFFICE_ERROR_BYTES);
}

std::string BackOfficeUtcDate(const std::string &AValue)
{
    const std::string Text = TrimText(AValue);
    if (Text.size() < 19)
        return Text;
    // Characters 0–9 and 11–18 are kept, and the one at 10 becomes "T" whatever it was; "Z" is
    // appended with no zone conversion.
    return Text.substr(0, 10) + "T" + Text.substr(11, 8) + "Z";
}
