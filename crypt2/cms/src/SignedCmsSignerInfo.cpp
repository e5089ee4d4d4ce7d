// The parsed view of one SignerInfo of a signed message.
#include "cms/SignedCms.h"

#include "../../src/Asn1Time.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptLogging.h"

#include <common/DottedOid.h>
#include <tsp/TspClient.h>
#include <tsp/TspTimeStamp.h>

#include <openssl/objects.h>

namespace QelCrypt2Lib {

namespace {

// Reads one CMS_SignerInfo into plain members and adds unsigned attributes, above all time stamps,
// to it. ParseSignerInfo fills the algorithms, signature, certificate and signed attributes, then
// ParseTimeStamps collects the tokens; m_nLevel ends at 1 without a time stamp and at 2 with one.
// The attribute methods work on the live m_pSigner, not on the parsed members, so the OpenSSL
// structure must still exist when they are called. AddTimeStamp hashes the signature value, gets a
// token from the client and stores it through AddUnsignedAttribute, which parses the time stamps
// again. Upgrade runs that path on request and then passes the signer to the owner.
const int kNidTimeStampToken = NID_id_smime_aa_timeStampToken;

// The time-stamp client numbers hashes as CryptHash does; 0 for a digest
// outside that numbering.
QelTsp2Lib::TspHashAlg TspHashOf(int digestNid)
{
    // CryptHash reports an unknown digest by throwing; it becomes 0 here because DefaultClientHash
    // treats 0 as "no hash algorithm".
    try {
        return CryptHash::GetHashTypeByNid(digestNid);
    } catch (const CryptException&) {
        return 0;
    }
}

// The second argument 1 makes OBJ_txt2obj accept dotted numbers only, so a name such as
// "contentType" gives null. The caller must free the result.
ASN1_OBJECT* NumericObject(const char* oid)
{
    return oid ? OBJ_txt2obj(oid, 1) : nullptr;
}

} // namespace

// m_pSigner has to be set before the body runs: ParseSignerInfo takes the signer as a parameter,
// but the attribute methods it calls read m_pSigner.
SignedCms::SignerInfo::SignerInfo(SignedCms* owner, CMS_SignerInfo* signer, X509* certificate)
    : m_pOwner(owner), m_pSigner(signer), m_pLogger(new Logger(CryptLogDomain(), L"SignedCms.SignerInfo"))
{
    ParseSignerInfo(signer, certificate);
}

// The copy points at the same owner and the same CMS_SignerInfo, so an attribute added through one
// object lands in the structure both use. The verification results are duplicated, with null
// staying null, and the logger is a new one.
SignedCms::SignerInfo::SignerInfo(const SignerInfo& other)
    : m_pOwner(other.m_pOwner), m_pSigner(other.m_pSigner), m_nVersion(other.m_nVersion),
      m_nResult(other.m_nResult), m_nLevel(other.m_nLevel), m_sContentType(other.m_sContentType),
      m_tSigningTime(other.m_tSigningTime), m_nHashAlgorithm(other.m_nHashAlgorithm),
      m_nSignatureAlgorithm(other.m_nSignatureAlgorithm), m_aSignature(other.m_aSignature),
      m_SignerCertificate(other.m_SignerCertificate), m_vTimeStamps(other.m_vTimeStamps),
      m_pLogger(new Logger(CryptLogDomain(), L"SignedCms.SignerInfo")),
      m_pVerificationData(other.m_pVerificationData ? new VerificationData(*other.m_pVerificationData) : nullptr),
      m_pTimeStampVerificationData(other.m_pTimeStampVerificationData
                                       ? new TimeStampVerificationData(*other.m_pTimeStampVerificationData)
                                       : nullptr)
{
}

SignedCms::SignerInfo& SignedCms::SignerInfo::operator=(const SignerInfo& other)
{
    // Needed because m_vTimeStamps is cleared before it is refilled from other; assigning an
    // object to itself would lose its time stamps.
    if (this == &other)
        return *this;
    m_pOwner = other.m_pOwner;
    m_pSigner = other.m_pSigner;
    m_nVersion = other.m_nVersion;
    m_nResult = other.m_nResult;
    m_nLevel = other.m_nLevel;
    m_sContentType = other.m_sContentType;
    m_tSigningTime = other.m_tSigningTime;
    m_nHashAlgorithm = other.m_nHashAlgorithm;
    m_nSignatureAlgorithm = other.m_nSignatureAlgorithm;
    m_aSignature = other.m_aSignature;
    m_SignerCertificate = other.m_SignerCertificate;
    m_vTimeStamps.clear();
    for (const TimeStampAttribute& stamp : other.m_vTimeStamps)
        m_vTimeStamps.emplace_back(stamp);
    // A null source clears the result held so far, so no verification data of the previous signer
    // is left behind. The logger is not assigned; each object keeps its own.
    m_pVerificationData.reset(other.m_pVerificationData ? new VerificationData(*other.m_pVerificationData) : nullptr);
    m_pTimeStampVerificationData.reset(other.m_pTimeStampVerificationData
                                           ? new TimeStampVerificationData(*other.m_pTimeStampVerificationData)
                                           : nullptr);
    return *this;
}

SignedCms::SignerInfo::~SignerInfo() = default;

void SignedCms::SignerInfo::ThrowNoSigner(const char* function) const
{
    m_pLogger->ErrorF(L"%s: m_pSigner is null", function);
    ThrowCryptException(101, L"SignedCms::SignerInfo - m_pSigner = NULL");
}

void SignedCms::SignerInfo::ParseSignerInfo(CMS_SignerInfo* signer, X509* certificate)
{
    if (!signer) {
        m_pLogger->Error(L"ParseSignerInfo: Bad parameter - pSigner is null");
        ThrowCryptException(102, L"SignedCms.SignerInfo - pSigner=NULL");
    }
    m_nLevel = 0;
    X509* attached = nullptr;
    X509_ALGOR* digest = nullptr;
    X509_ALGOR* signature = nullptr;
    // The get0 calls return pointers into the signer, so nothing obtained here is freed.
    CMS_SignerInfo_get0_algs(signer, nullptr, &attached, &digest, &signature);
    // The version follows from the identifier kind (RFC 5652 5.3).
    ASN1_OCTET_STRING* keyId = nullptr;
    // OpenSSL writes keyId only for a signer identified by its subject key identifier. For issuer
    // and serial number it stays null, which gives version 1.
    CMS_SignerInfo_get0_signer_id(signer, &keyId, nullptr, nullptr);
    m_nVersion = keyId ? 3 : 1;
    if (!digest || !signature)
        ThrowCryptException(114, L"");
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, digest);
    m_nHashAlgorithm = OBJ_obj2nid(object);
    // An algorithm OpenSSL has no number for ends the parse, because the hash and signature
    // algorithms are kept as NIDs only and the OID would be lost.
    if (m_nHashAlgorithm == NID_undef) {
        m_pLogger->Error(L"ParseSignerInfo: m_nHashAlgorithm == NID_undef");
        ThrowCryptException(113, L"");
    }
    X509_ALGOR_get0(&object, nullptr, nullptr, signature);
    m_nSignatureAlgorithm = OBJ_obj2nid(object);
    if (m_nSignatureAlgorithm == NID_undef) {
        m_pLogger->Error(L"ParseSignerInfo: m_nSignatureAlgorithm == NID_undef");
        ThrowCryptException(113, L"");
    }
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(signer);
    if (!value || ASN1_STRING_length(value) <= 0) {
        m_pLogger->Error(L"ParseSignerInfo: No signature data.");
        ThrowCryptException(114, L"");
    }
    m_aSignature.assign(ASN1_STRING_get0_data(value), ASN1_STRING_get0_data(value) + ASN1_STRING_length(value));
    // The caller's certificate wins over the one OpenSSL has attached to the signer. With neither,
    // no certificate is assigned and parsing goes on.
    X509* cert = certificate ? certificate : attached;
    if (cert)
        m_SignerCertificate = X509Certificate(cert, X509Duplicate);
    m_sContentType.clear();
    m_tSigningTime = 0;
    // Both attributes are optional here: a missing one leaves an empty string or 0. The counts are
    // checked first because the getters throw on a missing attribute; they also throw on a
    // repeated one, and that does end the parse.
    if (CMS_signed_get_attr_count(signer) > 0) {
        if (GetSignedAttrCount(NID_pkcs9_contentType) > 0)
            m_sContentType = ParseContentType(GetContentTypeAttr());
        if (GetSignedAttrCount(NID_pkcs9_signingTime) > 0)
            m_tSigningTime = ParseSigningTime(GetSigningTimeAttr());
    }
    // Must come before ParseTimeStamps, which only raises the level to 2 and would otherwise be
    // overwritten.
    m_nLevel = 1;
    ParseTimeStamps();
}

