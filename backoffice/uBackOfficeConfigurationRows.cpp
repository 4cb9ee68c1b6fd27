/*
 * Shared helpers for configuration validators: they read sections and rows out of a deployment,
 * normalise codes, keep key sets compared without regard to case, and raise EPosError with 1-based
 * record numbers. A validator gets a section from OptionalArray and each row from
 * ConfigurationObjectRow. It then records ids and keys through AddPositiveConfigurationId and
 * AddUniqueConfigurationKey, which throw on the first duplicate. LoadIntegerKeys fills the same
 * kind of key set from stored rows when a section is absent.
 */
#include "uBackOfficeConfigurationRows.h"

std::string ConfigurationCode(const TDeployJson &AObject, const std::string &AName,
                              const std::string &ADefault)
{
    // Trims first, then upper-cases, so " kp1 " becomes "KP1".
    return UpperText(TrimText(ConfigJsonText(AObject, AName, ADefault)));
}

std::string ConfigurationTrimmed(const TDeployJson &AObject, const std::string &AName,
                                 size_t AMaxBytes)
{
    // The byte limit applies to the text after trimming.
    return Utf8Truncate(TrimText(ConfigJsonText(AObject, AName, "")), AMaxBytes);
}

void TConfigurationKeys::Add(const std::string &AKey)
{
    // Stored upper-cased, so that Contains("kp1") finds a key added as "KP1".
    FKeys.insert(UpperText(AKey));
}

bool TConfigurationKeys::Contains(const std::string &AKey) const
{
    return FKeys.count(UpperText(AKey)) != 0;
}

std::string RecordMessage(const std::string &ASection, size_t AIndex, const std::string &ASuffix)
{
    // Example: section "restaurant_tables", index 2 and suffix " must have a table name." give
    // "restaurant_tables record 3 must have a table name."
    return ASection + " record " + std::to_string(AIndex + 1) + ASuffix;
}

void FailRecord(const std::string &ASection, size_t AIndex, const std::string &ASuffix)
{
    throw EPosError(RecordMessage(ASection, AIndex, ASuffix));
}

const TDeployJson *OptionalArray(const TDeployJson &AObject, const std::string &AName,
                                 size_t AMaximum)
{
    const auto Found = AObject.find(AName);
    // A null result means the section is absent, and callers then leave the stored rows alone.
    if (Found == AObject.end())
        return nullptr;
    if (!Found->is_array())
        throw EPosError(AName + " must be a list.");
    // A list of exactly AMaximum records is allowed.
    if (Found->size() > AMaximum)
        throw EPosError(AName + " contains too many records.");
    return &*Found;
}

const TDeployJson &ConfigurationObjectRow(const TDeployJson &ARows, size_t AIndex,
                                          const std::string &ASection)
{
    // at() throws on an index out of range; callers only loop below size().
    const TDeployJson &Row = ARows.at(AIndex);
    if (!Row.is_object())
        FailRecord(ASection, AIndex, " is invalid.");
    return Row;
}

void AddUniqueConfigurationKey(TConfigurationKeys &AKeys, const std::string &AKey,
                               const std::string &ASection, const std::string &AField,
                               size_t AIndex)
{
    // Checks before adding, so the first occurrence is kept and the error names the later record.
    if (AKeys.Contains(AKey))
        throw EPosError(ASection + " contains a duplicate " + AField + " at record " +
                        std::to_string(AIndex + 1) + ".");
    AKeys.Add(AKey);
}

int64_t AddPositiveConfigurationId(TConfigurationKeys &AKeys, const TDeployJson &ARow,
                                   const std::string &ASection, size_t AIndex, int64_t ADefaultId)
{
    const int64_t Id = ConfigJsonInt64(ARow, "id", ADefaultId);
    if (Id < 1)
        FailRecord(ASection, AIndex, " must have a positive ID.");
    // The id is kept as its decimal text, which is the form Contains(int64_t) looks up.
    AddUniqueConfigurationKey(AKeys, std::to_string(Id), ASection, "ID", AIndex);
    return Id;
}

void LoadIntegerKeys(TDeploymentTables ATables, TDeploymentRead ARead, TConfigurationKeys &AKeys)
{
    for (const TReadRow &Row : ATables.Read(ARead)) {
        // The first column is read as text and trimmed; blank values are never added.
        const std::string Key = TrimText(Row.AsStringAt(0));
        if (!Key.empty())
            AKeys.Add(Key);
    }
}
