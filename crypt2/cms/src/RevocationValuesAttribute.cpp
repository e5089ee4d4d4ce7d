/*
 * Converts between lists of CRLs and OCSP responses and one CMS attribute that carries them as a
 * DER sequence. When building, CreateRevocationValues copies the inputs into an
 * ESI_REVOCATION_VALUES, encodes it and hands the finished attribute to Own. When reading, the
 * attribute constructor and Import both end in Parse, which decodes the first sequence and appends
 * to m_crls and m_ocspResponses. The attribute stores only the basic part of an OCSP response, so
 * building strips the outer response and parsing puts a new one around it.
 */
#include "cms/RevocationValuesAttribute.h"

#include "OtherHash.h"
#include "crypt2/CryptException.h"
#include "crypt2/ValidationDataAsn1.h"
#include "crypt2/X509Certificate.h"

#include <openssl/err.h>

#include <memory>

namespace QelCrypt2Lib {

namespace {

const char kOid[] = "1.2.840.113549.1.9.16.2.24";

using Values = std::unique_ptr<ESI_REVOCATION_VALUES, Asn1ItemFree<ESI_REVOCATION_VALUES>>;

// The whole OCSPResponse around a basic response.
std::vector<unsigned char> WrappedResponse(OCSP_BASICRESP* basic)
{
    // OCSP_response_create encodes the basic response into the new object and does not take it
    // over, so the caller still owns basic afterwards.
    std::unique_ptr<OCSP_RESPONSE, decltype(&OCSP_RESPONSE_free)> response(
        OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic), OCSP_RESPONSE_free);
    if (!response)
        ThrowCryptException(101, L"");
    const int length = i2d_OCSP_RESPONSE(response.get(), nullptr);
    if (length < 1)
        ThrowCryptException(109, L"");
    std::vector<unsigned char> der(static_cast<size_t>(length));
    // i2d moves the pointer it is given past the written bytes, so it gets this copy and der keeps
    // its own start.
    unsigned char* out = der.data();
    if (i2d_OCSP_RESPONSE(response.get(), &out) != length)
        ThrowCryptException(109, L"");
    return der;
}

} // namespace

RevocationValuesAttribute::RevocationValuesAttribute(const qelstd::QelVector<X509Crl>& crls,
                                                     const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses)
{
    Own(CreateRevocationValues(crls, ocspResponses));
}

RevocationValuesAttribute::RevocationValuesAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

// The base is default constructed here and filled by operator=, so both ways of copying share one
// list of members. A new member must be added there and in Clear.
RevocationValuesAttribute::RevocationValuesAttribute(const RevocationValuesAttribute& other) : X509Attribute()
{
    *this = other;
}

RevocationValuesAttribute& RevocationValuesAttribute::operator=(const RevocationValuesAttribute& other)
{
    if (this == &other)
        return *this;
    CopyAttributeOf(other);
    m_crls = other.m_crls;
    m_ocspResponses = other.m_ocspResponses;
    return *this;
}

void RevocationValuesAttribute::Clear()
{
    X509Attribute::Clear();
    m_crls.clear();
    m_ocspResponses.clear();
}

void RevocationValuesAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); },
               L"RevocationValuesAttribute - attr is empty");
}

