/*
 * Copies the current row of a query into its own fields so the values stay readable after the
 * query moves on or closes. The constructor records each column's name, its NULL and text flags,
 * and its text, integer and real forms. Lookups by name scan the fields in order with an
 * ASCII-only case fold, so with duplicate names the first one wins. An index outside the row
 * throws EPosError.
 */
#include "uReadRow.h"

#include "uPosError.h"
#include "uSqlDatabase.h"

namespace {

// Only A to Z are folded; any other byte must match exactly, so "ID" matches "id" but "É" does not
// match "é".
bool SameNameAscii(const std::string &ALeft, const std::string &ARight)
{
    if (ALeft.size() != ARight.size())
        return false;
    for (size_t Index = 0; Index < ALeft.size(); ++Index) {
        char Left = ALeft[Index];
        char Right = ARight[Index];
        if (Left >= 'A' && Left <= 'Z')
            Left = static_cast<char>(Left - 'A' + 'a');
        if (Right >= 'A' && Right <= 'Z')
            Right = static_cast<char>(Right - 'A' + 'a');
        if (Left != Right)
            return false;
    }
    return true;
}

} // namespace

TReadRow::TReadRow(const TSqlQuery &AQuery)
{
    const int Count = AQuery.FieldCount();
    FFields.resize(static_cast<size_t>(Count));
    for (int Index = 0; Index < Count; ++Index) {
        TField &Field = FFields[static_cast<size_t>(Index)];
        Field.Name = AQuery.FieldName(Index);
        // The stored kind first: reading a value in another form may convert it.
        Field.Null = AQuery.IsNullAt(Index);
        Field.Text = AQuery.IsTextAt(Index);
        // All three forms are copied at construction, so any later read of the row is a plain
        // field access.
        Field.TextValue = AQuery.AsStringAt(Index);
        Field.Integer = AQuery.AsInt64At(Index);
        Field.Real = AQuery.AsFloatAt(Index);
    }
}

const std::string &TReadRow::FieldName(int AIndex) const
{
    return Field(AIndex).Name;
}

int TReadRow::FieldIndex(const std::string &AName) const
{
    for (size_t Index = 0; Index < FFields.size(); ++Index)
        if (SameNameAscii(FFields[Index].Name, AName))
            return static_cast<int>(Index);
    // An unknown name throws rather than returning -1, so a misspelt column fails at the read.
    throw EPosError("Field \"" + AName + "\" not found.");
}

const TReadRow::TField &TReadRow::Field(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FieldCount())
        throw EPosError("The result set has no column " + std::to_string(AIndex) + ".");
    return FFields[static_cast<size_t>(AIndex)];
}
