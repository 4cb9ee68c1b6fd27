// The periodic sync with the cloud back office: the entry points the program calls.
#pragma once

#include <string>

// What the preferences editor shows of the link.
struct TBackOfficeSyncStatus {
    // The manager exists: the sync was started and not stopped.
    bool Active = false;
    // The manager holds a worker, running or finished but not yet collected.
    bool InProgress = false;
    std::string LastAttemptAt;
    std::string LastSuccessAt;
    std::string LastError;
};

// Creates the one sync manager when none exists; a second call does nothing.
void StartBackOfficeSync();
// Frees the manager when it exists; safe when it never started.
void StopBackOfficeSync();
// Asks for a cycle now; does nothing when the manager does not exist. Never raises.
void RequestBackOfficeSync();
// The state of the link and the last attempt, success and error the store holds. Never
// raises: a failed read is reported in LastError.
TBackOfficeSyncStatus GetBackOfficeSyncStatus();
