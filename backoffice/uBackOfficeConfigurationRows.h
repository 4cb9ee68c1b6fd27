// The shared readers of a configuration deployment: lenient JSON values, sections with their
// limits, object rows, ids and keys that must be unique regardless of case, and the one
// pattern of a database replaced in its own atomic write. No Qt; main thread only.
#pragma once

#include "uConfigJson.h"
#include "uDeploymentTables.h"
#include "uStore.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

using TDeployJson = nlohmann::ordered_json;

// Trimmed and upper-cased, as every code is kept.
std::string ConfigurationCode(const TDeployJson &AObject, const std::string &AName,
                              const std::string &ADefault = "");
// Trimmed and cut to AMaxBytes at a whole character.
std::string ConfigurationTrimmed(const TDeployJson &AObject, const std::string &AName,
                                 size_t AMaxBytes);

// Keys compared without regard to case.
class TConfigurationKeys {
public:
    void Add(const std::string &AKey);
    bool Contains(const std::string &AKey) const;
    bool Contains(int64_t AKey) const { return Contains(std::to_string(AKey)); }

private:
    std::unordered_set<std::string> FKeys;
};

// "<section> record <n><ASuffix>" with the 1-based record number.
std::string RecordMessage(const std::string &ASection, size_t AIndex, const std::string &ASuffix);
[[noreturn]] void FailRecord(const std::string &ASection, size_t AIndex,
                             const std::string &ASuffix);

// Nothing when absent; fails when not an array or longer than AMaximum.
const TDeployJson *OptionalArray(const TDeployJson &AObject, const std::string &AName,
                                 size_t AMaximum);
const TDeployJson &ConfigurationObjectRow(const TDeployJson &ARows, size_t AIndex,
                                          const std::string &ASection);
void AddUniqueConfigurationKey(TConfigurationKeys &AKeys, const std::string &AKey,
                               const std::string &ASection, const std::string &AField,
                               size_t AIndex);
// The row's "id", or ADefaultId when absent; must be positive and unique. Returns it.
int64_t AddPositiveConfigurationId(TConfigurationKeys &AKeys, const TDeployJson &ARow,
                                   const std::string &ASection, size_t AIndex, int64_t ADefaultId);
inline int64_t AddPositiveConfigurationId(TConfigurationKeys &AKeys, const TDeployJson &ARow,
                                          const std::string &ASection, size_t AIndex)
{
    return AddPositiveConfigurationId(AKeys, ARow, ASection, AIndex,
                                      static_cast<int64_t>(AIndex) + 1);
}
// The first column of every row the read gives as a key; blanks skipped.
void LoadIntegerKeys(TDeploymentTables ATables, TDeploymentRead ARead, TConfigurationKeys &AKeys);

bool HasCatalogSections(const TDeployJson &AValues);
bool HasModifierSections(const TDeployJson &AValues);

// The sections of each database, checked against and written to the store the object is built
// with. Each validator raises on the first bad value; each apply writes its database, in one
// atomic write that a failure rolls back, only when one of its sections is present.
class TCatalogDeployment {
public:
    explicit TCatalogDeployment(TStore &AStore) : FStore(AStore) {}

    void ValidateCatalog(const TDeployJson &AValues) const;
    void ApplyCatalog(const TDeployJson &AValues) const;
    void ValidateModifiers(const TDeployJson &AValues) const;
    void ApplyModifiers(const TDeployJson &AValues) const;

private:
    TStore &FStore;
};

class TPrinterDeployment {
public:
    explicit TPrinterDeployment(TStore &AStore) : FStore(AStore) {}

    void ValidatePrinters(const TDeployJson &AValues) const;
    void ApplyPrinters(const TDeployJson &AValues) const;
    void ValidateTables(const TDeployJson &AValues) const;
    void ApplyTables(const TDeployJson &AValues) const;

private:
    TStore &FStore;
};
