// Key usages of a certificate and the checks of a subject against its
// issuer, as CryptoAPI answers them.
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

constexpr DWORD CERT_STORE_SIGNATURE_FLAG = 0x1;
constexpr DWORD CERT_STORE_TIME_VALIDITY_FLAG = 0x2;
constexpr DWORD CERT_STORE_REVOCATION_FLAG = 0x4;
constexpr DWORD CERT_STORE_NO_CRL_FLAG = 0x10000;
constexpr DWORD CERT_STORE_NO_ISSUER_FLAG = 0x20000;

struct CERT_ENHKEY_USAGE {
    DWORD cUsageIdentifier;
    LPSTR* rgpszUsageIdentifier;
};

// The first bytes of the key-usage bit string; false (last error 0) when
// the certificate has no key-usage extension.
BOOL CertGetIntendedKeyUsage(DWORD encoding, const CERT_INFO* info, BYTE* usage, DWORD usageLength);
// The extended key usages, laid out in the buffer; CRYPT_E_NOT_FOUND when
// the certificate has no such extension.
BOOL CertGetEnhancedKeyUsage(PCCERT_CONTEXT context, DWORD flags, CERT_ENHKEY_USAGE* usage, DWORD* usageLength);
// Clears each requested check that passes: the signature by the issuer's
// key, the subject's validity now; revocation is not known here, so that
// flag stays, with CERT_STORE_NO_CRL_FLAG added. A signature check without
// issuer fails with E_INVALIDARG.
BOOL CertVerifySubjectCertificateContext(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer, DWORD* flags);

} // namespace qelwin
