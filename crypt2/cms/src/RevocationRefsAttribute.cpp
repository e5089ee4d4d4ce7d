/*
 * Builds and reads the CAdES attribute that refers to the CRLs and OCSP responses used to validate
 * a signature. Building checks all inputs, hashes each CRL and each basic response, and collects
 * the references in paired entries whose encoding becomes the attribute's SEQUENCE value. Parse
 * walks the entries again and sorts the references into m_crlIdentifiers and m_ocspIdentifiers, so
 * the pairing is not kept after reading. Building throws on the first problem, while reading skips
 * a reference it cannot use and goes on with the next.
 */
#include "cms/RevocationRefsAttribute.h"

#include "OtherHash.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/X509Name.h"
#include "crypt2/ValidationDataAsn1.h"

#include <common/QelTsResp.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

namespace QelCrypt2Lib {

namespace {

const char kOid[] = "1.2.840.113549.1.9.16.2.22";
// Passed to X509Name::Print for a responder given by name; another value would change the text
// stored in responder.name.
constexpr unsigned long kResponderNameFlags = 0x01010008UL;

using Refs = STACK_OF(ESI_CRL_OCSP_REF);

// The item travels with the pointer because it is needed again to free the structure. T must be
// the type the item describes, since the cast does not check it.
template <typename T>
std::unique_ptr<T, Asn1ItemFree<T>> NewItem(const ASN1_ITEM* item)
{
    return std::unique_ptr<T, Asn1ItemFree<T>>(reinterpret_cast<T*>(ASN1_item_new(item)), Asn1ItemFree<T>{item});
}

// The CrlValidatedID of a CRL: its hash, issuer and issue time, and its
// number when it has one.
ESI_CRL_VALIDATED_ID* CrlValidatedId(X509_CRL* crl, const EVP_MD* md)
{
    unsigned char* der = nullptr;
    // The hash is taken over the full DER of the CRL, signature included.
    const int size = i2d_X509_CRL(crl, &der);
    auto id = NewItem<ESI_CRL_VALIDATED_ID>(ASN1_ITEM_rptr(ESI_CRL_VALIDATED_ID));
    if (size <= 0 || !id) {
        OPENSSL_free(der);
        return nullptr;
    }
    // The hash that came with the new item is freed before the computed one takes its place.
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(id->crlHash), ASN1_ITEM_rptr(ESI_OTHER_HASH));
    id->crlHash = MakeOtherHash(md, der, static_cast<size_t>(size));
    OPENSSL_free(der);
    auto identifier = NewItem<ESI_CRL_IDENTIFIER>(ASN1_ITEM_rptr(ESI_CRL_IDENTIFIER));
    if (!id->crlHash || !identifier)
        return nullptr;
    // The issuer and time made with the new item are freed in the same way; each is then a copy,
    // independent of the CRL.
    X509_NAME_free(identifier->crlIssuer);
    identifier->crlIssuer = X509_NAME_dup(X509_CRL_get_issuer(crl));
    ASN1_TIME_free(identifier->crlIssuedTime);
    // Duplicating the string keeps its type, so a UTCTime stays a UTCTime and a GeneralizedTime
    // stays one.
    identifier->crlIssuedTime = ASN1_STRING_dup(X509_CRL_get0_lastUpdate(crl));
    if (!identifier->crlIssuer || !identifier->crlIssuedTime)
        return nullptr;
    // The number is an optional extension; without it the member stays null and is left out of the
    // encoding. Any error the lookup left behind is dropped.
    identifier->crlNumber = static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl, NID_crl_number, nullptr, nullptr));
    ERR_clear_error();
    // The identifier is attached only when complete; until then its own holder frees it on the
    // early exits.
    id->crlIdentifier = identifier.release();
    return id.release();
}

