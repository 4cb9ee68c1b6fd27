// Deployed catalogue (departments, sales departments, products, button pages) and the
// modifiers database (add-ons, option items, option menus, modifier pages and buttons),
// cross-checked against each other and against the stored rows of any section left out.
#include "uBackOfficeConfigurationRows.h"
#include "uCatalogStore.h"

#include <charconv>
#include <map>
#include <system_error>

namespace {

// CATALOG and MODIFIERS select the two databases that ApplyCatalog and ApplyModifiers open their
// write scopes on, so the catalogue and the modifiers are committed separately.
constexpr TDbKind CATALOG = TDbKind::dbCatalog;
constexpr TDbKind MODIFIERS = TDbKind::dbModifiers;

// These are the largest element counts OptionalArray accepts for each section. PAGE_LIMIT serves
// both menu pages and modifier pages, and BUTTON_LIMIT serves both menu buttons and modifier
// buttons.
constexpr size_t DEPARTMENT_LIMIT = 500;
constexpr size_t PRODUCT_LIMIT = 10000;
constexpr size_t PAGE_LIMIT = 500;
constexpr size_t BUTTON_LIMIT = 10000;
constexpr size_t MODIFIER_LIMIT = 5000;
constexpr size_t OPTION_MENU_LIMIT = 1000;

// Only these two values of menu_layout_format let a deployment carry menu pages and menu buttons.
// With any other value, or none, Buttons and Pages stay null and the stored layout is left as it
// is.
const char CANONICAL_FORMAT[] = "ZELKO_GRID_16X10_V1";
const char LEGACY_FORMAT[] = "ZELKO_GRID_LEGACY_V1";

// The sections a deployment carries for the catalogue, under the layout format's rule.
struct TCatalogSections {
    // A null pointer means the section is absent and the stored rows stand. Each validator then
    // loads keys from the store instead, so checks always see the state that will exist after the
    // deployment.
    const TDeployJson *Departments = nullptr;
    const TDeployJson *SalesDepartments = nullptr;
    const TDeployJson *Products = nullptr;
    const TDeployJson *Pages = nullptr;
    const TDeployJson *Buttons = nullptr;
    // Legacy is set only when menu_layout_format equals LEGACY_FORMAT. It switches the button
    // checks to the 21 x 12 bounds and the write to the migrating layout replace.
    bool Legacy = false;

    // Legacy is not counted here. A deployment that only names a layout format, with no sections,
    // is therefore treated as carrying no catalogue.
    bool Any() const { return Departments || SalesDepartments || Products || Pages || Buttons; }
};

// Reads which catalogue sections a deployment carries. When the key "groups" exists it always
// wins, and a "departments" array beside it is ignored.
TCatalogSections ReadCatalogSections(const TDeployJson &AValues)
{
    TCatalogSections Result;
    Result.Departments = AValues.contains("groups")
                             ? OptionalArray(AValues, "groups", DEPARTMENT_LIMIT)
                             : OptionalArray(AValues, "departments", DEPARTMENT_LIMIT);
    Result.SalesDepartments = OptionalArray(AValues, "sales_departments", DEPARTMENT_LIMIT);
    Result.Products = OptionalArray(AValues, "products", PRODUCT_LIMIT);
    // For example, format LEGACY_FORMAT gives Legacy true, format CANONICAL_FORMAT gives Legacy
    // false with buttons still readable, and any other value reads neither buttons nor pages.
    const std::string Format = ConfigurationCode(AValues, "menu_layout_format");
    Result.Legacy = Format == LEGACY_FORMAT;
    if (Result.Legacy || Format == CANONICAL_FORMAT) {
        // Pages are read only when buttons exist. A canonical deployment with menu_pages but no
        // menu_buttons therefore leaves Pages null, and the stored pages are neither checked nor
        // replaced.
        Result.Buttons = OptionalArray(AValues, "menu_buttons", BUTTON_LIMIT);
        if (Result.Buttons)
            Result.Pages = OptionalArray(AValues, "menu_pages", PAGE_LIMIT);
    }
    // A legacy import needs both arrays, while a canonical one may carry buttons without pages.
    // Because this throws, HasCatalogSections and both catalogue entry points throw as well on
    // such input.
    if (Result.Legacy && (!Result.Buttons || !Result.Pages))
        throw EPosError("A legacy menu import must include both menu pages and menu buttons.");
    return Result;
}

// Legacy rows in another orientation are neither checked nor imported.
bool ButtonTakesPart(const TDeployJson &AButton, bool ALegacy)
{
    // Canonical rows always take part. Their orientation is checked in ValidateMenuButton, where a
    // non-LANDSCAPE row fails instead of being skipped.
    if (!ALegacy)
        return true;
    const std::string Orientation = ConfigurationCode(AButton, "layout_orientation");
    // For legacy rows an empty orientation counts as landscape. For example, "PORTRAIT" is skipped
    // by every later loop, while "" or "LANDSCAPE" goes on to be checked and written.
    return Orientation.empty() || Orientation == "LANDSCAPE";
}

// These are the kinds accepted for both menu buttons and modifier buttons. The comparison is
// exact, so any other spelling is rejected.
bool IsButtonKind(const std::string &AKind)
{
    return AKind == "MENU" || AKind == "PRODUCT" || AKind == "MODIFIER" || AKind == "FUNCTION";
}

// Inside 1..ALimit for the first cell and the last, without overflowing on wild values.
bool SpanFits(int64_t AStart, int64_t ASpan, int64_t ALimit)
{
    // Each operand is bounded by ALimit before the sum is formed, so AStart + ASpan never exceeds
    // twice the limit and cannot overflow. For example, with a limit of 10, start 9 and span 2 end
    // at cell 10 and fit, while start 10 and span 2 end at 11 and fail.
    return AStart >= 1 && ASpan >= 1 && AStart <= ALimit && ASpan <= ALimit &&
           AStart + ASpan - 1 <= ALimit;
}

// Reads the stored rows for one deployment read kind. It is used wherever a section is absent, so
// that validation compares against what will remain.
TReadRows DeployedRows(TStore &AStore, TDeploymentRead ARead)
{
    return TDeploymentTables(AStore).Read(ARead);
}

// Keys are trimmed and upper-cased before they are added, and rows with an empty code are skipped
// instead of adding an empty key.
void LoadCatalogTextKeys(TStore &AStore, TConfigurationKeys &AKeys, TDeploymentRead ARead)
{
    for (const TReadRow &Row : DeployedRows(AStore, ARead)) {
        const std::string Key = UpperText(TrimText(Row.AsStringAt(0)));
        if (!Key.empty())
            AKeys.Add(Key);
    }
}

// Holds sales departments keyed three ways. Ids and Codes answer membership checks, and IdToCode
// lets a product that names both an id and a code be tested for agreement.
struct TSalesDepartments {
    TConfigurationKeys Ids;
    TConfigurationKeys Codes;
    std::map<int64_t, std::string> IdToCode;
};

// Column 0 holds the id and column 1 the code. Every id is recorded even when its code is empty,
// and IdToCode then maps it to "", so a product naming that id together with a code fails the
// conflict check.
void LoadSalesDepartmentReferences(TStore &AStore, TSalesDepartments &ASales)
{
    for (const TReadRow &Row : DeployedRows(AStore, TDeploymentRead::drSalesDepartments)) {
        const std::string Code = UpperText(TrimText(Row.AsStringAt(1)));
        ASales.Ids.Add(std::to_string(Row.AsInt64At(0)));
        if (!Code.empty())
            ASales.Codes.Add(Code);
        ASales.IdToCode[Row.AsInt64At(0)] = Code;
    }
}

// Positive, unique, and no default: a catalogue row must name its id.
int64_t AddPositiveCatalogId(TConfigurationKeys &AKeys, const TDeployJson &ARow,
                             const std::string &ASection, size_t AIndex)
{
    // The returned id lets callers such as ValidateSalesDepartments key other maps by it.
    return AddPositiveConfigurationId(AKeys, ARow, ASection, AIndex, 0);
}

// Fills AIds with every department id the catalogue will hold. These are the stored ids when the
// section is absent and the deployed ids otherwise, because the write empties the table before
// inserting.
void ValidateDepartments(TStore &AStore, const TCatalogSections &ASections,
                         TConfigurationKeys &AIds)
{
    if (!ASections.Departments) {
        LoadIntegerKeys(TDeploymentTables(AStore), TDeploymentRead::drDepartmentIds, AIds);
        return;
    }
    // Codes and Pages are local, so they only catch two deployed departments that share a code or
    // a page. Whether each page exists is checked later in ValidateCatalogSnapshot, once every
    // page source is known.
    TConfigurationKeys Codes, Pages;
    const std::string Section = "departments";
    for (size_t I = 0; I < ASections.Departments->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ASections.Departments, I, Section);
        AddPositiveCatalogId(AIds, Row, Section, I);
        const std::string Code = ConfigurationCode(Row, "dept_code");
        if (Code.empty())
            FailRecord(Section, I, " has no department code.");
        AddUniqueConfigurationKey(Codes, Code, Section, "department code", I);
        const std::string Page = ConfigurationCode(Row, "page_code");
        if (Page.empty())
            FailRecord(Section, I, " has no page code.");
        AddUniqueConfigurationKey(Pages, Page, Section, "page code", I);
        // The values read here are discarded. These calls matter only for any exception the
        // readers raise on a malformed field.
        ConfigJsonText(Row, "dept_name", "");
        ConfigJsonInt64(Row, "sort_order", 0);
        ConfigJsonText(Row, "menu_button_color", "");
        ConfigJsonText(Row, "product_button_color", "");
        ConfigJsonFlag(Row, "is_active", true);
    }
}