X509_ATTRIBUTE* RevocationValuesAttribute::CreateRevocationValues(
    const qelstd::QelVector<X509Crl>& crls, const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses)
{
    // One empty list is fine, but an attribute with neither kind of value is refused with 102.
    if (crls.empty() && ocspResponses.empty())
        ThrowCryptException(102, L"CreateRevocationValues - crls and ocspResponses are empty");
    Values values(reinterpret_cast<ESI_REVOCATION_VALUES*>(ASN1_item_new(ASN1_ITEM_rptr(ESI_REVOCATION_VALUES))),
                  Asn1ItemFree<ESI_REVOCATION_VALUES>{ASN1_ITEM_rptr(ESI_REVOCATION_VALUES)});
    if (!values)
        ThrowCryptException(101, L"CreateRevocationValues - pRevVals=NULL");
    // The stack is created only when there is something to put in it. With no CRLs crlVals stays
    // null and the optional field is left out of the encoding; ocspVals below works the same way.
    if (!crls.empty()) {
        values->crlVals = sk_X509_CRL_new_null();
        if (!values->crlVals)
            ThrowCryptException(101, L"CreateRevocationValues -pRevVals->crlVals=NULL");
        for (const X509Crl& crl : crls) {
            if (!crl.GetX509Crl())
                ThrowCryptException(102, L"CreateRevocationValues - crlNext.GetX509Crl()=NULL");
            // Freeing values also frees the stack's elements, so it must hold its own copy and not
            // the caller's CRL.
            X509_CRL* copy = X509_CRL_dup(crl.GetX509Crl());
            if (!copy)
                ThrowCryptException(101, L"CreateRevocationValues - pCrlVal=NULL");
            // A failed push does not take ownership, so the copy has to be freed before the throw.
            if (!sk_X509_CRL_push(values->crlVals, copy)) {
                X509_CRL_free(copy);
                ThrowCryptException(101, L"CreateRevocationValues - sk_X509_push()");
            }
        }
    }
    if (!ocspResponses.empty()) {
        values->ocspVals = sk_OCSP_BASICRESP_new_null();
        if (!values->ocspVals)
            ThrowCryptException(101, L"CreateRevocationValues - pRevVals->ocspVals=NULL");
        for (const QelOcsp2Lib::OcspResponse& response : ocspResponses) {
            // The status is not part of the basic response and would be lost in the attribute.
            // WrappedResponse writes a successful status on reading, which holds only because
            // other statuses are stopped here.
            if (response.GetStatus() != OCSP_RESPONSE_STATUS_SUCCESSFUL)
                ThrowCryptException(102, L"CreateRevocationValues - ocspResponse has bad status");
            const std::vector<unsigned char> der = response.GetBasicResponse();
            if (der.empty())
                ThrowCryptException(102, L"CreateRevocationValues - ocspResponseNext.GetBasicResponse() is empty");
            const unsigned char* in = der.data();
            OCSP_BASICRESP* basic = d2i_OCSP_BASICRESP(nullptr, &in, static_cast<long>(der.size()));
            if (!basic)
                ThrowCryptException(101, L"CreateRevocationValues - pOcspVal=NULL");
            if (!sk_OCSP_BASICRESP_push(values->ocspVals, basic)) {
                OCSP_BASICRESP_free(basic);
                ThrowCryptException(101, L"CreateRevocationValues - sk_OCSP_BASICRESP_push()");
            }
        }
    }
    const ByteArray value = ItemDer(values.get(), ASN1_ITEM_rptr(ESI_REVOCATION_VALUES));
    return CreateSequenceAttribute(kOid, value.data(), static_cast<int>(value.size()));
}

void RevocationValuesAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    BeginParse(attribute, L"RevocationValuesAttribute", {kOid});
    const ASN1_STRING* sequence = FirstSequence();
    if (!sequence)
        return;
    const unsigned char* in = ASN1_STRING_get0_data(sequence);
    Values values(reinterpret_cast<ESI_REVOCATION_VALUES*>(
                      ASN1_item_d2i(nullptr, &in, ASN1_STRING_length(sequence), ASN1_ITEM_rptr(ESI_REVOCATION_VALUES))),
                  Asn1ItemFree<ESI_REVOCATION_VALUES>{ASN1_ITEM_rptr(ESI_REVOCATION_VALUES)});
    // Undecodable content is not an error for the caller: the OpenSSL error queue is emptied, so
    // no stale entry shows up in a later call, and nothing is added to the lists.
    if (!values) {
        ERR_clear_error();
        return;
    }
    // For an absent field the stack is null and its count is -1, so the loop body does not run.
    for (int i = 0; i < sk_X509_CRL_num(values->crlVals); ++i)
        m_crls.emplace_back(sk_X509_CRL_value(values->crlVals, i), X509Duplicate);
    for (int i = 0; i < sk_OCSP_BASICRESP_num(values->ocspVals); ++i) {
        const std::vector<unsigned char> der = WrappedResponse(sk_OCSP_BASICRESP_value(values->ocspVals, i));
        QelOcsp2Lib::OcspResponse response;
        response.Decode(der);
        m_ocspResponses.push_back(response);
    }
}

} // namespace QelCrypt2Lib
