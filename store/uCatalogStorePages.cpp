// Menu pages and their buttons on the 16 x 10 grid: the page list, page saves and deletion,
// a page's buttons settled for drawing, and the all-or-nothing save of one page's layout.
// Page writes commit statement by statement; a layout save is one catalog transaction.
#include "uCatalogStore.h"
#include "uCatalogueRecords.h"
#include "uMenuGrid.h"
#include "uModifierStore.h"
#include "uStoreShared.h"
#include "uStoreSql.h"

#include <cmath>
#include <map>
#include <optional>

namespace {

// Every statement in this file goes to the catalog database.
constexpr TDbKind CATALOG = TDbKind::dbCatalog;
// Returned by GetDefaultPageCode when menu_pages has no rows.
const char *const NO_PAGE_DEFAULT_CODE = "DRINKS";
const char *const EDITOR_SOURCE_FORMAT = "EDITOR";
// Multipliers within this distance of 1.0 count as 1, so a stored value like 0.9999999 still makes
// a plain product button.
constexpr double MULTIPLIER_TOLERANCE = 0.000001;

// Parameters: p1 is the page key, p2 the grid format, p3 the orientation. Only rows whose profile
// for that format is READY are returned, so a page left in STAGING loads no buttons. The price is
// the override when one is stored, else the product price, else 0. A null or non-positive
// multiplier reads as 1. Rows come ordered by zone, row, column, sort order, then id.
const char *const LOAD_BUTTONS =
    "SELECT mb.id, mb.page_code, mb.layout_orientation, mb.zone_code, mb.caption, "
    "mb.button_kind, mb.row_idx, mb.col_idx, mb.row_span, mb.col_span, "
    "COALESCE(mb.product_id, 0) AS product_id, "
    "CASE WHEN mb.price_override IS NULL THEN COALESCE(p.price, 0) ELSE mb.price_override END "
    "AS product_price, "
    "CASE WHEN mb.price_override IS NULL THEN 0 ELSE 1 END AS has_price_override, "
    "CASE WHEN COALESCE(mb.stock_multiplier, 0)>0 THEN mb.stock_multiplier ELSE 1 END "
    "AS stock_multiplier, "
    "COALESCE(p.name, '') AS product_name, COALESCE(p.open_price,0) AS product_open_price, "
    "mb.target_page, mb.function_code, mb.button_color, mb.text_color "
    "FROM menu_layout_buttons mb "
    "JOIN menu_layout_profiles profile ON profile.page_code=mb.page_code "
    "AND profile.layout_orientation=mb.layout_orientation AND profile.grid_format=:p2 "
    "AND profile.migration_state='READY' "
    "LEFT JOIN products p ON p.id = mb.product_id "
    "WHERE mb.page_code=:p1 AND mb.layout_orientation=:p3 AND mb.is_visible=1 "
    "ORDER BY mb.zone_code, mb.row_idx, mb.col_idx, mb.sort_order, mb.id;";

// source_button_id is always NULL and is_visible always 1; p1 to p17 follow the parameter list
// built in SaveButtonsLayout.
const char *const INSERT_BUTTON =
    "INSERT INTO menu_layout_buttons (  source_button_id, page_code, layout_orientation, "
    "zone_code, row_idx, col_idx, row_span, col_span, button_kind, caption,   product_id, "
    "price_override, stock_multiplier, target_page, function_code, button_color, text_color, "
    "sort_order, is_visible) VALUES (  NULL, :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9,   "
    ":p10, :p11, :p12, :p13, :p14, :p15, :p16, :p17, 1);";

// Counts visible RIGHT-zone buttons whose row span covers row 1, or whose span meets columns 3 to
// 6 within rows 2 to 9. Example: a button at row 2, column 5, spans 1 by 1 passes 2<=9, 2>=2, 5<=6
// and 5>=3, so it is counted.
const char *const COUNT_FIXED_AREA_BUTTONS =
    "SELECT COUNT(*) FROM menu_layout_buttons button WHERE button.page_code=:p1 "
    "AND button.is_visible<>0 AND UPPER(button.zone_code)='RIGHT' "
    "AND ((button.row_idx<=1 AND button.row_idx+button.row_span-1>=1) "
    "OR (button.col_idx<=6 AND button.col_idx+button.col_span-1>=3 "
    "AND button.row_idx<=9 AND button.row_idx+button.row_span-1>=2));";

// earlier.id<later.id counts each overlapping pair once and never pairs a row with itself. Bounds
// are inclusive: a button on rows 1 to 2 and one starting on row 2 collide if their columns also
// meet. Zones compare without case.
const char *const COUNT_COLLIDING_BUTTONS =
    "SELECT COUNT(*) FROM menu_layout_buttons earlier JOIN menu_layout_buttons later "
    "ON earlier.id<later.id AND earlier.page_code=later.page_code "
    "AND UPPER(earlier.zone_code)=UPPER(later.zone_code) "
    "AND earlier.is_visible<>0 AND later.is_visible<>0 "
    "AND earlier.row_idx<=later.row_idx+later.row_span-1 "
    "AND later.row_idx<=earlier.row_idx+earlier.row_span-1 "
    "AND earlier.col_idx<=later.col_idx+later.col_span-1 "
    "AND later.col_idx<=earlier.col_idx+earlier.col_span-1 "
    "WHERE earlier.page_code=:p1;";

// Trimmed and upper-cased, so " drinks " and "DRINKS" name the same page.
std::string PageCodeKey(const std::string &APageCode)
{
    return UpperText(TrimText(APageCode));
}

// With no default page left, the first by sort order becomes the default.
void RestoreDefaultPage(TStore &AStore)
{
    // Ties on sort_order go to the lower page_code. With no pages at all the subquery yields NULL,
    // which matches no row, so nothing is updated.
    if (AStore.Sql().QueryInteger(CATALOG, "SELECT COUNT(*) FROM menu_pages WHERE is_default <> 0;",
                                  {}, 0) == 0)
        AStore.Sql().ExecSQL(CATALOG,
                             "UPDATE menu_pages SET is_default=1 WHERE page_code=(SELECT page_code "
                             "FROM menu_pages ORDER BY sort_order, page_code LIMIT 1);");
}

// A page's row as read, before its caption and price are settled.
struct TLoadedButton {
    TPosActionButton Button;
    // Trimmed; empty when the button has no joined product.
    std::string ProductName;
    // True when the joined product is marked open_price.
    bool ProductOpenPrice = false;
};

// Copies the current row only; the caller advances the query. A null product_id arrives as 0.
TLoadedButton ReadLoadedButton(const TSqlQuery &AQuery)
{
    TLoadedButton Result;
    TPosActionButton &Button = Result.Button;
    Button.Id = AQuery.AsInteger("id");
    Button.PageCode = AQuery.AsString("page_code");
    Button.LayoutOrientation = AQuery.AsString("layout_orientation");
    Button.ZoneCode = AQuery.AsString("zone_code");
    Button.Caption = AQuery.AsString("caption");
    Button.ActionKind = ActionKindFromDb(AQuery.AsString("button_kind"));
    Button.RowIndex = AQuery.AsInteger("row_idx");
    Button.ColIndex = AQuery.AsInteger("col_idx");
    Button.RowSpan = AQuery.AsInteger("row_span");
    Button.ColSpan = AQuery.AsInteger("col_span");
    Button.ProductId = AQuery.AsInteger("product_id");
    try {
        Button.ProductPrice = FieldCurrency(AQuery, "product_price");
    } catch (const EPosError &Error) {
        // One unreadable price must not take the whole page down; the press refuses it.
        Button.PriceError = Error.what();
    }
    // Set from the stored override column, not from whether a price was read.
    Button.HasPriceOverride = AQuery.AsInteger("has_price_override") != 0;
    Button.StockMultiplier = AQuery.AsFloat("stock_multiplier");
    Button.TargetPage = AQuery.AsString("target_page");
    Button.FunctionCode = AQuery.AsString("function_code");
    Button.ButtonColor = AQuery.AsString("button_color");
    Button.TextColor = AQuery.AsString("text_color");
    Result.ProductName = TrimText(AQuery.AsString("product_name"));
    Result.ProductOpenPrice = AQuery.AsInteger("product_open_price") != 0;
    return Result;
}

// The caption a function button shows in place of its stored one; empty when it keeps it.
std::string FunctionCaption(const std::string &AFunctionCode, const std::string &ACurrencyCode)
{
    // Function codes match without regard to case.
    if (SameTextIgnoringCase(AFunctionCode, "CONFIG_MENU"))
        return "ADMIN";
    if (SameTextIgnoringCase(AFunctionCode, "MANAGER_MENU"))
        return "MANAGER";
    if (SameTextIgnoringCase(AFunctionCode, "CANCEL"))
        return "CANCEL ORDER";
    // QUICK_20, for example, becomes the currency symbol for ACurrencyCode followed by "20".
    static const char *const QUICK_AMOUNTS[] = {"5", "10", "20", "50"};
    for (const char *Amount : QUICK_AMOUNTS) {
        if (SameTextIgnoringCase(AFunctionCode, std::string("QUICK_") + Amount))
            return CurrencySymbol(ACurrencyCode) + Amount;
    }
    return "";
}

} // namespace

