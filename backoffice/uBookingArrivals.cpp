/*
 * Keeps a local cache of the back office's bookings for one till identity and site, and turns a
 * booking's arrival into a bill on the till. Sync answers reach ApplySyncAnswer, which records the
 * site and replaces the cache; LoadCached returns that cache sorted by start text. An arrival
 * takes three steps. PrepareArrival validates the booking and reserves an empty bill with a fresh
 * key, CheckInBookingOnline posts that key to the back office, and ImportArrival writes the lines,
 * deposit and totals in one sales transaction once the server reports the arrival. Lookups are
 * scoped by the identity key and site id the store holds.
 */
#include "uBookingArrivals.h"

#include "uBackOfficeHttp.h"
#include "uBackOfficeRequest.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeVerdict.h"
#include "uBookingArrivalsStore.h"
#include "uCatalogLists.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uJsonRead.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStore.h"
#include "uSystem.h"
#include "uTillIdentity.h"

#include <openssl/evp.h>

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

using TJson = nlohmann::ordered_json;

constexpr TDbKind SALES = TDbKind::dbSales;
// These are limits on what a server answer may carry: a larger cache or item list raises.
// MAX_PENCE caps a unit price or deposit in minor units, and a quantity must lie above zero and at
// most MAX_ITEM_QUANTITY.
constexpr size_t MAX_CACHED_BOOKINGS = 5000;
constexpr size_t MAX_BOOKING_ITEMS = 1000;
constexpr int64_t MAX_PENCE = 100000000;
constexpr double MAX_ITEM_QUANTITY = 10000.0;
const char SYNC_PATH[] = "/api/backoffice-sync.php";

// Dumps without indentation. Invalid UTF-8 inside strings is replaced instead of raising, so
// turning a booking back into text for storage does not fail on its encoding.
std::string CompactJson(const TJson &AValue)
{
    return AValue.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

// A member of another type is missing; a real is no whole number, whole or not.
const TJsonLeniency BOOKING_JSON{nullptr, "", false, false, TJsonLeniency::jrRefused, false};

// Anything but a string counts as empty.
std::string TextOf(const TJson &AObject, const char *AKey)
{
    return LenientJsonText(AObject, AKey, "", BOOKING_JSON);
}

// Integers count; anything else gives ADefault.
int64_t WholeOf(const TJson &AObject, const char *AKey, int64_t ADefault)
{
    return LenientJsonInt64(AObject, AKey, ADefault, BOOKING_JSON);
}

// Integers and reals are both accepted and converted to double. A missing key, a non-number, NaN
// or infinity gives false, and the caller treats false as invalid. AValue is written even when it
// turns out non-finite.
bool NumberOf(const TJson &AObject, const char *AKey, double &AValue)
{
    const auto Found = AObject.find(AKey);
    if (Found == AObject.end() || !Found->is_number())
        return false;
    AValue = Found->get<double>();
    return std::isfinite(AValue);
}

void Fail(const std::string &AMessage)
{
    throw EPosError(AMessage);
}

TBookingArrivalsStore Bookings(TStore &AStore)
{
    return AStore.Sales().BookingArrivals();
}

// Commit is reached only when AWrite returns. When AWrite raises, the exception leaves the scope
// before Commit, which is what keeps an arrival's lines, deposit, totals and imported mark
// together.
template <typename TWrite> void AtomicSalesWrite(TStore &AStore, TWrite AWrite)
{
    TDbWriteScope Write(AStore, SALES);
    AWrite();
    Write.Commit();
}

// The line of an item as the import stores it.
struct TBookingLine {
    Currency Quantity;
    Currency UnitPrice;
    double TaxRate = 0.0;
    Currency Total;
    Currency Tax;
};

// Validates one item and works out its line, returning false on any out-of-range value.
// ValidateItems and ImportArrival share it, so both apply the same rules. tax_rate is a fraction
// added to one, so 0.2 divides the total by 1.2. unit_price_pence must be whole, so a real price
// such as 12.5 reads as -1 and is refused.
bool ItemMoney(const TJson &AItem, TBookingLine &ALine)
{
    double Quantity = 0.0;
    double TaxRate = 0.0;
    if (!NumberOf(AItem, "quantity", Quantity) || Quantity <= 0.0 || Quantity > MAX_ITEM_QUANTITY)
        return false;
    if (!NumberOf(AItem, "tax_rate", TaxRate) || TaxRate < 0.0 || TaxRate > 1.0)
        return false;
    const int64_t Pence = WholeOf(AItem, "unit_price_pence", -1);
    if (Pence < 0 || Pence > MAX_PENCE)
        return false;
    ALine.Quantity = Currency::FromDouble(Quantity);
    ALine.UnitPrice = Currency::FromMinorUnits(Pence);
    ALine.TaxRate = TaxRate;
    ALine.Total = RoundToPence(ALine.Quantity.MultipliedBy(ALine.UnitPrice));
    // Net is the total over one plus the rate (four decimals), cut toward zero.
    const Currency Divisor = Currency::FromDouble(1.0 + TaxRate);
    // For example, quantity 2 at 1250 pence with rate 0.2 gives Total 25.00 and Divisor 1.2. Net
    // is then 20.8333 cut toward zero, and Tax is 4.1667, left unrounded for ImportArrival to sum.
    // The 128-bit product stops Total.Raw() times Scale from overflowing before the division.
    const __int128 Net = static_cast<__int128>(ALine.Total.Raw()) * Currency::Scale / Divisor.Raw();
    ALine.Tax = ALine.Total - Currency::FromRaw(static_cast<int64_t>(Net));
    return true;
}

std::string ItemUnavailableMessage(const TJson &AItem)
{
    return "Booking item \"" + TextOf(AItem, "name") + "\" (PLU " + TextOf(AItem, "plu_code") +
           ") is missing or inactive on this till. Sync the catalogue and retry this booking.";
}

// A text party size is shown as given and an integer as its digits. Anything else, such as absent,
// real or null, shows as "0".
std::string PartySizeText(const TJson &ABooking)
{
    const auto Found = ABooking.find("party_size");
    if (Found == ABooking.end())
        return "0";
    if (Found->is_string())
        return Found->get<std::string>();
    return Found->is_number_integer() ? std::to_string(WholeOf(ABooking, "party_size", 0)) : "0";
}

} // namespace

