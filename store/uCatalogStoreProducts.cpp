// Products, departments and stock: the product lists, the single-product lookup, product
// saves, misc-item products and stock booked by measure (a product's rename and deletion
// reach its buttons in other files and are the store's, uStoreCatalog.cpp).
// Catalogue writes commit statement by statement; the product editor validates before saving.
#include "uCatalogStore.h"
#include "uCatalogueRecords.h"
#include "uCoreStore.h"
#include "uStoreShared.h"
#include "uStoreSql.h"

#include <cstdio>

namespace {

constexpr TDbKind CATALOG = TDbKind::dbCatalog;
// Counted in UTF-8 characters, not bytes, by ProductNameForOpenPrice; a 200-character name keeps
// its first 160 characters.
constexpr size_t MAX_PRODUCT_NAME_CHARACTERS = 160;
// Used by CreateMiscItemProduct when the trimmed, cut name comes out empty.
const char *const MISC_ITEM_NAME = "Misc Item";

// Callers append a WHERE or ORDER BY tail, so the text ends in a space. The left joins keep a
// product whose department or sales-department row is missing: the names then read as empty text,
// and the sales code falls back to the product's own sales_department column. Stock columns are
// cast to REAL so they read as floats. The select order must match both the name list and the
// index reads in ReadProduct.
const char *const PRODUCT_SELECT =
    "SELECT p.id, p.department_id, COALESCE(d.dept_name,'') AS dept_name, "
    "p.sales_department_id, "
    "COALESCE(sd.department_code,p.sales_department,'') AS sales_department, "
    "COALESCE(sd.department_name,'') AS sales_department_name, p.plu_code, p.name, p.price, "
    "p.tax_rate, p.button_color, p.modifier_ids, p.option_menu_ids, "
    "CAST(p.current_stock AS REAL) AS current_stock, "
    "CAST(p.minimum_stock_level AS REAL) AS minimum_stock_level, p.deduct_stock_when_sold, "
    "p.allow_negative_stock, p.allow_discount, p.available_online, p.open_price, "
    "p.sort_order, p.is_active "
    "FROM products p LEFT JOIN product_departments d ON d.id = p.department_id "
    "LEFT JOIN sales_departments sd ON sd.id = p.sales_department_id ";

// Parameters :p1 to :p19 are bound by position from the braced list in SaveProducts, so that list
// must follow the column order written here.
const char *const PRODUCT_INSERT =
    "INSERT INTO products (department_id, sales_department_id, sales_department, plu_code, "
    "name, price, tax_rate, button_color, modifier_ids, option_menu_ids, current_stock, "
    "minimum_stock_level, deduct_stock_when_sold, allow_negative_stock, allow_discount, "
    "available_online, open_price, sort_order, is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,"
    ":p8,:p9,:p10,:p11,:p12,:p13,:p14,:p15,:p16,:p17,:p18,:p19);";

// Unlike the insert, this never writes current_stock, so saving an existing product leaves its
// booked stock alone. The row id is the last parameter, :p19.
const char *const PRODUCT_UPDATE =
    "UPDATE products SET department_id=:p1, sales_department_id=:p2, sales_department=:p3, "
    "plu_code=:p4, name=:p5, price=:p6, tax_rate=:p7, button_color=:p8, modifier_ids=:p9, "
    "option_menu_ids=:p10, minimum_stock_level=:p11, deduct_stock_when_sold=:p12, "
    "allow_negative_stock=:p13, allow_discount=:p14, available_online=:p15, open_price=:p16, "
    "sort_order=:p17, is_active=:p18 WHERE id=:p19;";

// Every product read goes through here, so its columns are read by position.
TPosProduct ReadProduct(const TSqlQuery &AQuery)
{
    // The names are in the order of PRODUCT_SELECT. Adding a column means changing the SELECT,
    // this list and the index reads below together.
    ExpectColumns(AQuery, {"id",
                           "department_id",
                           "dept_name",
                           "sales_department_id",
                           "sales_department",
                           "sales_department_name",
                           "plu_code",
                           "name",
                           "price",
                           "tax_rate",
                           "button_color",
                           "modifier_ids",
                           "option_menu_ids",
                           "current_stock",
                           "minimum_stock_level",
                           "deduct_stock_when_sold",
                           "allow_negative_stock",
                           "allow_discount",
                           "available_online",
                           "open_price",
                           "sort_order",
                           "is_active"});
    TPosProduct Product;
    Product.Id = AQuery.AsIntegerAt(0);
    Product.DepartmentId = AQuery.AsIntegerAt(1);
    Product.DepartmentName = AQuery.AsStringAt(2);
    Product.SalesDepartmentId = AQuery.AsIntegerAt(3);
    // A stored " bar " reads as "BAR", whatever case or spacing was saved.
    Product.SalesDepartment = NormalizeSalesDepartment(AQuery.AsStringAt(4));
    Product.SalesDepartmentName = AQuery.AsStringAt(5);
    Product.PluCode = AQuery.AsStringAt(6);
    Product.Name = AQuery.AsStringAt(7);
    Product.Price = FieldCurrencyAt(AQuery, 8);
    Product.TaxRate = AQuery.AsFloatAt(9);
    Product.ButtonColor = AQuery.AsStringAt(10);
    Product.ModifierIds = AQuery.AsStringAt(11);
    Product.OptionMenuIds = AQuery.AsStringAt(12);
    Product.CurrentStock = AQuery.AsFloatAt(13);
    Product.MinimumStockLevel = AQuery.AsFloatAt(14);
    // Flags are stored as integers; any nonzero value reads as true.
    Product.DeductStockWhenSold = AQuery.AsIntegerAt(15) != 0;
    Product.AllowNegativeStock = AQuery.AsIntegerAt(16) != 0;
    Product.AllowDiscount = AQuery.AsIntegerAt(17) != 0;
    Product.AvailableOnline = AQuery.AsIntegerAt(18) != 0;
    Product.OpenPrice = AQuery.AsIntegerAt(19) != 0;
    Product.SortOrder = AQuery.AsIntegerAt(20);
    Product.IsActive = AQuery.AsIntegerAt(21) != 0;
    return Product;
}

// ATail is appended to PRODUCT_SELECT unchanged, so it must supply its own clauses and terminator.
// Rows come back in query order, one product each, and no rows give an empty array.
TPosProductArray LoadProductList(TStore &AStore, const std::string &ATail)
{
    TPosProductArray Result;
    auto Query = AStore.Sql().OpenQuery(CATALOG, PRODUCT_SELECT + ATail);
    while (!Query->Eof()) {
        Result.push_back(ReadProduct(*Query));
        Query->Next();
    }
    return Result;
}

// The first ACount characters (not bytes) of UTF-8 text.
std::string Utf8LeftCharacters(const std::string &AText, size_t ACount)
{
    // A byte starts a character unless its top two bits are 10, which marks a continuation byte.
    // When the start of character ACount+1 is met, the text before it is returned. For example,
    // "héllo" with ACount 2 has é at bytes 1 and 2; at index 3 the count is already 2, so the
    // result is "hé", 3 bytes. Text with ACount or fewer characters is returned whole, and ACount
    // 0 gives empty text.
    size_t Characters = 0;
    for (size_t Index = 0; Index < AText.size(); ++Index) {
        const bool StartsCharacter = (static_cast<unsigned char>(AText[Index]) & 0xC0) != 0x80;
        if (StartsCharacter && Characters++ == ACount)
            return AText.substr(0, Index);
    }
    return AText;
}

// The number is zero-padded to at least three digits: 7 gives "MISC007" and 1234 gives "MISC1234".
// The 16-byte buffer fits any int and its terminator.
std::string MiscItemCode(int32_t ANumber)
{
    char Digits[16];
    std::snprintf(Digits, sizeof(Digits), "%03d", static_cast<int>(ANumber));
    return std::string("MISC") + Digits;
}

} // namespace

