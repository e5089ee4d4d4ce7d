/*
 * Builds and reads the CAdES attribute that refers to certificates by hash, issuer and serial
 * number. Building checks the inputs, makes one reference per certificate, encodes the list and
 * wraps it as the attribute's SEQUENCE value, which the constructor hands to Own. Reading goes the
 * other way through Parse, which fills m_identifiers from the attribute's first SEQUENCE. Wrong
 * arguments throw while building, whereas a list that does not decode just yields no identifiers.
 */
#include "cms/CertificateRefsAttribute.h"

#include "OtherHash.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/ValidationDataAsn1.h"

#include <openssl/err.h>

#include <memory>

namespace QelCrypt2Lib {

namespace {

const char kOid[] = "1.2.840.113549.1.9.16.2.21";

using Refs = STACK_OF(ESI_OTHER_CERT_ID);

// The item describes the list and its elements, so one call frees the stack together with the
// references in it.
struct RefsFree {
    void operator()(Refs* refs) const
    {
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(refs), ASN1_ITEM_rptr(ESI_COMPLETE_CERTIFICATE_REFS));
    }
};

// IssuerSerial of a certificate: its issuer as the one directoryName, its
// serial number.
QEL_ESS_ISSUER_SERIAL* IssuerSerialOf(X509* cert)
{
    std::unique_ptr<QEL_ESS_ISSUER_SERIAL, decltype(&QEL_ESS_ISSUER_SERIAL_free)> out(QEL_ESS_ISSUER_SERIAL_new(),
                                                                                     QEL_ESS_ISSUER_SERIAL_free);
    GENERAL_NAME* name = GENERAL_NAME_new();
    if (!out || !name)
        return GENERAL_NAME_free(name), nullptr;
    // The name belongs to this function until the push succeeds; after that out->issuer frees it,
    // so the later exits must not.
    name->type = GEN_DIRNAME;
    name->d.directoryName = X509_NAME_dup(X509_get_issuer_name(cert));
    if (!name->d.directoryName || !sk_GENERAL_NAME_push(out->issuer, name))
        return GENERAL_NAME_free(name), nullptr;
    // The new item comes with an empty serial, which is freed before the copy replaces it.
    ASN1_INTEGER_free(out->serial);
    out->serial = ASN1_INTEGER_dup(X509_get0_serialNumber(cert));
    return out->serial ? out.release() : nullptr;
}

} // namespace

CertificateRefsAttribute::CertificateRefsAttribute(const qelstd::QelVector<X509Certificate>& certificates,
                                                   int hashType)
{
    if (hashType == 0)
        ThrowCryptException(102, L"CertificateRefsAttribute - eHashAlg == CryptHash::cptHashNone");
    Own(CreateCertificateRefs(certificates, hashType));
}

CertificateRefsAttribute::CertificateRefsAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

CertificateRefsAttribute::CertificateRefsAttribute(const CertificateRefsAttribute& other) : X509Attribute()
{
    *this = other;
}

// The base attribute and the parsed list are copied together, so that they keep describing the
// same value. The copy constructor also goes through here.
CertificateRefsAttribute& CertificateRefsAttribute::operator=(const CertificateRefsAttribute& other)
{
    if (this == &other)
        return *this;
    CopyAttributeOf(other);
    m_identifiers = other.m_identifiers;
    return *this;
}

void CertificateRefsAttribute::Clear()
{
    X509Attribute::Clear();
    m_identifiers.clear();
}

void CertificateRefsAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); },
               L"CertificateRefsAttribute - attr is empty");
}

X509_ATTRIBUTE* CertificateRefsAttribute::CreateCertificateRefs(const qelstd::QelVector<X509Certificate>& certificates,
                                                                int hashType)
{
    if (certificates.empty())
        ThrowCryptException(102, L"CreateCertificateRefs - certs is empty");
    // All certificates are checked before the first is encoded, as the steps below need a real
    // X509.
    for (const X509Certificate& cert : certificates)
        if (!cert.GetX509())
            ThrowCryptException(102, L"CreateCertificateRefs - certNext.GetX509()=NULL");
    const EVP_MD* md = CryptHash::GetEvpMd(hashType);
    if (!md)
        ThrowCryptException(113, L"");
    std::unique_ptr<Refs, RefsFree> refs(sk_ESI_OTHER_CERT_ID_new_null());
    if (!refs)
        ThrowCryptException(101, L"CreateCertificateRefs - pCerts=NULL");
    for (const X509Certificate& cert : certificates) {
        unsigned char* der = nullptr;
        const int size = i2d_X509(cert.GetX509(), &der);
        ESI_OTHER_CERT_ID* id = size > 0 ? reinterpret_cast<ESI_OTHER_CERT_ID*>(
                                               ASN1_item_new(ASN1_ITEM_rptr(ESI_OTHER_CERT_ID)))
                                         : nullptr;
        if (id) {
            // The new item already holds an empty hash, freed here to make room for the computed
            // one. A step that fails leaves a null member, which the joint check below turns into
            // error 108 once the DER is freed.
            ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(id->otherCertHash), ASN1_ITEM_rptr(ESI_OTHER_HASH));
            id->otherCertHash = MakeOtherHash(md, der, static_cast<size_t>(size));
            id->issuerSerial = IssuerSerialOf(cert.GetX509());
        }
        OPENSSL_free(der);
        if (!id || !id->otherCertHash || !id->issuerSerial || !sk_ESI_OTHER_CERT_ID_push(refs.get(), id)) {
            // The id has not entered the list, so refs would not free it.
            ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(id), ASN1_ITEM_rptr(ESI_OTHER_CERT_ID));
            ThrowCryptException(108, L"");
        }
    }
    const ByteArray value = ItemDer(refs.get(), ASN1_ITEM_rptr(ESI_COMPLETE_CERTIFICATE_REFS));
    return CreateSequenceAttribute(kOid, value.data(), static_cast<int>(value.size()));
}

void CertificateRefsAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    BeginParse(attribute, L"CertificateRefsAttribute", {kOid});
    const ASN1_STRING* sequence = FirstSequence();
    if (!sequence)
        return;
    // The string of a SEQUENCE value holds the full encoding, tag and length included, so the list
    // item can decode it directly.
    const unsigned char* in = ASN1_STRING_get0_data(sequence);
    std::unique_ptr<Refs, RefsFree> refs(reinterpret_cast<Refs*>(ASN1_item_d2i(
        nullptr, &in, ASN1_STRING_length(sequence), ASN1_ITEM_rptr(ESI_COMPLETE_CERTIFICATE_REFS))));
    if (!refs) {
        ERR_clear_error();
        return;
    }
    for (int i = 0; i < sk_ESI_OTHER_CERT_ID_num(refs.get()); ++i) {
        const ESI_OTHER_CERT_ID* id = sk_ESI_OTHER_CERT_ID_value(refs.get(), i);
        // The complete flag is not consulted: a reference with a partial hash is still listed,
        // with whatever algorithm and value could be read.
        const OtherHashRead hash = ReadOtherHash(id->otherCertHash);
        CertificateIdentifier identifier;
        identifier.hashAlgorithm = hash.algorithm;
        identifier.hashValue = hash.value;
        if (id->issuerSerial && id->issuerSerial->serial)
            identifier.SetSerialNumber(id->issuerSerial->serial);
        m_identifiers.push_back(identifier);
    }
}

} // namespace QelCrypt2Lib
