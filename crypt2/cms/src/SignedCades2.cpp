// The signed CAdES message read for long-term verification: its own signer
// views with their archive time stamps v3, level and ATS hash index access.
#include "cms/SignedCades2.h"

#include "SignerViews.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptLogging.h"

#include <openssl/objects.h>

namespace QelCrypt2Lib {

namespace {

// Keeps a second set of signer views for a signed message, adding the archive time stamps v3, a
// level from 0 to 4 and access to the ATS hash index attributes. Decoding reaches ParseCms, which
// builds one view per CMS signer; each view fills its own fields in ParseCades2 after the base
// class has parsed. The accessors read this class's list, because the base's CAdES list stays
// unbuilt here. The views point back to the message and into its CMS structure, so they are
// dropped before that structure is cleared.
const char kArchiveV3[] = "0.4.0.1733.2.4";
const char kIndexV1[] = "0.4.0.1733.2.5";
const char kIndexV2[] = "0.4.0.19122.1.4";
const char kIndexV3[] = "0.4.0.19122.1.5";

} // namespace

SignedCades2::SignedCades2() : m_pCades2Logger(new Logger(CryptLogDomain(), L"SignedCades2")) {}

SignedCades2::SignedCades2(const ByteArray& content)
    : SignedCades(content), m_pCades2Logger(new Logger(CryptLogDomain(), L"SignedCades2"))
{
}

SignedCades2::~SignedCades2()
{
    // The views go first, while the message they point back to and its logger still exist.
    m_pvCades2Signers.reset();
}

unsigned SignedCades2::GetSignerCount() const
{
    // The list is null before a message is parsed and after Clear, and that counts as zero
    // signers.
    return m_pvCades2Signers ? static_cast<unsigned>(m_pvCades2Signers->size()) : 0u;
}

SignedCades2::SignerInfo* SignedCades2::GetSigner(unsigned index)
{
    // The base version would look in the base's list, which ParseCms of this class never fills.
    return SignerAt(m_pvCades2Signers, index);
}

const SignedCades2::SignerInfo* SignedCades2::GetSigner(unsigned index) const
{
    return SignerAt(m_pvCades2Signers, index);
}

SignedCadesSignerInfo* SignedCades2::GetSignerInfo(size_t index)
{
    return SignerAt(m_pvCades2Signers, index);
}

void SignedCades2::Clear(bool clearContent)
{
    // The views hold pointers to signers inside the CMS structure, so they are released before the
    // base clears the message.
    m_pvCades2Signers.reset();
    SignedCades::Clear(clearContent);
}

void SignedCades2::ParseCms(CMS_ContentInfo* cms)
{
    // The CMS views only; the base's CAdES list is not built.
    SignedCms::ParseCms(cms);
    // OpenSSL returns null here when the content is not signed data; there are no signers to build
    // views for.
    if (!CMS_get0_SignerInfos(cms))
        return;
    // The list is assigned only after MakeSignerViews has returned, so an exception while building
    // leaves the earlier list in place.
    m_pvCades2Signers = MakeSignerViews<SignerInfo>(this, GetCmsSigners());
}

CMS_SignerInfo* SignedCades2::AddSignerCades(CMS_ContentInfo* cms, const SignerCades& signer, int type,
                                             unsigned flags)
{
    return AddCadesSigner(*m_pCades2Logger, L"SignedCades2 - pCms=NULL", cms, signer, type, flags, true);
}

SignedCades2::SignerInfo& SignedCades2::UpdateSignerCades(const SignerInfo& signer)
{
    // A message without signers gives code 101, while a signer that matches none of the views
    // gives code 102 further down.
    if (!m_pvCades2Signers || m_pvCades2Signers->empty()) {
        m_pCades2Logger->Error(L"UpdateSignerCades: Signer is not present.");
        ThrowCryptException(101, L"SignedCades2 - m_pvSigners=NULL");
    }
    if (SignerInfo* target = AssignSignerView(m_pvCades2Signers, signer))
        return *target;
    m_pCades2Logger->Error(L"UpdateSignerCades: Bad parameter - signer not found");
    ThrowCryptException(102, L"SignedCades2 - signer not found");
}

SignedCades2::SignerInfo::SignerInfo(SignedCades2* owner, CMS_SignerInfo* signer, X509* certificate)
    : SignedCades::SignerInfo(owner, signer, certificate), m_pCades2(owner),
      m_pCades2Logger(new Logger(CryptLogDomain(), L"SignedCades2.SignerInfo"))
{
    // A base constructor cannot call into a derived class, so the v3 stamps and the level are read
    // here, once the base part is complete.
    ParseCades2();
}

// Parsed values are copied rather than read again. The copy refers to the same message, but gets
// its own logger and its own verification results, so a later verification of one does not change
// the results of the other.
SignedCades2::SignerInfo::SignerInfo(const SignerInfo& other)
    : SignedCades::SignerInfo(other), m_pCades2(other.m_pCades2), m_nLevel2(other.m_nLevel2),
      m_vArchiveV3TimeStamps(other.m_vArchiveV3TimeStamps),
      m_pvArchiveVerificationData(other.m_pvArchiveVerificationData
                                      ? new std::vector<TimeStampVerificationData>(*other.m_pvArchiveVerificationData)
                                      : nullptr),
      m_pCades2Logger(new Logger(CryptLogDomain(), L"SignedCades2.SignerInfo"))
{
}

SignedCades2::SignerInfo& SignedCades2::SignerInfo::operator=(const SignerInfo& other)
{
    // Without this check, self-assignment would reset the results and clear the stamps before they
    // could be copied.
    if (this == &other)
        return *this;
    // Old results are dropped at once, so the target ends with none when the source has none. The
    // owner pointer and the logger are not assigned: the view stays with its own message.
    m_pvArchiveVerificationData.reset();
    SignedCades::SignerInfo::operator=(other);
    m_nLevel2 = other.m_nLevel2;
    m_vArchiveV3TimeStamps.clear();
    for (const TimeStampAttribute& stamp : other.m_vArchiveV3TimeStamps)
        m_vArchiveV3TimeStamps.emplace_back(stamp);
    if (other.m_pvArchiveVerificationData)
        m_pvArchiveVerificationData.reset(
            new std::vector<TimeStampVerificationData>(*other.m_pvArchiveVerificationData));
    return *this;
}

SignedCades2::SignerInfo::~SignerInfo() = default;

// Logs the line and then throws, so code after a call to it can rely on the checked condition.
void SignedCades2::SignerInfo::Fail(const wchar_t* line, int code, const wchar_t* text) const
{
    m_pCades2Logger->Error(line);
    ThrowCryptException(code, text);
}

void SignedCades2::SignerInfo::ParseSignerInfo(CMS_SignerInfo* signer, X509* certificate)
{
    if (!signer)
        Fail(L"ParseSignerInfo: Bad parameter - pSigner is null", 102, L"SignedCades2::SignerInfo - pSigner=NULL");
    // The base must parse first, since ParseCades2 takes the signer, the CAdES level and the
    // signature time stamps from it.
    SignedCades::SignerInfo::ParseSignerInfo(signer, certificate);
    ParseCades2();
}

void SignedCades2::SignerInfo::ParseCades2()
{
    std::vector<TimeStampAttribute> stamps;
    CMS_SignerInfo* signer = GetCmsSigner();
    // The argument 1 makes OpenSSL accept only the dotted number form, not a registered name.
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> object(OBJ_txt2obj(kArchiveV3, 1), ASN1_OBJECT_free);
    if (!object)
        Fail(L"ParseArchiveTimeStampsV3: pAsn1Obj is null", 101,
             L"SignedCades2::SignerInfo::ParseArchiveTimeStampsV3 - pAsn1Obj = NULL");
    // Each search starts after the index passed in, so -1 begins at the first attribute. With
    // matches at 0 and 2 the calls return 0, 2 and then -1, which ends the loop.
    for (int i = -1; (i = CMS_unsigned_get_attr_by_OBJ(signer, object.get(), i)) >= 0;)
        if (X509_ATTRIBUTE* attribute = CMS_unsigned_get_attr(signer, i))
            stamps.emplace_back(attribute);
    // The member changes only after all stamps have been built; if one throws, the previous list
    // remains.
    m_vArchiveV3TimeStamps.swap(stamps);
    // Later tests override earlier ones. Signature time stamps give 2, even if the CAdES level was
    // not 1, and level 3 needs both those stamps and a CRL or OCSP response in the message.
    m_nLevel2 = 0;
    if (GetCadesLevel() == 1)
        m_nLevel2 = 1;
    if (!GetTimeStamps().empty())
        m_nLevel2 = 2;
    if (m_nLevel2 == 2 && (!GetOwner()->GetCrls().empty() || !GetOwner()->GetOcspResponses().empty()))
        m_nLevel2 = 3;
    // One archive time stamp v3 is enough for 4, whatever the tests before it found. VerifyDigest
    // uses this level when it is called with type 0.
    if (!m_vArchiveV3TimeStamps.empty())
        m_nLevel2 = 4;
}

X509_ATTRIBUTE* SignedCades2::SignerInfo::GetATSHashIndex(const char* oid) const
{
    CMS_SignerInfo* signer = GetCmsSigner();
    if (!signer)
        Fail(L"GetATSHashIndex: m_pSigner is null", 101, L"SignedCades2::SignerInfo - m_pSigner = NULL");
    const int count = GetUnsignedAttrCount(oid);
    const std::wstring text(oid, oid + std::char_traits<char>::length(oid));
    // The attribute must occur exactly once: none gives code 156, two or more give 157. Callers
    // that only want to know whether it is present must ask GetUnsignedAttrCount first.
    if (count != 1) {
        if (m_pCades2Logger->IsErrorEnabled())
            m_pCades2Logger->ErrorF(count == 0 ? L"GetATSHashIndex: Unsigned attribute ats-hash-index (%ls) not found."
                                               : L"GetATSHashIndex: Unsigned attribute ats-hash-index (%ls) occurs "
                                                 L"more than once.",
                                    text.c_str());
        ThrowCryptException(count == 0 ? 156 : 157, text.c_str());
    }
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> object(OBJ_txt2obj(oid, 1), ASN1_OBJECT_free);
    if (!object)
        Fail(L"GetATSHashIndex: pAsn1Obj is null", 101, L"GetATSHashIndex - pAsn1Obj = NULL");
    // The count was 1, so the search from -1 finds it. The attribute still belongs to the signer;
    // the caller must not free it or use it after the message is gone.
    return CMS_unsigned_get_attr(signer, CMS_unsigned_get_attr_by_OBJ(signer, object.get(), -1));
}

X509_ATTRIBUTE* SignedCades2::SignerInfo::GetATSHashIndex() const
{
    return GetATSHashIndex(kIndexV1);
}

X509_ATTRIBUTE* SignedCades2::SignerInfo::GetATSHashIndexV2() const
{
    return GetATSHashIndex(kIndexV2);
}

X509_ATTRIBUTE* SignedCades2::SignerInfo::GetATSHashIndexV3() const
{
    return GetATSHashIndex(kIndexV3);
}

// The caller picks the index form by choosing among the three parse methods, so the attribute
// should come from the getter of the same form. The caller owns the returned object.
std::unique_ptr<ATSHashIndexAttributeBase> SignedCades2::SignerInfo::ParseATSHashIndex(X509_ATTRIBUTE* attribute) const
{
    if (!attribute)
        Fail(L"ParseATSHashIndex: pAttr is null", 102, L"SignedCades2::SignerInfo - pAttr = NULL");
    return std::unique_ptr<ATSHashIndexAttributeBase>(new ATSHashIndexAttribute(attribute));
}

std::unique_ptr<ATSHashIndexAttributeBase> SignedCades2::SignerInfo::ParseATSHashIndexV2(X509_ATTRIBUTE* attribute) const
{
    if (!attribute)
        Fail(L"ParseATSHashIndexV2: pAttr is null", 102, L"SignedCades2::SignerInfo - pAttr = NULL");
    return std::unique_ptr<ATSHashIndexAttributeBase>(new ATSHashIndexV2Attribute(attribute));
}

std::unique_ptr<ATSHashIndexAttributeBase> SignedCades2::SignerInfo::ParseATSHashIndexV3(X509_ATTRIBUTE* attribute) const
{
    if (!attribute)
        Fail(L"ParseATSHashIndexV3: pAttr is null", 102, L"SignedCades2::SignerInfo - pAttr = NULL");
    return std::unique_ptr<ATSHashIndexAttributeBase>(new ATSHashIndexV3Attribute(attribute));
}

} // namespace QelCrypt2Lib