// Trimming comes first, so surrounding spaces never count against the 160-character limit.
std::string ProductNameForOpenPrice(const std::string &AName)
{
    return Utf8LeftCharacters(TrimText(AName), MAX_PRODUCT_NAME_CHARACTERS);
}

// Whitespace-only input gives empty text, which SaveProducts treats as having no sales department
// code.
std::string NormalizeSalesDepartment(const std::string &AValue)
{
    return UpperText(TrimText(AValue));
}

// Columns are read by name here, not by position. Ties in sort_order are broken by name, then by
// id, so the order is stable.
TPosSalesDepartmentArray TCatalogStore::LoadSalesDepartments(bool AActiveOnly)
{
    std::string Statement = "SELECT id, department_code, department_name, sort_order, is_active "
                            "FROM sales_departments ";
    if (AActiveOnly)
        Statement += "WHERE is_active=1 ";
    Statement += "ORDER BY sort_order, department_name, id;";
    TPosSalesDepartmentArray Result;
    auto Query = Sql().OpenQuery(CATALOG, Statement);
    while (!Query->Eof()) {
        TPosSalesDepartment Department;
        Department.Id = Query->AsInteger("id");
        Department.DepartmentCode = Query->AsString("department_code");
        Department.DepartmentName = Query->AsString("department_name");
        Department.SortOrder = Query->AsInteger("sort_order");
        Department.IsActive = Query->AsInteger("is_active") != 0;
        Result.push_back(std::move(Department));
        Query->Next();
    }
    return Result;
}