// --- pages ---

std::string TCatalogStore::GetDefaultPageCode()
{
    // Returns whichever page MENU_PAGE_ORDER puts first, falling back to "DRINKS" when there is
    // none.
    return Sql().QueryString(
        CATALOG, std::string("SELECT page_code FROM menu_pages") + MENU_PAGE_ORDER + " LIMIT 1;",
        {}, NO_PAGE_DEFAULT_CODE);
}

std::string TCatalogStore::GetPageTitle(const std::string &APageCode)
{
    // The code is used as given, not normalized; the code itself is returned when no page matches.
    return Sql().QueryString(CATALOG, "SELECT title FROM menu_pages WHERE page_code=:p1 LIMIT 1;",
                             {APageCode}, APageCode);
}

void TCatalogStore::SaveMenuPages(const TPosMenuPageInfoArray &APages)
{
    // A page's position in the array sets its sort order (Index+1), and the first entry is made
    // default. Skipped entries still use up their index. For example, with [blank, "a"], page "A"
    // gets sort order 2 and is_default 0, and RestoreDefaultPage then makes it default. Pages
    // absent from the array are left as they are.
    for (size_t Index = 0; Index < APages.size(); ++Index) {
        const std::string Code = PageCodeKey(APages[Index].PageCode);
        const std::string Title = TrimText(APages[Index].Title);
        if (Code.empty() || Title.empty())
            continue;
        const int32_t SortOrder = static_cast<int32_t>(Index) + 1;
        const int32_t IsDefault = Index == 0 ? 1 : 0;
        // Count-then-insert-or-update. The count runs in a separate statement before each write.
        if (Sql().QueryInteger(CATALOG, "SELECT COUNT(*) FROM menu_pages WHERE page_code=:p1;",
                               {Code}, 0) == 0)
            Sql().ExecSQL(CATALOG,
                          "INSERT INTO menu_pages (page_code, title, sort_order, is_default) "
                          "VALUES (:p1,:p2,:p3,:p4);",
                          {Code, Title, SortOrder, IsDefault});
        else
            Sql().ExecSQL(CATALOG,
                          "UPDATE menu_pages SET title=:p1, sort_order=:p2, is_default=:p3 "
                          "WHERE page_code=:p4;",
                          {Title, SortOrder, IsDefault, Code});
    }
    RestoreDefaultPage(FStore);
}

