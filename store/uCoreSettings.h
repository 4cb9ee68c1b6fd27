// The core database's "app_settings" (one text value under each key) and its device id.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TStore;

using TCoreSettingValues = std::vector<std::pair<std::string, std::string>>;

class TCoreSettingsStore {
public:
    explicit TCoreSettingsStore(TStore &AStore) : FStore(AStore) {}

    // True with the stored value (empty included); false, AValue untouched, when absent.
    bool Read(const std::string &AKey, std::string &AValue);
    // Commits on its own, or joins the write already active.
    void Write(const std::string &AKey, const std::string &AValue);
    // Only inside a write already begun on the core database.
    void WriteInWrite(const std::string &AKey, const std::string &AValue);
    // Every key in order, one commit: a failure keeps none of them.
    void WriteAll(const TCoreSettingValues &AValues);
    // The device id the store writes as the origin of the attendance entries it creates;
    // empty when there is none yet.
    std::string DeviceId();

private:
    TStore &FStore;
};
