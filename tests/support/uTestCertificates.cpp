/*
 * Makes throw-away P-256 certificates with OpenSSL. Issue builds either a self-signed authority or
 * a server certificate signed by one, and Pem and KeyPem turn certificates and keys into PEM text.
 * One lazily built cache holds the two authorities and a map of server certificates keyed by
 * common names, alternative names, authority and validity. Each distinct request is issued once,
 * and the same reference is returned for it afterwards. Nothing removes map entries, so the raw
 * pointers in a TTestServerCertificate stay valid while the program runs.
 */
#include "uTestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// These deleters let unique_ptr release OpenSSL objects through their own free functions.
struct TKeyFree {
    void operator()(EVP_PKEY *AKey) const { EVP_PKEY_free(AKey); }
};
struct TCertificateFree {
    void operator()(X509 *ACertificate) const { X509_free(ACertificate); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCertificate = std::unique_ptr<X509, TCertificateFree>;

// Owns a key and its certificate together; a cached TTestServerCertificate points into them.
struct TIssued {
    TKey Key;
    TCertificate Certificate;
};

// Turns any failed step into a runtime_error that names what failed.
void Require(bool AOk, const char *AWhat)
{
    if (!AOk)
        throw std::runtime_error(std::string("The test certificates could not be made: ") + AWhat);
}

// The context carries the issuer and the subject, so values such as "hash" and "keyid" can be
// computed from their keys; no configuration database is used. Failing to build or add the
// extension throws with the value text as the reason.
void AddExtension(X509 *ACertificate, X509 *AIssuer, int ANid, const char *AValue)
{
    X509V3_CTX Context;
    X509V3_set_ctx_nodb(&Context);
    X509V3_set_ctx(&Context, AIssuer, ACertificate, nullptr, nullptr, 0);
    X509_EXTENSION *Extension = X509V3_EXT_nconf_nid(nullptr, &Context, ANid, AValue);
    Require(Extension && X509_add_ext(ACertificate, Extension, -1) == 1, AValue);
    X509_EXTENSION_free(Extension);
}

// A certificate authority (AIssuer null) or a server certificate signed by AIssuer with the
// alternative names AAltNames (none when empty); its subject holds ACommonNames in order. Valid
// from an hour ago for a week, or over AValidity when it is given.
TIssued Issue(const std::vector<std::string> &ACommonNames, const TIssued *AIssuer,
              const std::string &AAltNames, const TTestValidity &AValidity = {})
{
    TIssued Result;
    Result.Key.reset(EVP_EC_gen("P-256"));
    Result.Certificate.reset(X509_new());
    X509 *Certificate = Result.Certificate.get();
    Require(Result.Key && Certificate, "key");
    // Version value 2 is X.509 v3, which is needed for extensions.
    X509_set_version(Certificate, 2);
    unsigned char Serial[8];
    RAND_bytes(Serial, sizeof Serial);
    // Clearing the top bit keeps the 8 random bytes a positive ASN.1 integer.
    Serial[0] &= 0x7F;
    BIGNUM *Number = BN_bin2bn(Serial, sizeof Serial, nullptr);
    BN_to_ASN1_INTEGER(Number, X509_get_serialNumber(Certificate));
    BN_free(Number);
    // With From 0, notBefore is set 3600 s before now and notAfter 7*24*3600 = 604800 s (a week)
    // after now. Otherwise both times are taken as given, and Until is not checked against From.
    if (AValidity.From == 0) {
        X509_gmtime_adj(X509_getm_notBefore(Certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(Certificate), 7 * 24 * 3600);
    } else {
        ASN1_TIME_set(X509_getm_notBefore(Certificate), AValidity.From);
        ASN1_TIME_set(X509_getm_notAfter(Certificate), AValidity.Until);
    }
    X509_set_pubkey(Certificate, Result.Key.get());
    X509_NAME *Name = X509_get_subject_name(Certificate);
    for (const std::string &CommonName : ACommonNames)
        X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(CommonName.c_str()), -1,
                                   -1, 0);
    // An authority is self-signed, so its own subject becomes the issuer name and its own key
    // signs it (see SigningKey below).
    X509 *Issuer = AIssuer ? AIssuer->Certificate.get() : Certificate;
    X509_set_issuer_name(Certificate, X509_get_subject_name(Issuer));
    if (!AIssuer) {
        AddExtension(Certificate, Issuer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(Certificate, Issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(Certificate, Issuer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(Certificate, Issuer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(Certificate, Issuer, NID_key_usage, "critical,digitalSignature");
        AddExtension(Certificate, Issuer, NID_ext_key_usage, "serverAuth");
        // With empty alternative names no subject-alt-name extension is added, so only the common
        // names identify the server.
        if (!AAltNames.empty())
            AddExtension(Certificate, Issuer, NID_subject_alt_name, AAltNames.c_str());
        AddExtension(Certificate, Issuer, NID_subject_key_identifier, "hash");
        AddExtension(Certificate, Issuer, NID_authority_key_identifier, "keyid");
    }
    EVP_PKEY *SigningKey = AIssuer ? AIssuer->Key.get() : Result.Key.get();
    // Signing covers every field set above, so any field changed later would need a new signature.
    Require(X509_sign(Certificate, SigningKey, EVP_sha256()) > 0, "signature");
    return Result;
}

std::string Pem(X509 *ACertificate)
{
    BIO *Memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(Memory, ACertificate);
    char *Data = nullptr;
    // The BIO's data pointer is only valid until BIO_free, so the text is copied out first.
    const long Length = BIO_get_mem_data(Memory, &Data);
    std::string Text(Data, static_cast<size_t>(Length));
    BIO_free(Memory);
    return Text;
}

std::string KeyPem(EVP_PKEY *AKey)
{
    BIO *Memory = BIO_new(BIO_s_mem());
    // The private key is written unencrypted: no cipher and no passphrase.
    PEM_write_bio_PrivateKey(Memory, AKey, nullptr, nullptr, 0, nullptr, nullptr);
    char *Data = nullptr;
    const long Length = BIO_get_mem_data(Memory, &Data);
    std::string Text(Data, static_cast<size_t>(Length));
    BIO_free(Memory);
    return Text;
}

// Members are initialised in declaration order, so both authorities are issued when the cache is
// first built.
struct TCache {
    std::mutex Lock;
    TIssued Trusted = Issue({"Zelko Test Authority"}, nullptr, "");
    TIssued Other = Issue({"Unknown Test Authority"}, nullptr, "");
    std::map<std::tuple<std::vector<std::string>, std::string, TTestAuthority, time_t, time_t>,
             std::pair<TIssued, std::unique_ptr<TTestServerCertificate>>>
        Servers;
};

TCache &Cache()
{
    // A function-local static is built once on first call; C++11 makes that initialisation
    // thread-safe.
    static TCache Made;
    return Made;
}

// The cached certificate for these names, issued at its first use.
const TTestServerCertificate &CachedCertificate(const std::vector<std::string> &ACommonNames,
                                                const std::string &AAltNames,
                                                TTestAuthority AAuthority,
                                                const TTestValidity &AValidity)
{
    TCache &Made = Cache();
    std::lock_guard<std::mutex> Guard(Made.Lock);
    // operator[] inserts an empty entry on first lookup, and a null second marks it as not yet
    // issued. Validity is part of the key, so the same host with other times gets a separate
    // certificate.
    auto &Entry =
        Made.Servers[{ACommonNames, AAltNames, AAuthority, AValidity.From, AValidity.Until}];
    // If Issue throws, the entry keeps a null second, and the next call tries again.
    if (!Entry.second) {
        Entry.first = Issue(ACommonNames,
                            AAuthority == TTestAuthority::taTrusted ? &Made.Trusted : &Made.Other,
                            AAltNames, AValidity);
        auto Server = std::make_unique<TTestServerCertificate>();
        // These pointers stay valid because std::map nodes never move.
        Server->Certificate = Entry.first.Certificate.get();
        Server->Key = Entry.first.Key.get();
        Server->CertificatePem = Pem(Server->Certificate);
        Server->KeyPem = KeyPem(Server->Key);
        Entry.second = std::move(Server);
    }
    return *Entry.second;
}

} // namespace

std::string TestAuthorityPem(TTestAuthority AAuthority)
{
    TCache &Made = Cache();
    // The authorities are read without the lock; they are only written while the cache is being
    // built.
    return Pem(
        (AAuthority == TTestAuthority::taTrusted ? Made.Trusted : Made.Other).Certificate.get());
}

const TTestServerCertificate &TestServerCertificate(const std::string &AHost,
                                                    TTestAuthority AAuthority,
                                                    const TTestValidity &AValidity)
{
    // The host becomes both the single common name and a DNS alternative name, e.g. "a.test" gives
    // CN a.test and "DNS:a.test".
    return CachedCertificate({AHost}, "DNS:" + AHost, AAuthority, AValidity);
}

const TTestServerCertificate &TestNamedCertificate(const std::vector<std::string> &ACommonNames,
                                                   const std::string &AAltNames)
{
    // Always the trusted authority with the default validity window.
    return CachedCertificate(ACommonNames, AAltNames, TTestAuthority::taTrusted, {});
}