// Products are grouped by department order and name, then ordered by their own sort order and
// name. A product with no matching department has NULL department columns, which SQLite sorts
// first in ascending order.
TPosProductArray TCatalogStore::LoadActiveProducts()
{
    return LoadProductList(FStore, "WHERE p.is_active=1 "
                                   "ORDER BY d.sort_order, d.dept_name, p.sort_order, p.name;");
}

// Same order as LoadActiveProducts, with inactive products included.
TPosProductArray TCatalogStore::LoadAllProducts()
{
    return LoadProductList(FStore, "ORDER BY d.sort_order, d.dept_name, p.sort_order, p.name;");
}

// AProduct is reset first, so on false the caller holds a default record with Id 0 rather than
// stale data.
bool TCatalogStore::FindProduct(int32_t AProductId, TPosProduct &AProduct)
{
    AProduct = TPosProduct();
    auto Query = Sql().OpenQuery(CATALOG, std::string(PRODUCT_SELECT) + "WHERE p.id=:p1 LIMIT 1;",
                                 {AProductId});
    if (Query->Eof())
        return false;
    AProduct = ReadProduct(*Query);
    return true;
}

// Each product is its own statement, so a failure partway leaves the earlier products saved. Id 0
// inserts and any other id updates. Negative department and sales-department ids are stored as 0.
void TCatalogStore::SaveProducts(const TPosProductArray &AProducts)
{
    for (const TPosProduct &Product : AProducts) {
        const int32_t DepartmentId = Product.DepartmentId < 0 ? 0 : Product.DepartmentId;
        int32_t SalesDepartmentId = Product.SalesDepartmentId < 0 ? 0 : Product.SalesDepartmentId;
        std::string SalesDepartment = NormalizeSalesDepartment(Product.SalesDepartment);
        // The id wins over the code; an unknown id keeps the code, an unknown code gets id 0.
        if (SalesDepartmentId >= 1) {
            SalesDepartment = NormalizeSalesDepartment(Sql().QueryString(
                CATALOG, "SELECT department_code FROM sales_departments WHERE id=:p1 LIMIT 1;",
                {SalesDepartmentId}, SalesDepartment));
        } else if (!SalesDepartment.empty()) {
            // Trace: id 0 with code " bar " normalizes to "BAR". If no sales department has that
            // code, the id stays 0 and "BAR" is still stored.
            SalesDepartmentId = Sql().QueryInteger(
                CATALOG, "SELECT id FROM sales_departments WHERE department_code=:p1 LIMIT 1;",
                {SalesDepartment}, 0);
        }

        // An open-price product has no fixed price, no stock deduction and is never online.
        const Currency Price = Product.OpenPrice ? Currency() : Product.Price;
        const bool DeductStock = Product.OpenPrice ? false : Product.DeductStockWhenSold;
        const bool AvailableOnline = Product.OpenPrice ? false : Product.AvailableOnline;
        // PLU code, name and the two id lists are trimmed before storing. On update the button
        // colour is stored exactly as given.
        const std::string PluCode = TrimText(Product.PluCode);
        const std::string Name = TrimText(Product.Name);
        const std::string ModifierIds = TrimText(Product.ModifierIds);
        const std::string OptionMenuIds = TrimText(Product.OptionMenuIds);

        // A nonzero Id whose row does not exist changes nothing, and no insert follows.
        if (Product.Id != 0) {
            Sql().ExecSQL(CATALOG, PRODUCT_UPDATE,
                          {DepartmentId, SalesDepartmentId, SalesDepartment, PluCode, Name, Price,
                           Product.TaxRate, Product.ButtonColor, ModifierIds, OptionMenuIds,
                           Product.MinimumStockLevel, DeductStock, Product.AllowNegativeStock,
                           Product.AllowDiscount, AvailableOnline, Product.OpenPrice,
                           Product.SortOrder, Product.IsActive, Product.Id});
            // The rename receives Product.Name as given, not the trimmed Name written above.
            if (Product.OpenPrice)
                FStore.RenameOpenPriceProduct(Product.Id, Product.Name);
            continue;
        }

        // A sort order below 1 means append after the highest in the same department: a maximum of
        // 5 gives 6, and an empty department gives 1 through COALESCE.
        int32_t SortOrder = Product.SortOrder;
        if (SortOrder < 1)
            SortOrder = Sql().QueryInteger(CATALOG,
                                           "SELECT COALESCE(MAX(sort_order), 0) + 1 FROM products "
                                           "WHERE department_id=:p1;",
                                           {DepartmentId}, 1);
        // A blank colour gets PRODUCT_BUTTON_COLOR; a non-blank colour is stored untrimmed.
        const std::string ButtonColor = TrimText(Product.ButtonColor).empty()
                                            ? std::string(PRODUCT_BUTTON_COLOR)
                                            : Product.ButtonColor;
        // Only this insert path writes current_stock from the record.
        Sql().ExecSQL(CATALOG, PRODUCT_INSERT,
                      {DepartmentId, SalesDepartmentId, SalesDepartment, PluCode, Name, Price,
                       Product.TaxRate, ButtonColor, ModifierIds, OptionMenuIds,
                       Product.CurrentStock, Product.MinimumStockLevel, DeductStock,
                       Product.AllowNegativeStock, Product.AllowDiscount, AvailableOnline,
                       Product.OpenPrice, SortOrder, Product.IsActive});
    }
}

