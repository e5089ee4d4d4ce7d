/*
 * Reads the usage extensions of a decoded certificate and checks a certificate against its issuer
 * and the clock. The two usage functions find their extension in CERT_INFO and take its DER apart
 * themselves, while the verifying one parses the encoded certificates with OpenSSL for the
 * signature and compares FILETIMEs for the validity. Failures are told through the last error, and
 * no state is kept between calls.
 */
#include "platform/CryptoApiCertChecks.h"

#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

#include "DecodeArena.h"
#include "DerReader.h"
#include "platform/CryptoApiDecode.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "platform/OidText.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// d2i_X509 advances the pointer it is given, so it gets a local copy. A context that does not
// parse gives an empty pointer, which the caller has to test.
X509Ptr ParsedOf(PCCERT_CONTEXT context) {
    const unsigned char* p = context->pbCertEncoded;
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(context->cbCertEncoded)));
}

// FILETIME halves joined into one number that compares in time order: high 1 and low 2 give
// 0x100000002.
uint64_t FileTimeValue(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

} // namespace

// Returns 0 for an absent extension as well as for a malformed one; the last error tells them
// apart, 0 against CRYPT_E_ASN1_CORRUPT.
BOOL CertGetIntendedKeyUsage(DWORD, const CERT_INFO* info, BYTE* usage, DWORD usageLength) {
    SetLastError(0);
    if (info == nullptr)
        return 0;
    const CERT_EXTENSION* ext = CertFindExtension("2.5.29.15", info->cExtension, info->rgExtension);
    // CertFindExtension leaves CRYPT_E_NOT_FOUND when it finds nothing, which would make an absent
    // extension look like an error.
    SetLastError(0);
    if (ext == nullptr)
        return 0;
    DerElement bits;
    if (!ReadWholeElement(ext->Value.pbData, ext->Value.cbData, bits) || bits.tag != 0x03 || bits.contentLength == 0) {
        SetLastError(CRYPT_E_ASN1_CORRUPT);
        return 0;
    }
    // The first content byte of a BIT STRING counts its unused bits and is skipped: content 05 A0
    // with a usageLength of 2 gives the caller A0 00.
    if (usage != nullptr && usageLength != 0) {
        std::memset(usage, 0, usageLength);
        const size_t copy = std::min<size_t>(usageLength, bits.contentLength - 1);
        std::memcpy(usage, bits.content + 1, copy);
    }
    return 1;
}

BOOL CertGetEnhancedKeyUsage(PCCERT_CONTEXT context, DWORD, CERT_ENHKEY_USAGE* usage, DWORD* usageLength) {
    if (context == nullptr || context->pCertInfo == nullptr || usageLength == nullptr) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return 0;
    }
    const CERT_INFO& info = *context->pCertInfo;
    const CERT_EXTENSION* ext = CertFindExtension("2.5.29.37", info.cExtension, info.rgExtension);
    if (ext == nullptr) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return 0;
    }
    DerElement list;
    if (!ReadWholeElement(ext->Value.pbData, ext->Value.cbData, list) || list.tag != 0x30) {
        SetLastError(CRYPT_E_ASN1_CORRUPT);
        return 0;
    }
    std::vector<std::string> oids;
    DerReader reader(list.content, list.contentLength);
    while (!reader.AtEnd()) {
        DerElement oid;
        std::string text;
        if (!reader.Next(0x06, oid) || !OidContentToText(oid.content, oid.contentLength, ".", text)) {
            SetLastError(CRYPT_E_ASN1_CORRUPT);
            return 0;
        }
        oids.push_back(text);
    }
    DecodeArena arena;
    const size_t at = arena.Place<CERT_ENHKEY_USAGE>();
    arena.Set<DWORD>(at + offsetof(CERT_ENHKEY_USAGE, cUsageIdentifier), static_cast<DWORD>(oids.size()));
    if (!oids.empty()) {
        const size_t array = arena.Place<LPSTR>(oids.size());
        arena.Point(at + offsetof(CERT_ENHKEY_USAGE, rgpszUsageIdentifier), array);
        for (size_t i = 0; i < oids.size(); ++i)
            arena.Point(array + i * sizeof(LPSTR), arena.CopyText(oids[i]));
    }
    return arena.Deliver(usage, usageLength) ? 1 : 0;
}

// The flags go in and out: a bit is cleared when its check passes and stays set when it fails, so
// a return of 1 only says that the arguments were accepted. For an expired certificate with a good
// signature and both checks asked for, the time bit alone is left.
BOOL CertVerifySubjectCertificateContext(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer, DWORD* flags) {
    if (subject == nullptr || flags == nullptr || subject->pCertInfo == nullptr) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return 0;
    }
    const DWORD known = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG | CERT_STORE_REVOCATION_FLAG;
    if ((*flags & ~known) != 0 || ((*flags & CERT_STORE_SIGNATURE_FLAG) != 0 && issuer == nullptr)) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return 0;
    }
    if ((*flags & CERT_STORE_SIGNATURE_FLAG) != 0) {
        X509Ptr child = ParsedOf(subject);
        X509Ptr parent = ParsedOf(issuer);
        EVP_PKEY* key = parent ? X509_get0_pubkey(parent.get()) : nullptr;
        if (child && key && X509_verify(child.get(), key) == 1)
            *flags &= ~CERT_STORE_SIGNATURE_FLAG;
    }
    if ((*flags & CERT_STORE_TIME_VALIDITY_FLAG) != 0) {
        const auto now = static_cast<uint64_t>(FileTimeNowUtc());
        if (FileTimeValue(subject->pCertInfo->NotBefore) <= now && now <= FileTimeValue(subject->pCertInfo->NotAfter))
            *flags &= ~CERT_STORE_TIME_VALIDITY_FLAG;
    }
    // No CRL is looked up here, so the revocation bit stays set and the added flag gives the
    // reason.
    if ((*flags & CERT_STORE_REVOCATION_FLAG) != 0)
        *flags |= CERT_STORE_NO_CRL_FLAG;
    return 1;
}

} // namespace qelwin