void SignedCms::SignerInfo::ParseTimeStamps()
{
    // AddUnsignedAttribute calls this again after each addition, so without the clear the earlier
    // tokens would be listed twice.
    m_vTimeStamps.clear();
    // The search resumes after index i and gives a negative number at the end. With tokens at 0
    // and 2, i runs -1, 0, 2 and then stops the loop.
    for (int i = -1; (i = CMS_unsigned_get_attr_by_NID(m_pSigner, kNidTimeStampToken, i)) >= 0;)
        m_vTimeStamps.emplace_back(CMS_unsigned_get_attr(m_pSigner, i));
    if (!m_vTimeStamps.empty())
        m_nLevel = 2;
}

int SignedCms::SignerInfo::GetSignedAttrCount(int nid) const
{
    if (!m_pSigner)
        ThrowNoSigner("GetSignedAttrCount");
    int count = 0;
    for (int i = -1; (i = CMS_signed_get_attr_by_NID(m_pSigner, nid, i)) >= 0;)
        ++count;
    return count;
}

int SignedCms::SignerInfo::GetUnsignedAttrCount(int nid) const
{
    if (!m_pSigner)
        ThrowNoSigner("GetUnsignedAttrCount");
    int count = 0;
    for (int i = -1; (i = CMS_unsigned_get_attr_by_NID(m_pSigner, nid, i)) >= 0;)
        ++count;
    return count;
}

