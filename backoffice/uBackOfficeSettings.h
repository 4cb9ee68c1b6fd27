// The back-office link's single "app_settings" keys, its diagnostics and its text rules.
// Main thread only, like every other store call, unless a reader of the worker's own is given;
// no Qt.
#pragma once

#include "uCardPaymentSettings.h"
#include "uCoreSettings.h"

#include <cstdint>
#include <string>

// Stored error texts are cut to this many bytes, at a whole character.
constexpr size_t BACKOFFICE_ERROR_BYTES = 1000;

// The link's keys of the core settings and its sync diagnostics, read and written through the
// store it is built with (a worker's reader included).
class TBackOfficeSettings {
public:
    explicit TBackOfficeSettings(TStore &AStore) : FStore(AStore) {}

    // The setting read as a whole number; a missing key or a text that is not one gives
    // ADefault.
    int64_t Int64(const std::string &AKey, int64_t ADefault) const;
    std::string Text(const std::string &AKey, const std::string &ADefault) const;
    // Writes one key; the statement commits by itself.
    void Put(const std::string &AKey, const std::string &AValue) const;
    // The same for the back office's own records.
    int64_t Int64(TBackOfficeRecord ARecord, int64_t ADefault) const
    {
        return Int64(BackOfficeRecordKey(ARecord), ADefault);
    }
    std::string Text(TBackOfficeRecord ARecord, const std::string &ADefault) const
    {
        return Text(BackOfficeRecordKey(ARecord), ADefault);
    }
    void Put(TBackOfficeRecord ARecord, const std::string &AValue) const
    {
        Put(BackOfficeRecordKey(ARecord), AValue);
    }

    // The local time now on the store's clock as "yyyy-mm-dd hh:nn:ss".
    std::string DiagnosticTimestamp() const;
    void RecordAttempt() const;
    // Trimmed and cut to 1000 bytes; an empty text records the generic refusal.
    void RecordFailure(const std::string &AMessage) const;
    // The success time and the error (AKeptError trimmed and cut, usually empty) in one
    // commit.
    void RecordSuccess(const std::string &AKeptError = "") const;
    // The same two records with the time taken when the cycle reached them, for a writer that
    // runs later.
    void RecordAttemptAt(const std::string &ATimestamp) const;
    void RecordSuccessAt(const std::string &ATimestamp, const std::string &AKeptError) const;

private:
    TStore &FStore;
};
// Trimmed and cut to 1000 bytes at a whole character.
std::string BackOfficeErrorText(const std::string &AText);

// A stored time as the back office reads it: trimmed, and from 19 characters on
// "yyyy-mm-ddThh:nn:ssZ" with anything after the seconds dropped; shorter texts unchanged.
std::string BackOfficeUtcDate(const std::string &AValue);