// Fills ASales with the sales departments that will exist: the stored ones when the section is
// absent, otherwise the deployed rows alone.
void ValidateSalesDepartments(TStore &AStore, const TCatalogSections &ASections,
                              TSalesDepartments &ASales)
{
    if (!ASections.SalesDepartments) {
        LoadSalesDepartmentReferences(AStore, ASales);
        return;
    }
    const std::string Section = "sales_departments";
    for (size_t I = 0; I < ASections.SalesDepartments->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ASections.SalesDepartments, I, Section);
        const int64_t Id = AddPositiveCatalogId(ASales.Ids, Row, Section, I);
        const std::string Code = ConfigurationCode(Row, "department_code");
        if (Code.empty())
            FailRecord(Section, I, " has no department code.");
        AddUniqueConfigurationKey(ASales.Codes, Code, Section, "department code", I);
        // Ids rejects duplicate ids, so each id is mapped exactly once here.
        ASales.IdToCode[Id] = Code;
        ConfigJsonText(Row, "department_name", "");
        ConfigJsonInt64(Row, "sort_order", 0);
        ConfigJsonFlag(Row, "is_active", true);
    }
}

// Must run after departments and sales departments are known. Fills AIds with product ids, which
// ValidateMenuButton uses for PRODUCT buttons.
void ValidateProducts(TStore &AStore, const TCatalogSections &ASections,
                      const TConfigurationKeys &ADepartments, const TSalesDepartments &ASales,
                      TConfigurationKeys &AIds)
{
    if (!ASections.Products) {
        LoadIntegerKeys(TDeploymentTables(AStore), TDeploymentRead::drProductIds, AIds);
        return;
    }
    // PLU codes are only required to be unique within the deployed products.
    TConfigurationKeys Plus;
    const std::string Section = "products";
    for (size_t I = 0; I < ASections.Products->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ASections.Products, I, Section);
        AddPositiveCatalogId(AIds, Row, Section, I);
        const std::string Plu = ConfigurationCode(Row, "plu_code");
        if (Plu.empty())
            FailRecord(Section, I, " has no PLU code.");
        AddUniqueConfigurationKey(Plus, Plu, Section, "PLU code", I);
        const bool OpenPrice = ConfigJsonFlag(Row, "open_price", false);
        const int64_t Department = ConfigJsonInt64(Row, "department_id", 0);
        // An open-price product may name no department at all, meaning an id of 0 or less. For
        // example, open_price true with department_id 0 passes, while open_price false with
        // department_id 0 must be found in ADepartments.
        if (!(OpenPrice && Department <= 0) && !ADepartments.Contains(Department))
            FailRecord(Section, I, " refers to an unknown product department.");
        const int64_t SalesId = ConfigJsonInt64(Row, "sales_department_id", 0);
        // A sales department id of 0 or less means that none is given, and likewise an empty code.
        if (SalesId > 0 && !ASales.Ids.Contains(SalesId))
            FailRecord(Section, I, " refers to an unknown sales department ID.");
        const std::string SalesCode = ConfigurationCode(Row, "sales_department");
        if (!SalesCode.empty() && !ASales.Codes.Contains(SalesCode))
            FailRecord(Section, I, " refers to an unknown sales department code.");
        // When a product gives both references, they must name the same department, compared
        // case-insensitively. For example, id 3 mapped to "BAR" passes with code "bar" and fails
        // with code "KITCHEN".
        if (SalesId > 0 && !SalesCode.empty()) {
            const auto Mapped = ASales.IdToCode.find(SalesId);
            if (Mapped == ASales.IdToCode.end() || !SameTextIgnoringCase(Mapped->second, SalesCode))
                FailRecord(Section, I, " has conflicting sales department references.");
        }
        ConfigJsonNumber(Row, "current_stock", 0.0);
        // Only the minimum level is bounded. current_stock may be negative.
        if (ConfigJsonNumber(Row, "minimum_stock_level", 0.0) < 0.0)
            FailRecord(Section, I, " has a negative minimum stock level.");
        ConfigJsonText(Row, "name", "");
        ConfigJsonNumber(Row, "price", 0.0);
        // The defaults passed here only shape validation reads. The write supplies its own
        // defaults, such as "#EEF1F4" for button_color.
        ConfigJsonNumber(Row, "tax_rate", 0.2);
        ConfigJsonText(Row, "button_color", "");
        for (const char *Flag : {"deduct_stock_when_sold", "allow_negative_stock", "allow_discount",
                                 "available_online", "is_active"})
            ConfigJsonFlag(Row, Flag, false);
        ConfigJsonInt64(Row, "sort_order", 0);
    }
}