int SignedCms::SignerInfo::GetSignedAttrCount(const char* oid) const
{
    if (!m_pSigner)
        ThrowNoSigner("GetSignedAttrCount");
    ASN1_OBJECT* object = NumericObject(oid);
    // A null or non-numeric OID is an error, not a count of 0, and so also throws out of
    // HasSignedAttribute.
    if (!object) {
        m_pLogger->Error(L"GetSignedAttrCount: pAsn1Obj is null");
        ThrowCryptException(101, L"SignedCms::SignerInfo - pAsn1Obj = NULL");
    }
    int count = 0;
    for (int i = -1; (i = CMS_signed_get_attr_by_OBJ(m_pSigner, object, i)) >= 0;)
        ++count;
    ASN1_OBJECT_free(object);
    return count;
}

int SignedCms::SignerInfo::GetUnsignedAttrCount(const char* oid) const
{
    if (!m_pSigner)
        ThrowNoSigner("GetUnsignedAttrCount");
    ASN1_OBJECT* object = NumericObject(oid);
    if (!object) {
        m_pLogger->Error(L"GetUnsignedAttrCount: pAsn1Obj is null");
        ThrowCryptException(101, L"SignedCms::SignerInfo - pAsn1Obj = NULL");
    }
    int count = 0;
    for (int i = -1; (i = CMS_unsigned_get_attr_by_OBJ(m_pSigner, object, i)) >= 0;)
        ++count;
    ASN1_OBJECT_free(object);
    return count;
}

bool SignedCms::SignerInfo::HasSignedAttribute(const char* oid) const
{
    return GetSignedAttrCount(oid) > 0;
}

bool SignedCms::SignerInfo::HasUnsignedAttribute(const char* oid) const
{
    return GetUnsignedAttrCount(oid) > 0;
}

bool SignedCms::SignerInfo::HasSignedAttributes() const
{
    if (!m_pSigner)
        ThrowNoSigner("HasSignedAttributes");
    // Comparing with > 0 also covers the negative count OpenSSL gives when the signer has no
    // attribute set at all.
    return CMS_signed_get_attr_count(m_pSigner) > 0;
}

// Insists on exactly one occurrence: none throws 141 and several throw 142. The attribute returned
// still belongs to the signer and must not be freed.
X509_ATTRIBUTE* SignedCms::SignerInfo::GetContentTypeAttr() const
{
    if (!m_pSigner)
        ThrowNoSigner("GetContentTypeAttr");
    const int count = GetSignedAttrCount(NID_pkcs9_contentType);
    if (count == 0) {
        m_pLogger->Error(L"GetContentTypeAttr: Signed attribute pkcs9_contentType not found.");
        ThrowCryptException(141, L"");
    }
    if (count > 1) {
        m_pLogger->Error(L"GetContentTypeAttr: Signed attribute pkcs9_contentType occurs more than once.");
        ThrowCryptException(142, L"");
    }
    return CMS_signed_get_attr(m_pSigner, CMS_signed_get_attr_by_NID(m_pSigner, NID_pkcs9_contentType, -1));
}

