/*
 * Reads short lists from the catalogue database through the owning store's SQL helper: product
 * departments, menu page codes with their titles, and a product id looked up by PLU code.
 * TCatalogStore::Lists hands out a TCatalogLists bound to the same TStore, so each of these
 * queries runs through that store's catalog connection.
 */
#include "uCatalogLists.h"

#include "uCatalogStore.h"
#include "uStore.h"
#include "uStoreSql.h"

std::vector<TProductDepartmentRow> TCatalogLists::LoadProductDepartments()
{
    std::vector<TProductDepartmentRow> Result;
    auto Query = FStore.Sql().OpenQuery(TDbKind::dbCatalog,
                                        "SELECT id, dept_code, dept_name, is_active FROM "
                                        "product_departments ORDER BY sort_order, dept_name, id;");
    // is_active is read as an integer, and any non-zero value counts as active.
    for (; !Query->Eof(); Query->Next())
        Result.push_back({Query->AsIntegerAt(0), Query->AsStringAt(1), Query->AsStringAt(2),
                          Query->AsIntegerAt(3) != 0});
    return Result;
}

TPosMenuPageInfoArray TCatalogLists::LoadMenuPageTitles()
{
    TPosMenuPageInfoArray Result;
    auto Query = FStore.Sql().OpenQuery(TDbKind::dbCatalog,
                                        "SELECT page_code, title FROM menu_pages ORDER BY "
                                        "is_default DESC, sort_order ASC, page_code ASC;");
    for (; !Query->Eof(); Query->Next())
        Result.push_back({Query->AsStringAt(0), Query->AsStringAt(1)});
    return Result;
}

int32_t TCatalogLists::ProductIdByPlu(const std::string &APluCode)
{
    // The trailing 0 is what QueryInteger returns when no product has the code. LIMIT 1 keeps a
    // repeated PLU code from returning more than one row.
    return FStore.Sql().QueryInteger(
        TDbKind::dbCatalog, "SELECT id FROM products WHERE plu_code=:p1 LIMIT 1;", {APluCode}, 0);
}

TCatalogLists TCatalogStore::Lists()
{
    return TCatalogLists(FStore);
}
