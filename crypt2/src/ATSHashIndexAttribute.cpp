/*
 * Reads the three forms of the ATS hash index attribute and matches its hashes against validation
 * data. ParseForm in the base class fills three hash lists and the hash algorithm; the derived
 * classes supply the OID, the error texts and the rule for which bytes of an unsigned attribute or
 * time stamp are hashed. The Verify methods demand that each listed hash matches some input,
 * whereas the AddToStore methods pass on just the inputs that are listed. Both hash with the
 * parsed algorithm, so an attribute has to be parsed before either is called.
 */
#include "crypt2/ATSHashIndexAttribute.h"

#include "crypt2/CadesAsn1.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/ValidationDataStore.h"

#include <cms/TimeStampAttribute.h>

#include <openssl/asn1t.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <memory>

namespace QelCrypt2Lib {

// Provides the typed sk_ASN1_OCTET_STRING functions used for the hash lists below.
DEFINE_STACK_OF(ASN1_OCTET_STRING)

struct CMS_ATS_HASH_INDEX {
    STACK_OF(ASN1_OCTET_STRING) * certificatesHashIndex;
    STACK_OF(ASN1_OCTET_STRING) * crlsHashIndex;
    STACK_OF(ASN1_OCTET_STRING) * unsignedAttrValuesHashIndex;
};

// Shares its last three fields with the first form; the optional algorithm in front is the
// difference.
struct CMS_ATS_HASH_INDEX_V2 {
    X509_ALGOR* hashIndAlgorithm; // null: SHA-256
    STACK_OF(ASN1_OCTET_STRING) * certificatesHashIndex;
    STACK_OF(ASN1_OCTET_STRING) * crlsHashIndex;
    STACK_OF(ASN1_OCTET_STRING) * unsignedAttrValuesHashIndex;
};

// These templates fix the order of the fields in the DER. No typed functions are generated from
// them, so the code below calls ASN1_item_d2i, ASN1_item_i2d and ASN1_item_free with casts.
ASN1_SEQUENCE(CMS_ATS_HASH_INDEX) = {
    ASN1_SEQUENCE_OF(CMS_ATS_HASH_INDEX, certificatesHashIndex, ASN1_OCTET_STRING),
    ASN1_SEQUENCE_OF(CMS_ATS_HASH_INDEX, crlsHashIndex, ASN1_OCTET_STRING),
    ASN1_SEQUENCE_OF(CMS_ATS_HASH_INDEX, unsignedAttrValuesHashIndex, ASN1_OCTET_STRING)
} ASN1_SEQUENCE_END(CMS_ATS_HASH_INDEX)

ASN1_SEQUENCE(CMS_ATS_HASH_INDEX_V2) = {
    ASN1_OPT(CMS_ATS_HASH_INDEX_V2, hashIndAlgorithm, X509_ALGOR),
    ASN1_SEQUENCE_OF(CMS_ATS_HASH_INDEX_V2, certificatesHashIndex, ASN1_OCTET_STRING),
    ASN1_SEQUENCE_OF(CMS_ATS_HASH_INDEX_V2, crlsHashIndex, ASN1_OCTET_STRING),
    ASN1_SEQUENCE_OF(CMS_ATS_HASH_INDEX_V2, unsignedAttrValuesHashIndex, ASN1_OCTET_STRING)
} ASN1_SEQUENCE_END(CMS_ATS_HASH_INDEX_V2)

namespace {

// Hash type in CryptHash's numbering, used when the attribute names no algorithm.
constexpr int kSha256 = 3;

// Common end of the encoders: copies the encoded bytes, or throws 108 for the zero or negative
// length that marks a failed encoding. Callers pass -1 when an earlier step has failed.
ByteArray Der(const unsigned char* data, int length)
{
    if (length <= 0 || !data)
        ThrowCryptException(108, L"");
    return ByteArray(data, data + length);
}

ByteArray AttributeDer(const X509_ATTRIBUTE* attribute)
{
    // With a null pointer, i2d allocates the buffer itself. `hold` takes it before Der can throw,
    // so it is released on both paths; the next two helpers work the same way.
    unsigned char* out = nullptr;
    const int length = i2d_X509_ATTRIBUTE(attribute, &out);
    std::unique_ptr<unsigned char, void (*)(void*)> hold(out, [](void* p) { OPENSSL_free(p); });
    return Der(out, length);
}

ByteArray ObjectDer(const ASN1_OBJECT* object)
{
    unsigned char* out = nullptr;
    const int length = i2d_ASN1_OBJECT(object, &out);
    std::unique_ptr<unsigned char, void (*)(void*)> hold(out, [](void* p) { OPENSSL_free(p); });
    return Der(out, length);
}

ByteArray TypeDer(const ASN1_TYPE* value)
{
    unsigned char* out = nullptr;
    const int length = i2d_ASN1_TYPE(value, &out);
    std::unique_ptr<unsigned char, void (*)(void*)> hold(out, [](void* p) { OPENSSL_free(p); });
    return Der(out, length);
}

// Replaces the list with the raw hash bytes, without their OCTET STRING headers. A null stack
// counts as -1 entries and leaves the list empty.
void Fill(std::vector<ByteArray>& list, const STACK_OF(ASN1_OCTET_STRING) * stack)
{
    list.clear();
    for (int i = 0; i < sk_ASN1_OCTET_STRING_num(stack); ++i) {
        const ASN1_OCTET_STRING* entry = sk_ASN1_OCTET_STRING_value(stack, i);
        const unsigned char* data = ASN1_STRING_get0_data(entry);
        list.emplace_back(data, data + ASN1_STRING_length(entry));
    }
}

// Every entry of `wanted` equals some entry of `have`.
bool Contained(const std::vector<ByteArray>& wanted, const std::vector<ByteArray>& have)
{
    // Order and surplus entries in `have` do not matter: {A, B} is contained in {C, B, A}, but {A,
    // D} is not. An empty `wanted` passes.
    return std::all_of(wanted.begin(), wanted.end(), [&](const ByteArray& entry) {
        return std::find(have.begin(), have.end(), entry) != have.end();
    });
}

bool Listed(const ByteArray& hash, const std::vector<ByteArray>& list)
{
    return std::find(list.begin(), list.end(), hash) != list.end();
}

// Type then each value, one input per value.
std::vector<ByteArray> PerValueInputs(const ASN1_OBJECT* type, const std::vector<const ASN1_TYPE*>& values)
{
    // An attribute with two values gives two inputs, type+value1 and type+value2. The SET header
    // around the values is in neither, so each value can be matched on its own.
    const ByteArray typeDer = ObjectDer(type);
    std::vector<ByteArray> inputs;
    for (const ASN1_TYPE* value : values) {
        ByteArray input = typeDer;
        const ByteArray valueDer = TypeDer(value);
        input.insert(input.end(), valueDer.begin(), valueDer.end());
        inputs.push_back(std::move(input));
    }
    return inputs;
}

} // namespace

ATSHashIndexAttributeBase::~ATSHashIndexAttributeBase() = default;

void ATSHashIndexAttributeBase::Clear()
{
    ReleaseValue();
    m_certificateHashes.clear();
    m_revocationHashes.clear();
    m_unsignedAttributeHashes.clear();
    // 0 means that no algorithm is known yet; parsing sets it again, and the first form's own
    // Clear replaces it at once.
    m_hashAlgorithm = 0;
}

void ATSHashIndexAttributeBase::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); });
}