// Fills APages with the menu page codes that will exist. Stored codes are used only when the
// section is absent, because a present section replaces the whole table.
void ValidatePages(TStore &AStore, const TCatalogSections &ASections, TConfigurationKeys &APages)
{
    if (!ASections.Pages) {
        LoadCatalogTextKeys(AStore, APages, TDeploymentRead::drMenuPageCodes);
        return;
    }
    // No default page is accepted, while more than one is rejected. The count is tested only after
    // the loop, so per-row errors are reported first.
    int Defaults = 0;
    const std::string Section = "menu_pages";
    for (size_t I = 0; I < ASections.Pages->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ASections.Pages, I, Section);
        const std::string Page = ConfigurationCode(Row, "page_code");
        if (Page.empty())
            FailRecord(Section, I, " has no page code.");
        AddUniqueConfigurationKey(APages, Page, Section, "page code", I);
        ConfigJsonText(Row, "title", "");
        ConfigJsonInt64(Row, "sort_order", 0);
        if (ConfigJsonFlag(Row, "is_default", false))
            ++Defaults;
    }
    if (Defaults > 1)
        throw EPosError("menu_pages contains more than one default page.");
}

// Checks one taking-part menu button against the final page and product sets. AIds is shared
// across calls, so button ids must be unique across the whole section.
void ValidateMenuButton(const TDeployJson &ARow, size_t AIndex, bool ALegacy,
                        const TConfigurationKeys &APages, const TConfigurationKeys &AProducts,
                        TConfigurationKeys &AIds)
{
    const std::string Section = "menu_buttons";
    AddPositiveCatalogId(AIds, ARow, Section, AIndex);
    // The page must be among the deployed or stored menu pages, or, for a legacy import, among the
    // pages named by the buttons themselves.
    if (!APages.Contains(ConfigurationCode(ARow, "page_code")))
        FailRecord(Section, AIndex, " refers to an unknown menu page.");
    // ButtonTakesPart lets every canonical row through, so a non-landscape canonical row is
    // reported here rather than silently skipped.
    if (!ALegacy && ConfigurationCode(ARow, "layout_orientation") != "LANDSCAPE")
        FailRecord(Section, AIndex, " is not in the LANDSCAPE 16 x 10 layout.");
    std::string Zone = ConfigurationCode(ARow, "zone_code");
    // A legacy row without a zone is placed in the LEFT zone.
    if (ALegacy && Zone.empty())
        Zone = "LEFT";
    if (Zone != "LEFT" && Zone != "RIGHT")
        FailRecord(Section, AIndex, " has an invalid zone.");
    const std::string Kind = ConfigurationCode(ARow, "button_kind");
    if (!IsButtonKind(Kind))
        FailRecord(Section, AIndex, " has an invalid kind.");
    // Missing position fields read as 0. The canonical check therefore rejects them, while the
    // legacy check lets them through.
    const int64_t Row = ConfigJsonInt64(ARow, "row_idx", 0);
    const int64_t Column = ConfigJsonInt64(ARow, "col_idx", 0);
    const int64_t RowSpan = ConfigJsonInt64(ARow, "row_span", 0);
    const int64_t ColumnSpan = ConfigJsonInt64(ARow, "col_span", 0);
    // For a legacy row, row 11 with span 2 ends at 12 and fits, while column 20 with span 3 ends
    // at 22 and fails. In the canonical grid the LEFT zone is 10 columns wide and the RIGHT zone
    // 6, for 16 columns over 10 rows. For example, RIGHT column 5 with span 2 ends at 6 and fits,
    // while column 6 with span 2 ends at 7 and fails.
    if (ALegacy) {
        // Only the far edges are bounded here; the migration drops what lies outside.
        if (Row > 12 || Column > 21 || RowSpan > 12 || ColumnSpan > 21 || Row + RowSpan - 1 > 12 ||
            Column + ColumnSpan - 1 > 21)
            FailRecord(Section, AIndex, " is outside the legacy 21 x 12 layout.");
    } else if (!SpanFits(Row, RowSpan, 10) ||
               !SpanFits(Column, ColumnSpan, Zone == "LEFT" ? 10 : 6)) {
        FailRecord(Section, AIndex, " is outside the 16 x 10 layout.");
    }
    // MODIFIER buttons also carry their target in product_id. They are checked in
    // ValidateMenuModifierButtons against the modifier keys instead.
    if (Kind == "PRODUCT" && !AProducts.Contains(ConfigJsonInt64(ARow, "product_id", 0)))
        FailRecord(Section, AIndex, " refers to an unknown product.");
    ConfigJsonNumber(ARow, "price_override", 0.0);
    // The negated form rejects zero, negative values and NaN alike, where a plain `<= 0.0` test
    // would let NaN through.
    if (!(ConfigJsonNumber(ARow, "stock_multiplier", 1.0) > 0.0))
        FailRecord(Section, AIndex, " has an invalid stock multiplier.");
    // Only canonical MENU buttons have their target page checked. Legacy MENU buttons skip this
    // check.
    if (!ALegacy && Kind == "MENU" && !APages.Contains(ConfigurationCode(ARow, "target_page")))
        FailRecord(Section, AIndex, " refers to an unknown target page.");
}

