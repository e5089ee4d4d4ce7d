/*
 * Builds and reads the CMS attribute that names a signature policy by OID, hash and optional
 * qualifiers. The policy constructor turns a SignaturePolicy into plain values, and
 * CreateSignaturePolicy checks them, encodes them and returns the attribute passed to Own. Parse
 * does the reverse for the attribute constructor and Import, filling the policy id, hash
 * algorithm, hash value and qualifier list. Bad input ends in an exception on both paths.
 */
#include "cms/SignaturePolicyAttribute.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptText.h"

#include <common/QelCadesAsn1.h>

#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <memory>

namespace QelCrypt2Lib {

namespace {

const char kOid[] = "1.2.840.113549.1.9.16.2.15";
const char kUriOid[] = "1.2.840.113549.1.9.16.5.1";
const char kNoticeOid[] = "1.2.840.113549.1.9.16.5.2";

// Gives the dotted number and not a name, because the last argument of OBJ_obj2txt is 1; Parse
// depends on that when it compares with kUriOid and kNoticeOid. A null object or a failed
// conversion gives an empty string.
std::string OidText(const ASN1_OBJECT* object)
{
    char text[128];
    const int n = object ? OBJ_obj2txt(text, sizeof(text), object, 1) : 0;
    if (n <= 0)
        return std::string();
    // The result is the full text length without the terminator, even when the buffer was too
    // small. A length of 127 fits in the 128 bytes; 128 does not, so the text is fetched again
    // into 129 bytes and the terminator is then cut off.
    if (static_cast<size_t>(n) < sizeof(text))
        return std::string(text, static_cast<size_t>(n));
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    OBJ_obj2txt(&longer[0], n + 1, object, 1);
    longer.resize(static_cast<size_t>(n));
    return longer;
}

// Copies the raw bytes by length without any conversion, so zero bytes inside survive. Null and
// empty strings both give an empty result.
std::string Narrow(const ASN1_STRING* s)
{
    if (!s || ASN1_STRING_length(s) <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
}

} // namespace

SignaturePolicyAttribute::SignaturePolicyAttribute(const SignaturePolicy& policy)
{
    // The hash type is looked up by OpenSSL's long name. OBJ_nid2ln returns null for a NID it does
    // not know, and a null pointer must not reach a string parameter, hence the empty name.
    const char* name = OBJ_nid2ln(policy.GetHashAlgorithmNID());
    const int hashType = CryptHash::GetHashType(name ? name : "");
    Own(CreateSignaturePolicy(policy.GetOID(), hashType, policy.GetHashValue(), policy.GetURI(),
                              policy.GetFieldOfApplication()));
}

SignaturePolicyAttribute::SignaturePolicyAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

SignaturePolicyAttribute::SignaturePolicyAttribute(const SignaturePolicyAttribute& other) : X509Attribute()
{
    *this = other;
}

SignaturePolicyAttribute& SignaturePolicyAttribute::operator=(const SignaturePolicyAttribute& other)
{
    if (this == &other)
        return *this;
    CopyAttributeOf(other);
    m_policyId = other.m_policyId;
    m_hashAlgorithm = other.m_hashAlgorithm;
    m_hashValue = other.m_hashValue;
    m_qualifiers = other.m_qualifiers;
    return *this;
}

void SignaturePolicyAttribute::Clear()
{
    X509Attribute::Clear();
    m_policyId.clear();
    m_hashAlgorithm = 0;
    m_hashValue.clear();
    m_qualifiers.clear();
}

void SignaturePolicyAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); }, L"SignaturePolicyAttribute - attr is empty");
}

