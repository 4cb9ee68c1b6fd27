// Throw-away certificate authorities and server certificates for the HTTPS stand-ins, made
// once per test program: one authority that test routes trust, one they do not.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include <openssl/types.h>

enum class TTestAuthority { taTrusted, taOther };

struct TTestServerCertificate {
    X509 *Certificate = nullptr; // owned by the cache, lives as long as the program
    EVP_PKEY *Key = nullptr;
    std::string CertificatePem;
    std::string KeyPem;
};

// When a certificate is valid, in seconds since 1970 (UTC); From 0: from an hour ago for a
// week.
struct TTestValidity {
    time_t From = 0;
    time_t Until = 0;
};

// The authority's certificate as PEM.
std::string TestAuthorityPem(TTestAuthority AAuthority);
// A certificate for AHost issued by the authority, with its key.
const TTestServerCertificate &TestServerCertificate(const std::string &AHost,
                                                    TTestAuthority AAuthority,
                                                    const TTestValidity &AValidity = {});
// A certificate from the trusted authority whose subject holds ACommonNames in order, with the
// alternative names AAltNames as OpenSSL's configuration writes them ("DNS:a.example,
// IP:192.0.2.1"; none when empty).
const TTestServerCertificate &TestNamedCertificate(const std::vector<std::string> &ACommonNames,
                                                   const std::string &AAltNames);