// The order is required: departments and sales departments before products, pages before buttons,
// and legacy button pages before the department page check. If a validator throws, no write
// happens.
void ValidateCatalogSnapshot(TStore &AStore, const TCatalogSections &ASections)
{
    TConfigurationKeys Departments, Products, Pages, ButtonIds;
    TSalesDepartments Sales;
    ValidateDepartments(AStore, ASections, Departments);
    ValidateSalesDepartments(AStore, ASections, Sales);
    ValidateProducts(AStore, ASections, Departments, Sales, Products);
    ValidatePages(AStore, ASections, Pages);
    // Only rows that take part add their page. A taking-part legacy row with no page fails here,
    // before ValidateMenuButton ever sees it.
    if (ASections.Legacy) {
        // The store makes the legacy buttons' missing pages.
        for (size_t I = 0; I < ASections.Buttons->size(); ++I) {
            const TDeployJson &Row = ConfigurationObjectRow(*ASections.Buttons, I, "menu_buttons");
            if (!ButtonTakesPart(Row, true))
                continue;
            const std::string Page = ConfigurationCode(Row, "page_code");
            if (Page.empty())
                FailRecord("menu_buttons", I, " has no menu page.");
            Pages.Add(Page);
        }
    }
    // This runs after the legacy pages are added, so a department may point at a page that exists
    // only through legacy buttons. Stored departments are not rechecked when the section is
    // absent.
    for (size_t I = 0; ASections.Departments && I < ASections.Departments->size(); ++I)
        if (!Pages.Contains(ConfigurationCode((*ASections.Departments)[I], "page_code")))
            FailRecord("departments", I, " refers to an unknown menu page.");
    // Skipped legacy rows are neither validated nor counted toward id uniqueness.
    for (size_t I = 0; ASections.Buttons && I < ASections.Buttons->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ASections.Buttons, I, "menu_buttons");
        if (ButtonTakesPart(Row, ASections.Legacy))
            ValidateMenuButton(Row, I, ASections.Legacy, Pages, Products, ButtonIds);
    }
}

// The sales department completed from the one reference a product gives.
void CompleteSalesDepartment(TStore &AStore, int64_t &AId, std::string &ACode)
{
    // An id of 0 or less is normalised to 0 and then looked up by code when a code exists. For
    // example, id -1 with code "BAR" takes the stored id of BAR. A positive id with no code gets
    // its code filled in, and when both are given they are kept as read.
    if (AId <= 0) {
        AId = 0;
        if (!ACode.empty())
            AId = TDeploymentTables(AStore).SalesDepartmentIdByCode(ACode);
    } else if (ACode.empty()) {
        ACode = TDeploymentTables(AStore).SalesDepartmentCodeById(AId);
    }
}

// Tables are emptied only for the sections present, and all of them before any insert. Sales
// departments are inserted before products, so the completion lookups for products run after the
// new sales rows are written.
void WriteCatalog(TStore &AStore, const TCatalogSections &ASections)
{
    TDeploymentTables Deployment(AStore);
    if (ASections.Products)
        Deployment.EmptyInWrite(TDeploymentTable::dtProducts);
    if (ASections.Pages)
        Deployment.EmptyInWrite(TDeploymentTable::dtMenuPages);
    if (ASections.Departments)
        Deployment.EmptyInWrite(TDeploymentTable::dtProductDepartments);
    if (ASections.SalesDepartments)
        Deployment.EmptyInWrite(TDeploymentTable::dtSalesDepartments);
    for (size_t I = 0; ASections.Departments && I < ASections.Departments->size(); ++I) {
        const TDeployJson &Row = (*ASections.Departments)[I];
        Deployment.InsertInWrite(
            TDeploymentTable::dtProductDepartments,
            {ConfigJsonInt64(Row, "id", 0), ConfigurationCode(Row, "dept_code"),
             ConfigJsonText(Row, "dept_name", ""), ConfigurationCode(Row, "page_code"),
             ConfigJsonInt64(Row, "sort_order", static_cast<int64_t>(I) + 1),
             ConfigJsonText(Row, "menu_button_color", "#707070"),
             ConfigJsonText(Row, "product_button_color", "#EEF1F4"),
             ConfigJsonFlag(Row, "is_active", true)});
    }
    for (size_t I = 0; ASections.SalesDepartments && I < ASections.SalesDepartments->size(); ++I) {
        const TDeployJson &Row = (*ASections.SalesDepartments)[I];
        Deployment.InsertInWrite(TDeploymentTable::dtSalesDepartments,
                                 {ConfigJsonInt64(Row, "id", 0),
                                  ConfigurationCode(Row, "department_code"),
                                  ConfigJsonText(Row, "department_name", ""),
                                  ConfigJsonInt64(Row, "sort_order", static_cast<int64_t>(I) + 1),
                                  ConfigJsonFlag(Row, "is_active", true)});
    }
    // addon_ids falls back to modifier_ids, matching the fallback ValidateProductModifierLists
    // applies when it checks these lists.
    for (size_t I = 0; ASections.Products && I < ASections.Products->size(); ++I) {
        const TDeployJson &Row = (*ASections.Products)[I];
        const bool OpenPrice = ConfigJsonFlag(Row, "open_price", false);
        int64_t SalesId = ConfigJsonInt64(Row, "sales_department_id", 0);
        std::string SalesCode = ConfigurationCode(Row, "sales_department");
        CompleteSalesDepartment(AStore, SalesId, SalesCode);
        // An open-price product takes its price at the till and is never stock-tracked online.
        Deployment.InsertInWrite(
            TDeploymentTable::dtProducts,
            {ConfigJsonInt64(Row, "id", 0),
             ConfigJsonInt64(Row, "department_id", 0),
             SalesId,
             SalesCode,
             ConfigurationCode(Row, "plu_code"),
             ConfigJsonText(Row, "name", ""),
             OpenPrice ? 0.0 : ConfigJsonNumber(Row, "price", 0.0),
             ConfigJsonNumber(Row, "tax_rate", 0.2),
             ConfigJsonText(Row, "button_color", "#EEF1F4"),
             ConfigJsonText(Row, "addon_ids", ConfigJsonText(Row, "modifier_ids", "")),
             ConfigJsonText(Row, "option_menu_ids", ""),
             ConfigJsonNumber(Row, "current_stock", 0.0),
             ConfigJsonNumber(Row, "minimum_stock_level", 0.0),
             !OpenPrice && ConfigJsonFlag(Row, "deduct_stock_when_sold", false),
             ConfigJsonFlag(Row, "allow_negative_stock", true),
             ConfigJsonFlag(Row, "allow_discount", true),
             !OpenPrice && ConfigJsonFlag(Row, "available_online", false),
             OpenPrice,
             ConfigJsonInt64(Row, "sort_order", static_cast<int64_t>(I) + 1),
             ConfigJsonFlag(Row, "is_active", true)});
    }
    for (size_t I = 0; ASections.Pages && I < ASections.Pages->size(); ++I) {
        const TDeployJson &Row = (*ASections.Pages)[I];
        Deployment.InsertInWrite(TDeploymentTable::dtMenuPages,
                                 {ConfigurationCode(Row, "page_code"),
                                  ConfigJsonText(Row, "title", ""),
                                  ConfigJsonInt64(Row, "sort_order", static_cast<int64_t>(I) + 1),
                                  ConfigJsonFlag(Row, "is_default", false)});
    }
    // Without buttons the layout is left untouched. Pages reach this point only together with
    // buttons, because ReadCatalogSections reads them that way.
    if (!ASections.Buttons)
        return;
    // The legacy replace receives only the buttons. The canonical replace receives the pages too,
    // which may be null when a canonical deployment has buttons but no menu_pages.
    if (ASections.Legacy)
        AStore.Catalog().ReplaceLegacyMenuLayoutAndMigrate(ASections.Buttons);
    else
        AStore.Catalog().ReplaceCanonicalMenuLayout(ASections.Buttons, ASections.Pages);
}

