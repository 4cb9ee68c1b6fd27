#include "uBackOfficeSync.h"

#include "uDbManager.h"

#include <exception>

// The sync manager (request building, HTTPS worker, response processing) is not built yet:
// with no manager, starting, stopping and requesting a cycle have nothing to do.

void StartBackOfficeSync()
{
}

void StopBackOfficeSync()
{
}

void RequestBackOfficeSync()
{
}

TBackOfficeSyncStatus GetBackOfficeSyncStatus()
{
    // With no manager the link is neither active nor busy; the diagnostics are the store's.
    TBackOfficeSyncStatus Status;
    try {
        if (!DbManager)
            throw EPosError("The store is not open.");
        const auto Read = [](const char *AKey) {
            return DbManager->QueryString(TDbKind::dbCore,
                                          "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                                          {AKey}, "");
        };
        Status.LastAttemptAt = Read("backoffice_last_attempt_at");
        Status.LastSuccessAt = Read("backoffice_last_success_at");
        Status.LastError = Read("backoffice_last_error");
    } catch (const std::exception &Error) {
        Status.LastError = std::string("Sync status is unavailable: ") + Error.what();
    }
    return Status;
}
