/*
 * Keeps one JSON record per user that is tied to this computer by an HMAC of its machine id, and
 * reads or rewrites the whole record on every call. Readers go through LoadOwnRecord, which gives
 * nothing for a record holding another machine hash or a sealed code that does not open. Writers
 * go through OwnOrFreshRecord, change their own fields and pass the record to SaveRecord, which
 * seals the account code again each time. Apart from the machine-id path, no state is kept between
 * calls, so a record changed on disk is seen at the next call.
 */
#include "uTillIdentity.h"

#include "uMoneyText.h"
#include "uPosError.h"
#include "uSecretProtection.h"
#include "uSystem.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

const char RECORD_FILE[] = "till-identity.json";
const char CODE_SECRET_NAME[] = "till_identity.account_code";
// Keeps the hash apart from any other use of the machine id.
const char HASH_LABEL[] = "zelko-epos till identity v1";
const char SAVE_FAILED[] = "The till identity could not be saved.";
constexpr size_t MAX_LOCATION_BYTES = 160;

// The record as held in memory; AccountCode is the opened code, which exists only sealed in the
// file.
struct TRecord {
    std::string Email;
    std::string AccountCode; // opened
    std::string MachineHash;
    std::string LocationName;
};

std::string Text(const nlohmann::json &AObject, const char *AKey)
{
    // A missing member or one that is not a string gives the empty text, so a damaged field reads
    // as absent instead of throwing.
    const auto Found = AObject.find(AKey);
    return Found != AObject.end() && Found->is_string() ? Found->get<std::string>() : std::string();
}

// The record of the computer whose machine hash is AHash, or false for none, another
// computer's, or one that does not open.
bool LoadOwnRecord(const std::string &AHash, TRecord &ARecord)
{
    // Cleared first so that a false return always leaves ARecord empty.
    ARecord = TRecord();
    std::string Stored;
    if (AHash.empty() || !ReadPrivateConfigFile(RECORD_FILE, Stored))
        return false;
    // Parsed with exceptions off: bad JSON yields a discarded value, which the object test then
    // refuses.
    const nlohmann::json Document = nlohmann::json::parse(Stored, nullptr, false);
    if (!Document.is_object())
        return false;
    TRecord Record;
    Record.Email = Text(Document, "email");
    Record.MachineHash = Text(Document, "machine_hash");
    Record.LocationName = Text(Document, "location_name");
    // Compared ignoring case, so a hash written in upper case still matches the lower-case one
    // that TillMachineHash makes.
    if (!SameTextIgnoringCase(Record.MachineHash, AHash))
        return false;
    // An empty code is allowed, so a record that holds only the location still loads.
    const std::string Sealed = Text(Document, "account_code");
    // A code stored in clear is not taken: the record would have been written by hand.
    if (!Sealed.empty() && (!IsProtectedSecret(Sealed) ||
                            !UnprotectSecret(Sealed, CODE_SECRET_NAME, Record.AccountCode)))
        return false;
    ARecord = std::move(Record);
    return true;
}

void SaveRecord(const TRecord &ARecord)
{
    // ordered_json keeps the members in this order in the file. The code is sealed again on every
    // save, even when only the location changed.
    const nlohmann::ordered_json Document = {
        {"email", ARecord.Email},
        {"account_code", ProtectSecret(ARecord.AccountCode, CODE_SECRET_NAME)},
        {"machine_hash", ARecord.MachineHash},
        {"location_name", ARecord.LocationName}};
    std::string Text;
    try {
        // With the default error handler, dump throws when a string is not valid UTF-8.
        Text = Document.dump();
    } catch (const nlohmann::json::exception &) {
        // Text that is not UTF-8 cannot go into the record.
        throw EPosError(SAVE_FAILED);
    }
    WritePrivateConfigFile(RECORD_FILE, Text, SAVE_FAILED);
}

// The record of the computer whose machine hash is AHash, or a fresh one for it when there is
// none.
TRecord OwnOrFreshRecord(const std::string &AHash)
{
    TRecord Record;
    // A record of another computer is not loaded, so this fresh record replaces it, and that
    // record's e-mail, code and location are gone at the next save.
    if (LoadOwnRecord(AHash, Record))
        return Record;
    Record.MachineHash = AHash;
    // Checked here so that nothing is ever written under an empty hash.
    if (Record.MachineHash.empty())
        throw EPosError("This computer has no machine id, so it cannot hold a till identity.");
    return Record;
}

} // namespace