// The checks run before anything is allocated: a missing id or hash gives 102, a hash type without
// a digest 113, and a failure to build or encode the structure 108. The URI and the notice are
// optional.
X509_ATTRIBUTE* SignaturePolicyAttribute::CreateSignaturePolicy(const std::string& policyId, int hashType,
                                                                const ByteArray& hashValue, const std::string& uri,
                                                                const std::wstring& userNotice)
{
    if (policyId.empty())
        ThrowCryptException(102, L"CreateSignaturePolicy - szPolicyId is empty");
    if (hashValue.empty())
        ThrowCryptException(102, L"CreateSignaturePolicy - aHashValue is empty");
    const EVP_MD* md = CryptHash::GetEvpMd(hashType);
    if (!md)
        ThrowCryptException(113, L"");
    // The digest size is the lower limit: for SHA-256 it is 32, so 31 bytes are refused. A
    // negative size from OpenSSL becomes a huge value in the cast and is refused too.
    if (hashValue.size() < static_cast<size_t>(EVP_MD_get_size(md)))
        ThrowCryptException(102, L"CreateSignaturePolicy - aHashValue is too short");
    // Kept in a named local because the create call below receives a pointer into it.
    const std::string notice = userNotice.empty() ? std::string() : ConvertFromWide(userNotice, "UTF-8");
    std::unique_ptr<QEL_ESI_SIGNATURE_POLICY_IDENTIFIER, void (*)(QEL_ESI_SIGNATURE_POLICY_IDENTIFIER*)> value(
        QEL_Attr_SignaturePolicyIdentifier_Create(policyId.c_str(), md, hashValue.data(),
                                                  static_cast<int>(std::min<size_t>(hashValue.size(), 0x7FFFFFFF)),
                                                  uri.empty() ? nullptr : uri.c_str(),
                                                  notice.empty() ? nullptr : notice.c_str()),
        QEL_ESI_SIGNATURE_POLICY_IDENTIFIER_free);
    if (!value)
        ThrowCryptException(108, L"");
    // With a null pointer i2d allocates the output itself, and that buffer must go back through
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_QEL_ESI_SIGNATURE_POLICY_IDENTIFIER(value.get(), &der);
    if (size <= 0 || !der)
        ThrowCryptException(108, L"");
    // Takes the buffer over at once, so it is released even if CreateSequenceAttribute throws. The
    // lambda is needed because OPENSSL_free is a macro and has no address.
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(der, [](unsigned char* p) { OPENSSL_free(p); });
    return CreateSequenceAttribute(kOid, der, size);
}

void SignaturePolicyAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    BeginParse(attribute, L"SignaturePolicyAttribute", {kOid});
    const ASN1_STRING* sequence = FirstSequence();
    if (!sequence)
        ThrowCryptException(109, L"");
    const unsigned char* in = ASN1_STRING_get0_data(sequence);
    std::unique_ptr<QEL_ESI_SIGNATURE_POLICY_ID, void (*)(QEL_ESI_SIGNATURE_POLICY_ID*)> value(
        d2i_QEL_ESI_SIGNATURE_POLICY_ID(nullptr, &in, ASN1_STRING_length(sequence)), QEL_ESI_SIGNATURE_POLICY_ID_free);
    // The OpenSSL queue is emptied first, so the failure is reported by the exception alone.
    if (!value) {
        ERR_clear_error();
        ThrowCryptException(109, L"");
    }
    m_policyId = OidText(value->sigPolicyId);
    // The hash and its parts are each tested for null, and a missing part leaves its member as it
    // was. An algorithm OID unknown to OpenSSL gives NID_undef.
    if (value->sigPolicyHash) {
        if (value->sigPolicyHash->hashAlgorithm)
            m_hashAlgorithm = OBJ_obj2nid(value->sigPolicyHash->hashAlgorithm->algorithm);
        const ASN1_OCTET_STRING* hash = value->sigPolicyHash->hashValue;
        if (hash && ASN1_STRING_length(hash) > 0)
            m_hashValue.assign(ASN1_STRING_get0_data(hash), ASN1_STRING_get0_data(hash) + ASN1_STRING_length(hash));
    }
    for (int i = 0; i < sk_QEL_ESI_SIG_POLICY_QUALIFIER_INFO_num(value->sigPolicyQualifiers); ++i) {
        const QEL_ESI_SIG_POLICY_QUALIFIER_INFO* info =
            sk_QEL_ESI_SIG_POLICY_QUALIFIER_INFO_value(value->sigPolicyQualifiers, i);
        SignaturePolicyQualifier qualifier;
        qualifier.qualifierId = OidText(info->sigPolicyQualifierId);
        // The id decides which member of d may be read. A qualifier with another id is still added
        // to the list, with only its id filled in.
        if (qualifier.qualifierId == kUriOid) {
            qualifier.uri = Narrow(info->d.uri);
        } else if (qualifier.qualifierId == kNoticeOid && info->d.notice) {
            // The DisplayText's bytes in the narrow code page, whatever
            // its string type.
            qualifier.explicitText = ConvertWideString(Narrow(info->d.notice->exptext), "char");
            if (info->d.notice->noticeref)
                qualifier.organization =
                    ConvertWideString(Narrow(info->d.notice->noticeref->organization), "char");
        }
        m_qualifiers.push_back(qualifier);
    }
}

} // namespace QelCrypt2Lib
