// The check of a signed CA-certificate package (QELCMF): "QELCMF", a 32-bit
// little-endian signature length L, L bytes of RSA PKCS#1 v1.5 signature
// over the SHA-1 of the rest, which is the certificate.
#pragma once

#include <QByteArray>

#include <string>

struct CmfData {
    // The whole file as read.
    QByteArray file;
    // The certificate; set once the lengths are right.
    QByteArray payload;
};

enum CmfResult { CmfValid = 0, CmfBadMagic = 1, CmfBadSignatureLength = 2, CmfBadSignature = 3 };

// The verification key of the settings ("Minidriver/QelCmfVerificationKey"
// of Tarnel.ini, base64 DER SubjectPublicKeyInfo) as PEM; empty when unset.
std::string cmfVerificationKeyPem();

// With the key of the settings.
int VerifyCmf(CmfData& data);
// With the given PEM key. Never reads outside `data.file`: a file too short
// for its magic gives 1, one too short for its length field or for the
// signature it announces gives 2, as does a signature length other than 128
// or 256 bytes. A key that cannot be read throws OpenSSLException.
int VerifyCmf(CmfData& data, const std::string& publicKeyPem);
