// One row read from the store and kept after its read has ended: every column as SQLite gave
// it, read back by name (ignoring ASCII letter case) or by position as the SQL layer reads a
// live row. NULL reads as 0, 0.0 or empty text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TSqlQuery;

class TReadRow {
public:
    // The current row of a result set.
    explicit TReadRow(const TSqlQuery &AQuery);

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    const std::string &FieldName(int AIndex) const;
    // Throws when the row has no column of that name.
    bool IsNull(const std::string &AName) const { return IsNullAt(FieldIndex(AName)); }
    // Stored as text or bytes rather than as a number or NULL.
    bool IsText(const std::string &AName) const { return IsTextAt(FieldIndex(AName)); }
    int32_t AsInteger(const std::string &AName) const { return AsIntegerAt(FieldIndex(AName)); }
    int64_t AsInt64(const std::string &AName) const { return AsInt64At(FieldIndex(AName)); }
    double AsFloat(const std::string &AName) const { return AsFloatAt(FieldIndex(AName)); }
    const std::string &AsString(const std::string &AName) const
    {
        return AsStringAt(FieldIndex(AName));
    }
    bool IsNullAt(int AIndex) const { return Field(AIndex).Null; }
    bool IsTextAt(int AIndex) const { return Field(AIndex).Text; }
    int32_t AsIntegerAt(int AIndex) const { return static_cast<int32_t>(AsInt64At(AIndex)); }
    int64_t AsInt64At(int AIndex) const { return Field(AIndex).Integer; }
    double AsFloatAt(int AIndex) const { return Field(AIndex).Real; }
    const std::string &AsStringAt(int AIndex) const { return Field(AIndex).TextValue; }

private:
    struct TField {
        std::string Name;
        bool Null = false;
        bool Text = false;
        int64_t Integer = 0;
        double Real = 0.0;
        std::string TextValue;
    };

    int FieldIndex(const std::string &AName) const;
    const TField &Field(int AIndex) const;

    std::vector<TField> FFields;
};

using TReadRows = std::vector<TReadRow>;