// --- modifiers ---

struct TModifierKeys {
    TConfigurationKeys Ids;   // add-ons and option items share one id space
    TConfigurationKeys Codes; // and one code space
    // AddonIds and OptionItemIds split the shared Ids by type. This lets product lists name only
    // add-ons, and option menus list only option items.
    TConfigurationKeys AddonIds;
    TConfigurationKeys OptionItemIds;
    TConfigurationKeys OptionMenuIds;
    // ProductIds holds the products that will exist. PRODUCT modifier buttons are checked against
    // it.
    TConfigurationKeys ProductIds;
    // ModifierPages holds the modifier pages that will exist. TargetPages adds the menu pages to
    // them for MENU modifier buttons, and is filled by ValidateModifierPages.
    TConfigurationKeys ModifierPages;
    TConfigurationKeys TargetPages;

    bool IsModifier(int64_t AId) const
    {
        // An id of 0 or less is never a modifier, whatever the sets hold.
        return AId > 0 && (AddonIds.Contains(AId) || OptionItemIds.Contains(AId));
    }
};

// Each pointer is null when its section is absent. Unlike the catalogue, pages and buttons here
// are read without any layout-format gate.
struct TModifierSections {
    const TDeployJson *Addons = nullptr;
    const TDeployJson *OptionItems = nullptr;
    const TDeployJson *OptionMenus = nullptr;
    const TDeployJson *Pages = nullptr;
    const TDeployJson *Buttons = nullptr;

    bool Any() const { return Addons || OptionItems || OptionMenus || Pages || Buttons; }
};

TModifierSections ReadModifierSections(const TDeployJson &AValues)
{
    TModifierSections Result;
    // When the key "addons" exists it wins, and "modifiers" is ignored.
    Result.Addons = AValues.contains("addons")
                        ? OptionalArray(AValues, "addons", MODIFIER_LIMIT)
                        : OptionalArray(AValues, "modifiers", MODIFIER_LIMIT);
    Result.OptionItems = OptionalArray(AValues, "option_items", MODIFIER_LIMIT);
    Result.OptionMenus = OptionalArray(AValues, "option_menus", OPTION_MENU_LIMIT);
    Result.Pages = OptionalArray(AValues, "modifier_pages", PAGE_LIMIT);
    Result.Buttons = OptionalArray(AValues, "modifier_buttons", BUTTON_LIMIT);
    return Result;
}

// A comma-separated list of ids, each a whole number of 1 or more among AAllowed.
void ValidateDelimitedIds(const std::string &AValue, const std::string &ASection,
                          const std::string &AField, int64_t ARecord,
                          const TConfigurationKeys &AAllowed)
{
    // ARecord is used only in error messages. Callers pass either a 1-based position or a stored
    // product id.
    const std::string Record = ASection + " record " + std::to_string(ARecord);
    size_t Start = 0;
    // The `<=` test lets the loop take the entry after the last comma. Start then becomes size + 1
    // and the loop ends. Empty entries are skipped, so "", "1,,2" and "4," all pass, and "3, 7"
    // yields the entries "3" and "7".
    while (Start <= AValue.size()) {
        size_t End = AValue.find(',', Start);
        if (End == std::string::npos)
            End = AValue.size();
        const std::string Entry = TrimText(AValue.substr(Start, End - Start));
        Start = End + 1;
        if (Entry.empty())
            continue;
        int64_t Id = 0;
        // The entry must parse completely as an integer of at least 1. For example, "5x", "+5",
        // "0", "-2" and a value too large for int64_t are all rejected as invalid.
        const auto [Last, Error] = std::from_chars(Entry.data(), Entry.data() + Entry.size(), Id);
        if (Error != std::errc() || Last != Entry.data() + Entry.size() || Id < 1)
            throw EPosError(Record + " has an invalid " + AField + ".");
        if (!AAllowed.Contains(Id))
            throw EPosError(Record + " refers to an unknown " + AField + " ID " +
                            std::to_string(Id) + ".");
    }
}

// Only addon_code falls back to modifier_code. Other code fields have no fallback.
std::string ModifierCode(const TDeployJson &ARow, const std::string &ACodeField)
{
    std::string Code = ConfigurationCode(ARow, ACodeField);
    if (Code.empty() && ACodeField == "addon_code")
        Code = ConfigurationCode(ARow, "modifier_code");
    return Code;
}

// Stored modifiers of one type join the shared Ids and Codes and their own type set. Duplicate
// stored ids or codes fail under the "existing modifiers" section, with the row index as the
// record.
void LoadModifierKeys(TStore &AStore, const std::string &AType, TModifierKeys &AKeys,
                      TConfigurationKeys &ATypeIds)
{
    const TReadRows Rows = TDeploymentTables(AStore).ModifiersOfType(AType);
    for (size_t I = 0; I < Rows.size(); ++I) {
        AddUniqueConfigurationKey(AKeys.Ids, std::to_string(Rows[I].AsInt64At(0)),
                                  "existing modifiers", "ID", I);
        AddUniqueConfigurationKey(AKeys.Codes, UpperText(TrimText(Rows[I].AsStringAt(1))),
                                  "existing modifiers", "code", I);
        ATypeIds.Add(std::to_string(Rows[I].AsInt64At(0)));
    }
}