void TCatalogStore::DeleteMenuPage(const std::string &APageCode)
{
    const std::string Code = PageCodeKey(APageCode);
    if (Code.empty())
        return;
    // Its buttons in every file go with it in one commit.
    TDbWriteScope Write(FStore, CATALOG);
    // Buttons on other pages that target this page are removed as well, so no button is left
    // pointing at a page that is gone.
    Sql().ExecSQL(CATALOG,
                  "DELETE FROM menu_layout_buttons WHERE page_code=:p1 OR target_page=:p2;",
                  {Code, Code});
    Sql().ExecSQL(CATALOG, "DELETE FROM menu_layout_profiles WHERE page_code=:p1;", {Code});
    Sql().ExecSQL(CATALOG, "DELETE FROM menu_pages WHERE page_code=:p1;", {Code});
    // The default is restored inside the same scope, so the deletion and the new default commit
    // together.
    RestoreDefaultPage(FStore);
    Write.Commit();
}

// --- buttons ---

TPosActionButtonArray TCatalogStore::LoadButtonsForPage(const std::string &APageCode)
{
    // All rows are read and the query is released at the end of this block, before the per-row
    // modifier lookups run.
    std::vector<TLoadedButton> Rows;
    {
        auto Query =
            Sql().OpenQuery(CATALOG, LOAD_BUTTONS,
                            {PageCodeKey(APageCode), MENU_LAYOUT_FORMAT, MENU_LAYOUT_ORIENTATION});
        while (!Query->Eof()) {
            Rows.push_back(ReadLoadedButton(*Query));
            Query->Next();
        }
    }

    TPosActionButtonArray Result;
    Result.reserve(Rows.size());
    for (TLoadedButton &Row : Rows) {
        TPosActionButton &Button = Row.Button;
        const bool IsProduct = Button.ActionKind == pakProduct;
        // An open-price product drops its override and multiplier and shows a zero price, because
        // its price is taken at sale time.
        if (IsProduct && Row.ProductOpenPrice) {
            Button.HasPriceOverride = false;
            Button.ProductPrice = Currency();
            Button.StockMultiplier = 1.0;
        }

        TPosModifier Modifier;
        bool ModifierFound = false;
        // A modifier button's ProductId is used as the modifier id. A failed lookup is kept in
        // PriceError, and the button is still returned.
        if (Button.ActionKind == pakModifier) {
            try {
                ModifierFound = FStore.Modifiers().FindModifier(Button.ProductId, Modifier);
            } catch (const EPosError &Error) {
                Button.PriceError = Error.what();
            }
        }
        // The product name replaces the stored caption for open-price products, for plain buttons
        // with no override and a multiplier of 1, or when the stored caption is blank. A button
        // with multiplier 2 captioned "Double" keeps "Double".
        if (IsProduct && !Row.ProductName.empty()) {
            const bool PlainProductButton =
                !Button.HasPriceOverride &&
                std::fabs(Button.StockMultiplier - 1.0) < MULTIPLIER_TOLERANCE;
            if (Row.ProductOpenPrice || PlainProductButton || TrimText(Button.Caption).empty())
                Button.Caption = Row.ProductName;
        } else if (ModifierFound) {
            Button.Caption = Modifier.Name;
            Button.ProductPrice = Modifier.PriceDelta;
            Button.PriceError.clear();
        } else if (const std::string Caption =
                       FunctionCaption(Button.FunctionCode, FStore.CurrencyCode());
                   !Caption.empty()) {
            Button.Caption = Caption;
        }
        Result.push_back(std::move(Button));
    }
    return Result;
}

