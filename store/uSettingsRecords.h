// The till's own settings: preferences, till group numbers, the back-office poll time, the
// receipt printer with its template lines and the kitchen printers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t RECEIPT_TEMPLATE_LINE_COUNT = 10;
inline constexpr int32_t MIN_TILL_GROUP_NUMBER = 1;
inline constexpr int32_t MAX_TILL_GROUP_NUMBER = 9999;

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

bool IsValidTillGroupNumber(int32_t AValue);
int32_t NormalizeTillGroupNumber(int32_t AValue);
// A poll time is "HH:MM", 24-hour; an invalid one normalises to "03:00".
bool IsValidBackOfficePollTime(const std::string &AValue);
std::string NormalizeBackOfficePollTime(const std::string &AValue);
