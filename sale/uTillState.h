// Plain state of a sale at the till, kept apart from the screen's widgets so each piece can be
// read and set on its own: the signed-on clerk, the keypad entry, the price query, the register
// rows and the refund and discount modes. No Qt.
#pragma once

#include "uCurrency.h"

#include <cstdint>
#include <string>
#include <vector>

// The signed-on clerk and the rights read at sign-on; UserId 0 is nobody.
struct TClerkSession {
    int32_t UserId = 0;
    int32_t UserNumber = 0;
    std::string UserName;
    std::string UserType;
    bool IsManager = false;
    // A clocked-out manager who may reach the end-of-day actions only.
    bool RestrictedEndOfDayManager = false;
    bool AllowRefunds = false;
    bool AllowNoSale = false;

    bool SignedOn() const { return UserId != 0; }
    void Clear() { *this = TClerkSession(); }
};

// What the clerk has typed on the keypad keys and no key has used yet.
class TKeypadEntry {
public:
    const std::string &Text() const { return FText; }
    bool Empty() const { return FText.empty(); }
    void Append(const std::string &AText) { FText += AText; }
    // Drops the last character typed; false when there was none.
    bool Backspace()
    {
        if (FText.empty())
            return false;
        FText.pop_back();
        return true;
    }
    void Clear() { FText.clear(); }

private:
    std::string FText;
};

// The price query: a product's price and the add-ons asked about, never put on a bill.
struct TPriceQuery {
    bool Active = false;
    // 0 until a product is chosen.
    int32_t ProductId = 0;
    std::string ProductName;
    Currency BasePrice;
    Currency ModifierTotal;
    std::vector<std::string> ModifierNames;
    std::vector<Currency> ModifierPrices;

    void Reset() { *this = TPriceQuery(); }
    Currency Total() const { return BasePrice + ModifierTotal; }
};

// What one row of the register grid shows.
enum TRegisterRowKind {
    rrProduct = 0,
    rrModifier = 1,
    rrDiscount = 2,
    rrInformation = 3,
    rrEmpty = 4
};

struct TRegisterRow {
    std::string Col0; // quantity text, or empty
    std::string Col1; // description
    std::string Col2; // amount text
    int32_t BillLineId = 0;
    int32_t ModifierLineId = 0;
    TRegisterRowKind Kind = rrEmpty;
};
using TRegisterRowArray = std::vector<TRegisterRow>;

// The register grid's rows and the line the clerk selected in it.
struct TRegisterView {
    TRegisterRowArray Rows;
    // The rows stay as they are (a price query, a completed bill) until released.
    bool Held = false;
    int32_t SelectedLineId = 0;
    // The add-on line selected under SelectedLineId; 0 for the line itself.
    int32_t SelectedModifierLineId = 0;

    void Select(int32_t ALineId, int32_t AModifierLineId)
    {
        SelectedLineId = ALineId;
        SelectedModifierLineId = AModifierLineId;
    }
    void ClearSelection() { Select(0, 0); }

    // Row ARow shows as selected: the selected line's own row, or the selected add-on's; never
    // a held row.
    bool RowSelected(int ARow) const
    {
        if (Held || ARow < 0 || ARow >= static_cast<int>(Rows.size()))
            return false;
        const TRegisterRow &Row = Rows[static_cast<size_t>(ARow)];
        if (Row.BillLineId == 0)
            return false;
        if (Row.ModifierLineId != 0)
            return Row.ModifierLineId == SelectedModifierLineId;
        return Row.BillLineId == SelectedLineId && SelectedModifierLineId == 0;
    }
    // The row drawn as selected; -1 for none.
    int SelectedRow() const
    {
        for (size_t Index = 0; Index < Rows.size(); ++Index)
            if (RowSelected(static_cast<int>(Index)))
                return static_cast<int>(Index);
        return -1;
    }
    // The row of the bill line itself (not its add-ons); -1 for none.
    int RowOfLine(int32_t ABillLineId) const
    {
        if (ABillLineId == 0)
            return -1;
        for (size_t Index = 0; Index < Rows.size(); ++Index)
            if (Rows[Index].BillLineId == ABillLineId && Rows[Index].Kind != rrModifier)
                return static_cast<int>(Index);
        return -1;
    }
};

// The modes that change what the keys do.
struct TSaleModes {
    bool Refund = false;
    // The next discount key applies to the whole bill.
    bool SubtotalDiscount = false;
};