// Used for both add-ons and option items. Because both share Ids and Codes, a deployed add-on
// clashes with any option item of the same id or code, including stored option items when that
// section is absent.
void ValidateModifierRows(TStore &AStore, const TDeployJson *ARows, const std::string &ASection,
                          const std::string &ACodeField, const std::string &AType,
                          TModifierKeys &AKeys, TConfigurationKeys &ATypeIds)
{
    if (!ARows) {
        LoadModifierKeys(AStore, AType, AKeys, ATypeIds);
        return;
    }
    for (size_t I = 0; I < ARows->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ARows, I, ASection);
        // Each deployed id joins both the shared set and the set for its own type.
        ATypeIds.Add(std::to_string(AddPositiveConfigurationId(AKeys.Ids, Row, ASection, I)));
        const std::string Code = ModifierCode(Row, ACodeField);
        if (Code.empty())
            FailRecord(ASection, I, " must have a code.");
        AddUniqueConfigurationKey(AKeys.Codes, Code, ASection, "code", I);
        if (TrimText(ConfigJsonText(Row, "name", "")).empty())
            FailRecord(ASection, I, " must have a name.");
        if (ConfigJsonNumber(Row, "minimum_stock_level", 0.0) < 0.0)
            FailRecord(ASection, I, " has a negative minimum stock level.");
        for (const char *Number : {"price_delta", "tax_rate", "current_stock"})
            ConfigJsonNumber(Row, Number, 0.0);
        ConfigJsonText(Row, "button_color", "");
        for (const char *Flag :
             {"deduct_stock_when_sold", "allow_negative_stock", "allow_discount", "is_active"})
            ConfigJsonFlag(Row, Flag, false);
        ConfigJsonInt64(Row, "sort_order", 0);
    }
}

// Must run after both ValidateModifierRows calls, because it reads OptionItemIds. When the section
// is absent, stored menus contribute their ids, and their item lists are rechecked only when
// option items are redeployed.
void ValidateOptionMenus(TStore &AStore, const TModifierSections &ASections, TModifierKeys &AKeys)
{
    if (!ASections.OptionMenus) {

        // Position counts stored rows from 1. It is used only to name the failing record.
        int64_t Position = 1;
        for (const TReadRow &Row : DeployedRows(AStore, TDeploymentRead::drOptionMenus)) {
            AKeys.OptionMenuIds.Add(std::to_string(Row.AsInt64At(0)));
            if (ASections.OptionItems)
                ValidateDelimitedIds(Row.AsStringAt(2), "existing option_menus", "option item",
                                     Position, AKeys.OptionItemIds);
            ++Position;
        }
        return;
    }
    // Menu codes are only required to be unique within the deployed section.
    TConfigurationKeys Codes;
    const std::string Section = "option_menus";
    for (size_t I = 0; I < ASections.OptionMenus->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ASections.OptionMenus, I, Section);
        AddPositiveConfigurationId(AKeys.OptionMenuIds, Row, Section, I);
        const std::string Code = ConfigurationCode(Row, "menu_code");
        if (Code.empty())
            FailRecord(Section, I, " must have a code.");
        AddUniqueConfigurationKey(Codes, Code, Section, "code", I);
        if (TrimText(ConfigJsonText(Row, "name", "")).empty())
            FailRecord(Section, I, " must have a name.");
        ValidateDelimitedIds(ConfigJsonText(Row, "option_item_ids", ""), Section, "option item",
                             static_cast<int64_t>(I) + 1, AKeys.OptionItemIds);
        ConfigJsonInt64(Row, "sort_order", 0);
        ConfigJsonFlag(Row, "is_active", true);
    }
}

// Fills ProductIds and checks product add-on and option-menu lists. When products are absent,
// stored lists are rechecked only when add-ons or option menus are redeployed.
void ValidateProductModifierLists(TStore &AStore, const TCatalogSections &ACatalog,
                                  const TModifierSections &ASections, TModifierKeys &AKeys)
{
    if (!ACatalog.Products) {
        const bool Check = ASections.Addons || ASections.OptionMenus;
        for (const TReadRow &Row : DeployedRows(AStore, TDeploymentRead::drProductModifierLists)) {
            const int64_t Id = Row.AsInt64At(0);
            AKeys.ProductIds.Add(std::to_string(Id));
            if (!Check)
                continue;
            ValidateDelimitedIds(Row.AsStringAt(1), "existing products", "addon", Id,
                                 AKeys.AddonIds);
            ValidateDelimitedIds(Row.AsStringAt(2), "existing products", "option menu", Id,
                                 AKeys.OptionMenuIds);
        }
        return;
    }
    TConfigurationKeys Ids;
    for (size_t I = 0; I < ACatalog.Products->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ACatalog.Products, I, "products");
        // Ids is local, so duplicate product ids are rejected here too, independently of
        // ValidateProducts.
        AKeys.ProductIds.Add(std::to_string(AddPositiveConfigurationId(Ids, Row, "products", I)));
        // Deployed products are named by their 1-based position, while stored ones are named by
        // their id.
        const int64_t Record = static_cast<int64_t>(I) + 1;
        ValidateDelimitedIds(
            ConfigJsonText(Row, "addon_ids", ConfigJsonText(Row, "modifier_ids", "")), "products",
            "addon", Record, AKeys.AddonIds);
        ValidateDelimitedIds(ConfigJsonText(Row, "option_menu_ids", ""), "products", "option menu",
                             Record, AKeys.OptionMenuIds);
    }
}

// MODIFIER menu buttons name their modifier in product_id. Deployed buttons that take part are
// checked against the new modifier sets, and rows skipped by ButtonTakesPart are ignored.
void ValidateMenuModifierButtons(TStore &AStore, const TCatalogSections &ACatalog,
                                 const TModifierSections &ASections, const TModifierKeys &AKeys)
{
    if (ACatalog.Buttons) {
        for (size_t I = 0; I < ACatalog.Buttons->size(); ++I) {
            const TDeployJson &Row = ConfigurationObjectRow(*ACatalog.Buttons, I, "menu_buttons");
            if (ButtonTakesPart(Row, ACatalog.Legacy) &&
                ConfigurationCode(Row, "button_kind") == "MODIFIER" &&
                !AKeys.IsModifier(ConfigJsonInt64(Row, "product_id", 0)))
                FailRecord("menu_buttons", I, " refers to an unknown modifier.");
        }
        return;
    }
    // Stored buttons can lose their modifier only when add-ons or option items are replaced, so
    // otherwise there is nothing to check.
    if (!ASections.Addons && !ASections.OptionItems)
        return;
    // A stored target that is null fails just like an unknown id.
    for (const TReadRow &Row : DeployedRows(AStore, TDeploymentRead::drMenuModifierButtonTargets))
        if (Row.IsNullAt(0) || !AKeys.IsModifier(Row.AsInt64At(0)))
            throw EPosError("Existing menu buttons refer to a modifier that the snapshot removes.");
}

