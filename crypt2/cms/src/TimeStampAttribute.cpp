/*
 * Keeps a time-stamp token that is stored as a CMS attribute, both as raw bytes (m_token) and
 * decoded (m_TimeStamp). Parse is the common way in: Import, the constructor from an attribute and
 * CreateFromTimeStamp all pass through it. AddValidationData opens the raw token as a CAdES
 * message of its own, extends its signer and puts the re-encoded token back as the attribute's
 * value. Compare orders attributes by the time in their tokens.
 */
#include "cms/TimeStampAttribute.h"

#include "cms/SignedCades.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptLogging.h"

#include <tsp/TspTimeStamp.h>

#include <openssl/objects.h>

#include <memory>

namespace QelCrypt2Lib {

TimeStampAttribute::TimeStampAttribute() : m_logger(CryptLogDomain(), L"TimeStampAttribute") {}

TimeStampAttribute::TimeStampAttribute(X509_ATTRIBUTE* attribute) : m_logger(CryptLogDomain(), L"TimeStampAttribute")
{
    Parse(attribute);
}

TimeStampAttribute::TimeStampAttribute(const TimeStampAttribute& other)
    : X509Attribute(), m_logger(CryptLogDomain(), L"TimeStampAttribute")
{
    if (other.GetAttribute()) {
        // The copy owns its own duplicate; the referenced attribute below is handed on as the same
        // pointer.
        Own(X509_ATTRIBUTE_dup(other.GetAttribute()));
        if (!GetAttribute())
            ThrowCryptException(104, L"");
        Remember(other.GetReferencedAttribute());
    }
    m_token = other.m_token;
    m_TimeStamp = other.m_TimeStamp;
}

void TimeStampAttribute::Clear()
{
    X509Attribute::Clear();
    m_token.clear();
    m_TimeStamp.Clear();
}

void TimeStampAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    if (!attribute)
        ThrowCryptException(102, L"TimeStampAttribude - pAttr is null");
    // Parsed aside: a failure leaves this attribute as it was.
    TimeStampAttribute parsed;
    parsed.Own(parsed.SetValue(attribute));
    const std::string oid = parsed.GetOid();
    // These are the signature time-stamp and the archive time-stamps V2 and V3, the same three
    // that CreateFromTimeStamp can produce.
    if (oid != "1.2.840.113549.1.9.16.2.14" && oid != "1.2.840.113549.1.9.16.2.48" && oid != "0.4.0.1733.2.4")
        ThrowCryptException(109, L"");
    parsed.m_token = parsed.GetValue();
    parsed.m_TimeStamp.Decode(parsed.m_token.data(), parsed.m_token.size());
    // Taken over only after the OID check and the decoding, the steps that can reject the input.
    TakeValueOf(parsed);
    m_token.swap(parsed.m_token);
    m_TimeStamp = parsed.m_TimeStamp;
}

void TimeStampAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); }, L"TimeStampAttribude - attr is empty");
}

// Does not return: AddValidationData relies on this when it uses the token and the signer after
// its checks.
void TimeStampAttribute::Fail(const wchar_t* line, int code, const wchar_t* text) const
{
    m_logger.Error(line);
    ThrowCryptException(code, text);
}

void TimeStampAttribute::AddValidationData(X509ChainPolicy* chainPolicy, const CryptTime* time, bool refsOnly) const
{
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"AddValidationData(RefsOnly=%ls)", refsOnly ? L"true" : L"false");
    if (m_token.empty())
        Fail(L"AddValidationData: Invalid operation - attribute is empty", 152,
             L"TimeStampAttribute - GetValue().IsEmpty()");
    SignedCades token;
    token.Decode(m_token.data(), m_token.size());
    if (token.GetSignerCount() == 0)
        Fail(L"AddValidationData: TsaSigners is empty", 139, L"TsaSigners is empty");
    if (token.GetSignerCount() > 1)
        Fail(L"AddValidationData: Multiple TSA signers found.", 114, L"Tsa Signers count > 1");
    SignedCades::SignerInfo* signer = token.GetSigner(0);
    if (!signer)
        Fail(L"AddValidationData: SignerInfo 0 is not a SignedCades. Bad usage ?", 102,
             L"SignerInfo 0 is not a SignedCades");
    // With certificate values and revocation values both present there is nothing to add, and the
    // token keeps its exact bytes. If just one is there, the work goes on.
    if (signer->HasUnsignedAttribute("1.2.840.113549.1.9.16.2.23") &&
        signer->HasUnsignedAttribute("1.2.840.113549.1.9.16.2.24"))
        return;
    signer->AddValidationData(chainPolicy, time, refsOnly);
    // The signer lies inside the token, so the whole token is encoded again to carry the new data.
    const ByteArray enlarged = token.Encode();
    ReplaceValue(enlarged);
}

int TimeStampAttribute::Compare(const TimeStampAttribute* a, const TimeStampAttribute* b)
{
    if (!a)
        ThrowCryptException(102, L"pAttr1 is null");
    if (!b)
        ThrowCryptException(102, L"pAttr2 is null");
    // Compared rather than subtracted, since a 64-bit difference may not fit the int result. Times
    // 100 and 200 give -1, equal ones 0.
    const int64_t first = a->m_TimeStamp.GetGenTime();
    const int64_t second = b->m_TimeStamp.GetGenTime();
    return first < second ? -1 : first > second ? 1 : 0;
}

TimeStampAttribute TimeStampAttribute::CreateFromTimeStamp(int kind, const QelTsp2Lib::TspTimeStamp& token)
{
    const std::vector<unsigned char> der = token.Export(false);
    if (der.empty())
        ThrowCryptException(102, L"token is empty");
    return CreateFromTimeStamp(kind, der.data(), static_cast<int>(der.size()));
}

TimeStampAttribute TimeStampAttribute::CreateFromTimeStamp(int kind, const unsigned char* der, int length)
{
    // Kind 1 is the archive time-stamp V2 and kind 2 the V3; any other value, 0 included, gives
    // the signature time-stamp.
    const char* oid = kind == 1 ? "1.2.840.113549.1.9.16.2.48" : kind == 2 ? "0.4.0.1733.2.4"
                                                                           : "1.2.840.113549.1.9.16.2.14";
    if (!der || length <= 0)
        ThrowCryptException(102, L"token is empty");
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> object(OBJ_txt2obj(oid, 1), ASN1_OBJECT_free);
    if (!object)
        ThrowCryptException(101, L"CreateFromTimeStamp - pAsn1Obj = NULL");
    // The bytes are stored as a ready SEQUENCE without being examined here; the constructor below
    // sends them through Parse, which decodes them.
    std::unique_ptr<X509_ATTRIBUTE, void (*)(X509_ATTRIBUTE*)> created(
        X509_ATTRIBUTE_create_by_OBJ(nullptr, object.get(), V_ASN1_SEQUENCE, der, length), X509_ATTRIBUTE_free);
    if (!created)
        ThrowCryptException(108, L"");
    TimeStampAttribute attribute(created.get());
    // The created attribute goes with this call: nothing may be written
    // back into it.
    attribute.Remember(nullptr);
    return attribute;
}

} // namespace QelCrypt2Lib
