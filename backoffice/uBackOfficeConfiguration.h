// The till's configuration as the back office sees it: preferences, staff, locations,
// catalogue, button pages of the 16 by 10 grid, add-ons, options, printers and tables, in
// the section names and row keys that a deployment brings back. No Qt.
#pragma once

#include "uSettingsRecords.h"
#include "uStore.h"

#include <nlohmann/json.hpp>

#include <string>

// Adds "preferences" and then the same keys flat on AConfig, without "current_sale_no".
void AddPreferences(nlohmann::ordered_json &AConfig, const TAppPreferences &APreferences);

// The configuration kept in the store the object is built with.
class TBackOfficeConfiguration {
public:
    explicit TBackOfficeConfiguration(TStore &AStore) : FStore(AStore) {}

    // A fresh snapshot, every section present, every key in its order.
    nlohmann::ordered_json Build() const;
    // The same with the preferences the main thread loaded, each section in a read of its own
    // (a worker's reader may be the store).
    nlohmann::ordered_json Build(const TAppPreferences &APreferences) const;
    // Validates every section of a deployment ("values") against the deployed sections and the
    // stored rows, then replaces each database it names in its own atomic write and the
    // quick-cash captions last. Raises EPosError with one sentence when refused (nothing
    // written) or when a write fails (that database rolled back; the message says what was
    // applied before it).
    void Apply(const nlohmann::ordered_json &AValues) const;

private:
    TStore &FStore;
};