TTillIdentity::TTillIdentity(std::string AMachineIdPath) : FMachineIdPath(std::move(AMachineIdPath))
{
}

std::string TTillIdentity::TillMachineHash() const
{
    // Read byte for byte and then trimmed, so a trailing newline in the file does not change the
    // hash.
    std::ifstream File(FMachineIdPath, std::ios::binary);
    if (!File)
        return std::string();
    std::string MachineId((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    MachineId = TrimText(MachineId);
    if (MachineId.empty())
        return std::string();
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Length = 0;
    // The machine id is the HMAC key and the fixed label is the message; sizeof less one leaves
    // out the terminating zero. SHA-256 gives 32 bytes, so the hex text is 64 characters long.
    const bool Made = HMAC(EVP_sha256(), MachineId.data(), static_cast<int>(MachineId.size()),
                           reinterpret_cast<const unsigned char *>(HASH_LABEL),
                           sizeof(HASH_LABEL) - 1, Digest, &Length) != nullptr;
    // The raw id is wiped once it is hashed, whether or not the HMAC succeeded.
    OPENSSL_cleanse(MachineId.data(), MachineId.size());
    if (!Made)
        return std::string();
    static const char DIGITS[] = "0123456789abcdef";
    std::string Hex;
    for (unsigned int Index = 0; Index < Length; ++Index) {
        // High nibble first: a byte 0xA5 becomes "a5".
        Hex += DIGITS[Digest[Index] >> 4];
        Hex += DIGITS[Digest[Index] & 0x0F];
    }
    return Hex;
}

bool TTillIdentity::GetTillSyncIdentity(TTillSyncIdentity &AIdentity) const
{
    AIdentity = TTillSyncIdentity();
    TRecord Record;
    try {
        // Any std::exception raised while reading or opening the record counts as no identity.
        if (!LoadOwnRecord(TillMachineHash(), Record))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    // Only the e-mail and the code must be non-blank; the location is copied as stored, whether
    // empty or not.
    if (TrimText(Record.Email).empty() || TrimText(Record.AccountCode).empty())
        return false;
    AIdentity.Email = Record.Email;
    AIdentity.AccountCode = Record.AccountCode;
    AIdentity.MachineHash = Record.MachineHash;
    AIdentity.MachineName = ZelkoEposMachineName();
    AIdentity.LocationName = Record.LocationName;
    return true;
}

std::string ZelkoEposMachineName()
{
    // COMPUTERNAME comes first, then the host name; the fixed text is returned only when both are
    // blank.
    const std::string Name = TrimText(EnvironmentVariable("COMPUTERNAME"));
    if (!Name.empty())
        return Name;
    const std::string Host = TrimText(HostName());
    return Host.empty() ? std::string("Windows till") : Host;
}

std::string TTillIdentity::GetTillLocation() const
{
    TRecord Record;
    try {
        // A missing, foreign or unopenable record, or any std::exception raised while reading it,
        // gives the empty text.
        return LoadOwnRecord(TillMachineHash(), Record) ? Record.LocationName : std::string();
    } catch (const std::exception &) {
        return std::string();
    }
}

void TTillIdentity::SetTillLocation(const std::string &ALocationName) const
{
    // Loads this computer's record so that the e-mail and code are kept; throws before any write
    // when there is no machine hash.
    TRecord Record = OwnOrFreshRecord(TillMachineHash());
    // Trimmed first, then cut to at most MAX_LOCATION_BYTES bytes by Utf8Truncate.
    Record.LocationName = Utf8Truncate(TrimText(ALocationName), MAX_LOCATION_BYTES);
    SaveRecord(Record);
}

void TTillIdentity::SetTillSyncAccount(const std::string &AEmail,
                                       const std::string &AAccountCode) const
{
    // The e-mail and code are stored as given; the command-line tool trims the e-mail and checks
    // and lower-cases the code before it calls this.
    TRecord Record = OwnOrFreshRecord(TillMachineHash());
    Record.Email = AEmail;
    Record.AccountCode = AAccountCode;
    SaveRecord(Record);
}
