/*
 * Builds and reads the CAdES attribute that carries whole certificates rather than references to
 * them. Building duplicates the given certificates into a stack, encodes it and wraps the DER as a
 * SEQUENCE value for Own. Parse decodes such a value and appends its certificates to
 * m_certificates, which Clear and assignment keep in step with the base attribute.
 */
#include "cms/CertificateValuesAttribute.h"

#include "OtherHash.h"
#include "crypt2/CryptException.h"
#include "crypt2/ValidationDataAsn1.h"

#include <openssl/err.h>

#include <memory>

namespace QelCrypt2Lib {

namespace {

const char kOid[] = "1.2.840.113549.1.9.16.2.23";

using Values = STACK_OF(X509);

} // namespace

CertificateValuesAttribute::CertificateValuesAttribute(const qelstd::QelVector<X509Certificate>& certificates)
{
    Own(CreateCertificateValues(certificates));
}

CertificateValuesAttribute::CertificateValuesAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

CertificateValuesAttribute::CertificateValuesAttribute(const CertificateValuesAttribute& other) : X509Attribute()
{
    *this = other;
}

CertificateValuesAttribute& CertificateValuesAttribute::operator=(const CertificateValuesAttribute& other)
{
    if (this == &other)
        return *this;
    CopyAttributeOf(other);
    m_certificates = other.m_certificates;
    return *this;
}

void CertificateValuesAttribute::Clear()
{
    X509Attribute::Clear();
    m_certificates.clear();
}

void CertificateValuesAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); },
               L"CertificateValuesAttribute - attr is empty");
}

X509_ATTRIBUTE* CertificateValuesAttribute::CreateCertificateValues(
    const qelstd::QelVector<X509Certificate>& certificates)
{
    if (certificates.empty())
        ThrowCryptException(102, L"CreateCertificateValues - certs is empty");
    // From here on the stack and the copies in it are released on every exit, including the throws
    // inside the loop.
    std::unique_ptr<Values, Asn1ItemFree<Values>> values(sk_X509_new_null(),
                                                         Asn1ItemFree<Values>{ASN1_ITEM_rptr(ESI_CERTIFICATE_VALUES)});
    if (!values)
        ThrowCryptException(101, L"CreateCertificateValues - pCertVals=NULL");
    for (const X509Certificate& cert : certificates) {
        if (!cert.GetX509())
            ThrowCryptException(102, L"CreateCertificateValues - certNext.GetX509()=NULL");
        // The stack frees its elements, so it gets a copy and the caller's certificate keeps its
        // own lifetime.
        X509* copy = X509_dup(cert.GetX509());
        if (!copy)
            ThrowCryptException(101, L"CreateCertificateValues - pCertVal=NULL");
        if (!sk_X509_push(values.get(), copy)) {
            // Only a successful push passes ownership to the stack; a rejected copy must be freed
            // here.
            X509_free(copy);
            ThrowCryptException(101, L"CreateCertificateValues - sk_X509_push()");
        }
    }
    const ByteArray value = ItemDer(values.get(), ASN1_ITEM_rptr(ESI_CERTIFICATE_VALUES));
    return CreateSequenceAttribute(kOid, value.data(), static_cast<int>(value.size()));
}

void CertificateValuesAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    BeginParse(attribute, L"CertificateValuesAttribute", {kOid});
    const ASN1_STRING* sequence = FirstSequence();
    if (!sequence)
        return;
    const unsigned char* in = ASN1_STRING_get0_data(sequence);
    std::unique_ptr<Values, Asn1ItemFree<Values>> values(
        reinterpret_cast<Values*>(
            ASN1_item_d2i(nullptr, &in, ASN1_STRING_length(sequence), ASN1_ITEM_rptr(ESI_CERTIFICATE_VALUES))),
        Asn1ItemFree<Values>{ASN1_ITEM_rptr(ESI_CERTIFICATE_VALUES)});
    if (!values) {
        // The decode failure is removed from OpenSSL's error queue, where a later caller could
        // take it for its own. The attribute then simply lists no certificates.
        ERR_clear_error();
        return;
    }
    // The order of the attribute is kept, and a certificate that occurs twice is listed twice.
    for (int i = 0; i < sk_X509_num(values.get()); ++i)
        m_certificates.emplace_back(sk_X509_value(values.get(), i), X509Duplicate);
}

} // namespace QelCrypt2Lib
