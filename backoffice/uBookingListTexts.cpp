/*
 * Turns one booking's JSON object into the texts of its list row and its detail lines. Every field
 * is read through Text, Member or Number, which give an empty string, nullptr or zero for a
 * missing, null or wrongly typed value, so a badly formed booking never throws from a lookup. The
 * row's status and table start from the booking's own "status" and its embedded "arrival". The
 * arrival ABookings holds for the booking's id then overrides them, and so does that arrival's
 * bill when the bill loads.
 */
#include "uBookingListTexts.h"

#include "uBookingArrivals.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <QLocale>

#include <cstdio>
#include <exception>

namespace {

using TJson = nlohmann::ordered_json;

// Table text used when neither the embedded arrival nor the stored arrival or bill names a table.
const char NOT_ALLOCATED[] = "Not allocated";

// A non-string value comes back as its JSON text, so the number 4 gives "4" and true gives "true".
// A missing key, a null value or a non-object gives "".
std::string Text(const TJson &AObject, const char *AKey)
{
    if (!AObject.is_object())
        return "";
    const auto Found = AObject.find(AKey);
    if (Found == AObject.end() || Found->is_null())
        return "";
    if (Found->is_string())
        return Found->get<std::string>();
    return Found->dump();
}

const TJson *Member(const TJson &AObject, const char *AKey)
{
    if (!AObject.is_object())
        return nullptr;
    const auto Found = AObject.find(AKey);
    // The pointer points into AObject and is valid only while AObject lives unchanged. A key
    // present with a null value still gives a non-null pointer.
    return Found == AObject.end() ? nullptr : &*Found;
}

double Number(const TJson &AObject, const char *AKey)
{
    const TJson *Value = Member(AObject, AKey);
    // Any non-number, including a numeric string such as "12", counts as 0.
    return Value && Value->is_number() ? Value->get<double>() : 0.0;
}

std::string StartsAtText(const TJson &ABooking)
{
    const std::string StartsAt = Text(ABooking, "starts_at");
    // If BookingLocalDateTime throws on a starts_at it cannot read, the raw text is shown instead.
    // The C locale keeps the month abbreviation independent of the machine's language.
    try {
        return QLocale::c()
            .toString(BookingLocalDateTime(StartsAt), "dd MMM yyyy hh:mm")
            .toStdString();
    } catch (const std::exception &) {
        return StartsAt;
    }
}

// "0.##": up to two decimals, trailing zeros dropped.
std::string QuantityText(double AValue)
{
    char Buffer[64];
    // Traces: 2.5 prints "2.50" and becomes "2.5"; 3 prints "3.00" and loses both zeros and the
    // point, giving "3"; -0.001 prints "-0.00", ends as "-0" and is returned as "0".
    std::snprintf(Buffer, sizeof(Buffer), "%.2f", AValue);
    std::string Result = Buffer;
    while (!Result.empty() && Result.back() == '0')
        Result.pop_back();
    if (!Result.empty() && Result.back() == '.')
        Result.pop_back();
    return Result == "-0" ? "0" : Result;
}

void StatusAndTable(const TBookingArrivals &ABookings, const TJson &ABooking, std::string &AStatus,
                    std::string &ATable)
{
    AStatus = Text(ABooking, "status");
    ATable = NOT_ALLOCATED;
    const TJson *Arrival = Member(ABooking, "arrival");
    if (Arrival && Arrival->is_object()) {
        // An embedded arrival object replaces the booking's status with its "state", even when
        // that state is empty.
        AStatus = Text(*Arrival, "state");
        const TJson *TableName = Member(*Arrival, "table_name");
        // A table_name that is present but null gives an empty table text here, not NOT_ALLOCATED.
        // Only a stored arrival's nonblank name below can replace it.
        ATable = TableName ? Text(*Arrival, "table_name") : NOT_ALLOCATED;
    }
    int32_t BillId = 0;
    int32_t TableId = 0;
    std::string TableName;
    std::string Key;
    bool Imported = false;
    const TJson *Id = Member(ABooking, "id");
    // Without an integer id, or when ABookings has no stored arrival for it, the status and table
    // taken from the JSON stand.
    if (!Id || !Id->is_number_integer() ||
        !ABookings.LoadArrival(Id->get<int64_t>(), BillId, TableId, TableName, Key, Imported))
        return;
    // A stored arrival overrides the JSON: an imported arrival reads ARRIVED, any other reads
    // Arrival pending.
    AStatus = Imported ? "ARRIVED" : "Arrival pending";
    TPosBillSummary Bill;
    if (ABookings.LoadArrivalBill(BillId, Bill)) {
        // Only a bill whose status is PAID, in any letter case, changes the status. The bill's
        // table name replaces the arrival's even when it is blank.
        if (SameTextIgnoringCase(Bill.Status, "PAID"))
            AStatus = "PAID";
        TableName = Bill.TableName;
    }
    // A blank name keeps the table text chosen earlier.
    if (!TrimText(TableName).empty())
        ATable = TableName;
}

} // namespace

