#include "uTlsFileCheck.h"

#include "uBackOfficeHttp.h"
#include "uFileFaults.h"
#include "uMoneyText.h"
#include "uPosError.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace {

struct TCertificateFree {
    void operator()(X509 *ACertificate) const { X509_free(ACertificate); }
};
struct TKeyFree {
    void operator()(EVP_PKEY *AKey) const { EVP_PKEY_free(AKey); }
};

// One of the two files as the option named it, and what it holds.
class TPemFile {
public:
    TPemFile(std::string AOption, std::string APath)
        : FOption(std::move(AOption)), FPath(std::move(APath))
    {
        Read();
        FCertificate.reset(ReadPem<X509>(PEM_read_bio_X509));
        FKey.reset(ReadPem<EVP_PKEY>(PEM_read_bio_PrivateKey));
        ERR_clear_error();
    }
    ~TPemFile() { OPENSSL_cleanse(FText.data(), FText.size()); }
    TPemFile(const TPemFile &) = delete;
    TPemFile &operator=(const TPemFile &) = delete;

    const std::string &Path() const { return FPath; }
    X509 *Certificate() const { return FCertificate.get(); }
    EVP_PKEY *Key() const { return FKey.get(); }
    // A key was there, but sealed with a passphrase the service has not got.
    bool Sealed() const { return FSealed; }
    // "The file given as --key, /etc/zelko/server.key," to begin a sentence with.
    std::string Named() const { return "The file given as " + FOption + ", " + FPath + ","; }

private:
    void Read()
    {
        if (const int Error = ReadWholeFile(FPath, FText); Error != 0)
            throw EPosError(FileReadFailure(Named(), Error));
    }
    // The first PEM block of the kind in the file; others before it are passed over.
    template <typename TObject>
    TObject *ReadPem(TObject *(*AReader)(BIO *, TObject **, pem_password_cb *, void *))
    {
        BIO *Memory = BIO_new_mem_buf(FText.data(), static_cast<int>(FText.size()));
        if (!Memory)
            return nullptr;
        TObject *Object = AReader(Memory, nullptr, &TPemFile::NoPassphrase, &FSealed);
        BIO_free(Memory);
        return Object;
    }
    // A service asks no one for a passphrase.
    static int NoPassphrase(char *, int, int, void *ASealed)
    {
        *static_cast<bool *>(ASealed) = true;
        return -1;
    }

    std::string FOption;
    std::string FPath;
    std::string FText;
    std::unique_ptr<X509, TCertificateFree> FCertificate;
    std::unique_ptr<EVP_PKEY, TKeyFree> FKey;
    bool FSealed = false;
};

// "2031-05-01 09:30:00 UTC".
std::string UtcText(const ASN1_TIME *ATime)
{
    std::tm Parts{};
    if (ASN1_TIME_to_tm(ATime, &Parts) != 1)
        return "an unreadable date";
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S UTC", &Parts);
    return Text;
}

// Whether a name from the certificate names the tills' host as their TLS client (libcurl 7.88)
// matches names: letters in either case, a dot at the end dropped, and "*" only as the whole
// first label of a name with two dots or more, standing for one label. OpenSSL's own check takes
// "back*" as well, and no dot at the end.
bool NamesBackOfficeHost(std::string AName)
{
    const std::string Host = BACKOFFICE_HOST;
    if (!AName.empty() && AName.back() == '.')
        AName.pop_back();
    if (AName.size() > 2 && AName.compare(0, 2, "*.") == 0 &&
        AName.find('.', 2) != std::string::npos)
        return SameTextIgnoringCase(AName.substr(1), Host.substr(Host.find('.')));
    return SameTextIgnoringCase(AName, Host);
}

std::string AsnText(const ASN1_STRING *AText)
{
    return std::string(reinterpret_cast<const char *>(ASN1_STRING_get0_data(AText)),
                       static_cast<size_t>(ASN1_STRING_length(AText)));
}