// Shared parser of the forms. Null is refused before Clear, so the earlier content survives it; an
// attribute refused later leaves the hash lists empty. `firstForm` skips the attempt to read an
// algorithm.
void ATSHashIndexAttributeBase::ParseForm(X509_ATTRIBUTE* attribute, const Texts& texts, bool firstForm)
{
    if (!attribute)
        ThrowCryptException(102, texts.null);
    Clear();
    Own(SetValue(attribute));
    // The OIDs are compared as dotted text. A form without a text of its own for a mismatch fails
    // with an empty detail.
    if (GetOid() != texts.oid)
        ThrowCryptException(109, texts.oidMismatch ? texts.oidMismatch : L"");
    // Just the first value is read. For a SEQUENCE, ASN1_TYPE keeps the whole encoding including
    // its header, so the bytes can go straight to the decoder.
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(GetAttribute(), 0);
    if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence)
        ThrowCryptException(109, texts.sequence);
    const unsigned char* data = ASN1_STRING_get0_data(value->value.sequence);
    const long length = ASN1_STRING_length(value->value.sequence);
    if (!firstForm) {
        // hashIndAlgorithm and certificatesHashIndex are both SEQUENCEs: a
        // leading SEQUENCE that is no algorithm identifier is the first list.
        const unsigned char* in = data;
        std::unique_ptr<CMS_ATS_HASH_INDEX_V2, void (*)(CMS_ATS_HASH_INDEX_V2*)> index(
            reinterpret_cast<CMS_ATS_HASH_INDEX_V2*>(
                ASN1_item_d2i(nullptr, &in, length, ASN1_ITEM_rptr(CMS_ATS_HASH_INDEX_V2))),
            [](CMS_ATS_HASH_INDEX_V2* p) {
                ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(p), ASN1_ITEM_rptr(CMS_ATS_HASH_INDEX_V2));
            });
        // A failed attempt is expected for an attribute without an algorithm, so its errors must
        // not stay in the queue.
        ERR_clear_error();
        // With an algorithm in front, such as SHA-512, parsing ends here. Without one, the same
        // bytes are decoded again below as three plain lists.
        if (index && index->hashIndAlgorithm) {
            m_hashAlgorithm = CryptHash::GetHashTypeByNid(OBJ_obj2nid(index->hashIndAlgorithm->algorithm));
            Fill(m_certificateHashes, index->certificatesHashIndex);
            Fill(m_revocationHashes, index->crlsHashIndex);
            Fill(m_unsignedAttributeHashes, index->unsignedAttrValuesHashIndex);
            return;
        }
    }
    // The first attempt moved its own pointer, so decoding restarts from the beginning of the
    // data.
    const unsigned char* in = data;
    std::unique_ptr<CMS_ATS_HASH_INDEX, void (*)(CMS_ATS_HASH_INDEX*)> index(
        reinterpret_cast<CMS_ATS_HASH_INDEX*>(ASN1_item_d2i(nullptr, &in, length, ASN1_ITEM_rptr(CMS_ATS_HASH_INDEX))),
        [](CMS_ATS_HASH_INDEX* p) {
            ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(p), ASN1_ITEM_rptr(CMS_ATS_HASH_INDEX));
        });
    if (!index) {
        ERR_clear_error();
        ThrowCryptException(109, texts.index);
    }
    // Reached by the first form and by later forms that name no algorithm; both mean SHA-256.
    m_hashAlgorithm = kSha256;
    Fill(m_certificateHashes, index->certificatesHashIndex);
    Fill(m_revocationHashes, index->crlsHashIndex);
    Fill(m_unsignedAttributeHashes, index->unsignedAttrValuesHashIndex);
}

