/*
 * Implements the widget-free base of the grid editors. The cell texts are rebuilt from the derived
 * entries after every load, add and delete, and a snapshot taken at each rebuild lets a derived
 * model tell typed cells from loaded ones. Clicks are routed by column kind to the toggle or
 * picker hook. Save runs every row through the derived reader before anything is stored, then
 * loads again. Two free helpers make new list codes and 1-based row numbers.
 */
#include "uGridEditorModel.h"

#include "uEditorGridValues.h"
#include "uMoneyText.h"

#include <algorithm>
#include <cstdio>

namespace {

// Out-of-range cells are returned by reference, so the fallback must outlive every caller; a
// namespace-scope constant does.
const std::string EMPTY_TEXT;

} // namespace

void TGridEditorModel::RebuildCells()
{
    FCells.clear();
    for (int32_t Index = 0; Index < EntryCount(); ++Index)
        FCells.push_back(EntryCells(Index));
    // An empty list still shows one blank row; it takes no typing and is no entry.
    if (FCells.empty())
        FCells.emplace_back(Columns().size());
    // The snapshot is taken after the blank row is added, so right after a rebuild every Cell
    // equals its LoadedCell and CellEdited is false everywhere.
    FLoadedCells = FCells;
}

void TGridEditorModel::SetCell(int32_t AEntryIndex, int32_t AColumn, const std::string &AText)
{
    // The bound is EntryCount, not the size of FCells, so writes to the placeholder row of an
    // empty list are dropped.
    if (AEntryIndex >= 0 && AEntryIndex < EntryCount() && AColumn >= 0 &&
        AColumn < static_cast<int32_t>(FCells[AEntryIndex].size()))
        FCells[AEntryIndex][AColumn] = AText;
}

const std::string &TGridEditorModel::Cell(int32_t AEntryIndex, int32_t AColumn) const
{
    // The bound is the size of FCells, so the placeholder row reads as empty texts.
    if (AEntryIndex < 0 || AEntryIndex >= static_cast<int32_t>(FCells.size()) || AColumn < 0 ||
        AColumn >= static_cast<int32_t>(FCells[AEntryIndex].size()))
        return EMPTY_TEXT;
    return FCells[AEntryIndex][AColumn];
}

const std::string &TGridEditorModel::LoadedCell(int32_t AEntryIndex, int32_t AColumn) const
{
    if (AEntryIndex < 0 || AEntryIndex >= static_cast<int32_t>(FLoadedCells.size()) ||
        AColumn < 0 || AColumn >= static_cast<int32_t>(FLoadedCells[AEntryIndex].size()))
        return EMPTY_TEXT;
    return FLoadedCells[AEntryIndex][AColumn];
}

bool TGridEditorModel::CellEdited(int32_t AEntryIndex, int32_t AColumn) const
{
    return Cell(AEntryIndex, AColumn) != LoadedCell(AEntryIndex, AColumn);
}

void TGridEditorModel::Load()
{
    LoadEntries();
    RebuildCells();
}

int32_t TGridEditorModel::Add()
{
    AppendEntry();
    RebuildCells();
    // After the rebuild the new entry is the last one: with 3 entries before the add, this returns
    // 3.
    return EntryCount() - 1;
}

std::string TGridEditorModel::DeleteRefusal(int32_t /*AEntryIndex*/) const
{
    return "";
}

void TGridEditorModel::Delete(int32_t AEntryIndex)
{
    if (AEntryIndex < 0 || AEntryIndex >= EntryCount())
        return;
    RemoveEntry(AEntryIndex);
    RebuildCells();
}

bool TGridEditorModel::ClickCell(int32_t AEntryIndex, int32_t AColumn)
{
    if (AEntryIndex < 0 || AEntryIndex >= EntryCount() || AColumn < 0 ||
        AColumn >= static_cast<int32_t>(Columns().size()))
        return false;
    // Text, digit, read-only and hidden columns report no change here.
    switch (Columns()[AColumn].Kind) {
    case gckToggle:
        return ToggleCell(AEntryIndex, AColumn);
    case gckPicker:
        return PickCell(AEntryIndex, AColumn);
    default:
        return false;
    }
}

bool TGridEditorModel::ToggleCell(int32_t AEntryIndex, int32_t AColumn)
{
    SetCell(AEntryIndex, AColumn, ToggleBooleanCellText(Cell(AEntryIndex, AColumn)));
    return true;
}

bool TGridEditorModel::PickCell(int32_t /*AEntryIndex*/, int32_t /*AColumn*/)
{
    return false;
}

bool TGridEditorModel::Save(std::string &AError)
{
    AError.clear();
    // A bad row returns before StoreEntries, so nothing is written and the list, the queue and the
    // cells stay as they were.
    if (!ReadEntries(AError))
        return false;
    StoreEntries();
    // Runs only when StoreEntries returns. The reload empties the queue and rebuilds the cells
    // from the stored list.
    Load();
    FModified = true;
    return true;
}

std::string GenerateListCode(const std::string &APrefix, int32_t ADigits,
                             const std::vector<std::string> &ACodes)
{
    // The search starts at the entry count plus one and counts upward. With prefix "A", 3 digits
    // and codes A001..A003, the first try is A004. Numbers longer than ADigits are not cut: 1000
    // gives "A1000". The loop ends because only finitely many codes can be taken.
    for (int64_t Number = static_cast<int64_t>(ACodes.size()) + 1;; ++Number) {
        char Digits[32];
        std::snprintf(Digits, sizeof(Digits), "%0*lld", static_cast<int>(ADigits),
                      static_cast<long long>(Number));
        const std::string Candidate = APrefix + Digits;
        const bool Taken = std::any_of(ACodes.begin(), ACodes.end(), [&](const std::string &C) {
            return SameTextIgnoringCase(TrimText(C), Candidate);
        });
        if (!Taken)
            return Candidate;
    }
}

std::string RowText(int32_t AEntryIndex)
{
    // Entry index 0 gives "1".
    return std::to_string(AEntryIndex + 1);
}
