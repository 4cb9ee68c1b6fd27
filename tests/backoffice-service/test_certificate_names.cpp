// serve's check of the certificate's name beside the till's own TLS client: serve takes each
// certificate a till takes, and refuses each one every till refuses.
#include "uBackOfficeHttp.h"
#include "uPosError.h"
#include "uSumUpFake.h"
#include "uTestCertificates.h"
#include "uTestSupport.h"
#include "uTlsFileCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BackOfficeCertificateNames, ServeTakesExactlyTheCertificatesATillTakes)
{
    // The expected message is built from the same host the tills connect to, so each refusal text
    // below names that host.
    const std::string Host = BACKOFFICE_HOST;
    // NotNamed and SubjectPassedOver are the wording the check puts after "The certificate in FILE
    // (--cert) ". SubjectPassedOver is for a subject that names the host while its alternative
    // names hold some other DNS name or IP address.
    const std::string NotNamed = "does not name " + Host + ", the name the tills connect to";
    const std::string SubjectPassedOver =
        NotNamed + " among its alternative names (a till reads the subject's name only when "
                   "these hold no DNS name or IP address)";
    // CommonNames may hold zero, one or two subject names. AltNames is a comma-separated list of
    // typed entries such as "DNS:" or "IP:", empty for none.
    const struct {
        const char *Certificate;
        std::vector<std::string> CommonNames;
        std::string AltNames;
        std::string Refusal; // empty: taken
    } Cases[] = {
        {"the README's", {Host}, "DNS:" + Host, ""},
        {"a wildcard", {"Shop back office"}, "DNS:*.zelko-epos.com", ""},
        {"the subject alone", {Host}, "", ""},
        {"capitals", {"Shop back office"}, "DNS:BackOffice.Zelko-EPOS.com", ""},
        {"capitals in the subject alone", {"BACKOFFICE.ZELKO-EPOS.COM"}, "", ""},
        {"the host among other names",
         {"Shop"},
         "IP:192.0.2.10, DNS:www.zelko-epos.com, DNS:" + Host,
         ""},
        // Only DNS names and IP addresses keep a till from the subject.
        {"an e-mail address beside the subject", {Host}, "email:it@zelko-epos.com", ""},
        {"the last of two common names", {"other.example.com", Host}, "", ""},
        // The till's libcurl drops a dot at the end of the certificate's name.
        {"a name with a dot at its end", {"Shop"}, "DNS:" + Host + ".", ""},
        {"a wildcard with a dot at its end", {"Shop"}, "DNS:*.zelko-epos.com.", ""},
        {"an IP address beside the subject", {Host}, "IP:192.0.2.10", SubjectPassedOver},
        {"another DNS name beside the subject",
         {Host},
         "DNS:www.zelko-epos.com",
         SubjectPassedOver},
        {"the first of two common names", {Host, "other.example.com"}, "", NotNamed},
        {"a wildcard within a label", {"Shop"}, "DNS:back*.zelko-epos.com", NotNamed},
        {"a wildcard over the last two labels", {"Shop"}, "DNS:*.com", NotNamed},
        {"a wildcard one label down", {"Shop"}, "DNS:*.backoffice.zelko-epos.com", NotNamed},
        {"another name", {"other.example.com"}, "DNS:other.example.com", NotNamed},
        {"no name", {}, "", NotNamed},
    };
    // Every case's key and certificate go into this one directory, which exists for the whole
    // loop.
    TTempDir Dir;
    int Number = 0;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Certificate);
        const TTestServerCertificate &Certificate =
            TestNamedCertificate(Case.CommonNames, Case.AltNames);
        // The counter gives each case its own file stem, so the third case writes "3.pem" and
        // "3.key" under Dir.Path() and never reads another case's files.
        const std::string File = Dir.Path() + std::to_string(++Number);
        WriteFileText(File + ".pem", Certificate.CertificatePem);
        WriteFileText(File + ".key", Certificate.KeyPem);
        // Refusal stays empty when CheckTlsFiles returns normally; only EPosError is caught, so
        // any other exception fails the test.
        std::string Refusal;
        try {
            CheckTlsFiles(File + ".pem", File + ".key");
        } catch (const EPosError &Error) {
            Refusal = Error.what();
        }
        // The whole message is compared, including the .pem path and the "(--cert)" option name,
        // so a change in wording or path fails here too.
        EXPECT_EQ(Refusal, Case.Refusal.empty() ? ""
                                                : "The certificate in " + File + ".pem (--cert) " +
                                                      Case.Refusal + ": no till takes it.");

        // The fake service presents the same certificate and the post goes through the back-office
        // client route. The post must succeed exactly when the file check took the certificate,
        // which ties the check to the client.
        TSumUpFakeService Server(Certificate);
        std::string Answer;
        std::string Error;
        const bool Answered =
            BackOfficeRoutePost(Server.Route())("/api/backoffice-sync.php", "{}", Answer, Error);
        // LastBackOfficePostCause is streamed so a mismatch shows why the post failed or passed.
        EXPECT_EQ(Answered, Case.Refusal.empty()) << LastBackOfficePostCause();
    }
}

} // namespace