ByteArray ATSHashIndexAttributeBase::Hash(const ByteArray& input) const
{
    CryptHash hash(m_hashAlgorithm);
    hash.Update(input);
    ByteArray out;
    hash.Final(out);
    return out;
}

// Builds the bytes that are hashed for an OCSP response: not the response alone, but the CMS
// RevocationInfoChoice entry wrapping it. CRLs, in contrast, are hashed as exported. Verification
// and the store methods must both use this encoding, or the hashes would not match.
ByteArray ATSHashIndexAttributeBase::OcspEntryEncoding(const QelOcsp2Lib::OcspResponse& response)
{
    const std::vector<unsigned char>& der = response.GetEncoded();
    const unsigned char* in = der.data();
    // Reading the response as a generic ASN1_TYPE lets it be embedded without interpreting it.
    // Empty bytes leave it null, which ends in 108 through Der.
    ASN1_TYPE* value = der.empty() ? nullptr : d2i_ASN1_TYPE(nullptr, &in, static_cast<long>(der.size()));
    // The OID marks the entry as an OCSP response in CMS revocation information.
    CMS_OtherRevocationInfoFormat format = {OBJ_txt2obj("1.3.6.1.5.5.7.16.2", 1), value};
    // `entry` and `format` live on the stack, so just the value and the OID are freed by hand;
    // freeing the entry as an ASN.1 item would be wrong.
    CMS_RevocationInfoChoice entry;
    entry.type = CMS_RevocationInfoChoice::other;
    entry.d.other = &format;
    unsigned char* out = nullptr;
    const int length =
        value ? ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(&entry), &out, ASN1_ITEM_rptr(CMS_RevocationInfoChoice)) : -1;
    ASN1_TYPE_free(value);
    ASN1_OBJECT_free(format.otherRevInfoFormat);
    std::unique_ptr<unsigned char, void (*)(void*)> hold(out, [](void* p) { OPENSSL_free(p); });
    ERR_clear_error();
    return Der(out, length);
}

