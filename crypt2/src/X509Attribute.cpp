/*
 * Keeps two links to an OpenSSL attribute: m_attribute, a private copy this object frees, and
 * m_referenced, a borrowed pointer to the attribute that copy was made from. Import runs through
 * ImportWith, whose callback can use BeginParse to take the copy and check its OID; GetOid,
 * GetValue and FirstSequence then read that copy. ReplaceReferencedValue instead writes into the
 * borrowed attribute, so it works only while that one is alive.
 */
#include "crypt2/X509Attribute.h"

#include "crypt2/CryptException.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <memory>

namespace QelCrypt2Lib {

X509Attribute::~X509Attribute()
{
    X509_ATTRIBUTE_free(m_attribute);
}

void X509Attribute::Clear()
{
    ReleaseValue();
}

void X509Attribute::ReleaseValue()
{
    X509_ATTRIBUTE_free(m_attribute);
    m_attribute = nullptr;
    m_referenced = nullptr;
}

void X509Attribute::ImportWith(const ByteArray& der, const std::function<void(X509_ATTRIBUTE*)>& parse,
                               const wchar_t* emptyText)
{
    if (der.empty())
        ThrowCryptException(102, emptyText);
    const unsigned char* in = der.data();
    std::unique_ptr<X509_ATTRIBUTE, void (*)(X509_ATTRIBUTE*)> attribute(
        d2i_X509_ATTRIBUTE(nullptr, &in, static_cast<long>(der.size())), X509_ATTRIBUTE_free);
    if (!attribute) {
        ERR_clear_error();
        ThrowCryptException(109, L"");
    }
    try {
        parse(attribute.get());
    } catch (...) {
        // The parsed attribute is freed as the exception leaves this function, so a reference to
        // it must be dropped first.
        if (m_referenced == attribute.get())
            m_referenced = nullptr;
        throw;
    }
    // The source attribute dies here on success too, so an imported object has no target for
    // ReplaceReferencedValue.
    m_referenced = nullptr;
}

void X509Attribute::Own(X509_ATTRIBUTE* copy)
{
    if (copy != m_attribute)
        X509_ATTRIBUTE_free(m_attribute);
    m_attribute = copy;
}

void X509Attribute::TakeValueOf(X509Attribute& other)
{
    // Without this check a self-transfer would null m_attribute below and lose the value.
    if (&other == this)
        return;
    Own(other.m_attribute);
    m_referenced = other.m_referenced;
    other.m_attribute = nullptr;
    other.m_referenced = nullptr;
}

void X509Attribute::BeginParse(X509_ATTRIBUTE* attribute, const wchar_t* className,
                               std::initializer_list<const char*> oids)
{
    if (!attribute)
        ThrowCryptException(102, std::wstring(className) + L" - pAttr is null");
    Clear();
    // If duplication fails, m_attribute is null, GetOid returns an empty string that matches no
    // real OID, and the call ends in 109.
    Own(SetValue(attribute));
    const std::string oid = GetOid();
    for (const char* accepted : oids)
        if (oid == accepted)
            return;
    ThrowCryptException(109, L"");
}

const ASN1_STRING* X509Attribute::FirstSequence() const
{
    if (!m_attribute)
        return nullptr;
    const void* value = X509_ATTRIBUTE_get0_data(m_attribute, 0, V_ASN1_SEQUENCE, nullptr);
    // A missing or differently typed value can queue an OpenSSL error; null already reports it, so
    // the queue is emptied.
    if (!value)
        ERR_clear_error();
    return static_cast<const ASN1_STRING*>(value);
}

// The caller owns the result and must free it; der is the whole SEQUENCE encoding, tag and length
// included.
X509_ATTRIBUTE* X509Attribute::CreateSequenceAttribute(const char* oid, const unsigned char* der, int size)
{
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> object(OBJ_txt2obj(oid, 1), ASN1_OBJECT_free);
    if (!object)
        ThrowCryptException(101, L"");
    X509_ATTRIBUTE* created = X509_ATTRIBUTE_create_by_OBJ(nullptr, object.get(), V_ASN1_SEQUENCE, der, size);
    if (!created)
        ThrowCryptException(108, L"");
    return created;
}

X509_ATTRIBUTE* X509Attribute::SetValue(X509_ATTRIBUTE* attribute)
{
    if (!attribute)
        return nullptr;
    m_referenced = attribute;
    return X509_ATTRIBUTE_dup(attribute);
}

std::string X509Attribute::GetOid() const
{
    if (!m_attribute)
        return std::string();
    char text[128];
    const int length = OBJ_obj2txt(text, sizeof(text), X509_ATTRIBUTE_get0_object(m_attribute), 1);
    if (length <= 0)
        return std::string();
    // OBJ_obj2txt reports the full length even when it truncates: 127 characters fit with the
    // terminator, 128 need the second call with 129 bytes.
    if (static_cast<size_t>(length) < sizeof(text))
        return std::string(text, static_cast<size_t>(length));
    std::string longer(static_cast<size_t>(length) + 1, '\0');
    OBJ_obj2txt(&longer[0], length + 1, X509_ATTRIBUTE_get0_object(m_attribute), 1);
    longer.resize(static_cast<size_t>(length));
    return longer;
}

ByteArray X509Attribute::GetValue() const
{
    if (!m_attribute)
        return ByteArray();
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(m_attribute, 0);
    if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence)
        ThrowCryptException(109, L"");
    const ASN1_STRING* sequence = value->value.sequence;
    if (ASN1_STRING_length(sequence) <= 0 || !ASN1_STRING_get0_data(sequence))
        ThrowCryptException(101, L"");
    const unsigned char* data = ASN1_STRING_get0_data(sequence);
    return ByteArray(data, data + ASN1_STRING_length(sequence));
}

void X509Attribute::ReplaceReferencedValue(const unsigned char* der, size_t size) const
{
    if (!m_referenced)
        ThrowCryptException(102, L"pAttr=NULL");
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(m_referenced, 0);
    if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence)
        ThrowCryptException(109, L"");
    // The cap keeps the cast to int from going negative, which ASN1_STRING_set would take as a
    // request to use strlen.
    if (!der || size == 0 || size > 0x7FFFFFFF ||
        !ASN1_STRING_set(value->value.sequence, der, static_cast<int>(size)))
        ThrowCryptException(108, L"");
}

void X509Attribute::CopyAttributeOf(const X509Attribute& other)
{
    ReleaseValue();
    if (other.GetAttribute()) {
        // SetValue points m_referenced at the attribute other returned, so that one must outlive
        // any ReplaceReferencedValue call here.
        Own(SetValue(other.GetAttribute()));
        if (!GetAttribute())
            ThrowCryptException(104, L"");
    }
}

} // namespace QelCrypt2Lib
