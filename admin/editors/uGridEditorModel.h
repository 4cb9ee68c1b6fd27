// The grid editors' working copy, with no widgets: the list being edited, the queue of stored
// records taken out of it, the cell texts of its rows and the save that checks every row and
// then writes the deletions and the list in one atomic write per database. The dialog over it
// (uGridEditor.h) only shows the cells and hands back what was typed and clicked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a data cell takes.
enum TGridCellKind {
    gckText = 0,     // typed
    gckDigits = 1,   // typed on the digit keypad
    gckToggle = 2,   // a click changes it
    gckPicker = 3,   // a click opens a picker
    gckReadOnly = 4, // shown only
    gckHidden = 5,   // the id column nobody sees
};

struct TGridColumn {
    std::string Heading;
    int32_t Width = 0;
    TGridCellKind Kind = gckText;
};

// The texts and sizes of one editor's window, in 96-DPI units.
struct TGridEditorLook {
    std::string Caption;
    std::string Heading;
    int32_t Width = 760;
    int32_t Height = 560;
    int32_t HeadingWidth = 320;
    int32_t GridWidth = 720;
    int32_t GridHeight = 430;
    int32_t ButtonTop = 504;
    int32_t ButtonWidth = 160;
    int32_t CloseLeft = 580;
    std::string SaveCaption;
    std::string AddCaption;
    std::string DeleteCaption;
    std::string DeleteQuestion;
    std::string SavedMessage;
    // Add puts the cursor in column 1; otherwise the column stays.
    bool AddSelectsFirstColumn = true;
};

using TGridRowCells = std::vector<std::string>;

class TGridEditorModel {
public:
    virtual ~TGridEditorModel() = default;

    virtual const TGridEditorLook &Look() const = 0;
    virtual const std::vector<TGridColumn> &Columns() const = 0;
    virtual int32_t EntryCount() const = 0;

    // The texts of every data row: row n of the grid is Cells()[n - 1]. An empty list has one
    // blank row that is no entry.
    const std::vector<TGridRowCells> &Cells() const { return FCells; }
    void SetCell(int32_t AEntryIndex, int32_t AColumn, const std::string &AText);
    const std::string &Cell(int32_t AEntryIndex, int32_t AColumn) const;
    // True once a save has stored the list.
    bool Modified() const { return FModified; }

    // The store's list, an empty queue and fresh cells.
    void Load();
    // Appends a new entry and rebuilds the cells (typed but unsaved text is lost); returns
    // the new entry's index.
    int32_t Add();
    // Why the entry may not be removed; empty when it may.
    virtual std::string DeleteRefusal(int32_t AEntryIndex) const;
    // Queues a stored entry for deletion, removes it and rebuilds the cells. An index that is
    // no entry is ignored.
    void Delete(int32_t AEntryIndex);
    // A click on a toggle or picker cell; true when the cell changed.
    bool ClickCell(int32_t AEntryIndex, int32_t AColumn);
    // Checks every row from the top; false with the first row's message and nothing written.
    // Otherwise writes the queue and the list, loads again and sets Modified. A store failure
    // raises with everything as it was: the cells, the list and the queue.
    bool Save(std::string &AError);

protected:
    void RebuildCells();
    virtual void LoadEntries() = 0;
    virtual TGridRowCells EntryCells(int32_t AIndex) const = 0;
    virtual void AppendEntry() = 0;
    virtual void RemoveEntry(int32_t AIndex) = 0;
    // Reads every row into a copy of the list; false with the message of the first bad row.
    virtual bool ReadEntries(std::string &AError) = 0;
    // Writes the queue and the copy read last.
    virtual void StoreEntries() = 0;
    virtual bool ToggleCell(int32_t AEntryIndex, int32_t AColumn);
    virtual bool PickCell(int32_t AEntryIndex, int32_t AColumn);

    // The cells as the last rebuild wrote them: a cell still holding its text was not edited.
    const std::string &LoadedCell(int32_t AEntryIndex, int32_t AColumn) const;
    bool CellEdited(int32_t AEntryIndex, int32_t AColumn) const;

private:
    std::vector<TGridRowCells> FCells;
    std::vector<TGridRowCells> FLoadedCells;
    bool FModified = false;
};

// The common body of the editors: a list of store records and a queue of their keys.
template <typename TRecord, typename TKey> class TRecordGridModel : public TGridEditorModel {
public:
    std::vector<TRecord> Items;
    std::vector<TKey> DeletedKeys;

    int32_t EntryCount() const override { return static_cast<int32_t>(Items.size()); }

protected:
    virtual std::vector<TRecord> LoadRecords() = 0;
    virtual TGridRowCells RecordCells(const TRecord &ARecord) const = 0;
    virtual TRecord NewRecord() = 0;
    // False when the record was never stored, so there is nothing to delete.
    virtual bool QueueKey(const TRecord &ARecord, TKey &AKey) const = 0;
    // Row ARow (1-based) into ARecord; AAbove holds the rows read before it.
    virtual bool ReadRecord(int32_t AIndex, TRecord &ARecord, const std::vector<TRecord> &AAbove,
                            std::string &AError) = 0;
    virtual void StoreRecords(const std::vector<TRecord> &ARecords,
                              const std::vector<TKey> &ADeletedKeys) = 0;

    void LoadEntries() override
    {
        Items = LoadRecords();
        DeletedKeys.clear();
    }
    TGridRowCells EntryCells(int32_t AIndex) const override { return RecordCells(Items[AIndex]); }
    void AppendEntry() override { Items.push_back(NewRecord()); }
    void RemoveEntry(int32_t AIndex) override
    {
        TKey Key{};
        if (QueueKey(Items[AIndex], Key))
            DeletedKeys.push_back(Key);
        Items.erase(Items.begin() + AIndex);
    }
    bool ReadEntries(std::string &AError) override
    {
        FRead.clear();
        for (int32_t Index = 0; Index < EntryCount(); ++Index) {
            TRecord Record = Items[Index];
            if (!ReadRecord(Index, Record, FRead, AError))
                return false;
            FRead.push_back(std::move(Record));
        }
        return true;
    }
    void StoreEntries() override { StoreRecords(FRead, DeletedKeys); }

private:
    std::vector<TRecord> FRead;
};

// "Prefix" and the first number from the entry count up, at least ADigits digits, that no
// entry's code (trimmed, any case) already has.
std::string GenerateListCode(const std::string &APrefix, int32_t ADigits,
                             const std::vector<std::string> &ACodes);
// The 1-based row of an entry, for messages.
std::string RowText(int32_t AEntryIndex);
