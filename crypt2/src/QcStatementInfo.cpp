/*
 * Holds the decoded content of a qualified-certificate statement, either a recognised type or just
 * the OID of an unknown one. Clone lets the owner copy such an object through the base class.
 */
#include "crypt2/QcStatementInfo.h"

#include "crypt2/CryptException.h"

#include <openssl/objects.h>

namespace QelCrypt2Lib {

QcStatementInfo::~QcStatementInfo() = default;

QcType::QcType() : m_value(None) {}

QcType::QcType(int32_t value) : m_value(value) {}

QcType::QcType(const ASN1_OBJECT* const* qcType) : m_value(None)
{
    if (!qcType)
        ThrowCryptException(102, L"pQcType=NULL");
    if (!*qcType)
        return;
    char text[128];
    // The last argument 1 asks for dotted digits even where OpenSSL knows a name, as the
    // comparisons below need.
    const int length = OBJ_obj2txt(text, sizeof text, *qcType, 1);
    if (length < 1)
        ThrowCryptException(109, L"");
    // The return value is the full text length even when the buffer was too small. From 128 on the
    // text is cut off, so the value stays None; 127 characters still fit beside the terminator.
    if (length >= static_cast<int>(sizeof text))
        return;
    const std::string oid(text);
    if (oid == "0.4.0.1862.1.6.1")
        m_value = ElectronicSignature;
    else if (oid == "0.4.0.1862.1.6.2")
        m_value = ElectronicSeal;
    else if (oid == "0.4.0.1862.1.6.3")
        m_value = WebsiteAuthentication;
}

QcType::~QcType() = default;

std::string QcType::GetStatementOid() const
{
    return "0.4.0.1862.1.6";
}

QcStatementInfo* QcType::Clone() const
{
    return new QcType(*this);
}

QcUnknown::QcUnknown(const char* oid) : m_oid(oid ? oid : "") {}

QcUnknown::~QcUnknown() = default;

std::string QcUnknown::GetStatementOid() const
{
    return m_oid;
}

QcStatementInfo* QcUnknown::Clone() const
{
    return new QcUnknown(*this);
}

} // namespace QelCrypt2Lib
