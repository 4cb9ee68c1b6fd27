/*
 * Answers whether a name belongs to a deployment's sections, preferences or qualifiers by exact,
 * case-sensitive match against fixed lists, and renders names as one message line. The three
 * lookups share one helper that scans a list. DeploymentNamesText shows at most ten names, each
 * cut to 80 bytes, and counts the rest.
 */
#include "uDeploymentNames.h"

#include "uMoneyText.h"

#include <algorithm>
#include <iterator>

namespace {

const char *const SECTIONS[] = {
    "users",
    "refund_reasons",
    "order_locations",
    "transfer_locations",
    "groups",
    "departments",
    "sales_departments",
    "products",
    "menu_pages",
    "menu_buttons",
    "addons",
    "modifiers",
    "option_items",
    "option_menus",
    "modifier_pages",
    "modifier_buttons",
    "receipt_printers",
    "receipt_printer_lines",
    "kitchen_printers",
    "restaurant_tables",
};

const char *const PREFERENCES[] = {
    "till_name",
    "till_location",
    "till_group_number",
    "backoffice_poll_time",
    "clerk_idle_logout_seconds",
    "clerk_sign_off_after_order",
    "modifier_window_persists",
    "modifier_menu_enabled",
    "vat_rate",
    "charge_vat",
    "allow_negative_stock",
    "current_sale_no",
    "kiosk_mode",
    "locations_enabled",
    "daily_reconciliation_enabled",
    "allow_z_read_while_clocked_in",
    "currency_code",
};

const char *const QUALIFIERS[] = {"schema_version", "menu_layout_format", "modifier_display_mode"};

// With twelve names, ten are listed and the text ends "and 2 more".
constexpr size_t NAMES_IN_A_MESSAGE = 10;
// The limit is in bytes, not characters, as handed to Utf8Truncate.
constexpr size_t NAME_BYTES_IN_A_MESSAGE = 80;

// A linear scan; taking the array by reference lets the template read its length.
template <size_t ACount> bool Among(const char *const (&AList)[ACount], const std::string &AName)
{
    return std::any_of(std::begin(AList), std::end(AList),
                       [&AName](const char *AEntry) { return AName == AEntry; });
}

} // namespace

bool IsDeploymentSection(const std::string &AName)
{
    return Among(SECTIONS, AName);
}

bool IsDeploymentPreference(const std::string &AName)
{
    return Among(PREFERENCES, AName);
}

bool IsDeploymentQualifier(const std::string &AName)
{
    return Among(QUALIFIERS, AName);
}

namespace {

// A key may hold any text: a long one is cut, a control character (a line break) shown as "?".
std::string NameInAMessage(const std::string &AName)
{
    std::string Name = Utf8Truncate(AName, NAME_BYTES_IN_A_MESSAGE);
    // Bytes below 0x20 and DEL become '?', so the message stays on one line; bytes 0x80 and above
    // are kept.
    for (char &Byte : Name)
        if (static_cast<unsigned char>(Byte) < 0x20 || Byte == 0x7F)
            Byte = '?';
    return Name;
}

} // namespace

std::string DeploymentNamesText(const std::vector<std::string> &ANames)
{
    std::string Text;
    // Only the first name goes without a ", " before it.
    for (size_t Index = 0; Index < ANames.size() && Index < NAMES_IN_A_MESSAGE; ++Index)
        Text += (Index == 0 ? "" : ", ") + NameInAMessage(ANames[Index]);
    if (ANames.size() > NAMES_IN_A_MESSAGE)
        Text += " and " + std::to_string(ANames.size() - NAMES_IN_A_MESSAGE) + " more";
    return Text;
}
