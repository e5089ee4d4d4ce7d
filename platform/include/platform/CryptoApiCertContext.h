// Certificate contexts of our CryptoAPI stand-in, shaped as Windows hands
// them out (CERT_CONTEXT with its decoded CERT_INFO), each backed by a
// platform CertContext so that the certificate stores take them as they
// are. A context lives until its last CertFreeCertificateContext; its
// properties belong to it and its duplicates.
#pragma once

#include "platform/CertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

struct CertStoreHandle;
using HCERTSTORE = CertStoreHandle*;

struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    CERT_INFO* pCertInfo;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CRYPT_KEY_PROV_PARAM {
    DWORD dwParam;
    BYTE* pbData;
    DWORD cbData;
    DWORD dwFlags;
};

struct CRYPT_KEY_PROV_INFO {
    LPWSTR pwszContainerName;
    LPWSTR pwszProvName;
    DWORD dwProvType;
    DWORD dwFlags;
    DWORD cProvParam;
    CRYPT_KEY_PROV_PARAM* rgProvParam;
    DWORD dwKeySpec;
};

// Exactly one DER certificate; CRYPT_E_ASN1_BADTAG (or the decoder's code)
// otherwise.
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD encodedLength);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);

// CERT_KEY_PROV_INFO_PROP_ID (a CRYPT_KEY_PROV_INFO laid out in the
// buffer; CRYPT_E_NOT_FOUND without one) and CERT_SHA1_HASH_PROP_ID
// (computed on request); CERT_FRIENDLY_NAME_PROP_ID (UTF-16 with its zero,
// of this context and its duplicates only).
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, void* data, DWORD* dataLength);
// CERT_KEY_PROV_INFO_PROP_ID from a CRYPT_KEY_PROV_INFO, CERT_FRIENDLY_NAME_PROP_ID
// from a CRYPT_DATA_BLOB of UTF-16 text, or either removed with null.
BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, DWORD flags, const void* data);

// The platform certificate behind a context (its key-provider property
// included), and a new context for one.
const CertContext* PlatformCertificate(PCCERT_CONTEXT context);
PCCERT_CONTEXT ContextOfCertificate(const CertContext& certificate, HCERTSTORE store);

// Same issuer name and serial number.
BOOL CertCompareCertificate(DWORD encoding, const CERT_INFO* first, const CERT_INFO* second);
// The encoded names are equal byte for byte; false with the last error 0
// when they differ.
BOOL CertCompareCertificateName(DWORD encoding, const CERT_NAME_BLOB* first, const CERT_NAME_BLOB* second);
// The extension of that OID, or null.
CERT_EXTENSION* CertFindExtension(LPCSTR oid, DWORD count, CERT_EXTENSION* extensions);
// Bits of an RSA public key; 0 when it is none.
DWORD CertGetPublicKeyLength(DWORD encoding, const CERT_PUBLIC_KEY_INFO* publicKey);
// A public key of a certificate as a key handle of the provider.
BOOL CryptImportPublicKeyInfo(HCRYPTPROV provider, DWORD encoding, const CERT_PUBLIC_KEY_INFO* info, HCRYPTKEY* key);

} // namespace qelwin