// Checks the three lists in turn: 159 for certificates, 160 for revocation data, 161 for unsigned
// attributes. An empty list demands nothing, and inputs that are not listed are accepted.
void ATSHashIndexAttributeBase::VerifyCertificatesAndRevocations(
    const std::vector<X509Certificate>& certificates, const std::vector<X509Crl>& crls,
    const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses,
    const STACK_OF(X509_ATTRIBUTE) * unsignedAttributes) const
{
    if (!m_certificateHashes.empty()) {
        // A cheap refusal before hashing: three listed hashes cannot be met by two certificates.
        if (certificates.size() < m_certificateHashes.size())
            ThrowCryptException(159, L"");
        std::vector<ByteArray> computed;
        for (const X509Certificate& cert : certificates)
            computed.push_back(Hash(cert.Export()));
        if (!Contained(m_certificateHashes, computed))
            ThrowCryptException(159, L"");
    }
    if (!m_revocationHashes.empty()) {
        // The list mixes both kinds, so two hashes may stand for one CRL and one OCSP response;
        // counts and computed hashes are therefore pooled.
        if (crls.size() + ocspResponses.size() < m_revocationHashes.size())
            ThrowCryptException(160, L"");
        std::vector<ByteArray> computed;
        for (const X509Crl& crl : crls)
            computed.push_back(Hash(crl.Export()));
        for (const QelOcsp2Lib::OcspResponse& response : ocspResponses)
            computed.push_back(Hash(OcspEntryEncoding(response)));
        if (!Contained(m_revocationHashes, computed))
            ThrowCryptException(160, L"");
    }
    VerifyUnsignedAttributes(unsignedAttributes);
}

void ATSHashIndexAttributeBase::VerifyUnsignedAttributes(const STACK_OF(X509_ATTRIBUTE) * unsignedAttributes) const
{
    if (m_unsignedAttributeHashes.empty())
        return;
    std::vector<ByteArray> computed;
    const int count = unsignedAttributes ? sk_X509_ATTRIBUTE_num(unsignedAttributes) : 0;
    // Counts hash inputs, not attributes, because the later forms hash each value separately.
    // Attributes with one and three values give four inputs there, but two in the first form.
    size_t inputs = 0;
    for (int i = 0; i < count; ++i) {
        const X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(unsignedAttributes, i);
        // A null entry counts as one here and is refused with 101 in the second loop, provided the
        // count check passes.
        inputs += attribute ? (AttributeInputs(attribute).size()) : 1;
    }
    if (inputs < m_unsignedAttributeHashes.size())
        ThrowCryptException(161, L"_unsignedAttrValuesHashIndex.GetSize() > unsignedAttrCount");
    for (int i = 0; i < count; ++i) {
        const X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(unsignedAttributes, i);
        if (!attribute)
            ThrowCryptException(101, L"pAttr == NULL");
        for (const ByteArray& input : AttributeInputs(attribute))
            computed.push_back(Hash(input));
    }
    if (!Contained(m_unsignedAttributeHashes, computed))
        ThrowCryptException(161, L"");
}

// Passes on the time stamps whose hash is in the unsigned attribute list, signature stamps and
// archive stamps through separate store calls. Stamps that are not listed are left out without an
// error.
int ATSHashIndexAttributeBase::AddTimeStampsToStore(const std::vector<const TimeStampAttribute*>& signatureStamps,
                                                    const std::vector<const TimeStampAttribute*>& archiveStamps,
                                                    CryptTime time, ValidationDataStore& store) const
{
    if (m_unsignedAttributeHashes.empty())
        return 0;
    // One matching input is enough, and a null stamp counts as not covered. In the second form a
    // token that does not decode throws 108 from here.
    const auto covered = [&](const TimeStampAttribute* stamp) {
        if (!stamp)
            return false;
        for (const ByteArray& input : TimeStampInputs(*stamp))
            if (Listed(Hash(input), m_unsignedAttributeHashes))
                return true;
        return false;
    };
    for (const TimeStampAttribute* stamp : signatureStamps)
        if (covered(stamp))
            store.AddKind3(stamp->GetTokenDer(), &time);
    for (const TimeStampAttribute* stamp : archiveStamps)
        if (covered(stamp))
            store.AddKind4(stamp->GetTokenDer(), &time);
    return static_cast<int>(archiveStamps.size());
}