// --- cache and identity ---

void TBookingArrivals::EnsureSchema() const
{
    // The store remembers that the booking tables were made, so the schema step runs once per
    // store. Most entries below call this before touching the booking tables.
    if (FStore.BookingTablesMade())
        return;
    Bookings(FStore).EnsureSchema();
    FStore.NoteBookingTablesMade();
}

// An empty key means no valid identity; PrepareArrival reads an empty key as not signed on.
std::string CurrentBookingIdentityKey(const TTillIdentity &AIdentity)
{
    TTillSyncIdentity Identity;
    if (!AIdentity.GetTillSyncIdentity(Identity))
        return "";
    return CurrentBookingIdentityKey(Identity);
}

// The email is trimmed and lowercased so its case and spacing do not change the key, while the
// account code and machine hash are used as they are. The three are joined with "|", digested with
// MD5, and returned as lowercase hex, two characters per byte, which makes 32 characters.
std::string CurrentBookingIdentityKey(const TTillSyncIdentity &AIdentity)
{
    const std::string Text = LowerText(TrimText(AIdentity.Email)) + "|" + AIdentity.AccountCode +
                             "|" + AIdentity.MachineHash;
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Length = 0;
    if (EVP_Digest(Text.data(), Text.size(), Digest, &Length, EVP_md5(), nullptr) != 1)
        throw EPosError("The booking identity could not be worked out.");
    std::string Hex;
    char Pair[3];
    for (unsigned int Index = 0; Index < Length; ++Index) {
        std::snprintf(Pair, sizeof(Pair), "%02x", Digest[Index]);
        Hex += Pair;
    }
    return Hex;
}

std::string TBookingArrivals::IdentityKey() const
{
    return Bookings(FStore).IdentityKey();
}

