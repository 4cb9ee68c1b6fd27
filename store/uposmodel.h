// Records that cross every border of the till, the shared constants of the button grid,
// receipts, currencies and till groups, and the small pure helpers around them.
// No Qt and no database here: everything above the platform layer may include this.
#pragma once

#include "uCurrency.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Shared constants

inline constexpr int32_t RECEIPT_TEMPLATE_LINE_COUNT = 10;
inline constexpr char MENU_LAYOUT_FORMAT[] = "ZELKO_GRID_16X10_V1";
inline constexpr char MENU_LAYOUT_ORIENTATION[] = "LANDSCAPE";
inline constexpr int32_t MENU_LAYOUT_LEFT_COLUMNS = 10;
inline constexpr int32_t MENU_LAYOUT_RIGHT_COLUMNS = 6;
inline constexpr int32_t MENU_LAYOUT_COLUMNS = 16;
inline constexpr int32_t MENU_LAYOUT_ROWS = 10;
inline constexpr char POUND_SIGN[] = "£";
inline constexpr char DEFAULT_CURRENCY_CODE[] = "GBP";
inline constexpr char CURRENCY_CODE_GBP[] = "GBP";
inline constexpr char CURRENCY_CODE_USD[] = "USD";
inline constexpr char CURRENCY_CODE_EUR[] = "EUR";
inline constexpr int32_t MAX_CASH_DENOMINATION_COUNT = 15;
inline constexpr int32_t MIN_TILL_GROUP_NUMBER = 1;
inline constexpr int32_t MAX_TILL_GROUP_NUMBER = 9999;
// The notes of a training bill; only this exact text marks one.
inline constexpr char TRAINING_BILL_NOTES[] = "__TRAINING__";
// The notes of an open bill rung up in refund mode, written before its first line: refund
// mode itself lives in memory, so after a restart only this tells the bill from a sale.
inline constexpr char REFUND_BILL_NOTES[] = "__REFUND__";

// The toolkit's colour value: red in the lowest byte, then green, then blue.
using TColor = uint32_t;

// What a grid button does; stored as "MENU", "PRODUCT", "MODIFIER", "FUNCTION".
enum TPosActionKind { pakMenu = 0, pakProduct = 1, pakModifier = 2, pakFunction = 3 };

// ---------------------------------------------------------------------------------------------
// Records

struct TPosUser {
    int32_t Id = 0;
    int32_t UserNumber = 0;
    std::string LoginCode;
    std::string DisplayName;
    std::string UserType;
    bool IsManager = false;
    bool IsActive = false;
    bool AllowRefunds = false;
    bool AllowXRead = false;
    bool AllowYRead = false;
    bool AllowNoSale = false;
    bool CompulsoryClockIn = false;
};
using TPosUserArray = std::vector<TPosUser>;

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

struct TPosBillLineModifier {
    int32_t Id = 0;
    int32_t BillLineId = 0;
    int32_t ModifierId = 0;
    std::string ModifierCode;
    std::string ModifierName;
    double Qty = 0.0;
    Currency PriceDelta;
    Currency LineTotal;
};
using TPosBillLineModifierArray = std::vector<TPosBillLineModifier>;

struct TPosBillLine {
    int32_t Id = 0;
    int32_t ProductId = 0;
    std::string ProductName;
    double Qty = 0.0;
    Currency UnitPrice;
    // Stock units per unit sold are always greater than 0.
    double StockMultiplier = 1.0;
    double TaxRate = 0.0;
    Currency BaseLineTotal;
    Currency ModifierTotal;
    Currency DiscountAmount;
    std::string DiscountCaption;
    Currency LineTotal;
    TPosBillLineModifierArray Modifiers;
};
using TPosBillLineArray = std::vector<TPosBillLine>;

struct TPosBillSummary {
    int32_t Id = 0;
    int32_t BillNo = 0;
    int32_t DisplayBillNo = 0;
    std::string ExternalOrderNumber;
    int32_t TableId = 0;
    std::string TableName;
    int32_t UserId = 0;
    std::string UserName;
    std::string Status;
    std::string OpenedAt;
    std::string ClosedAt;
    std::string PaymentMethod;
    std::string Notes;
    std::string CustomerName;
    int32_t LocationId = 0;
    std::string LocationName;
    Currency DiscountAmount;
    std::string DiscountCaption;
    Currency Subtotal;
    Currency Tax;
    Currency Total;
    Currency PaidAmount;
    Currency BalanceDue;
    std::string CurrencyCode;
};
using TPosBillSummaryArray = std::vector<TPosBillSummary>;