// Unlike verification, this does not fail on a certificate, CRL or response that is not listed; it
// just leaves it out. An empty hash list therefore adds nothing of its kind.
int ATSHashIndexAttributeBase::AddValidationDataToStore(
    const std::vector<X509Certificate>& certificates, const std::vector<X509Crl>& crls,
    const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses,
    const std::vector<const TimeStampAttribute*>& signatureStamps,
    const std::vector<const TimeStampAttribute*>& archiveStamps, CryptTime time, ValidationDataStore* store) const
{
    if (!store)
        ThrowCryptException(102, L"pStore == NULL");
    // Everything is hashed before the store changes.
    std::vector<const X509Certificate*> coveredCertificates;
    // Encoding or hashing may throw, so the certificates, CRLs and responses are selected
    // completely before the first one is added.
    for (const X509Certificate& cert : certificates)
        if (!m_certificateHashes.empty() && Listed(Hash(cert.Export()), m_certificateHashes))
            coveredCertificates.push_back(&cert);
    std::vector<const X509Crl*> coveredCrls;
    std::vector<const QelOcsp2Lib::OcspResponse*> coveredResponses;
    if (!m_revocationHashes.empty()) {
        for (const X509Crl& crl : crls)
            if (Listed(Hash(crl.Export()), m_revocationHashes))
                coveredCrls.push_back(&crl);
        for (const QelOcsp2Lib::OcspResponse& response : ocspResponses)
            if (Listed(Hash(OcspEntryEncoding(response)), m_revocationHashes))
                coveredResponses.push_back(&response);
    }
    for (const X509Certificate* cert : coveredCertificates)
        store->AddCertificate(*cert, &time);
    for (const X509Crl* crl : coveredCrls)
        store->AddCrl(*crl, &time);
    for (const QelOcsp2Lib::OcspResponse* response : coveredResponses)
        store->AddOcspResponse(*response, &time);
    // Time stamps are hashed inside this call, after the additions above.
    return AddTimeStampsToStore(signatureStamps, archiveStamps, time, *store);
}

// First form.

ATSHashIndexAttribute::ATSHashIndexAttribute(X509_ATTRIBUTE* attribute) : ATSHashIndexAttributeBase(3)
{
    Parse(attribute);
}

// This form carries no algorithm field, so SHA-256 has to be put back after the base has set 0.
void ATSHashIndexAttribute::Clear()
{
    ATSHashIndexAttributeBase::Clear();
    m_hashAlgorithm = kSha256;
}

void ATSHashIndexAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    // Entries in order: OID, then the details for a null attribute, a wrong OID, a value that is
    // no SEQUENCE and an index that does not decode.
    static const Texts texts = {"0.4.0.1733.2.5", L"ATSHashIndexAttribute - pAttr is null", nullptr,
                                L"ATSHashIndexAttribute - strSeq == NULL", L"ATSHashIndexAttribute - hashIndex == NULL"};
    ParseForm(attribute, texts, true);
}

// Writes the three lists back as the first form's SEQUENCE, without the attribute around it. Empty
// lists still appear: with all three empty the result is 30 06 30 00 30 00 30 00. A failed
// allocation or encoding ends in 108.
ByteArray ATSHashIndexAttribute::Encode() const
{
    CMS_ATS_HASH_INDEX index = {sk_ASN1_OCTET_STRING_new_null(), sk_ASN1_OCTET_STRING_new_null(),
                                sk_ASN1_OCTET_STRING_new_null()};
    // Both arrays follow the field order of the index, so position l pairs a list with its stack.
    const std::vector<ByteArray>* lists[3] = {&m_certificateHashes, &m_revocationHashes, &m_unsignedAttributeHashes};
    STACK_OF(ASN1_OCTET_STRING)* stacks[3] = {index.certificatesHashIndex, index.crlsHashIndex,
                                              index.unsignedAttrValuesHashIndex};
    bool ok = stacks[0] && stacks[1] && stacks[2];
    for (int l = 0; ok && l < 3; ++l) {
        for (const ByteArray& hash : *lists[l]) {
            ASN1_OCTET_STRING* entry = ASN1_OCTET_STRING_new();
            if (!entry || !ASN1_OCTET_STRING_set(entry, hash.data(), static_cast<int>(hash.size())) ||
                !sk_ASN1_OCTET_STRING_push(stacks[l], entry)) {
                // A pushed entry belongs to its stack. The free here is for the one that was not
                // pushed, and it accepts null.
                ASN1_OCTET_STRING_free(entry);
                ok = false;
                // Leaves the inner loop; `ok` then stops the outer one, and the common cleanup
                // still runs.
                break;
            }
        }
    }
    unsigned char* out = nullptr;
    const int length =
        ok ? ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(&index), &out, ASN1_ITEM_rptr(CMS_ATS_HASH_INDEX)) : -1;
    // The stacks are released before Der, which may throw. `index` itself is on the stack and is
    // not freed.
    for (STACK_OF(ASN1_OCTET_STRING)* stack : stacks)
        sk_ASN1_OCTET_STRING_pop_free(stack, ASN1_OCTET_STRING_free);
    std::unique_ptr<unsigned char, void (*)(void*)> hold(out, [](void* p) { OPENSSL_free(p); });
    ERR_clear_error();
    return Der(out, length);
}

