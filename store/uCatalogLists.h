// Lists of the catalogue database for the editors' pickers and grids.
#pragma once

#include "uCatalogueRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class TStore;

struct TProductDepartmentRow {
    int32_t Id = 0;
    std::string Code;
    std::string Name;
    bool IsActive = false;
};

class TCatalogLists {
public:
    explicit TCatalogLists(TStore &AStore) : FStore(AStore) {}

    // Every product group, active or not, by sort order, name, id.
    std::vector<TProductDepartmentRow> LoadProductDepartments();
    // The menu pages' codes and titles, the default page first, then by sort order and code.
    TPosMenuPageInfoArray LoadMenuPageTitles();
    // The product with the PLU code, active or not; 0 when none.
    int32_t ProductIdByPlu(const std::string &APluCode);

private:
    TStore &FStore;
};
