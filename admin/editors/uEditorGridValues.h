// The cell texts the catalogue and list editors share: yes/no cells, the tax-rate choice and
// the comma-separated id lists of add-ons, option menus and option items. No widgets here.
#pragma once

#include "uCurrency.h"

#include <cstdint>
#include <string>
#include <vector>

class TStore;

// Yes/no cells: "1", "Y", "YES", "TRUE" and "ACTIVE" in any case and blanks are true.
bool ParseActiveCell(const std::string &S);
// "Yes" or the empty text.
std::string BooleanCellText(bool AValue);
std::string ToggleBooleanCellText(const std::string &S);

// The cells whose reading looks in the store the values are built with, which outlives them.
class TEditorGridValues {
public:
    explicit TEditorGridValues(TStore &AStore) : FStore(AStore) {}

    // The preference's VAT rate as a fraction; 0.2 when that is not positive.
    double StandardTaxRateFraction() const;
    // Each normaliser gives the list without blanks, each id once; false with the first bad token
    // in InvalidToken. Add-on lists take any stored modifier by number ('007' is 7); option menu
    // and option item lists take only the ids as stored ('07' is refused).
    bool NormalizeModifierIdList(const std::string &S, std::string &Normalized,
                                 std::string &InvalidToken) const;
    bool NormalizeOptionMenuIdList(const std::string &S, std::string &Normalized,
                                   std::string &InvalidToken) const;
    bool NormalizeOptionItemIdList(const std::string &S, std::string &Normalized,
                                   std::string &InvalidToken) const;

private:
    TStore &FStore;
};
// "Standard Rate" or "None".
std::string TaxRateDisplay(double ATaxRate);
// Only the standard rate or none: any non-zero number means the standard rate. False, with
// ATaxRate untouched, for text that is neither a keyword nor a number.
bool TryParseTaxRateChoice(const std::string &S, double AStandardRate, double &ATaxRate);

// Appends the decimal form of each id above 0 not yet listed; other tokens are ignored.
void AddModifierIdsToList(const std::string &S, std::vector<std::string> *AList);

// The texts of the grids' number cells and how they read back.
// An amount as "0.00".
std::string AmountCellText(Currency AValue);
// An amount typed into a cell: a finite decimal number within the money range.
bool TryReadAmountCell(const std::string &S, Currency &AValue);
// A quantity: the same rule, the result as a real.
bool TryReadQuantityCell(const std::string &S, double &AValue);
// A whole number, or AFallback for anything else and for values below 1.
int32_t SortOrderFromCell(const std::string &S, int32_t AFallback);