// Makes no database reads; throws the first problem found, either the page key or the message from
// ValidateMenuButtons.
void TCatalogStore::CheckButtonsLayout(const std::string &APageCode,
                                       const TPosActionButtonArray &AButtons)
{
    if (PageCodeKey(APageCode).empty())
        throw EPosError("A menu page code is required.");
    std::string Error;
    if (!ValidateMenuButtons(AButtons, Error))
        throw EPosError(Error);
}

void TCatalogStore::SaveButtonsLayout(const std::string &APageCode,
                                      const TPosActionButtonArray &AButtons)
{
    // Validation runs before anything is opened or written, so invalid input leaves the catalog
    // untouched.
    CheckButtonsLayout(APageCode, AButtons);
    const std::string PageCode = PageCodeKey(APageCode);

    // An open-price product takes its price at sale time, so its buttons carry none and show
    // its name. Each product is looked up once; the name is kept for open-price ones only.
    std::map<int32_t, std::optional<std::string>> OpenPriceNames;
    std::vector<std::string> Captions;
    std::vector<bool> OpenPriceButtons;
    for (const TPosActionButton &Button : AButtons) {
        bool OpenPrice = false;
        std::string Caption = Button.Caption;
        if (Button.ActionKind == pakProduct) {
            // try_emplace leaves an empty optional for a new id. The optional stays empty when the
            // product is unknown or not open-price, so later buttons for it skip the query.
            const auto [Known, Inserted] = OpenPriceNames.try_emplace(Button.ProductId);
            if (Inserted) {
                auto Query =
                    Sql().OpenQuery(CATALOG, "SELECT name, open_price FROM products WHERE id=:p1;",
                                    {Button.ProductId});
                if (!Query->Eof() && Query->AsInteger("open_price") != 0)
                    Known->second = Query->AsString("name");
            }
            if (Known->second) {
                OpenPrice = true;
                Caption = *Known->second;
            }
        }
        Captions.push_back(Caption);
        OpenPriceButtons.push_back(OpenPrice);
    }

    {
        // The checks below can throw before Commit; in that case none of the writes in this scope
        // are saved.
        TDbWriteScope Write(FStore, CATALOG);
        // For each open-price product, every product button across both tables and all pages is
        // rewritten, not just this page's.
        for (const auto &[ProductId, Name] : OpenPriceNames) {
            if (!Name)
                continue;
            for (const char *Table : {"menu_layout_buttons", "menu_buttons"})
                Sql().ExecSQLInTransaction(
                    CATALOG,
                    std::string("UPDATE ") + Table +
                        " SET caption=:p1,price_override=NULL,stock_multiplier=1 "
                        "WHERE product_id=:p2 AND UPPER(button_kind)='PRODUCT';",
                    {*Name, ProductId});
        }

        // The profile is marked STAGING while the rows are replaced and only set to READY after
        // both checks pass.
        Sql().ExecSQLInTransaction(
            CATALOG,
            "INSERT OR REPLACE INTO menu_layout_profiles (page_code, "
            "layout_orientation, grid_format, source_format, migration_state, "
            "migrated_at) VALUES (:p1, :p2, :p3, :p4, 'STAGING', "
            "datetime('now'));",
            {PageCode, MENU_LAYOUT_ORIENTATION, MENU_LAYOUT_FORMAT, EDITOR_SOURCE_FORMAT});
        // Removes every button on the page, whatever its orientation, before the new set is
        // inserted.
        Sql().ExecSQLInTransaction(CATALOG, "DELETE FROM menu_layout_buttons WHERE page_code=:p1;",
                                   {PageCode});

        for (size_t Index = 0; Index < AButtons.size(); ++Index) {
            const TPosActionButton &Button = AButtons[Index];
            const bool OpenPrice = OpenPriceButtons[Index];
            // Set only for a button that is not open-price and has an override; otherwise the
            // parameter is left as constructed.
            TDbParam PriceOverride;
            if (!OpenPrice && Button.HasPriceOverride)
                PriceOverride = TDbParam(Button.ProductPrice);
            double Multiplier = 1.0;
            // A non-positive multiplier, or any open-price button, stores 1, which matches how
            // LOAD_BUTTONS reads it back.
            if (!OpenPrice && Button.StockMultiplier > 0)
                Multiplier = Button.StockMultiplier;
            Sql().ExecSQLInTransaction(
                CATALOG, INSERT_BUTTON,
                {PageCode, MENU_LAYOUT_ORIENTATION, NormalizeMenuZoneCode(Button.ZoneCode),
                 Button.RowIndex, Button.ColIndex, Button.RowSpan, Button.ColSpan,
                 ActionKindToDb(Button.ActionKind), Captions[Index], Button.ProductId,
                 PriceOverride, Multiplier, UpperText(TrimText(Button.TargetPage)),
                 UpperText(TrimText(Button.FunctionCode)), Button.ButtonColor, Button.TextColor,
                 static_cast<int32_t>(Index) + 1});
        }

        // The stored rows are what the till draws, so they are checked as stored.
        if (Sql().QueryInteger(CATALOG, COUNT_FIXED_AREA_BUTTONS, {PageCode}, 0) != 0)
            throw EPosError("The edited menu layout overlaps the fixed message/register area.");
        // Checked across the page's zones, including buttons this save just inserted.
        if (Sql().QueryInteger(CATALOG, COUNT_COLLIDING_BUTTONS, {PageCode}, 0) != 0)
            throw EPosError("The edited menu layout contains colliding visible buttons.");

        // Only now does LOAD_BUTTONS see the page's new rows.
        Sql().ExecSQLInTransaction(CATALOG,
                                   "UPDATE menu_layout_profiles SET migration_state='READY', "
                                   "migrated_at=datetime('now') WHERE page_code=:p1 AND "
                                   "layout_orientation=:p2 AND grid_format=:p3;",
                                   {PageCode, MENU_LAYOUT_ORIENTATION, MENU_LAYOUT_FORMAT});
        // Records the layout format the catalog now uses, in the same commit as the layout.
        Sql().ExecSQLInTransaction(CATALOG,
                                   "INSERT OR REPLACE INTO catalog_meta (k, v) "
                                   "VALUES ('canonical_menu_layout_format', :p1);",
                                   {MENU_LAYOUT_FORMAT});
        Write.Commit();
    }
}
