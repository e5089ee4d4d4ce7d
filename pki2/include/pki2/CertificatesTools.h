// Conversions of the texts hosts hand to the library: PEM or bare base64 into
// DER, the authority's signed root containers (CMF and OXB) into plain
// certificates, the public-key hash that pairs certificates and requests
// with keys, and the framing of request texts in key containers.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>
#include <platform/CryptoApiCertContext.h>

namespace QelPKI2Lib {

// A root certificate as imports pass it around; an empty PEM text stands
// for no record.
struct QELPKI2_EXPORT RootCertificate {
    qelstd::QelBasicString<char> pem;
    qelstd::QelArray<unsigned char> der;
    qelstd::QelArray<unsigned char> oxb; // the container it came from, if any
    qelstd::QelArray<unsigned char> cmf;
};

class QELPKI2_EXPORT CertificatesTools {
public:
    using Bytes = qelstd::QelArray<unsigned char>;
    using Text = qelstd::QelBasicString<char>;

    CertificatesTools() = default;
    CertificatesTools(const CertificatesTools&) = default;
    CertificatesTools& operator=(const CertificatesTools&) = default;
    virtual ~CertificatesTools() = default;

    // The first armoured block; line breaks anywhere and literal "\n" pairs
    // in the body are ignored. 102 without a block or with an empty body.
    static Bytes PemToDer(const Text& pem);
    static Bytes Base64ToDer(Text text);

    static RootCertificate ConvertRootCertificate(const Text& text);
    static qelstd::QelVector<RootCertificate> ConvertRootCertificates(const qelstd::QelVector<Text>& texts);

    // The certificate inside a container, proved by a certificate context;
    // no signature of the container is checked.
    static Bytes GetCertFromCMF(const Bytes& container);
    static Bytes GetCertFromCMF(const char* armoured);
    static Bytes GetCertFromOXB(const Bytes& container);
    static Bytes GetCertFromOXB(const char* armoured);

    // The first candidate that issued the certificate, whole; an empty
    // record when none did. One bad candidate fails the call.
    static RootCertificate GetIssuerCertificate(const Bytes& certificate, const qelstd::QelVector<Text>& candidates);
    static RootCertificate GetIssuerCertificate(const Text& certificatePem, const qelstd::QelVector<Text>& candidates);

    // SHA-1 of the subject public key bits; empty (logged) when unreadable.
    static Bytes GetPublicKeyHash(const Bytes& der);
    static Bytes GetPublicKeyHash(qelwin::PCCERT_CONTEXT context);
    static Bytes GetPublicKeyHashFromRequest(const Text& pem);

    // 0, the length as 32-bit little-endian, the text.
    static Bytes RequestPemToDer(const Text& text);
    static Text RequestPemBytesToString(const Bytes& framed);
    static Text RequestPemStringToBytes(const Text& text);
};

} // namespace QelPKI2Lib
