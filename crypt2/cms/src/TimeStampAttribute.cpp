#include "cms/TimeStampAttribute.h"

#include "crypt2/CryptException.h"

namespace QelCrypt2Lib {

TimeStampAttribute::TimeStampAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

TimeStampAttribute::TimeStampAttribute(const TimeStampAttribute& other) : X509Attribute()
{
    if (other.GetAttribute()) {
        Own(X509_ATTRIBUTE_dup(other.GetAttribute()));
        if (!GetAttribute())
            ThrowCryptException(104, L"");
        Remember(other.GetReferencedAttribute());
    }
    m_token = other.m_token;
}

void TimeStampAttribute::Clear()
{
    X509Attribute::Clear();
    m_token.clear();
}

void TimeStampAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    if (!attribute)
        ThrowCryptException(102, L"pAttr=NULL");
    Clear();
    Own(SetValue(attribute));
    try {
        m_token = GetValue();
    } catch (...) {
        Clear();
        throw;
    }
}

void TimeStampAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); });
}

} // namespace QelCrypt2Lib
