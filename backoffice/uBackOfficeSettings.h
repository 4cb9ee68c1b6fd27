// The back-office link's single "app_settings" keys, its diagnostics and its text rules.
// Main thread only, like every other store call, unless a reader of the worker's own is given;
// no Qt.
#pragma once

#include "uCardPaymentSettings.h"

#include <cstdint>
#include <string>

// Stored error texts are cut to this many bytes, at a whole character.
constexpr size_t BACKOFFICE_ERROR_BYTES = 1000;

// The setting read as a whole number; a missing key or a text that is not one gives ADefault.
// AStore may be a worker's reader.
int64_t CoreInt64Setting(TStore &AStore, const std::string &AKey, int64_t ADefault);
std::string CoreSetting(TStore &AStore, const std::string &AKey, const std::string &ADefault);
// Writes one key; the statement commits by itself.
void PutCoreSetting(TStore &AStore, const std::string &AKey, const std::string &AValue);

// The local time now on the store's clock as "yyyy-mm-dd hh:nn:ss".
std::string SyncDiagnosticTimestamp(const TStore &AStore);
void RecordSyncAttempt(TStore &AStore);
// Trimmed and cut to 1000 bytes; an empty text records the generic refusal.
void RecordSyncFailure(TStore &AStore, const std::string &AMessage);
// The success time and the error (AKeptError trimmed and cut, usually empty) in one commit.
void RecordSyncSuccess(TStore &AStore, const std::string &AKeptError = "");
// The same two records with the time taken when the cycle reached them, for a writer that
// runs later.
void RecordSyncAttemptAt(TStore &AStore, const std::string &ATimestamp);
void RecordSyncSuccessAt(TStore &AStore, const std::string &ATimestamp,
                         const std::string &AKeptError);
// Trimmed and cut to 1000 bytes at a whole character.
std::string BackOfficeErrorText(const std::string &AText);

// A stored time as the back office reads it: trimmed, and from 19 characters on
// "yyyy-mm-ddThh:nn:ssZ" with anything after the seconds dropped; shorter texts unchanged.
std::string BackOfficeUtcDate(const std::string &AValue);
