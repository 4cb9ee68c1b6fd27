// The catalogue as the till reads it: products, modifiers, option menus, departments,
// locations, refund reasons and the buttons of the menu grid.
#pragma once

#include "uMoneyText.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char MENU_LAYOUT_FORMAT[] = "ZELKO_GRID_16X10_V1";
inline constexpr char MENU_LAYOUT_ORIENTATION[] = "LANDSCAPE";
inline constexpr int32_t MENU_LAYOUT_LEFT_COLUMNS = 10;
inline constexpr int32_t MENU_LAYOUT_RIGHT_COLUMNS = 6;
inline constexpr int32_t MENU_LAYOUT_COLUMNS = 16;
inline constexpr int32_t MENU_LAYOUT_ROWS = 10;

// The toolkit's colour value: red in the lowest byte, then green, then blue.
using TColor = uint32_t;

// What a grid button does; stored as "MENU", "PRODUCT", "MODIFIER", "FUNCTION".
enum TPosActionKind { pakMenu = 0, pakProduct = 1, pakModifier = 2, pakFunction = 3 };

struct TRefundReason {
    int32_t Id = 0;
    std::string ReasonText;
    bool IsActive = false;
};
using TRefundReasonArray = std::vector<TRefundReason>;

struct TTransferLocation {
    int32_t Id = 0;
    std::string LocationName;
    bool IsActive = false;
};
using TTransferLocationArray = std::vector<TTransferLocation>;

struct TOrderLocation {
    int32_t Id = 0;
    std::string LocationName;
    bool IsActive = false;
};
using TOrderLocationArray = std::vector<TOrderLocation>;

struct TPosSalesDepartment {
    int32_t Id = 0;
    std::string DepartmentCode;
    std::string DepartmentName;
    int32_t SortOrder = 0;
    bool IsActive = false;
};
using TPosSalesDepartmentArray = std::vector<TPosSalesDepartment>;

struct TPosProduct {
    int32_t Id = 0;
    int32_t DepartmentId = 0;
    std::string DepartmentName;
    int32_t SalesDepartmentId = 0;
    std::string SalesDepartment;
    std::string SalesDepartmentName;
    std::string PluCode;
    std::string Name;
    Currency Price;
    double TaxRate = 0.0;
    std::string ButtonColor;
    std::string ModifierIds;
    std::string OptionMenuIds;
    double CurrentStock = 0.0;
    double MinimumStockLevel = 0.0;
    bool DeductStockWhenSold = false;
    bool AllowNegativeStock = false;
    bool AllowDiscount = false;
    bool AvailableOnline = false;
    bool OpenPrice = false;
    int32_t SortOrder = 0;
    bool IsActive = false;
};
using TPosProductArray = std::vector<TPosProduct>;

// One record type for add-ons ("ADDON") and option items ("OPTION_ITEM").
struct TPosModifier {
    int32_t Id = 0;
    std::string ModifierType;
    std::string ModifierCode;
    std::string Name;
    Currency PriceDelta;
    double TaxRate = 0.0;
    std::string ButtonColor;
    double CurrentStock = 0.0;
    double MinimumStockLevel = 0.0;
    bool DeductStockWhenSold = false;
    bool AllowNegativeStock = false;
    bool AllowDiscount = false;
    int32_t SortOrder = 0;
    bool IsActive = false;
};
using TPosModifierArray = std::vector<TPosModifier>;

struct TPosOptionMenu {
    int32_t Id = 0;
    std::string MenuCode;
    std::string Name;
    std::string OptionItemIds;
    int32_t SortOrder = 0;
    bool IsActive = false;
};
using TPosOptionMenuArray = std::vector<TPosOptionMenu>;

// One button of a menu page; ProductId is the modifier's id for a "MODIFIER" button.
struct TPosActionButton {
    int32_t Id = 0;
    std::string PageCode;
    std::string LayoutOrientation;
    std::string ZoneCode;
    std::string Caption;
    TPosActionKind ActionKind = pakMenu;
    int32_t RowIndex = 0;
    int32_t ColIndex = 0;
    int32_t RowSpan = 0;
    int32_t ColSpan = 0;
    int32_t ProductId = 0;
    bool HasPriceOverride = false;
    Currency ProductPrice;
    // Stock units per sale are always greater than 0.
    double StockMultiplier = 1.0;
    std::string TargetPage;
    std::string FunctionCode;
    std::string ButtonColor;
    std::string TextColor;
    // Why the stored price could not be read as money; empty when it could. Such a button
    // sells nothing.
    std::string PriceError;
};
using TPosActionButtonArray = std::vector<TPosActionButton>;

struct TPosMenuPageInfo {
    std::string PageCode;
    std::string Title;
};
using TPosMenuPageInfoArray = std::vector<TPosMenuPageInfo>;

// "#RRGGBB" (either letter case) to a colour; anything else gives ADefaultColor.
TColor HexToColorDef(const std::string &AValue, TColor ADefaultColor);
TPosActionKind ActionKindFromDb(const std::string &AValue);
std::string ActionKindToDb(TPosActionKind AKind);
