// catalog.db: products, departments, menu pages and the button grid.
// TStore owns this part; its statements run on the owner's single connection.
#pragma once

#include "uCatalogueRecords.h"
#include "uStore.h"

class TCatalogLists;

class TCatalogStore : public TStorePart {
public:
    explicit TCatalogStore(TStore &AStore) : TStorePart(AStore) {}

    // facets of this file, each declared in its own header
    // The catalogue's short lists: departments, page titles, products by code.
    TCatalogLists Lists();

    // the canonical button layout
    // The three writes below run inside the caller's catalog write scope (TDbWriteScope on
    // dbCatalog), which commits or undoes them; without one they refuse before any change.
    // Checks and repairs the canonical button layout, migrating the legacy one when none is
    // ready.
    void EnsureCanonicalMenuLayout();
    // Hides the visible buttons over the fixed till area, over a sale control and the later
    // of two colliding ones, recording those that came from the legacy table. Runs inside the
    // caller's catalog transaction.
    void RecoverCanonicalMenuLayoutConflicts();
    // A deployed layout replacing every canonical button and profile. Nothing happens without
    // rows. Legacy rows replace the legacy table, which is then migrated.
    void ReplaceLegacyMenuLayoutAndMigrate(const nlohmann::ordered_json *ARows);
    // Canonical rows, on APages' codes (or, without them, the stored menu pages).
    void ReplaceCanonicalMenuLayout(const nlohmann::ordered_json *ARows,
                                    const nlohmann::ordered_json *APages);

    // discounts
    // A product or modifier that is not found allows discounts.
    bool ProductAllowsDiscount(int32_t AProductId);

    // products, departments and stock
    TPosSalesDepartmentArray LoadSalesDepartments(bool AActiveOnly);
    TPosProductArray LoadActiveProducts();
    TPosProductArray LoadAllProducts();
    // Inactive products are found too; AProduct is reset first.
    bool FindProduct(int32_t AProductId, TPosProduct &AProduct);
    // Record by record, each statement committing by itself; the editor validates first.
    // An update never changes the stock held.
    void SaveProducts(const TPosProductArray &AProducts);
    // The open-price product behind a misc-item button, under the first free "MISC" code.
    int32_t CreateMiscItemProduct(const std::string &AName);
    // Books stock in or out by measure; returns the stock units applied.
    double ApplyProductStockMeasureChange(int32_t AProductId, double AMeasureQuantity,
                                          double AStockMultiplier, bool AAddToStock);

    // menu pages and the button grid
    // The default page, else the first by sort order; "DRINKS" when there is no page.
    std::string GetDefaultPageCode();
    // The code itself when there is no such page.
    std::string GetPageTitle(const std::string &APageCode);
    // Inserts or updates each page; its position sets the sort order and the first is the
    // default. Statement by statement; pages absent from the list are left alone.
    void SaveMenuPages(const TPosMenuPageInfoArray &APages);
    // Removes the page, its canonical buttons and every canonical button that opens it.
    void DeleteMenuPage(const std::string &APageCode);
    // The visible buttons of a ready page with captions and prices settled for drawing.
    TPosActionButtonArray LoadButtonsForPage(const std::string &APageCode);
    // Validates every button first, then replaces the page's layout in one catalog write;
    // any failure leaves the previous layout as it was.
    void SaveButtonsLayout(const std::string &APageCode, const TPosActionButtonArray &AButtons);
    // The checks SaveButtonsLayout makes before it writes anything; raises the first failure.
    static void CheckButtonsLayout(const std::string &APageCode,
                                   const TPosActionButtonArray &AButtons);
};