// The OcspResponsesID of a basic response: responder, producedAt and the
// hash of the basic response's DER.
ESI_OCSP_RESPONSES_ID* OcspResponsesId(const std::vector<unsigned char>& basicDer, const EVP_MD* md)
{
    // The response is decoded only to read the responder and the time. The hash below is taken
    // over the given bytes, not over a new encoding of them.
    const unsigned char* in = basicDer.data();
    std::unique_ptr<OCSP_BASICRESP, decltype(&OCSP_BASICRESP_free)> basic(
        d2i_OCSP_BASICRESP(nullptr, &in, static_cast<long>(basicDer.size())), OCSP_BASICRESP_free);
    auto id = NewItem<ESI_OCSP_RESPONSES_ID>(ASN1_ITEM_rptr(ESI_OCSP_RESPONSES_ID));
    if (!basic || !id)
        return nullptr;
    id->ocspRepHash = MakeOtherHash(md, basicDer.data(), basicDer.size());
    const ASN1_OCTET_STRING* keyHash = nullptr;
    const X509_NAME* name = nullptr;
    const ASN1_GENERALIZEDTIME* producedAt = OCSP_resp_get0_produced_at(basic.get());
    // OpenSSL sets either the name or the key hash, depending on how the response identifies its
    // responder; both pointers still belong to the response.
    if (!id->ocspRepHash || !producedAt || !OCSP_resp_get0_id(basic.get(), &keyHash, &name))
        return nullptr;
    // The identifier and its responder already exist in the new item, so they are filled in place
    // rather than attached as for a CRL.
    ESI_OCSP_IDENTIFIER* identifier = id->ocspIdentifier;
    ASN1_GENERALIZEDTIME_free(identifier->producedAt);
    identifier->producedAt = ASN1_STRING_dup(producedAt);
    ESI_RESPONDER_ID* responder = identifier->ocspReponderId;
    // Type 0 selects the name and type 1 the key hash; the type must agree with the member that is
    // set, as encoding and freeing go by it.
    if (name) {
        responder->type = 0;
        responder->d.byName = X509_NAME_dup(name);
    } else {
        responder->type = 1;
        responder->d.byKey = ASN1_OCTET_STRING_dup(keyHash);
    }
    // The name and the key hash share one union, so testing byName also catches a failed copy of
    // the key hash.
    if (!identifier->producedAt || !responder->d.byName)
        return nullptr;
    return id.release();
}

} // namespace

RevocationRefsAttribute::RevocationRefsAttribute(const qelstd::QelVector<X509Crl>& crls,
                                                 const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses,
                                                 int hashType)
{
    if (hashType == 0)
        ThrowCryptException(102, L"RevocationRefsAttribute - eHashAlg == CryptHash::cptHashNone");
    Own(CreateRevocationRefs(crls, ocspResponses, hashType));
}

RevocationRefsAttribute::RevocationRefsAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

RevocationRefsAttribute::RevocationRefsAttribute(const RevocationRefsAttribute& other) : X509Attribute()
{
    *this = other;
}

// The attribute and both lists are copied together; the copy constructor relies on this as well.
RevocationRefsAttribute& RevocationRefsAttribute::operator=(const RevocationRefsAttribute& other)
{
    if (this == &other)
        return *this;
    CopyAttributeOf(other);
    m_crlIdentifiers = other.m_crlIdentifiers;
    m_ocspIdentifiers = other.m_ocspIdentifiers;
    return *this;
}

void RevocationRefsAttribute::Clear()
{
    X509Attribute::Clear();
    m_crlIdentifiers.clear();
    m_ocspIdentifiers.clear();
}

void RevocationRefsAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); },
               L"RevocationRefsAttribute - attr is empty");
}

