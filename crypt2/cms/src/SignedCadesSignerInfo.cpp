// The CAdES view of one signer: its signing certificate, policy and MIME
// type attributes, its CAdES level and profile marks, and its completion
// with a signature time stamp.
#include "cms/SignedCades.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptLogging.h"

#include <openssl/objects.h>

#include <memory>

namespace QelCrypt2Lib {

namespace {

// These are dotted object identifiers because they go to the string overloads of the attribute
// counters and to OBJ_txt2obj with its second argument 1, which accepts numeric form alone. The
// first five are looked up among the signed attributes of a signer, the last five among its
// unsigned ones, so moving a name between the groups also means changing the lookup that uses it.
const char kSigningCertV1[] = "1.2.840.113549.1.9.16.2.12";
const char kSigningCertV2[] = "1.2.840.113549.1.9.16.2.47";
const char kSignaturePolicy[] = "1.2.840.113549.1.9.16.2.15";
const char kMimeType[] = "0.4.0.1733.2.1";
const char kContentHints[] = "1.2.840.113549.1.9.16.2.4";
const char kArchiveV2[] = "1.2.840.113549.1.9.16.2.48";
const char kCertificateRefs[] = "1.2.840.113549.1.9.16.2.21";
const char kRevocationRefs[] = "1.2.840.113549.1.9.16.2.22";
const char kCertificateValues[] = "1.2.840.113549.1.9.16.2.23";
const char kRevocationValues[] = "1.2.840.113549.1.9.16.2.24";

} // namespace

// The base takes the signer and certificate first, then ParseCades reads the attributes on top of
// it. The logger has to exist before the body runs, since ParseCades reports through it. A signer
// without signed attributes cannot be constructed: ParseCades throws 114 for it.
SignedCades::SignerInfo::SignerInfo(SignedCades* owner, CMS_SignerInfo* signer, X509* certificate)
    : SignedCms::SignerInfo(owner, signer, certificate), m_pCades(owner),
      m_pCadesLogger(new Logger(CryptLogDomain(), L"SignedCades.SignerInfo"))
{
    ParseCades();
}

// The parsed state is copied member by member instead of being read from the attributes again, so
// a field added to the class must be added here and in the assignment operator as well. The copy
// refers to the same owning message but gets a logger of its own.
SignedCades::SignerInfo::SignerInfo(const SignerInfo& other)
    : SignedCms::SignerInfo(other), SignedCadesSignerInfo(), m_pCades(other.m_pCades),
      m_nCadesLevel(other.m_nCadesLevel), m_vProfiles(other.m_vProfiles), m_bHasSignPolicy(other.m_bHasSignPolicy),
      m_SigningCertificateAttr(other.m_SigningCertificateAttr), m_SignaturePolicyAttr(other.m_SignaturePolicyAttr),
      m_MimeTypeAttr(other.m_MimeTypeAttr), m_vContentHints(other.m_vContentHints), m_CertificateRefsAttr(other.m_CertificateRefsAttr),
      m_RevocationRefsAttr(other.m_RevocationRefsAttr), m_CertificateValuesAttr(other.m_CertificateValuesAttr),
      m_RevocationValuesAttr(other.m_RevocationValuesAttr), m_vArchiveV2TimeStamps(other.m_vArchiveV2TimeStamps),
      m_pSignPolicy(other.m_pSignPolicy),
      m_pCadesLogger(new Logger(CryptLogDomain(), L"SignedCades.SignerInfo"))
{
}

// Assignment keeps the logger this object already has and takes over everything else, the owning
// message included.
SignedCades::SignerInfo& SignedCades::SignerInfo::operator=(const SignerInfo& other)
{
    // Without this test a self-assignment would clear the archive time stamps below and then copy
    // from the list it had just emptied.
    if (this == &other)
        return *this;
    SignedCms::SignerInfo::operator=(other);
    m_pCades = other.m_pCades;
    m_nCadesLevel = other.m_nCadesLevel;
    m_vProfiles = other.m_vProfiles;
    m_bHasSignPolicy = other.m_bHasSignPolicy;
    m_SigningCertificateAttr = other.m_SigningCertificateAttr;
    m_SignaturePolicyAttr = other.m_SignaturePolicyAttr;
    m_MimeTypeAttr = other.m_MimeTypeAttr;
    m_pSignPolicy = other.m_pSignPolicy;
    m_vContentHints = other.m_vContentHints;
    m_CertificateRefsAttr = other.m_CertificateRefsAttr;
    m_RevocationRefsAttr = other.m_RevocationRefsAttr;
    m_CertificateValuesAttr = other.m_CertificateValuesAttr;
    m_RevocationValuesAttr = other.m_RevocationValuesAttr;
    // The stamps are copy-constructed into the emptied list one by one, so this step does not need
    // TimeStampAttribute to be assignable.
    m_vArchiveV2TimeStamps.clear();
    for (const TimeStampAttribute& stamp : other.m_vArchiveV2TimeStamps)
        m_vArchiveV2TimeStamps.emplace_back(stamp);
    return *this;
}

SignedCades::SignerInfo::~SignerInfo() = default;

// Looks at the whole message, not at this signer's attributes: there must be a certificate and,
// beside it, a CRL or an OCSP response. With three certificates and one OCSP response it is true;
// with three certificates and neither kind of revocation data it is false. Data added for one
// signer therefore counts for its co-signers too. A signer without an owner yields false.
bool SignedCades::SignerInfo::CarriesRevocationData() const
{
    return m_pCades && !m_pCades->GetCertificates().empty() &&
           (!m_pCades->GetCrls().empty() || !m_pCades->GetOcspResponses().empty());
}

// Replaces the signer behind this object. Null is refused before the base is touched, so the
// earlier state survives that error. The base must run before ParseCades, which reads attributes
// and time stamps through the signer the base holds.
void SignedCades::SignerInfo::ParseSignerInfo(CMS_SignerInfo* signer, X509* certificate)
{
    if (!signer) {
        if (m_pCadesLogger)
            m_pCadesLogger->Error(L"ParseSignerInfo: Bad parameter - pSigner is null");
        ThrowCryptException(102, L"SignedCades::SignerInfo - pSigner=NULL");
    }
    SignedCms::SignerInfo::ParseSignerInfo(signer, certificate);
    ParseCades();
}

// Derives level and profile marks from which attributes are present; no signature or digest is
// verified here. The level climbs as evidence is found: a signing certificate attribute gives 1, a
// policy gives 2, and a signature time stamp opens the range 3 to 6. A signer with all three but
// no references passes through 1 and 2 and ends at 3.
void SignedCades::SignerInfo::ParseCades()
{
    if (!HasSignedAttributes()) {
        m_pCadesLogger->Error(L"ParseSignerInfo: No signed attributes.");
        ThrowCryptException(114, L"");
    }
    m_nCadesLevel = 0;
    // An attribute missing from the signer now being read must not keep the value of an earlier
    // parse, so these are emptied before the conditional reads below.
    m_SigningCertificateAttr.Clear();
    m_SignaturePolicyAttr.Clear();
    m_MimeTypeAttr.Clear();
    // Either version of the attribute is enough, hence the sum. Which one is used, and whether it
    // is repeated, is settled in GetSigningCertAttr.
    if (GetSignedAttrCount(kSigningCertV1) + GetSignedAttrCount(kSigningCertV2) > 0) {
        m_SigningCertificateAttr = SigningCertificateAttribute(GetSigningCertAttr());
        m_nCadesLevel = 1;
        m_vProfiles.push_back(0);
        m_vProfiles.push_back(4);
    }
    m_bHasSignPolicy = GetSignedAttrCount(kSignaturePolicy) > 0;
    // The policy sets level 2 by itself, whether or not the step above gave level 1.
    if (m_bHasSignPolicy) {
        m_SignaturePolicyAttr = SignaturePolicyAttribute(GetSignaturePolicyAttr());
        m_nCadesLevel = 2;
    }
    // The presence test is needed because the getter treats absence as an error and would throw
    // 165 for a signer that simply has no MIME type.
    if (HasSignedAttribute(kMimeType))
        m_MimeTypeAttr = MimeTypeAttribute(GetMimeTypeAttr());
    GetContentHintAttr();
    // The level decision below asks these four objects for their lists, so an absent attribute has
    // to read as an empty list and not as a leftover.
    m_CertificateRefsAttr.Clear();
    m_RevocationRefsAttr.Clear();
    m_CertificateValuesAttr.Clear();
    m_RevocationValuesAttr.Clear();
    if (HasUnsignedAttribute(kCertificateRefs))
        m_CertificateRefsAttr = CertificateRefsAttribute(GetCertificateRefsAttr());
    if (HasUnsignedAttribute(kRevocationRefs))
        m_RevocationRefsAttr = RevocationRefsAttribute(GetRevocationRefsAttr());
    if (HasUnsignedAttribute(kCertificateValues))
        m_CertificateValuesAttr = CertificateValuesAttribute(GetCertificateValuesAttr());
    if (HasUnsignedAttribute(kRevocationValues))
        m_RevocationValuesAttr = RevocationValuesAttribute(GetRevocationValuesAttr());
    ParseArchiveTimeStampsV2();
    // References, values and archive stamps do not raise the level without a signature time stamp.
    // They stay readable through their members, but the level remains between 0 and 2.
    if (GetTimeStamps().empty())
        return;
    // The first incomplete stage decides. References and values each need certificates plus at
    // least one CRL or OCSP entry. Complete references with certificate values but no revocation
    // values give 4; complete values give 5, or 6 once an archive time stamp is there.
    if (m_CertificateRefsAttr.GetCertificateIdentifiers().empty() ||
        (m_RevocationRefsAttr.GetCrlIdentifiers().empty() && m_RevocationRefsAttr.GetOcspIdentifiers().empty()))
        m_nCadesLevel = 3;
    else if (m_CertificateValuesAttr.GetCertificates().empty() ||
             (m_RevocationValuesAttr.GetCrls().empty() && m_RevocationValuesAttr.GetOcspResponses().empty()))
        m_nCadesLevel = 4;
    else
        m_nCadesLevel = m_vArchiveV2TimeStamps.empty() ? 5 : 6;
    if (m_nCadesLevel == 3) {
        m_vProfiles.push_back(1);
        m_vProfiles.push_back(5);
    }
    // This depends on the message's data, so it also applies below level 4. A freshly built signer
    // with a signing certificate attribute, a time stamp and no references, in a message that
    // holds certificates and a CRL, collects the marks 0, 4, 1, 5, 2, 6. Level 6 swaps the 2 for a
    // 3.
    if (CarriesRevocationData()) {
        m_vProfiles.push_back(m_nCadesLevel == 6 ? 3 : 2);
        m_vProfiles.push_back(6);
    }
}

// Shared body of the single-value getters: the attribute must occur exactly once. The caller
// supplies the error code and log line for none and for several, so each attribute keeps its own
// codes. The returned attribute still belongs to the CMS signer; callers must not free it and may
// use it only while that signer lives.
X509_ATTRIBUTE* SignedCades::SignerInfo::AttributeOnce(bool isSigned, const char* oid, const char* accessor,
                                                       int missing, const wchar_t* missingLine, int twice,
                                                       const wchar_t* twiceLine) const
{
    CMS_SignerInfo* signer = GetCmsSigner();
    if (!signer) {
        if (m_pCadesLogger->IsErrorEnabled())
            m_pCadesLogger->ErrorF(L"%hs: m_pSigner is null", accessor);
        ThrowCryptException(101, L"SignedCades::SignerInfo - m_pSigner = NULL");
    }
    const int count = isSigned ? GetSignedAttrCount(oid) : GetUnsignedAttrCount(oid);
    if (count == 0) {
        m_pCadesLogger->Error(missingLine);
        ThrowCryptException(missing, L"");
    }
    // A repeated attribute has to be caught by counting, because the index search below would
    // quietly return the first one.
    if (count > 1) {
        m_pCadesLogger->Error(twiceLine);
        ThrowCryptException(twice, L"");
    }
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    if (!object) {
        if (m_pCadesLogger->IsErrorEnabled())
            m_pCadesLogger->ErrorF(L"%hs: pAsn1Obj is null", accessor);
        ThrowCryptException(101, L"SignedCades::SignerInfo - pAsn1Obj = NULL");
    }
    // Starting at -1 searches from the first attribute. The count of one established above means
    // the index is valid for the fetch.
    const int index = isSigned ? CMS_signed_get_attr_by_OBJ(signer, object, -1)
                               : CMS_unsigned_get_attr_by_OBJ(signer, object, -1);
    ASN1_OBJECT_free(object);
    return isSigned ? CMS_signed_get_attr(signer, index) : CMS_unsigned_get_attr(signer, index);
}

// Version 1 wins when both are present. One attribute of each version returns version 1 without
// error, two of version 2 throw 135, and none at all falls through to version 2 and throws 134.
X509_ATTRIBUTE* SignedCades::SignerInfo::GetSigningCertAttr() const
{
    const char* oid = GetSignedAttrCount(kSigningCertV1) > 0 ? kSigningCertV1 : kSigningCertV2;
    return AttributeOnce(true, oid, "GetSigningCertAttr", 134,
                               L"GetSigningCertAttr: Signed attribute signing certificate not found.", 135,
                               L"GetSigningCertAttr: Signed attribute signing certificate occurs more than once.");
}

X509_ATTRIBUTE* SignedCades::SignerInfo::GetSignaturePolicyAttr() const
{
    return AttributeOnce(true, kSignaturePolicy, "GetSignaturePolicyAttr", 154,
                               L"GetSignaturePolicyAttr: Signed attribute signature policy not found.", 155,
                               L"GetSignaturePolicyAttr: Signed attribute signature policy occurs more than once.");
}

X509_ATTRIBUTE* SignedCades::SignerInfo::GetMimeTypeAttr() const
{
    return AttributeOnce(true, kMimeType, "GetMimeTypeAttr", 165,
                               L"GetMimeTypeAttr: Signed attribute mime type not found.", 166,
                               L"GetMimeTypeAttr: Signed attribute mime type occurs more than once.");
}

// The argument false sends this getter and the three after it to the unsigned attributes. Besides
// parsing, they serve AddValidationData, which reads each attribute back through them right after
// adding it.
X509_ATTRIBUTE* SignedCades::SignerInfo::GetCertificateRefsAttr() const
{
    return AttributeOnce(false, kCertificateRefs, "GetCertificateRefsAttr", 178,
                         L"GetCertificateRefsAttr: Unsigned attribute certificate refs not found.", 179,
                         L"GetCertificateRefsAttr: Unsigned attribute certificate refs occurs more than once.");
}

X509_ATTRIBUTE* SignedCades::SignerInfo::GetRevocationRefsAttr() const
{
    return AttributeOnce(false, kRevocationRefs, "GetRevocationRefsAttr", 181,
                         L"GetRevocationRefsAttr: Unsigned attribute revocation refs not found.", 182,
                         L"GetRevocationRefsAttr: Unsigned attribute revocation refs occurs more than once.");
}

X509_ATTRIBUTE* SignedCades::SignerInfo::GetCertificateValuesAttr() const
{
    return AttributeOnce(false, kCertificateValues, "GetCertificateValuesAttr", 183,
                         L"GetCertificateValuesAttr: Unsigned attribute certificate values not found.", 184,
                         L"GetCertificateValuesAttr: Unsigned attribute certificate values occurs more than once.");
}

X509_ATTRIBUTE* SignedCades::SignerInfo::GetRevocationValuesAttr() const
{
    return AttributeOnce(false, kRevocationValues, "GetRevocationValuesAttr", 185,
                         L"GetRevocationValuesAttr: Unsigned attribute revocation values not found.", 186,
                         L"GetRevocationValuesAttr: Unsigned attribute revocation values occurs more than once.");
}

// Unlike the getters above, this accepts any number of occurrences: none gives an empty list,
// several are all kept in stored order.
void SignedCades::SignerInfo::GetContentHintAttr()
{
    CMS_SignerInfo* signer = GetCmsSigner();
    if (!signer) {
        m_pCadesLogger->Error(L"GetContentHintAttr: m_pSigner is null");
        ThrowCryptException(101, L"SignedCades::SignerInfo - m_pSigner = NULL");
    }
    // Held by a smart pointer because building a hint in the loop may throw, and the object must
    // be freed then as well.
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> object(OBJ_txt2obj(kContentHints, 1), ASN1_OBJECT_free);
    if (!object) {
        m_pCadesLogger->Error(L"GetContentHintAttr: pAsn1Obj is null");
        ThrowCryptException(101, L"SignedCades::SignerInfo - pAsn1Obj = NULL");
    }
    std::vector<ContentHintAttribute> hints;
    // Each search resumes after the index last found; a negative result ends the loop.
    for (int i = CMS_signed_get_attr_by_OBJ(signer, object.get(), -1); i >= 0;
         i = CMS_signed_get_attr_by_OBJ(signer, object.get(), i))
        hints.emplace_back(CMS_signed_get_attr(signer, i));
    // The swap comes last, so an exception while reading leaves the previous hints in place.
    m_vContentHints.swap(hints);
}

// Collects every archive time stamp of this kind from the unsigned attributes. If the identifier
// cannot be converted, the loop does not run and the list becomes empty without an error.
void SignedCades::SignerInfo::ParseArchiveTimeStampsV2()
{
    std::vector<TimeStampAttribute> stamps;
    CMS_SignerInfo* signer = GetCmsSigner();
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> object(OBJ_txt2obj(kArchiveV2, 1), ASN1_OBJECT_free);
    for (int i = -1; object && (i = CMS_unsigned_get_attr_by_OBJ(signer, object.get(), i)) >= 0;)
        stamps.emplace_back(CMS_unsigned_get_attr(signer, i));
    m_vArchiveV2TimeStamps.swap(stamps);
}

// The pointers address the elements of the signer's own list, so they hold only until that list is
// changed or rebuilt.
std::vector<const TimeStampAttribute*> SignedCades::SignerInfo::GetSignatureTimeStamps() const
{
    std::vector<const TimeStampAttribute*> out;
    for (const TimeStampAttribute& stamp : GetTimeStamps())
        out.push_back(&stamp);
    return out;
}

// Completes the signer step by step: signature time stamp, then references or values, then archive
// time stamp. Each step before the last is skipped when its attributes exist, and the order
// matters because an archive stamp covers what was added before it. An exception can leave earlier
// steps done, which is why SignedCades::Upgrade runs this on a working copy.
void SignedCades::SignerInfo::UpgradeCades(int type, QelTsp2Lib::TspClient* tspClient, X509ChainPolicy* chainPolicy)
{
    if (m_pCadesLogger->IsInfoEnabled()) {
        const X509Certificate& cert = GetSignerCertificate();
        const std::wstring subject = cert.IsEmpty() ? std::wstring() : cert.GetSubjectString(kNamePrintFlags);
        m_pCadesLogger->InfoF(L"Upgrade(Signer:%ls Type:%ld)", subject.c_str(), static_cast<long>(type));
    }
    if (type <= 0) {
        m_pCadesLogger->Debug(L"Upgrade: Invalid requested level.");
        return;
    }
    int count = GetSignedAttrCount(NID_id_smime_aa_signingCertificate);
    if (count == 0)
        count = GetSignedAttrCount(kSigningCertV2);
    if (count == 0) {
        m_pCadesLogger->Error(L"Upgrade: Missing signing certificate attribute.");
        ThrowCryptException(134, L"");
    }
    if (count > 1) {
        if (m_pCadesLogger->IsErrorEnabled())
            m_pCadesLogger->ErrorF(L"Upgrade: More signing certificate attributes (AttrCount=%d).", count);
        ThrowCryptException(135, L"");
    }
    // This return comes after the signing certificate check, so even a request for type 1 or 2
    // throws 134 when that attribute is missing.
    if (type <= 2) {
        m_pCadesLogger->Debug(L"Upgrade: CAdES-BES or CADES-EPES upgrade not necessary.");
        return;
    }
    if (GetUnsignedAttrCount(NID_id_smime_aa_ets_archiveTimeStamp) > 0) {
        m_pCadesLogger->Error(L"Upgrade: Unsupported archive signature.");
        ThrowCryptException(152, L"");
    }
    if (GetUnsignedAttrCount(NID_id_smime_aa_timeStampToken) == 0) {
        // An archive time stamp covers the unsigned attributes present when it was made, so a
        // signature time stamp added afterwards would not fit it. The request is refused instead.
        if (GetUnsignedAttrCount(kArchiveV2) > 0) {
            m_pCadesLogger->Error(L"Upgrade: Cannot add signature timestamp. Archive timestamp found.");
            ThrowCryptException(102, L"");
        }
        AddTimeStamp(tspClient);
        if (!GetTimeStamps().empty()) {
            m_nCadesLevel = 3;
            m_vProfiles.push_back(1);
            m_vProfiles.push_back(5);
            if (CarriesRevocationData()) {
                m_vProfiles.push_back(2);
                m_vProfiles.push_back(6);
            }
        }
    }
    // Taken before this call adds an archive stamp of its own, so further down it still means one
    // that was there beforehand.
    const bool archived = GetUnsignedAttrCount(kArchiveV2) > 0;
    // Only type 4 takes this branch; 5 and 6 get their references together with the values below.
    // The time stamps receive their validation data first, then the signer.
    if (type == 4 && !HasUnsignedAttribute(kCertificateRefs) && !HasUnsignedAttribute(kRevocationRefs)) {
        if (archived) {
            m_pCadesLogger->Error(L"Upgrade: Cannot add certificate and revocation references. Archive timestamp found.");
            ThrowCryptException(102, L"");
        }
        AddValidationDataToTimeStamps(GetSignatureTimeStamps(), chainPolicy, true);
        AddValidationData(chainPolicy, nullptr, true);
    }
    // Types 5 and 6 share this step. A signer that already has either values attribute skips it,
    // which lets an archived signer pass on to the renewal below without error.
    if (type >= 5 && !HasUnsignedAttribute(kCertificateValues) && !HasUnsignedAttribute(kRevocationValues)) {
        if (archived) {
            m_pCadesLogger->Error(
                L"Upgrade: Cannot add certificate and revocation references or values. Archive timestamp found.");
            ThrowCryptException(102, L"");
        }
        AddValidationDataToTimeStamps(GetSignatureTimeStamps(), chainPolicy, false);
        AddValidationData(chainPolicy, nullptr, false);
    }
    // Earlier archive stamps get their validation data before the new stamp is added, so that the
    // new one covers it. Every call with type 6 adds a further stamp: a signer with values and one
    // archive stamp ends with two.
    if (type == 6) {
        if (archived) {
            std::vector<const TimeStampAttribute*> archives;
            for (const TimeStampAttribute& stamp : m_vArchiveV2TimeStamps)
                archives.push_back(&stamp);
            AddValidationDataToTimeStamps(archives, chainPolicy, false);
        }
        AddArchiveTimeStampV2(tspClient);
    }
}

} // namespace QelCrypt2Lib
