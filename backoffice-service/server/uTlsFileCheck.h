// The certificate and key files the service is given, checked before the TLS library reads
// them: its own errors name neither the file nor the cause.
#pragma once

#include <string>

// Throws EPosError naming the file and what is wrong: it does not exist, the service's user
// cannot read it, it holds the other of the two or neither, the key is not the certificate's,
// or the certificate is one no till takes: expired, not valid yet, or not naming the host the
// tills connect to as their TLS client reads a certificate's names.
void CheckTlsFiles(const std::string &ACertificateFile, const std::string &AKeyFile);