// The subject's last common name, the one the tills' client reads; empty when there is none or
// it is not text.
std::string LastCommonName(X509 *ACertificate)
{
    const X509_NAME *Subject = X509_get_subject_name(ACertificate);
    int Last = -1;
    for (int Found; (Found = X509_NAME_get_index_by_NID(Subject, NID_commonName, Last)) >= 0;)
        Last = Found;
    if (Last < 0)
        return "";
    unsigned char *Text = nullptr;
    const int Length =
        ASN1_STRING_to_UTF8(&Text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(Subject, Last)));
    std::string Name;
    if (Length > 0 && Text)
        Name.assign(reinterpret_cast<const char *>(Text), static_cast<size_t>(Length));
    OPENSSL_free(Text);
    return Name;
}

// Whether the tills' TLS client takes the certificate for their host: by a DNS name among its
// alternative names or, only when these hold no DNS name and no IP address, by its subject's
// name. ASubjectPassedOver: the subject names the host, but the alternative names keep a till
// from reading it.
bool TillsTakeForHost(X509 *ACertificate, bool &ASubjectPassedOver)
{
    auto *Names = static_cast<GENERAL_NAMES *>(
        X509_get_ext_d2i(ACertificate, NID_subject_alt_name, nullptr, nullptr));
    bool Named = false;
    bool DnsOrAddress = false;
    for (int Index = 0; Names && Index < sk_GENERAL_NAME_num(Names); ++Index) {
        const GENERAL_NAME *Name = sk_GENERAL_NAME_value(Names, Index);
        DnsOrAddress = DnsOrAddress || Name->type == GEN_DNS || Name->type == GEN_IPADD;
        Named = Named || (Name->type == GEN_DNS && NamesBackOfficeHost(AsnText(Name->d.dNSName)));
    }
    GENERAL_NAMES_free(Names);
    ERR_clear_error();
    const bool BySubject = NamesBackOfficeHost(LastCommonName(ACertificate));
    ASubjectPassedOver = !Named && DnsOrAddress && BySubject;
    return Named || (!DnsOrAddress && BySubject);
}

} // namespace

void CheckTlsFiles(const std::string &ACertificateFile, const std::string &AKeyFile)
{
    const TPemFile Certificate("--cert", ACertificateFile);
    const TPemFile Key("--key", AKeyFile);
    if (!Certificate.Certificate() && Certificate.Key() && Key.Certificate() && !Key.Key())
        throw EPosError("The files given as --cert and --key are swapped: " + Certificate.Path() +
                        " holds a private key and " + Key.Path() + " a certificate.");
    if (!Certificate.Certificate())
        throw EPosError(Certificate.Named() +
                        (Certificate.Key()
                             ? " holds a private key, not a certificate."
                             : " holds neither a certificate nor a private key in PEM form."));
    if (!Key.Key()) {
        if (Key.Sealed())
            throw EPosError(Key.Named() + " holds a private key sealed with a passphrase; the "
                                          "service needs the key without one.");
        throw EPosError(Key.Named() +
                        (Key.Certificate()
                             ? " holds a certificate, not a private key."
                             : " holds neither a certificate nor a private key in PEM form."));
    }
    const int Matches = X509_check_private_key(Certificate.Certificate(), Key.Key());
    ERR_clear_error();
    if (Matches != 1)
        throw EPosError("The private key in " + Key.Path() +
                        " (--key) is not the key of the certificate in " + Certificate.Path() +
                        " (--cert).");
    // A till refuses each of these at its handshake, and can say no more than that.
    X509 *Taken = Certificate.Certificate();
    const std::string Where = "The certificate in " + Certificate.Path() + " (--cert)";
    if (X509_cmp_current_time(X509_get0_notAfter(Taken)) <= 0)
        throw EPosError(Where + " expired on " + UtcText(X509_get0_notAfter(Taken)) +
                        ": no till takes it.");
    if (X509_cmp_current_time(X509_get0_notBefore(Taken)) >= 0)
        throw EPosError(Where + " is not valid until " + UtcText(X509_get0_notBefore(Taken)) +
                        ": no till takes it before then.");
    if (bool SubjectPassedOver = false; !TillsTakeForHost(Taken, SubjectPassedOver))
        throw EPosError(Where + " does not name " + BACKOFFICE_HOST +
                        ", the name the tills connect to" +
                        (SubjectPassedOver ? " among its alternative names (a till reads the "
                                             "subject's name only when these hold no DNS name "
                                             "or IP address)"
                                           : "") +
                        ": no till takes it.");
}