// The first form hashes the whole attribute once, so changing, adding or removing any of its
// values changes the hash.
std::vector<ByteArray> ATSHashIndexAttribute::AttributeInputs(const X509_ATTRIBUTE* attribute) const
{
    return {AttributeDer(attribute)};
}

std::vector<ByteArray> ATSHashIndexAttribute::TimeStampInputs(const TimeStampAttribute& stamp) const
{
    // Without an attribute there is nothing to hash, so the stamp counts as not covered.
    if (!stamp.GetAttribute())
        return {};
    return {AttributeDer(stamp.GetAttribute())};
}

// Second and third forms.

ATSHashIndexV2Attribute::ATSHashIndexV2Attribute(X509_ATTRIBUTE* attribute) : ATSHashIndexAttributeBase(0)
{
    Parse(attribute);
}

void ATSHashIndexV2Attribute::Parse(X509_ATTRIBUTE* attribute)
{
    static const Texts texts = {"0.4.0.19122.1.4", L"ATSHashIndexV2Attribute - pAttr is null",
                                L"ATSHashIndexV2Attribute - oid.compare(OID_ATS_HASH_INDEX_V2) != 0",
                                L"ATSHashIndexV2Attribute - strSeq == NULL",
                                L"ATSHashIndexV2Attribute - hashIndex == NULL"};
    ParseForm(attribute, texts, false);
}

// One input per value; an attribute without values gives none. The cast is there because the
// accessors take a non-const pointer, and nothing is modified.
std::vector<ByteArray> ATSHashIndexV2Attribute::AttributeInputs(const X509_ATTRIBUTE* attribute) const
{
    std::vector<const ASN1_TYPE*> values;
    X509_ATTRIBUTE* mutableAttribute = const_cast<X509_ATTRIBUTE*>(attribute);
    for (int i = 0; i < X509_ATTRIBUTE_count(attribute); ++i)
        values.push_back(X509_ATTRIBUTE_get0_type(mutableAttribute, i));
    return PerValueInputs(X509_ATTRIBUTE_get0_object(mutableAttribute), values);
}

std::vector<ByteArray> ATSHashIndexV2Attribute::TimeStampInputs(const TimeStampAttribute& stamp) const
{
    if (!stamp.GetAttribute())
        return {};
    // The attribute type and the token the attribute holds.
    X509_ATTRIBUTE* attribute = stamp.GetAttribute();
    // The value comes from the stamp's token bytes rather than from the attribute's value set, so
    // the result is a single input: the attribute type followed by the token.
    const ByteArray& token = stamp.GetTokenDer();
    const unsigned char* in = token.data();
    std::unique_ptr<ASN1_TYPE, void (*)(ASN1_TYPE*)> value(
        token.empty() ? nullptr : d2i_ASN1_TYPE(nullptr, &in, static_cast<long>(token.size())), ASN1_TYPE_free);
    // An empty token and one that does not decode both end here.
    if (!value)
        ThrowCryptException(108, L"");
    return PerValueInputs(X509_ATTRIBUTE_get0_object(attribute), {value.get()});
}

ATSHashIndexV3Attribute::ATSHashIndexV3Attribute(X509_ATTRIBUTE* attribute)
{
    // The attribute is not passed to the base constructor, so it is checked once, against this
    // form's own OID.
    Parse(attribute);
}

// Uses the same layout and algorithm rule as the second form; the OID and the texts are what
// differ.
void ATSHashIndexV3Attribute::Parse(X509_ATTRIBUTE* attribute)
{
    static const Texts texts = {"0.4.0.19122.1.5", L"ATSHashIndexV3Attribute - pAttr is null", nullptr,
                                L"ATSHashIndexV3Attribute - strSeq == NULL",
                                L"ATSHashIndexV3Attribute - hashIndex == NULL"};
    ParseForm(attribute, texts, false);
}

} // namespace QelCrypt2Lib