struct TPosBillTender {
    int32_t Id = 0;
    int32_t BillId = 0;
    std::string TenderCode;
    std::string TenderCaption;
    Currency Amount;
    std::string CreatedAt;
};
using TPosBillTenderArray = std::vector<TPosBillTender>;

struct TBillKitchenMessage {
    int32_t Id = 0;
    int32_t BillId = 0;
    std::string MessageText;
    std::string CreatedAt;
};
using TBillKitchenMessageArray = std::vector<TBillKitchenMessage>;

struct TPosTableSummary {
    int32_t Id = 0;
    std::string TableName;
    std::string AreaName;
    int32_t Seats = 0;
    int32_t ActiveBillId = 0;
    int32_t ActiveBillNo = 0;
    std::string CustomerName;
    std::string LocationName;
    Currency Balance;
};
using TPosTableSummaryArray = std::vector<TPosTableSummary>;

// One attendance entry; times are local "yyyy-mm-dd hh:nn:ss".
struct TAttendanceShift {
    int32_t Id = 0;
    std::string ShiftId;
    int32_t UserId = 0;
    int32_t UserNumber = 0;
    std::string UserName;
    std::string ClockInAt;
    std::string ClockOutAt;
    int32_t TillGroupNumber = 0;
    std::string OriginDeviceId;
    // Who forced the clock-out; 0 and empty when the clerk clocked out.
    int32_t ForcedByUserId = 0;
    std::string ForcedByUserName;
};
using TAttendanceShiftArray = std::vector<TAttendanceShift>;

// Minor units counted per denomination of the base currency, largest denomination first.
using TCashCountAmounts = std::array<int64_t, MAX_CASH_DENOMINATION_COUNT>;

struct TCashCount {
    TCashCountAmounts AmountsPence{};
};

struct TPosReadSummary {
    std::string CurrencyCode;
    std::string LastZReadAt;
    std::string PeriodStartAt;
    std::string PeriodEndAt;
    int32_t FromSaleId = 0;
    int32_t ToSaleId = 0;
    int32_t TransactionCount = 0;
    Currency CashTotal;
    Currency CashRefundTotal;
    Currency CardTotal;
    Currency CardRefundTotal;
    Currency OnlineTotal;
    Currency OnlineRefundTotal;
    Currency TotalSales;
};

// Every ...Pence field is in minor units of the session's currency.
struct TPosTillSession {
    int32_t Id = 0;
    std::string Status;
    std::string CurrencyCode;
    std::string OpenedAt;
    int32_t OpenedByUserId = 0;
    std::string OpenedByUserName;
    int64_t OpeningFloatPence = 0;
    TCashCount OpeningCount;
    int32_t OpeningSaleId = 0;
    std::string ClosedAt;
    int32_t ClosedByUserId = 0;
    std::string ClosedByUserName;
    int64_t NetCashSalesPence = 0;
    int64_t CashInPence = 0;
    int64_t CashOutPence = 0;
    int64_t ExpectedCashPence = 0;
    int64_t ClosingCountPence = 0;
    TCashCount ClosingCount;
    int64_t VariancePence = 0;
    int64_t RetainedFloatPence = 0;
    TCashCount RetainedFloat;
    int64_t RemovedCashPence = 0;
    int64_t AddedFloatPence = 0;
};

struct TPosReconciliationSummary {
    TPosTillSession Session;
    TPosReadSummary ReadSummary;
};

// Ten receipt template lines numbered 1 to 10 as they are stored and printed;
// an index outside 1..10 throws std::out_of_range.
class TReceiptTemplateLines {
public:
    static constexpr int32_t Count = RECEIPT_TEMPLATE_LINE_COUNT;

    std::string &operator[](int32_t AIndex) { return FLines.at(static_cast<size_t>(AIndex - 1)); }
    const std::string &operator[](int32_t AIndex) const
    {
        return FLines.at(static_cast<size_t>(AIndex - 1));
    }

private:
    std::array<std::string, RECEIPT_TEMPLATE_LINE_COUNT> FLines;
};

struct TReceiptSettings {
    int32_t PrinterId = 0;
    std::string PrinterName;
    std::string PrinterType;
    std::string PortName;
    int32_t BaudRate = 0;
    int32_t DataBits = 0;
    std::string Parity;
    int32_t StopBits = 0;
    bool CashDrawerEnabled = false;
    std::string NetworkMac;
    std::string NetworkHost;
    int32_t NetworkPort = 0;
    int32_t UsbVendorId = 0;
    int32_t UsbProductId = 0;
    std::string UsbDeviceName;
    std::string HeaderLogoPath;
    std::string FooterLogoPath;
    TReceiptTemplateLines HeaderLines;
    TReceiptTemplateLines FooterLines;
};