std::array<std::string, 6> BookingRowTexts(const TBookingArrivals &ABookings, const TJson &ABooking)
{
    std::string Status;
    std::string Table;
    StatusAndTable(ABookings, ABooking, Status, Table);
    // Party size shows "0" only when the key is absent. A key present with a null value shows an
    // empty text.
    return {StartsAtText(ABooking),
            Text(ABooking, "type"),
            Text(ABooking, "name"),
            Member(ABooking, "party_size") ? Text(ABooking, "party_size") : "0",
            Status,
            Table};
}

// The lines come in a fixed order: reference and name, e-mail and phone, address, deposit, the
// items heading with its items, then one block per preorder cover.
std::vector<std::string> BookingDetailLines(const TJson &ABooking)
{
    std::vector<std::string> Lines;
    Lines.push_back("Booking " + Text(ABooking, "reference") + " | " + Text(ABooking, "name"));
    Lines.push_back(Text(ABooking, "email") + " | " + Text(ABooking, "phone"));
    Lines.push_back(Text(ABooking, "address"));
    char Deposit[64];
    // The pence are divided by 100 and shown with two decimals, so 1050 gives "10.50". A missing
    // or non-number value gives "0.00".
    std::snprintf(Deposit, sizeof(Deposit), "%.2f", Number(ABooking, "deposit_paid_pence") / 100.0);
    Lines.push_back("Deposit paid: " + std::string(Deposit) + " " +
                    Text(ABooking, "currency_code"));
    Lines.push_back("Preparation items:");
    const TJson *Items = Member(ABooking, "items");
    // An absent, non-array or empty items value gives the single placeholder line.
    if (Items && Items->is_array() && !Items->empty()) {
        for (const auto &Item : *Items)
            Lines.push_back(QuantityText(Number(Item, "quantity")) + " x " + Text(Item, "name"));
    } else {
        Lines.push_back("No items ordered in advance.");
    }
    const TJson *Preorder = Member(ABooking, "preorder");
    // Covers are read only from an object preorder. A non-array covers value adds no lines at all,
    // not even a placeholder.
    const TJson *Covers = Preorder ? Member(*Preorder, "covers") : nullptr;
    if (Covers && Covers->is_array()) {
        int Person = 0;
        for (const auto &Cover : *Covers) {
            // People are numbered from 1 in array order, and each cover item is indented two
            // spaces beneath its person.
            Lines.push_back("Person " + std::to_string(++Person) + " - " +
                            Text(Cover, "cover_type"));
            const TJson *CoverItems = Member(Cover, "items");
            if (CoverItems && CoverItems->is_array())
                for (const auto &Item : *CoverItems)
                    Lines.push_back("  " + Text(Item, "name"));
        }
    }
    return Lines;
}
