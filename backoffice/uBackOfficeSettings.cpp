#include "uBackOfficeSettings.h"

#include "uClock.h"
#include "uCoreSettings.h"
#include "uCoreStore.h"
#include "uStore.h"

#include <charconv>

std::string CoreSetting(TStore &AStore, const std::string &AKey, const std::string &ADefault)
{
    return CoreSetting(&AStore, AKey, ADefault);
}

int64_t CoreInt64Setting(TStore &AStore, const std::string &AKey, int64_t ADefault)
{
    const std::string Text = CoreSetting(&AStore, AKey, std::to_string(ADefault));
    int64_t Value = 0;
    const char *First = Text.data();
    const char *Last = First + Text.size();
    const auto [End, Error] = std::from_chars(First, Last, Value);
    if (First == Last || Error != std::errc() || End != Last)
        return ADefault;
    return Value;
}

void PutCoreSetting(TStore &AStore, const std::string &AKey, const std::string &AValue)
{
    AStore.Core().Settings().Write(AKey, AValue);
}

std::string SyncDiagnosticTimestamp(const TStore &AStore)
{
    return NowLocalText(AStore.Clock());
}

void RecordSyncAttempt(TStore &AStore)
{
    RecordSyncAttemptAt(AStore, SyncDiagnosticTimestamp(AStore));
}

void RecordSyncAttemptAt(TStore &AStore, const std::string &ATimestamp)
{
    PutCoreSetting(AStore, "backoffice_last_attempt_at", ATimestamp);
}

void RecordSyncFailure(TStore &AStore, const std::string &AMessage)
{
    std::string Text = BackOfficeErrorText(AMessage);
    if (Text.empty())
        Text = "The Back Office did not accept the sync request.";
    PutCoreSetting(AStore, "backoffice_last_error", Text);
}

void RecordSyncSuccess(TStore &AStore, const std::string &AKeptError)
{
    RecordSyncSuccessAt(AStore, SyncDiagnosticTimestamp(AStore), AKeptError);
}

void RecordSyncSuccessAt(TStore &AStore, const std::string &ATimestamp,
                         const std::string &AKeptError)
{
    TDbWriteScope Write(AStore, TDbKind::dbCore);
    PutCoreSetting(AStore, "backoffice_last_success_at", ATimestamp);
    PutCoreSetting(AStore, "backoffice_last_error", BackOfficeErrorText(AKeptError));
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
    return Text.substr(0, 10) + "T" + Text.substr(11, 8) + "Z";
}