// Works as GetContentTypeAttr does, with 123 for a missing and 124 for a repeated attribute.
X509_ATTRIBUTE* SignedCms::SignerInfo::GetSigningTimeAttr() const
{
    if (!m_pSigner)
        ThrowNoSigner("GetSigningTimeAttr");
    const int count = GetSignedAttrCount(NID_pkcs9_signingTime);
    if (count == 0) {
        m_pLogger->Error(L"GetSigningTimeAttr: Signed attribute pkcs9_signingTime not found.");
        ThrowCryptException(123, L"");
    }
    if (count > 1) {
        m_pLogger->Error(L"GetSigningTimeAttr: Signed attribute pkcs9_signingTime occurs more than once.");
        ThrowCryptException(124, L"");
    }
    return CMS_signed_get_attr(m_pSigner, CMS_signed_get_attr_by_NID(m_pSigner, NID_pkcs9_signingTime, -1));
}

std::string SignedCms::SignerInfo::ParseContentType(const X509_ATTRIBUTE* attribute) const
{
    if (!attribute)
        ThrowCryptException(102, L"SignedCms.SignerInfo - pContentType = NULL");
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(const_cast<X509_ATTRIBUTE*>(attribute), 0);
    // A value of another type is reported as an empty string, which callers cannot tell from an
    // absent attribute. Only a null attribute throws.
    if (!value || value->type != V_ASN1_OBJECT)
        return std::string();
    return qelstd::DottedOid(value->value.object);
}

CryptTime SignedCms::SignerInfo::ParseSigningTime(const X509_ATTRIBUTE* attribute) const
{
    if (!attribute) {
        m_pLogger->Error(L"ParseSigningTime: Bad parameter - pTime is null");
        ThrowCryptException(102, L"SignedCms.SignerInfo - pTime = NULL");
    }
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(const_cast<X509_ATTRIBUTE*>(attribute), 0);
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME))
        return 0;
    CryptTime out = 0;
    // UTCTime and GeneralizedTime are both ASN1_STRING pointers in the same union, so reading
    // utctime serves either one. A time that cannot be converted gives 0, as a missing one does.
    return ToCryptTime(value->value.utctime, out) ? out : 0;
}

std::string SignedCms::SignerInfo::GetHashAlgorithmName() const
{
    // OBJ_nid2ln gives null for a number it does not know, and a std::string must not be built
    // from null.
    const char* name = OBJ_nid2ln(m_nHashAlgorithm);
    return name ? name : "";
}

std::string SignedCms::SignerInfo::GetHashAlgorithmOid() const
{
    if (m_nHashAlgorithm == NID_undef)
        return std::string();
    return qelstd::DottedOid(OBJ_nid2obj(m_nHashAlgorithm));
}

// Hashes the signature octets, not the signed content, since those are what a signature time stamp
// covers. The hashType is in CryptHash numbering, not a NID; passing m_nHashAlgorithm directly
// would mix the two up.
ByteArray SignedCms::SignerInfo::ComputeSignatureHash(const CMS_SignerInfo* signer, int hashType) const
{
    if (!signer) {
        m_pLogger->Error(L"ComputeSignatureHash: Bad parameter - pSigner is null");
        ThrowCryptException(102, L"SignedCms::SignerInfo - pSigner=NULL");
    }
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(const_cast<CMS_SignerInfo*>(signer));
    if (!value || ASN1_STRING_length(value) <= 0) {
        m_pLogger->Error(L"ComputeSignatureHash: No signature data.");
        ThrowCryptException(122, L"");
    }
    CryptHash hash(hashType);
    hash.Update(ASN1_STRING_get0_data(value), static_cast<size_t>(ASN1_STRING_length(value)));
    ByteArray out;
    hash.Final(out);
    return out;
}

