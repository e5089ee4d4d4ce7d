/*
 * Reads the content-hints attribute: a UTF-8 description followed by the object identifier of the
 * content type. Parse accepts just that two-element form and throws on anything else, then looks
 * for a MIME type inside the description when the content type is id-data. The three strings it
 * fills are copied by assignment and emptied by Clear along with the base attribute.
 */
#include "cms/ContentHintAttribute.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptText.h"

#include <common/DottedOid.h>

#include <openssl/err.h>
#include <openssl/objects.h>

#include <cwctype>
#include <memory>

namespace QelCrypt2Lib {

namespace {

const char kOid[] = "1.2.840.113549.1.9.16.2.4";

// The bound of 0x80 keeps iswalnum from accepting letters beyond ASCII in some locales. A
// semicolon, space or quote ends the MIME type.
bool MimeCharacter(wchar_t c)
{
    return (c < 0x80 && std::iswalnum(static_cast<wint_t>(c))) || c == L'+' || c == L'-' || c == L'.' || c == L'/';
}

} // namespace

ContentHintAttribute::ContentHintAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

ContentHintAttribute::ContentHintAttribute(const ContentHintAttribute& other) : X509Attribute()
{
    *this = other;
}

ContentHintAttribute& ContentHintAttribute::operator=(const ContentHintAttribute& other)
{
    if (this == &other)
        return *this;
    CopyAttributeOf(other);
    m_description = other.m_description;
    m_contentType = other.m_contentType;
    m_mimeType = other.m_mimeType;
    return *this;
}

void ContentHintAttribute::Clear()
{
    X509Attribute::Clear();
    m_description.clear();
    m_contentType.clear();
    m_mimeType.clear();
}

void ContentHintAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); }, L"ContentHintAttribute - attr is empty");
}

void ContentHintAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    BeginParse(attribute, L"ContentHintAttribute", {kOid});
    if (X509_ATTRIBUTE_count(GetAttribute()) < 1)
        ThrowCryptException(109, L"");
    // A value that is missing or is no SEQUENCE gives error 109; faults inside the SEQUENCE give
    // 101.
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(GetAttribute(), 0);
    if (!value || value->type != V_ASN1_SEQUENCE)
        ThrowCryptException(109, L"");
    const ASN1_STRING* sequence = value->value.sequence;
    if (!sequence || ASN1_STRING_length(sequence) <= 0)
        ThrowCryptException(101, L"");
    const unsigned char* in = ASN1_STRING_get0_data(sequence);
    // Decoding into untyped elements leaves the count and the types to be checked by hand below.
    std::unique_ptr<ASN1_SEQUENCE_ANY, void (*)(ASN1_SEQUENCE_ANY*)> elements(
        d2i_ASN1_SEQUENCE_ANY(nullptr, &in, ASN1_STRING_length(sequence)),
        [](ASN1_SEQUENCE_ANY* s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); });
    // Both elements are required: a hint that leaves out the description has one element and is
    // refused.
    if (!elements || sk_ASN1_TYPE_num(elements.get()) != 2) {
        ERR_clear_error();
        ThrowCryptException(101, L"");
    }
    const ASN1_TYPE* description = sk_ASN1_TYPE_value(elements.get(), 0);
    const ASN1_TYPE* contentType = sk_ASN1_TYPE_value(elements.get(), 1);
    if (description->type != V_ASN1_UTF8STRING || contentType->type != V_ASN1_OBJECT)
        ThrowCryptException(101, L"");
    const ASN1_UTF8STRING* text = description->value.utf8string;
    // An empty description is accepted and leaves m_description as it was.
    if (ASN1_STRING_length(text) > 0)
        m_description = ConvertWideString(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                                      static_cast<size_t>(ASN1_STRING_length(text))),
                                          "UTF-8");
    const std::string oid = qelstd::WholeDottedOid(contentType->value.object);
    if (!oid.empty())
        m_contentType = ConvertWideString(oid, "UTF-8");
    // id-data content described as "Content-Type: <type>".
    if (m_contentType != L"1.2.840.113549.1.7.1")
        return;
    const size_t at = m_description.find(L"Content-Type:");
    if (at == std::wstring::npos)
        return;
    // Moves past the 13 characters of the label. For "Content-Type: text/plain; charset=utf-8" the
    // label is at 0, i goes from 13 over the space to 14, and the run stops at the semicolon at
    // 24, which gives "text/plain". The label search is case-sensitive.
    size_t i = at + 13;
    while (i < m_description.size() && (m_description[i] == L' ' || m_description[i] == L'\t'))
        ++i;
    const size_t start = i;
    while (i < m_description.size() && MimeCharacter(m_description[i]))
        ++i;
    // If no accepted character follows the label, the length is 0 and the MIME type is empty.
    m_mimeType = m_description.substr(start, i - start);
}

} // namespace QelCrypt2Lib
