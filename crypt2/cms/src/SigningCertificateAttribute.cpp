/*
 * Writes and reads the signed attribute that ties a signature to its signer's certificate by hash,
 * in the SHA-1 form (V1) or the form that names its algorithm (V2). The constructor from a
 * certificate builds the ESS value, encodes it and gives the finished attribute to the base class
 * through Own. Import and the constructor from an existing attribute both end in Parse, which
 * turns each certificate ID into an entry of m_identifiers. The OID decides which of the two
 * layouts Parse decodes.
 */
#include "cms/SigningCertificateAttribute.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"

#include <common/QelCadesAsn1.h>

#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/objects.h>

#include <memory>

namespace QelCrypt2Lib {

namespace {

const char kOidV1[] = "1.2.840.113549.1.9.16.2.12";
const char kOidV2[] = "1.2.840.113549.1.9.16.2.47";

// The second parameter does not reach the unique_ptr type, so every use must pass the free
// function again as constructor argument.
template <typename T, void (*)(T*)> using Owned = std::unique_ptr<T, void (*)(T*)>;

// The DER of `value` by `encode`. The encoder runs before its output is
// read: an argument list would leave that order to the compiler.
template <typename T> ByteArray Encoded(const T* value, int (*encode)(const T*, unsigned char**))
{
    // A null start pointer makes the i2d function allocate the buffer, which is then released here
    // on both paths.
    unsigned char* der = nullptr;
    const int size = encode(value, &der);
    if (size <= 0 || !der) {
        OPENSSL_free(der);
        ThrowCryptException(108, L"");
    }
    ByteArray out(der, der + size);
    OPENSSL_free(der);
    return out;
}

// A missing issuer or serial leaves the identifier's serial number as it was. Content bytes 01 00
// 00 give 65536, while any five-byte serial gives -1, so -1 does not tell two long serials apart.
void SetSerial(CertificateIdentifier& identifier, const QEL_ESS_ISSUER_SERIAL* issuerSerial)
{
    if (!issuerSerial || !issuerSerial->serial)
        return;
    // Up to four content bytes give their value, longer ones -1.
    const long value = ASN1_STRING_length(issuerSerial->serial) > 4 ? -1 : ASN1_INTEGER_get(issuerSerial->serial);
    identifier.SetSerialNumber(static_cast<int32_t>(value));
}

// An absent or empty hash becomes an empty array, so callers need no null check.
ByteArray Bytes(const ASN1_OCTET_STRING* s)
{
    if (!s || ASN1_STRING_length(s) <= 0)
        return ByteArray();
    const unsigned char* data = ASN1_STRING_get0_data(s);
    return ByteArray(data, data + ASN1_STRING_length(s));
}

} // namespace

SigningCertificateAttribute::SigningCertificateAttribute(const X509Certificate& certificate, int hashType)
{
    // Type 0 takes the hash of the certificate's own signature. The choice of form below depends
    // on the resolved value, so this must come first.
    if (hashType == 0)
        hashType = CryptHash::GetHashType(certificate.GetSignatureHashName().c_str());
    X509* x509 = certificate.GetX509();
    if (!x509)
        ThrowCryptException(102, L"SigningCertificateAttribute - cert.GetX509() == NULL");
    if (hashType == 1) {
        // The null stands for further certificates, so just this one is listed; the 1 adds its
        // issuer and serial number.
        Owned<ESS_SIGNING_CERT, ESS_SIGNING_CERT_free> value(
            OSSL_ESS_signing_cert_new_init(x509, nullptr, 1), ESS_SIGNING_CERT_free);
        if (!value)
            ThrowCryptException(108, L"");
        const ByteArray bytes = Encoded(value.get(), i2d_ESS_SIGNING_CERT);
        Own(CreateSequenceAttribute(kOidV1, bytes.data(), static_cast<int>(bytes.size())));
        return;
    }
    // Every type but 1 ends up in the V2 form; one without a digest fails with 113 before anything
    // is built.
    const EVP_MD* md = CryptHash::GetEvpMd(hashType);
    if (!md)
        ThrowCryptException(113, L"");
    Owned<QEL_ESS_SIGNING_CERT_V2, QEL_ESS_SIGNING_CERT_V2_free> value(
        QEL_Attr_SigningCertificateV2_Create(x509, nullptr, md, 1), QEL_ESS_SIGNING_CERT_V2_free);
    if (!value)
        ThrowCryptException(108, L"");
    const ByteArray bytes = Encoded(value.get(), i2d_QEL_ESS_SIGNING_CERT_V2);
    Own(CreateSequenceAttribute(kOidV2, bytes.data(), static_cast<int>(bytes.size())));
}

SigningCertificateAttribute::SigningCertificateAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

SigningCertificateAttribute::SigningCertificateAttribute(const SigningCertificateAttribute& other) : X509Attribute()
{
    *this = other;
}

SigningCertificateAttribute& SigningCertificateAttribute::operator=(const SigningCertificateAttribute& other)
{
    if (this == &other)
        return *this;
    // The attribute is copied first: if that throws, the identifiers are still the old ones.
    CopyAttributeOf(other);
    m_identifiers = other.m_identifiers;
    return *this;
}

void SigningCertificateAttribute::Clear()
{
    // Both parts go together, or the identifiers would describe an attribute that is no longer
    // held.
    X509Attribute::Clear();
    m_identifiers.clear();
}

void SigningCertificateAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); }, L"SigningCertificateAttribute - attr is empty");
}

void SigningCertificateAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    BeginParse(attribute, L"SigningCertificateAttribute", {kOidV1, kOidV2});
    const ASN1_STRING* sequence = FirstSequence();
    if (!sequence)
        return;
    // The d2i functions advance the pointer they are given, so they get this local one.
    const unsigned char* in = ASN1_STRING_get0_data(sequence);
    const long size = ASN1_STRING_length(sequence);
    if (GetOid() == kOidV1) {
        Owned<QEL_ESS_SIGNING_CERT, QEL_ESS_SIGNING_CERT_free> value(d2i_QEL_ESS_SIGNING_CERT(nullptr, &in, size),
                                                                     QEL_ESS_SIGNING_CERT_free);
        if (!value) {
            // An undecodable value is not an error for the caller: no identifier is added, and the
            // queue is emptied so that a later OpenSSL check does not find this failure.
            ERR_clear_error();
            return;
        }
        for (int i = 0; i < sk_QEL_ESS_CERT_ID_num(value->cert_ids); ++i) {
            const QEL_ESS_CERT_ID* id = sk_QEL_ESS_CERT_ID_value(value->cert_ids, i);
            CertificateIdentifier identifier;
            // The V1 structure has no algorithm field; its hash is SHA-1 by definition.
            identifier.hashAlgorithm = OBJ_nid2ln(NID_sha1);
            identifier.hashValue = Bytes(id->hash);
            SetSerial(identifier, id->issuer_serial);
            m_identifiers.push_back(identifier);
        }
        return;
    }
    Owned<QEL_ESS_SIGNING_CERT_V2, QEL_ESS_SIGNING_CERT_V2_free> value(
        d2i_QEL_ESS_SIGNING_CERT_V2(nullptr, &in, size), QEL_ESS_SIGNING_CERT_V2_free);
    if (!value) {
        ERR_clear_error();
        return;
    }
    for (int i = 0; i < sk_QEL_ESS_CERT_ID_V2_num(value->cert_ids); ++i) {
        const QEL_ESS_CERT_ID_V2* id = sk_QEL_ESS_CERT_ID_V2_value(value->cert_ids, i);
        CertificateIdentifier identifier;
        if (id->hash_alg) {
            char name[100];
            // OBJ_obj2txt returns the full text length even when it had to cut the text. With n =
            // 120 the buffer holds 99 characters and a terminator, so 99 are taken; with n <= 0
            // the name stays empty.
            const int n = OBJ_obj2txt(name, sizeof(name), id->hash_alg->algorithm, 0);
            if (n > 0)
                identifier.hashAlgorithm.assign(name, static_cast<size_t>(n) < sizeof(name) ? n : sizeof(name) - 1);
        } else {
            // A left-out algorithm means SHA-256 in V2. This is the short name, "SHA256", whereas
            // the branch above yields OpenSSL's long name, "sha256", so compare names without
            // regard to case.
            identifier.hashAlgorithm = OBJ_nid2sn(NID_sha256);
        }
        identifier.hashValue = Bytes(id->hash);
        SetSerial(identifier, id->issuer_serial);
        m_identifiers.push_back(identifier);
    }
}

} // namespace QelCrypt2Lib