void SignedCms::SignerInfo::AddUnsignedAttribute(const X509Attribute& attribute)
{
    if (!m_pSigner)
        ThrowNoSigner("AddUnsignedAttribute");
    // The add1 call stores a copy, so the caller keeps its own attribute. A null one takes the
    // same error path as a failed add.
    if (!attribute.GetAttribute() || !CMS_unsigned_add1_attr(m_pSigner, attribute.GetAttribute())) {
        m_pLogger->ErrorWithOpenSslErrors("AddUnsignedAttribute: CMS_unsigned_add1_attr() failed.");
        ThrowCryptException(137, L"");
    }
    // Brings m_vTimeStamps and m_nLevel back in step with the changed signer.
    ParseTimeStamps();
}

void SignedCms::SignerInfo::AddTimeStamp(QelTsp2Lib::TspClient* client)
{
    m_pLogger->Debug(L"Adding timestamp...");
    if (!client) {
        m_pLogger->Error(L"AddTimeStamp: Bad parameter - pTspClient is null");
        ThrowCryptException(102, L"SignedCms::SignerInfo - pTspClient=NULL");
    }
    // Has to come first: it may set m_eHashAlg, which selects the hash for the imprint on the next
    // line.
    DefaultClientHash(client, L"AddTimeStamp: Bad parameter - Hash algorithm not set");
    const ByteArray imprint = ComputeSignatureHash(m_pSigner, client->m_eHashAlg);
    // The token is checked against the request (imprint, nonce, policy,
    // time, TSA certificate) and its signature before it is embedded.
    QelTsp2Lib::TspTimeStamp token;
    client->TimeStamp(token, imprint.data(), imprint.size(), true);
    AddUnsignedAttribute(TimeStampAttribute::CreateFromTimeStamp(0, token));
}

// Fills in the signer's own digest when the client has none. This changes the caller's client:
// after a SHA-256 signer set it, a SHA-512 signer using the same client still gets a SHA-256
// imprint unless the field is set back to 0.
void SignedCms::SignerInfo::DefaultClientHash(QelTsp2Lib::TspClient* client, const wchar_t* missingLine) const
{
    if (client->m_eHashAlg != 0)
        return;
    const QelTsp2Lib::TspHashAlg alg = TspHashOf(m_nHashAlgorithm);
    if (alg == 0) {
        m_pLogger->Error(missingLine);
        ThrowCryptException(102, L"SignedCms::SignerInfo - pTspClient->GetHashAlgorithm()=tspHashNone");
    }
    client->m_eHashAlg = alg;
}

void SignedCms::SignerInfo::Upgrade(int type, QelTsp2Lib::TspClient* client)
{
    if (m_pLogger->IsInfoEnabled()) {
        const std::wstring subject =
            m_SignerCertificate.IsEmpty() ? std::wstring() : m_SignerCertificate.GetSubjectString(kNamePrintFlags);
        m_pLogger->InfoF(L"Upgrade(Signer:%ls Type:%ld)", subject.c_str(), static_cast<long>(type));
    }
    if (type <= 0) {
        m_pLogger->Debug(L"Upgrade: Invalid requested level.");
        return;
    }
    // Type 2 adds a time stamp only if the signer has none, so repeating the call does not stack
    // tokens. Every other positive type goes straight to the owner's update.
    if (type == 2 && GetUnsignedAttrCount(kNidTimeStampToken) == 0)
        AddTimeStamp(client);
    m_pOwner->UpdateSignerCms(*this);
}

X509* SignedCms::SignerInfo::FindSignerCertificate(const CMS_SignerInfo* signer,
                                                   const qelstd::QelVector<X509Certificate>& certificates) const
{
    if (!signer) {
        m_pLogger->Error(L"FindSignerCertificate: Signer is not present.");
        ThrowCryptException(138, L"");
    }
    // A certificate already known from parsing is returned at once, without a look at the list or
    // a comparison with signer.
    if (!m_SignerCertificate.IsEmpty())
        return m_SignerCertificate.GetX509();
    X509* found = nullptr;
    for (const X509Certificate& cert : certificates) {
        if (!cert.GetX509()) {
            m_pLogger->Error(L"FindSignerCertificate: cert.GetX509()=NULL");
            ThrowCryptException(102, L"verifier.GetSignerCertificates().GetX509()==NULL");
        }
        // The result 0 means issuer and serial number, or the key identifier, match. The loop runs
        // to its end, so the last match wins and an empty entry throws even after a match; no
        // match gives null.
        if (CMS_SignerInfo_cert_cmp(const_cast<CMS_SignerInfo*>(signer), cert.GetX509()) == 0)
            found = cert.GetX509();
    }
    return found;
}

} // namespace QelCrypt2Lib