// Fills ModifierPages, from stored codes or from the deployed section, and then TargetPages. It
// must run before ValidateModifierButtons.
void ValidateModifierPages(TStore &AStore, const TCatalogSections &ACatalog,
                           const TModifierSections &ASections, TModifierKeys &AKeys)
{
    if (!ASections.Pages) {
        for (const TReadRow &Row : DeployedRows(AStore, TDeploymentRead::drModifierPageCodes))
            AKeys.ModifierPages.Add(UpperText(TrimText(Row.AsStringAt(0))));
    } else {
        // No default page is accepted, while more than one is rejected. The count is tested only
        // after all rows pass.
        int Defaults = 0;
        const std::string Section = "modifier_pages";
        for (size_t I = 0; I < ASections.Pages->size(); ++I) {
            const TDeployJson &Row = ConfigurationObjectRow(*ASections.Pages, I, Section);
            const std::string Page = ConfigurationCode(Row, "page_code");
            if (Page.empty())
                FailRecord(Section, I, " must have a page code.");
            AddUniqueConfigurationKey(AKeys.ModifierPages, Page, Section, "page code", I);
            if (TrimText(ConfigJsonText(Row, "title", "")).empty())
                FailRecord(Section, I, " must have a title.");
            ConfigJsonInt64(Row, "sort_order", 0);
            if (ConfigJsonFlag(Row, "is_default", false))
                ++Defaults;
        }
        if (Defaults > 1)
            throw EPosError("modifier_pages contains more than one default page.");
    }
    // TargetPages starts as a copy of the modifier pages and then gains the menu pages: the
    // deployed menu page codes when present, otherwise the stored ones.
    AKeys.TargetPages = AKeys.ModifierPages;
    if (ACatalog.Pages) {
        for (const TDeployJson &Row : *ACatalog.Pages)
            AKeys.TargetPages.Add(ConfigurationCode(Row, "page_code"));
    } else {
        LoadCatalogTextKeys(AStore, AKeys.TargetPages, TDeploymentRead::drMenuPageCodes);
    }
}

void ValidateModifierButtons(TStore &AStore, const TCatalogSections &ACatalog,
                             const TModifierSections &ASections, const TModifierKeys &AKeys)
{
    // With no deployed buttons, stored buttons are rechecked only when something they point at may
    // change. That means modifier pages, add-ons, option items, products or menu pages.
    if (!ASections.Buttons) {
        if (!ASections.Pages && !ASections.Addons && !ASections.OptionItems && !ACatalog.Products &&
            !ACatalog.Pages)
            return;
        for (const TReadRow &Row : DeployedRows(AStore, TDeploymentRead::drModifierButtons)) {
            const std::string Kind = UpperText(TrimText(Row.AsStringAt(1)));
            // A null target reads as 0, which both IsModifier and the product check reject.
            const int64_t Id = Row.IsNullAt(2) ? 0 : Row.AsInt64At(2);
            const char *Removed = nullptr;
            // The page test comes first. Each row reports only the first missing reference found,
            // and the first failing row ends the check.
            if (!AKeys.ModifierPages.Contains(UpperText(TrimText(Row.AsStringAt(0)))))
                Removed = "a page";
            else if (Kind == "MODIFIER" && !AKeys.IsModifier(Id))
                Removed = "a modifier";
            else if (Kind == "PRODUCT" && (Id < 1 || !AKeys.ProductIds.Contains(Id)))
                Removed = "a product";
            else if (Kind == "MENU" &&
                     !AKeys.TargetPages.Contains(UpperText(TrimText(Row.AsStringAt(3)))))
                Removed = "a target page";
            if (Removed)
                throw EPosError(std::string("Existing modifier buttons refer to ") + Removed +
                                " that the snapshot removes.");
        }
        return;
    }
    // Ids is local, so modifier button ids are only required to be unique within the section.
    TConfigurationKeys Ids;
    const std::string Section = "modifier_buttons";
    for (size_t I = 0; I < ASections.Buttons->size(); ++I) {
        const TDeployJson &Row = ConfigurationObjectRow(*ASections.Buttons, I, Section);
        AddPositiveConfigurationId(Ids, Row, Section, I);
        if (!AKeys.ModifierPages.Contains(ConfigurationCode(Row, "page_code")))
            FailRecord(Section, I, " refers to an unknown page.");
        // A blank kind defaults to FUNCTION and a blank zone to LEFT, the same defaults the write
        // uses. A FUNCTION button needs no target.
        const std::string Kind = ConfigurationCode(Row, "button_kind", "FUNCTION");
        if (!IsButtonKind(Kind))
            FailRecord(Section, I, " has an invalid kind.");
        const std::string Zone = ConfigurationCode(Row, "zone_code", "LEFT");
        if (Zone != "LEFT" && Zone != "RIGHT")
            FailRecord(Section, I, " has an invalid zone.");
        // modifier_id holds a modifier id for MODIFIER buttons and a product id for PRODUCT
        // buttons.
        const int64_t Id = ConfigJsonInt64(Row, "modifier_id", 0);
        if (Kind == "MODIFIER" && !AKeys.IsModifier(Id))
            FailRecord(Section, I, " refers to an unknown modifier.");
        if (Kind == "PRODUCT" && (Id < 1 || !AKeys.ProductIds.Contains(Id)))
            FailRecord(Section, I, " refers to an unknown product.");
        if (Kind == "MENU" && !AKeys.TargetPages.Contains(ConfigurationCode(Row, "target_page")))
            FailRecord(Section, I, " refers to an unknown target page.");
        // Positions and spans are read with a default of 1, but they are not bounded. Unlike
        // ValidateMenuButton, no grid limit is applied to modifier buttons.
        for (const char *Number : {"row_idx", "col_idx", "row_span", "col_span", "sort_order"})
            ConfigJsonInt64(Row, Number, 1);
        for (const char *Text : {"caption", "function_code", "button_color", "text_color"})
            ConfigJsonText(Row, Text, "");
        ConfigJsonFlag(Row, "is_visible", true);
    }
}

// Add-ons and option items are written to the same dtModifiers table, tagged by AType. A missing
// id or sort_order falls back to the row's 1-based position.
void InsertModifierRows(TStore &AStore, const TDeployJson *ARows, const char *AType,
                        const std::string &ACodeField)
{
    // A null ARows inserts nothing.
    for (size_t I = 0; ARows && I < ARows->size(); ++I) {
        const TDeployJson &Row = (*ARows)[I];
        const int64_t Position = static_cast<int64_t>(I) + 1;
        TDeploymentTables(AStore).InsertInWrite(
            TDeploymentTable::dtModifiers,
            {ConfigJsonInt64(Row, "id", Position), AType, ModifierCode(Row, ACodeField),
             ConfigJsonText(Row, "name", ""), ConfigJsonNumber(Row, "price_delta", 0.0),
             ConfigJsonNumber(Row, "tax_rate", 0.2), ConfigJsonText(Row, "button_color", "#EEF1F4"),
             ConfigJsonNumber(Row, "current_stock", 0.0),
             ConfigJsonNumber(Row, "minimum_stock_level", 0.0),
             ConfigJsonFlag(Row, "deduct_stock_when_sold", false),
             ConfigJsonFlag(Row, "allow_negative_stock", true),
             ConfigJsonFlag(Row, "allow_discount", true),
             ConfigJsonInt64(Row, "sort_order", Position), ConfigJsonFlag(Row, "is_active", true)});
    }
}