// The stored text must parse in full: "42" gives 42, while "42x", an empty text or a value out of
// range gives 0. Callers read 0 as no site.
int64_t TBookingArrivals::BookingSiteId() const
{
    EnsureSchema();
    const std::string Text = Bookings(FStore).SiteIdText();
    try {
        size_t Used = 0;
        const int64_t Value = std::stoll(Text, &Used);
        return Used == Text.size() ? Value : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

std::string TBookingArrivals::CacheUpdatedAt() const
{
    EnsureSchema();
    return Bookings(FStore).LastCacheUpdate();
}

// A changed identity goes through SetSite with site 0, so the cache tied to the old identity is
// reset. The same identity leaves site and cache untouched.
void TBookingArrivals::SetIdentity(const std::string &AIdentity) const
{
    EnsureSchema();
    if (IdentityKey() != AIdentity)
        SetSite(AIdentity, 0);
}

// The reset is skipped only when a row already holds this identity and this site, so repeating
// unchanged values keeps the cached bookings. Any difference goes through ResetCache with the new
// pair.
void TBookingArrivals::SetSite(const std::string &AIdentity, int64_t ASiteId) const
{
    EnsureSchema();
    const bool HasRow = Bookings(FStore).HasIdentityRow();
    if (HasRow && IdentityKey() == AIdentity && BookingSiteId() == ASiteId)
        return;
    Bookings(FStore).ResetCache(AIdentity, ASiteId);
}

// Does nothing without an array, a positive site id or an identity. Otherwise every entry is
// checked before any is written, so one malformed or foreign entry raises before ReplaceCache and
// the previous cache stays. Each entry is stored under its id as compact text.
void TBookingArrivals::StoreCache(const TJson *AData) const
{
    if (!AData || !AData->is_array())
        return;
    const int64_t SiteId = BookingSiteId();
    if (SiteId <= 0 || IdentityKey().empty())
        return;
    if (AData->size() > MAX_CACHED_BOOKINGS)
        Fail("Too many booking cache entries.");
    for (const auto &Booking : *AData) {
        if (!Booking.is_object())
            Fail("Invalid booking cache entry.");
        if (WholeOf(Booking, "id", 0) < 1 || WholeOf(Booking, "customer_id", 0) != SiteId)
            Fail("The booking cache does not belong to this site.");
    }
    std::vector<std::pair<int64_t, std::string>> Cache;
    for (const auto &Booking : *AData)
        Cache.emplace_back(WholeOf(Booking, "id", 0), CompactJson(Booking));
    Bookings(FStore).ReplaceCache(Cache);
}

// Rows whose stored text is not an object are skipped, but a row that fails to parse raises.
// Sorting compares starts_at as text, so it follows time only while every value shares one format.
// A missing starts_at sorts first as empty, and stable_sort keeps the store's order among equal
// texts.
TJson TBookingArrivals::LoadCached() const
{
    EnsureSchema();
    std::vector<std::pair<std::string, TJson>> Rows;
    const std::string Identity = IdentityKey();
    const int64_t SiteId = BookingSiteId();
    for (const std::string &Text : Bookings(FStore).CachedBookingTexts(Identity, SiteId)) {
        TJson Booking = TJson::parse(Text);
        if (Booking.is_object()) {
            std::string StartsAt = TextOf(Booking, "starts_at");
            Rows.emplace_back(std::move(StartsAt), std::move(Booking));
        }
    }
    std::stable_sort(Rows.begin(), Rows.end(), [](const auto &ALeft, const auto &ARight) {
        return ALeft.first < ARight.first;
    });
    TJson Result = TJson::array();
    for (auto &Row : Rows)
        Result.push_back(std::move(Row.second));
    return Result;
}

// A 19-character text with a space at index 10 is taken as date and time in UTC: the space becomes
// T and a Z is added. Any ISO text without an offset is also treated as UTC. The value is returned
// in the machine's local time, and an unreadable text raises.
QDateTime BookingLocalDateTime(const std::string &AValue)
{
    std::string Text = TrimText(AValue);
    if (Text.size() == 19 && Text[10] == ' ') {
        Text[10] = 'T';
        Text += 'Z';
    }
    QDateTime Value = QDateTime::fromString(QString::fromStdString(Text), Qt::ISODateWithMs);
    if (!Value.isValid())
        throw EPosError("\"" + AValue + "\" is not a valid booking time.");
    if (Value.timeSpec() == Qt::LocalTime)
        Value.setTimeSpec(Qt::UTC);
    return Value.toLocalTime();
}

// The key booking_site_customer_id sets the site for the current identity even when its value is
// null, which stores site 0. The cache is replaced only when booking_sync_available is true. A
// failure is stored under booking_cache_last_error instead of reaching the caller, so a site set
// before the failure stays set.
void TBookingArrivals::ApplySyncAnswer(const TJson &AAnswer) const
{
    try {
        const auto Site = AAnswer.find("booking_site_customer_id");
        if (Site != AAnswer.end()) {
            // The site is that of the identity that asked, stored before the request.
            EnsureSchema();
            SetSite(IdentityKey(),
                    Site->is_null() ? 0 : JsonInt64(&AAnswer, "booking_site_customer_id", 0));
        }
        if (JsonBoolean(&AAnswer, "booking_sync_available", false)) {
            const auto Bookings = AAnswer.find("bookings");
            StoreCache(Bookings == AAnswer.end() ? nullptr : &*Bookings);
        }
    } catch (const std::exception &Error) {
        TBackOfficeSettings(FStore).Put("booking_cache_last_error",
                                        BackOfficeErrorText(Error.what()));
    }
}

// Every output is cleared first, so a false return never carries a previous booking.
// ASafeToRelease becomes true only on a refusal with code BOOKING_ARRIVAL_REJECTED and a boolean
// safe_to_release_empty_bill set to true. That is the flag ReleaseRejectedArrival takes.
bool CheckInBookingOnline(const TTillIdentity &AIdentity, const TBackOfficePost &APost,
                          int64_t ABookingId, int32_t ABillId, int32_t ATableId,
                          const std::string &ATableName, const std::string &AArrivalKey,
                          TJson &ABooking, TJson &AArrival, std::string &AError,
                          bool &ASafeToRelease)
{
    ABooking = TJson();
    AArrival = TJson();
    AError.clear();
    ASafeToRelease = false;
    TTillSyncIdentity Identity;
    if (!AIdentity.GetTillSyncIdentity(Identity)) {
        AError = "Checking a booking in needs a valid till identity and an online connection to "
                 "the Back Office.";
        return false;
    }
    try {
        TJson Request = TJson::object();
        Request["action"] = "booking_check_in";
        Request["email"] = Identity.Email;
        Request["account_code"] = Identity.AccountCode;
        Request["machine_hash"] = Identity.MachineHash;
        Request["platform"] = "WINDOWS";
        Request["client_version"] = WindowsBackOfficeClientVersion();
        Request["client_capabilities"] = BuildBackOfficeClientCapabilities();
        Request["booking_id"] = ABookingId;
        Request["arrival_key"] = AArrivalKey;
        Request["local_bill_id"] = ABillId;
        Request["table_id"] = ATableId;
        Request["table_name"] = ATableName;

        std::string Answer;
        std::string TransportError;
        // The check-in posts to the same path as the sync cycle, with action booking_check_in. A
        // transport failure returns its own error text without raising.
        const bool Posted = APost(SYNC_PATH, CompactJson(Request), Answer, TransportError);
        if (!Posted) {
            AError = TransportError;
            return false;
        }
        // An answer that is not JSON raises here and returns as AError with false.
        const TJson Document = TJson::parse(Answer);
        if (!Document.is_object())
            Fail("Invalid booking arrival response.");
        if (!JsonBoolean(&Document, "ok", false)) {
            const auto Code = Document.find("code");
            const auto Safe = Document.find("safe_to_release_empty_bill");
            ASafeToRelease = Code != Document.end() && Code->is_string() &&
                             Code->get<std::string>() == "BOOKING_ARRIVAL_REJECTED" &&
                             Safe != Document.end() && Safe->is_boolean() && Safe->get<bool>();
            const std::string Message = JsonString(&Document, "message", "");
            Fail(Message.empty() ? "The booking arrival was not accepted." : Message);
        }
        const auto Booking = Document.find("booking");
        const auto Arrival = Document.find("arrival");
        if (Booking == Document.end() || !Booking->is_object() || Arrival == Document.end() ||
            !Arrival->is_object())
            Fail("The booking confirmation is incomplete. Retry this booking.");
        // The confirmation must name the booking that was asked about. Its arrival is matched to
        // the reserved bill later, in ImportArrival.
        if (JsonInt64(&*Booking, "id", 0) != ABookingId)
            Fail("The booking confirmation has a different booking number.");
        ABooking = *Booking;
        AArrival = *Arrival;
        return true;
    } catch (const std::exception &Error) {
        AError = Error.what();
        return false;
    }
}

// --- arrival as a bill ---

bool TBookingArrivals::LoadArrival(int64_t ABookingId, int32_t &ABillId, int32_t &ATableId,
                                   std::string &ATableName, std::string &AKey,
                                   bool &AImported) const
{
    // Outputs are reset, so a false return leaves zeros and empty texts; false means no
    // reservation exists for this identity, site and booking. AImported is true only for the exact
    // state text IMPORTED.
    ABillId = 0;
    ATableId = 0;
    ATableName.clear();
    AKey.clear();
    AImported = false;
    EnsureSchema();
    TBookingArrivalRow Arrival;
    const std::string Identity = IdentityKey();
    const int64_t SiteId = BookingSiteId();
    if (!Bookings(FStore).LoadArrival(Identity, SiteId, ABookingId, Arrival))
        return false;
    ABillId = static_cast<int32_t>(Arrival.BillId);
    ATableId = static_cast<int32_t>(Arrival.TableId);
    ATableName = Arrival.TableName;
    AKey = Arrival.ArrivalKey;
    AImported = Arrival.State == "IMPORTED";
    return true;
}

bool TBookingArrivals::LoadArrivalBill(int32_t ABillId, TPosBillSummary &ABill) const
{
    return FStore.Sales().LoadBillSummary(ABillId, ABill);
}

// A non-blank PLU wins, and product_id is then ignored even when the PLU matches nothing. Only an
// id from 1 to INT32_MAX naming an active product counts.
bool TBookingArrivals::ResolveProduct(const TJson &AItem, TPosProduct &AProduct) const
{
    AProduct = TPosProduct();
    int64_t ProductId = 0;
    const std::string Plu = TrimText(TextOf(AItem, "plu_code"));
    if (!Plu.empty())
        ProductId = FStore.Catalog().Lists().ProductIdByPlu(Plu);
    else
        ProductId = WholeOf(AItem, "product_id", 0);
    if (ProductId < 1 || ProductId > INT32_MAX)
        return false;
    return FStore.Catalog().FindProduct(static_cast<int32_t>(ProductId), AProduct) &&
           AProduct.IsActive;
}

// Raises on the first problem found, checking site, then currency with case ignored, then deposit,
// then items. Each item must resolve to an active product and pass ItemMoney. Nothing is written,
// so PrepareArrival can refuse before any bill exists.
void TBookingArrivals::ValidateItems(const TJson &ABooking) const
{
    if (WholeOf(ABooking, "customer_id", 0) != BookingSiteId())
        Fail("This booking belongs to another site. Refresh bookings.");
    if (!SameTextIgnoringCase(TextOf(ABooking, "currency_code"),
                              FStore.Core().LoadPreferences().CurrencyCode))
        Fail("The booking currency differs from this till.");
    const int64_t Deposit = WholeOf(ABooking, "deposit_paid_pence", 0);
    if (Deposit < 0 || Deposit > MAX_PENCE)
        Fail("Invalid booking deposit.");
    const auto Items = ABooking.find("items");
    if (Items == ABooking.end() || !Items->is_array())
        Fail("Booking items are missing. Refresh bookings.");
    if (Items->size() > MAX_BOOKING_ITEMS)
        Fail("Too many booking items.");
    for (const auto &Item : *Items) {
        if (!Item.is_object())
            Fail("Invalid booking item.");
        TPosProduct Product;
        if (!ResolveProduct(Item, Product))
            Fail(ItemUnavailableMessage(Item));
        TBookingLine Line;
        if (!ItemMoney(Item, Line))
            Fail("Invalid booking item price, quantity or tax.");
    }
}

// Reserving is repeatable per booking. When a reservation already exists, its bill and key are
// returned without checking status, items or table again, so a retry after a failed check-in
// reuses the same key. Otherwise a new bill is created and reserved with an uppercase GUID key and
// the booking's compact text.
bool TBookingArrivals::PrepareArrival(const TJson &ABooking, int32_t AUserId,
                                      const std::string &AUserName, int32_t ATableId,
                                      const std::string &ATableName, int32_t &ABillId,
                                      std::string &AKey, std::string &AError) const
{
    ABillId = 0;
    AKey.clear();
    AError.clear();
    try {
        EnsureSchema();
        const int64_t BookingId = WholeOf(ABooking, "id", 0);
        const std::string Identity = IdentityKey();
        const int64_t SiteId = BookingSiteId();
        if (BookingId < 1 || AUserId < 1 || Identity.empty())
            Fail("Sign on and sync bookings before checking in.");
        if (WholeOf(ABooking, "customer_id", 0) != SiteId)
            Fail("This booking belongs to another site.");
        int32_t TableId = 0;
        std::string TableName;
        bool Imported = false;
        if (LoadArrival(BookingId, ABillId, TableId, TableName, AKey, Imported))
            return true;
        ValidateItems(ABooking);
        if (!SameTextIgnoringCase(TextOf(ABooking, "status"), "CONFIRMED"))
            Fail("Only confirmed bookings can arrive.");
        // A positive table must have no open bill; a table id of 0 skips this check.
        if (ATableId > 0 && FStore.Sales().LoadOpenBillByTable(ATableId) != 0)
            Fail("This table already has an open bill. Choose another table.");
        const int32_t BillId = FStore.Sales().CreateBill(AUserId, AUserName, false);
        std::string Key;
        try {
            Key = UpperText(NewStableGuid());
        } catch (const std::exception &) {
            Fail("Could not allocate the booking arrival key.");
        }
        Bookings(FStore).ReserveArrival(
            BillId, ATableId, TextOf(ABooking, "name"),
            "Booking " + TextOf(ABooking, "reference") + " - arrival awaiting confirmation",
            Identity, SiteId, BookingId, Key, ATableName, CompactJson(ABooking));
        ABillId = BillId;
        AKey = Key;
        return true;
    } catch (const std::exception &Error) {
        // Any failure clears the outputs, so a caller never gets a bill id or key alongside an
        // error.
        ABillId = 0;
        AKey.clear();
        AError = Error.what();
        return false;
    }
}

// Runs after the server confirms. The answer's local_bill_id must be the reserved bill and its
// state ARRIVED or PAID. An arrival already imported returns false with no error, so a repeat adds
// no second set of lines, while PAID before import raises. The reserved bill must still be open,
// with no lines and no tenders.
bool TBookingArrivals::ImportArrival(const TJson &ABooking, const TJson &AArrival, int32_t &ABillId,
                                     std::string &AError) const
{
    ABillId = 0;
    AError.clear();
    try {
        const int64_t BookingId = WholeOf(ABooking, "id", 0);
        int32_t TableId = 0;
        std::string TableName;
        std::string Key;
        bool Imported = false;
        if (!LoadArrival(BookingId, ABillId, TableId, TableName, Key, Imported))
            Fail("The local booking arrival reservation is missing.");
        const int32_t BillId = ABillId;
        if (WholeOf(AArrival, "local_bill_id", 0) != BillId)
            Fail("This booking was assigned to another bill.");
        const std::string State = TextOf(AArrival, "state");
        if (!SameTextIgnoringCase(State, "ARRIVED") && !SameTextIgnoringCase(State, "PAID"))
            Fail("The booking arrival has not been confirmed.");
        const int64_t SiteId = BookingSiteId();
        if (WholeOf(ABooking, "customer_id", 0) != SiteId)
            Fail("The booking response belongs to another site.");
        if (Imported)
            return false;
        if (SameTextIgnoringCase(State, "PAID"))
            Fail("This booking is already marked paid. Check its original bill.");
        ValidateItems(ABooking);
        TPosBillSummary Bill;
        if (!FStore.Sales().LoadBillSummary(BillId, Bill) ||
            !SameTextIgnoringCase(Bill.Status, "OPEN"))
            Fail("The pending booking bill is no longer open.");
        if (FStore.Sales().BillHasLines(BillId) || !FStore.Sales().LoadBillTenders(BillId).empty())
            Fail("The pending booking bill contains other entries. It was not overwritten.");

        const Currency Deposit =
            Currency::FromMinorUnits(WholeOf(ABooking, "deposit_paid_pence", 0));
        const std::string Identity = IdentityKey();
        AtomicSalesWrite(FStore, [&] {
            Currency Total;
            Currency ExactTax;
            // Each item is resolved and priced again inside the write, since the catalogue may
            // have changed after ValidateItems. A failure raises out of AtomicSalesWrite before
            // its commit. A name given on the item is used; otherwise the product's name is.
            for (const auto &Item : ABooking["items"]) {
                TPosProduct Product;
                TBookingLine Line;
                if (!ResolveProduct(Item, Product))
                    Fail("A booking product became unavailable. Retry after syncing.");
                if (!ItemMoney(Item, Line))
                    Fail("Invalid booking item price, quantity or tax.");
                const auto Name = Item.find("name");
                Bookings(FStore).AddBillLineInWrite(
                    BillId, Product.Id, Name != Item.end() ? TextOf(Item, "name") : Product.Name,
                    Line.Quantity.ToDouble(), Line.UnitPrice, Line.TaxRate, Line.Total);
                Total += Line.Total;
                ExactTax += Line.Tax;
            }
            // Line taxes are summed unrounded and rounded once. Three lines of 4.1667 give
            // 12.5001, stored as 12.50, where rounding each line first would give 12.51. Net is
            // Total minus this tax, so net plus tax equals the total.
            const Currency Tax = RoundToPence(ExactTax);
            // Only a positive deposit becomes a tender, referenced as site id, a colon and booking
            // id.
            if (Deposit > Currency())
                Bookings(FStore).AddDepositTenderInWrite(
                    BillId, Deposit, std::to_string(SiteId) + ":" + std::to_string(BookingId));
            Bookings(FStore).SetBillTotalsInWrite(
                BillId, Total - Tax, Tax, Total, TextOf(ABooking, "name"),
                "Booking " + TextOf(ABooking, "reference") + " | " + TextOf(ABooking, "starts_at") +
                    " | " + PartySizeText(ABooking) + " people");
            Bookings(FStore).MarkArrivalImportedInWrite(CompactJson(ABooking), Identity, SiteId,
                                                        BookingId);
        });
        return true;
    } catch (const std::exception &Error) {
        AError = Error.what();
        return false;
    }
}

// Releases only on the server's word that the arrival is unclaimed, and never once the arrival is
// imported. Whether the bill can be released is left to ReleaseEmptyArrival, whose result is
// returned.
bool TBookingArrivals::ReleaseRejectedArrival(int64_t ABookingId,
                                              bool AServerConfirmedUnclaimed) const
{
    if (!AServerConfirmedUnclaimed)
        return false;
    int32_t BillId = 0;
    int32_t TableId = 0;
    std::string TableName;
    std::string Key;
    bool Imported = false;
    if (!LoadArrival(ABookingId, BillId, TableId, TableName, Key, Imported) || Imported)
        return false;
    const std::string Identity = IdentityKey();
    const int64_t SiteId = BookingSiteId();
    const bool Released =
        Bookings(FStore).ReleaseEmptyArrival(BillId, Identity, SiteId, ABookingId);
    return Released;
}

void TBookingArrivals::RecordArrivalError(int64_t ABookingId, const std::string &AError) const
{
    EnsureSchema();
    const std::string Identity = IdentityKey();
    const int64_t SiteId = BookingSiteId();
    // The message is cut by Utf8Truncate to BACKOFFICE_ERROR_BYTES before it is stored against
    // this identity, site and booking.
    Bookings(FStore).RecordArrivalError(Utf8Truncate(AError, BACKOFFICE_ERROR_BYTES), Identity,
                                        SiteId, ABookingId);
}