// Creates an active open-price product with price 0, no department, no stock deduction, negative
// stock and discounts allowed, and not online. Returns the new row's id, or 0 if the read-back
// finds no row.
int32_t TCatalogStore::CreateMiscItemProduct(const std::string &AName)
{
    std::string Name = ProductNameForOpenPrice(AName);
    if (Name.empty())
        Name = MISC_ITEM_NAME;

    // Codes are probed ignoring case so a hand-typed "misc001" is not taken twice.
    std::string PluCode;
    // Probes MISC001, MISC002 and so on, stopping at the first free code. With MISC001 and MISC002
    // taken, MISC003 is chosen.
    for (int32_t Number = 1;; ++Number) {
        PluCode = MiscItemCode(Number);
        if (Sql().QueryInteger(CATALOG, "SELECT COUNT(*) FROM products WHERE UPPER(plu_code)=:p1;",
                               {UpperText(PluCode)}, 0) == 0)
            break;
    }
    // Unlike SaveProducts, this appends after the highest sort order across all products, not
    // within one department.
    const int32_t SortOrder =
        Sql().QueryInteger(CATALOG, "SELECT COALESCE(MAX(sort_order),0)+1 FROM products;", {}, 1);
    const TAppPreferences Preferences = FStore.Core().LoadPreferences();
    // VatRate is a percentage and tax_rate a fraction, so 20 becomes 0.2. With ChargeVat off the
    // rate is 0.
    const double TaxRate = Preferences.ChargeVat ? Preferences.VatRate / 100.0 : 0.0;

    Sql().ExecSQL(
        CATALOG,
        "INSERT INTO products (department_id, sales_department_id, sales_department, "
        "plu_code, name, price, tax_rate, button_color, modifier_ids, option_menu_ids, "
        "current_stock, minimum_stock_level, deduct_stock_when_sold, allow_negative_stock, "
        "allow_discount, available_online, open_price, sort_order, is_active) "
        "VALUES (0,0,'',:p1,:p2,0,:p3,:p4,'','',0,0,0,1,1,0,1,:p5,1);",
        {PluCode, Name, TaxRate, PRODUCT_BUTTON_COLOR, SortOrder});
    // The id is read back by the exact code just inserted; the probe above made that code free,
    // ignoring case.
    return Sql().QueryInteger(CATALOG, "SELECT id FROM products WHERE plu_code=:p1 LIMIT 1;",
                              {PluCode}, 0);
}

// Returns the units booked, or 0 when the id is not positive, no product has that id, or the
// computed units are not above zero.
double TCatalogStore::ApplyProductStockMeasureChange(int32_t AProductId, double AMeasureQuantity,
                                                     double AStockMultiplier, bool AAddToStock)
{
    if (AProductId <= 0)
        return 0.0;
    TPosProduct Product;
    // The lookup only confirms the product exists; none of its fields are used.
    if (!FindProduct(AProductId, Product))
        return 0.0;
    const double Units = StockUnitsForQuantity(AMeasureQuantity, AStockMultiplier);
    // Written as a negated comparison, so a NaN result is refused along with zero and negatives.
    if (!(Units > 0.0))
        return 0.0;
    // The product's own stock flags play no part: a removal may go below zero.
    Sql().ExecSQL(CATALOG,
                  AAddToStock ? "UPDATE products SET current_stock=current_stock+:p1 WHERE id=:p2;"
                              : "UPDATE products SET current_stock=current_stock-:p1 WHERE id=:p2;",
                  {Units, AProductId});
    return Units;
}

// An unknown product id falls back to 1, so discounts are allowed when no row is found.
bool TCatalogStore::ProductAllowsDiscount(int32_t AProductId)
{
    return Sql().QueryInteger(TDbKind::dbCatalog,
                              "SELECT allow_discount FROM products WHERE id=:p1 LIMIT 1;",
                              {AProductId}, 1) != 0;
}