// Tables are emptied only for the sections present, and all of them before any insert. Rows then
// go in as add-ons, option items, option menus, pages and buttons.
void WriteModifiers(TStore &AStore, const TModifierSections &ASections)
{
    TDeploymentTables Deployment(AStore);
    if (ASections.Buttons)
        Deployment.EmptyInWrite(TDeploymentTable::dtModifierButtons);
    if (ASections.Pages)
        Deployment.EmptyInWrite(TDeploymentTable::dtModifierPages);
    if (ASections.Addons)
        Deployment.EmptyInWrite(TDeploymentTable::dtAddons);
    if (ASections.OptionItems)
        Deployment.EmptyInWrite(TDeploymentTable::dtOptionItems);
    if (ASections.OptionMenus)
        Deployment.EmptyInWrite(TDeploymentTable::dtOptionMenus);
    // The add-ons are tagged "ADDON" and read their code through ModifierCode, so an add-on
    // written with modifier_code keeps its code.
    InsertModifierRows(AStore, ASections.Addons, "ADDON", "addon_code");
    InsertModifierRows(AStore, ASections.OptionItems, "OPTION_ITEM", "option_item_code");
    for (size_t I = 0; ASections.OptionMenus && I < ASections.OptionMenus->size(); ++I) {
        const TDeployJson &Row = (*ASections.OptionMenus)[I];
        const int64_t Position = static_cast<int64_t>(I) + 1;
        Deployment.InsertInWrite(
            TDeploymentTable::dtOptionMenus,
            {ConfigJsonInt64(Row, "id", Position), ConfigurationCode(Row, "menu_code"),
             ConfigJsonText(Row, "name", ""), ConfigJsonText(Row, "option_item_ids", ""),
             ConfigJsonInt64(Row, "sort_order", Position), ConfigJsonFlag(Row, "is_active", true)});
    }
    for (size_t I = 0; ASections.Pages && I < ASections.Pages->size(); ++I) {
        const TDeployJson &Row = (*ASections.Pages)[I];
        Deployment.InsertInWrite(TDeploymentTable::dtModifierPages,
                                 {ConfigurationCode(Row, "page_code"),
                                  ConfigJsonText(Row, "title", ""),
                                  ConfigJsonInt64(Row, "sort_order", static_cast<int64_t>(I) + 1),
                                  ConfigJsonFlag(Row, "is_default", false)});
    }
    for (size_t I = 0; ASections.Buttons && I < ASections.Buttons->size(); ++I) {
        const TDeployJson &Row = (*ASections.Buttons)[I];
        const int64_t Position = static_cast<int64_t>(I) + 1;
        Deployment.InsertInWrite(
            TDeploymentTable::dtModifierButtons,
            {ConfigJsonInt64(Row, "id", Position), ConfigurationCode(Row, "page_code"),
             ConfigurationCode(Row, "zone_code", "LEFT"), ConfigJsonInt64(Row, "row_idx", 1),
             ConfigJsonInt64(Row, "col_idx", 1), ConfigJsonInt64(Row, "row_span", 1),
             ConfigJsonInt64(Row, "col_span", 1), ConfigurationCode(Row, "button_kind", "FUNCTION"),
             ConfigJsonText(Row, "caption", ""), ConfigJsonInt64(Row, "modifier_id", 0),
             ConfigurationCode(Row, "target_page"), ConfigurationCode(Row, "function_code"),
             ConfigJsonText(Row, "button_color", "#484848"),
             ConfigJsonText(Row, "text_color", "#FFFFFF"),
             ConfigJsonInt64(Row, "sort_order", Position),
             ConfigJsonFlag(Row, "is_visible", true)});
    }
}

} // namespace

// Can throw, because ReadCatalogSections rejects a legacy import that lacks pages or buttons.
bool HasCatalogSections(const TDeployJson &AValues)
{
    return ReadCatalogSections(AValues).Any();
}

// Only validates and opens no write scope. Nothing is checked when the deployment carries no
// catalogue section.
void TCatalogDeployment::ValidateCatalog(const TDeployJson &AValues) const
{
    const TCatalogSections Sections = ReadCatalogSections(AValues);
    if (Sections.Any())
        ValidateCatalogSnapshot(FStore, Sections);
}

void TCatalogDeployment::ApplyCatalog(const TDeployJson &AValues) const
{
    const TCatalogSections Sections = ReadCatalogSections(AValues);
    if (!Sections.Any())
        return;
    // Validation runs before the write scope opens, so a rejected deployment never reaches
    // WriteCatalog. Commit is reached only when WriteCatalog returns.
    ValidateCatalogSnapshot(FStore, Sections);
    TDbWriteScope Write(FStore, CATALOG);
    WriteCatalog(FStore, Sections);
    Write.Commit();
}

bool HasModifierSections(const TDeployJson &AValues)
{
    return ReadModifierSections(AValues).Any();
}

// Runs even without modifier sections when catalogue products, buttons or pages are deployed,
// since those can leave stored modifier references unresolved. Each step reads sets filled by the
// steps before it, so the call order must stay as written.
void TCatalogDeployment::ValidateModifiers(const TDeployJson &AValues) const
{
    const TModifierSections Sections = ReadModifierSections(AValues);
    const TCatalogSections Catalog = ReadCatalogSections(AValues);
    // Departments and sales departments alone never trigger modifier checks.
    if (!Sections.Any() && !Catalog.Products && !Catalog.Buttons && !Catalog.Pages)
        return;
    TModifierKeys Keys;
    ValidateModifierRows(FStore, Sections.Addons, "addons", "addon_code", "ADDON", Keys,
                         Keys.AddonIds);
    ValidateModifierRows(FStore, Sections.OptionItems, "option_items", "option_item_code",
                         "OPTION_ITEM", Keys, Keys.OptionItemIds);
    ValidateOptionMenus(FStore, Sections, Keys);
    ValidateProductModifierLists(FStore, Catalog, Sections, Keys);
    ValidateMenuModifierButtons(FStore, Catalog, Sections, Keys);
    ValidateModifierPages(FStore, Catalog, Sections, Keys);
    ValidateModifierButtons(FStore, Catalog, Sections, Keys);
}

// Writes under the MODIFIERS scope, and Commit is reached only when WriteModifiers returns. Unlike
// ApplyCatalog, it runs no validation before writing.
void TCatalogDeployment::ApplyModifiers(const TDeployJson &AValues) const
{
    const TModifierSections Sections = ReadModifierSections(AValues);
    if (!Sections.Any())
        return;
    TDbWriteScope Write(FStore, MODIFIERS);
    WriteModifiers(FStore, Sections);
    Write.Commit();
}