X509_ATTRIBUTE* RevocationRefsAttribute::CreateRevocationRefs(
    const qelstd::QelVector<X509Crl>& crls, const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses,
    int hashType)
{
    // One of the two lists may be empty, but an attribute without references is refused.
    if (crls.empty() && ocspResponses.empty())
        ThrowCryptException(102, L"CreateRevocationRefs - crls and ocspResponses are empty");
    for (const X509Crl& crl : crls)
        if (!crl.GetX509Crl())
            ThrowCryptException(102, L"CreateRevocationRefs - crlNext.GetX509Crl()=NULL");
    // The basic responses are gathered before anything is built, so a response with a bad status
    // or an empty body stops the work early. Index i here matches index i of ocspResponses.
    std::vector<std::vector<unsigned char>> basics;
    for (const QelOcsp2Lib::OcspResponse& response : ocspResponses) {
        if (response.GetStatus() != OCSP_RESPONSE_STATUS_SUCCESSFUL)
            ThrowCryptException(102, L"CreateRevocationRefs - ocspResponse has bad status");
        basics.push_back(response.GetBasicResponse());
        if (basics.back().empty())
            ThrowCryptException(102, L"CreateRevocationRefs - ocspResponseNext.GetBasicResponse() is empty");
    }
    const EVP_MD* md = CryptHash::GetEvpMd(hashType);
    if (!md)
        ThrowCryptException(113, L"");
    // A new item of this list type is an empty stack, which takes the entries below and frees them
    // if a later step throws.
    auto refs = NewItem<Refs>(ASN1_ITEM_rptr(ESI_COMPLETE_REVOCATION_REFS));
    if (!refs)
        ThrowCryptException(101, L"CreateRevocationRefs - pCrls=NULL");
    // Entry i pairs CRL i with response i as far as each list reaches.
    const size_t count = std::max(crls.size(), basics.size());
    // With three CRLs and one response, count is 3: entry 0 holds a CRL and a response, entries 1
    // and 2 hold a CRL only. The pairing goes by position and does not mean that the two concern
    // the same certificate.
    for (size_t i = 0; i < count; ++i) {
        auto ref = NewItem<ESI_CRL_OCSP_REF>(ASN1_ITEM_rptr(ESI_CRL_OCSP_REF));
        if (!ref)
            ThrowCryptException(108, L"");
        if (i < crls.size()) {
            ESI_CRL_VALIDATED_ID* id = CrlValidatedId(crls[i].GetX509Crl(), md);
            // The list is created only for an entry that has a CRL, so the field is otherwise left
            // out of the encoding.
            ref->crlIds = reinterpret_cast<ESI_CRL_LIST_ID*>(ASN1_item_new(ASN1_ITEM_rptr(ESI_CRL_LIST_ID)));
            if (!id || !ref->crlIds || !sk_ESI_CRL_VALIDATED_ID_push(ref->crlIds->crls, id)) {
                // After a failed push the id has no owner and is freed here, while ref frees the
                // list around it.
                ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(id), ASN1_ITEM_rptr(ESI_CRL_VALIDATED_ID));
                ThrowCryptException(108, L"");
            }
        }
        if (i < basics.size()) {
            ESI_OCSP_RESPONSES_ID* id = OcspResponsesId(basics[i], md);
            ref->ocspIds = reinterpret_cast<ESI_OCSP_LIST_ID*>(ASN1_item_new(ASN1_ITEM_rptr(ESI_OCSP_LIST_ID)));
            if (!id || !ref->ocspIds || !sk_ESI_OCSP_RESPONSES_ID_push(ref->ocspIds->ocspResponses, id)) {
                ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(id), ASN1_ITEM_rptr(ESI_OCSP_RESPONSES_ID));
                ThrowCryptException(108, L"");
            }
        }
        // The entry is pushed while ref still owns it and released only afterwards, so a failed
        // push neither leaks it nor frees it twice.
        if (!sk_ESI_CRL_OCSP_REF_push(refs.get(), ref.get()))
            ThrowCryptException(108, L"");
        ref.release();
    }
    const ByteArray value = ItemDer(refs.get(), ASN1_ITEM_rptr(ESI_COMPLETE_REVOCATION_REFS));
    return CreateSequenceAttribute(kOid, value.data(), static_cast<int>(value.size()));
}

void RevocationRefsAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    BeginParse(attribute, L"RevocationRefsAttribute", {kOid});
    const ASN1_STRING* sequence = FirstSequence();
    if (!sequence)
        return;
    // The SEQUENCE string includes its tag and length, which is what the decoder of the whole list
    // expects.
    const unsigned char* in = ASN1_STRING_get0_data(sequence);
    std::unique_ptr<Refs, Asn1ItemFree<Refs>> refs(
        reinterpret_cast<Refs*>(ASN1_item_d2i(nullptr, &in, ASN1_STRING_length(sequence),
                                              ASN1_ITEM_rptr(ESI_COMPLETE_REVOCATION_REFS))),
        Asn1ItemFree<Refs>{ASN1_ITEM_rptr(ESI_COMPLETE_REVOCATION_REFS)});
    if (!refs) {
        // A list that does not decode adds no identifiers, and its error is not left for later
        // OpenSSL calls.
        ERR_clear_error();
        return;
    }
    for (int i = 0; i < sk_ESI_CRL_OCSP_REF_num(refs.get()); ++i) {
        const ESI_CRL_OCSP_REF* ref = sk_ESI_CRL_OCSP_REF_value(refs.get(), i);
        // Either list may be absent from an entry, so the loop condition tests the pointer first.
        // A list read from elsewhere may also hold several references, not just the one that
        // building puts in.
        for (int j = 0; ref->crlIds && j < sk_ESI_CRL_VALIDATED_ID_num(ref->crlIds->crls); ++j) {
            CrlIdentifier identifier;
            // The identifier is made anew for each reference, so what a failed parse left in it is
            // simply discarded.
            if (ParseCrlValidatedId(sk_ESI_CRL_VALIDATED_ID_value(ref->crlIds->crls, j), identifier))
                m_crlIdentifiers.push_back(identifier);
        }
        for (int j = 0; ref->ocspIds && j < sk_ESI_OCSP_RESPONSES_ID_num(ref->ocspIds->ocspResponses); ++j) {
            OcspIdentifier identifier;
            if (ParseOcspResponsesId(sk_ESI_OCSP_RESPONSES_ID_value(ref->ocspIds->ocspResponses, j), identifier))
                m_ocspIdentifiers.push_back(identifier);
        }
    }
}

// Returns false for a reference that lacks a usable hash or has an incomplete identifier. The
// output may be partly filled by then, so it counts only after true.
bool RevocationRefsAttribute::ParseCrlValidatedId(const ESI_CRL_VALIDATED_ID* item, CrlIdentifier& identifier) const
{
    if (!item || !item->crlHash)
        return false;
    const OtherHashRead hash = ReadOtherHash(item->crlHash);
    if (!hash.complete)
        return false;
    identifier.hashAlgorithm = hash.algorithm;
    identifier.hashValue = hash.value;
    const ESI_CRL_IDENTIFIER* crl = item->crlIdentifier;
    // The identifier part is optional: a reference with just a hash is accepted, without issuer,
    // time or number.
    if (!crl)
        return true;
    if (!crl->crlIssuedTime || !crl->crlIssuer)
        return false;
    identifier.SetIssuedTime(Asn1TimeToTime(crl->crlIssuedTime));
    identifier.SetIssuer(X509Name(crl->crlIssuer));
    // The number is stored in 32 bits and stays unset when the CRL reference has none.
    if (crl->crlNumber)
        identifier.SetCrlNumber(static_cast<int32_t>(ASN1_INTEGER_get(crl->crlNumber)));
    return true;
}

// Here the roles are reversed compared with a CRL reference: the hash may be missing, but the
// responder and the time are required.
bool RevocationRefsAttribute::ParseOcspResponsesId(const ESI_OCSP_RESPONSES_ID* item,
                                                   OcspIdentifier& identifier) const
{
    if (!item)
        return false;
    if (item->ocspRepHash) {
        const OtherHashRead hash = ReadOtherHash(item->ocspRepHash);
        // A hash that is present but incomplete rejects the whole reference, unlike one that is
        // absent.
        if (!hash.complete)
            return false;
        identifier.hashAlgorithm = hash.algorithm;
        identifier.hashValue = hash.value;
    }
    const ESI_OCSP_IDENTIFIER* ocsp = item->ocspIdentifier;
    if (!ocsp || !ocsp->producedAt || !ocsp->ocspReponderId)
        return false;
    identifier.SetProducedAt(Asn1TimeToTime(ocsp->producedAt));
    QelOcsp2Lib::ResponderId responder;
    const ESI_RESPONDER_ID* id = ocsp->ocspReponderId;
    // Only the union member chosen by the type is read, so responder ends up with either a printed
    // name or a key hash.
    if (id->type == 0) {
        if (!id->d.byName)
            return false;
        responder.name = X509Name::Print(id->d.byName, kResponderNameFlags);
    } else {
        if (!id->d.byKey)
            return false;
        // The raw bytes of the key hash are kept, without the OCTET STRING header.
        responder.keyHash.assign(ASN1_STRING_get0_data(id->d.byKey),
                                 ASN1_STRING_get0_data(id->d.byKey) + ASN1_STRING_length(id->d.byKey));
    }
    identifier.SetResponderId(responder);
    return true;
}

} // namespace QelCrypt2Lib