struct TKitchenPrinter {
    int32_t Id = 0;
    std::string PrinterCode;
    std::string PrinterName;
    std::string PrinterType;
    std::string Location;
    bool UseReceiptPrinter = false;
    std::string NetworkMac;
    std::string NetworkHost;
    int32_t NetworkPort = 0;
    int32_t UsbVendorId = 0;
    int32_t UsbProductId = 0;
    std::string UsbDeviceName;
    bool IsActive = false;
};
using TKitchenPrinterArray = std::vector<TKitchenPrinter>;

// "IP", "MAC" or "USB"; "NETWORK" is the older word for "IP", and anything unknown is a USB
// printer.
std::string NormalizedPrinterType(const std::string &APrinterType);

// Filled by TCoreStore::LoadPreferences, which applies the defaults of each key.
struct TAppPreferences {
    std::string TillName;
    std::string TillLocation;
    int32_t TillGroupNumber = 0;
    std::string BackOfficePollTime;
    int32_t ClerkIdleLogoutSeconds = 0;
    bool ClerkSignOffAfterOrder = false;
    bool ModifierWindowPersists = false;
    bool ModifierMenuEnabled = false;
    double VatRate = 0.0;
    bool ChargeVat = false;
    bool AllowNegativeStock = false;
    int32_t CurrentSaleNo = 0;
    bool KioskMode = false;
    bool LocationsEnabled = false;
    bool DailyReconciliationEnabled = false;
    bool AllowZReadWhileClockedIn = false;
    std::string CurrencyCode;
};

// ---------------------------------------------------------------------------------------------
// Text helpers (ASCII rules only; other bytes pass through untouched)

// Removes blanks and control characters (bytes 0x00 to 0x20) from both ends.
std::string TrimText(const std::string &AText);
std::string UpperText(const std::string &AText);
std::string LowerText(const std::string &AText);
bool SameTextIgnoringCase(const std::string &ALeft, const std::string &ARight);
// Cuts to at most AMaxBytes bytes, ending on the last whole UTF-8 character inside the limit.
std::string Utf8Truncate(const std::string &AText, size_t AMaxBytes);
// At most ACount whole UTF-8 characters (none for 0 or less); stray continuation bytes go with
// the character before them.
std::string Utf8FirstCharacters(const std::string &AText, int32_t ACount);
// Line breaks (CR and LF) become blanks, then the ends are trimmed as TrimText does.
std::string SingleLineText(const std::string &AText);

// ---------------------------------------------------------------------------------------------
// Currency

std::string NormalizeCurrencyCode(const std::string &AValue);
bool IsSupportedCurrencyCode(const std::string &AValue);
std::string CurrencySymbol(const std::string &ACurrencyCode);

// Money text for the screen: symbol, then the amount as "0.00" ("£-1.50").
std::string Money(Currency AValue, const std::string &ACurrencyCode);

// Cash denominations, largest first; an unsupported code is treated as "GBP".
int32_t CashDenominationCount(const std::string &ACurrencyCode);
int64_t CashDenominationMinorUnits(int32_t AIndex, const std::string &ACurrencyCode);
std::string CashDenominationLabel(int32_t AIndex, const std::string &ACurrencyCode);
int64_t CashCountTotalPence(const TCashCount &ACount);

// ---------------------------------------------------------------------------------------------
// Stock quantities

double StockUnitsForQuantity(double AQuantity, double AStockMultiplier);
std::string StockQuantityText(double AQuantity);

// ---------------------------------------------------------------------------------------------
// Other conversions

// "#RRGGBB" (either letter case) to a colour; anything else gives ADefaultColor.
TColor HexToColorDef(const std::string &AValue, TColor ADefaultColor);
TPosActionKind ActionKindFromDb(const std::string &AValue);
std::string ActionKindToDb(TPosActionKind AKind);
bool UserTypeHasManagerAccess(const std::string &AUserType);
bool IsValidTillGroupNumber(int32_t AValue);
int32_t NormalizeTillGroupNumber(int32_t AValue);
// A poll time is "HH:MM", 24-hour; an invalid one normalises to "03:00".
bool IsValidBackOfficePollTime(const std::string &AValue);
std::string NormalizeBackOfficePollTime(const std::string &AValue);
