// Throw-away certificate authorities and server certificates for the HTTPS stand-ins, made
// once per test program: one authority that test routes trust, one they do not.
#pragma once

#include <string>

#include <openssl/types.h>

enum class TTestAuthority { taTrusted, taOther };

struct TTestServerCertificate {
    X509 *Certificate = nullptr; // owned by the cache, lives as long as the program
    EVP_PKEY *Key = nullptr;
    std::string CertificatePem;
    std::string KeyPem;
};

// The authority's certificate as PEM.
std::string TestAuthorityPem(TTestAuthority AAuthority);
// A certificate for AHost issued by the authority, with its key.
const TTestServerCertificate &TestServerCertificate(const std::string &AHost,
                                                    TTestAuthority AAuthority);
