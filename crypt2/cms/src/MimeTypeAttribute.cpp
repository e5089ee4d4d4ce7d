/*
 * Builds and reads the attribute that states the MIME type of the signed content as one
 * UTF8String. The text constructor converts the wide string, creates the attribute and hands it to
 * Own; the other path goes through Parse, which fills m_mimeType. Building refuses null or empty
 * text, while parsing tolerates a value that is absent or of another type.
 */
#include "cms/MimeTypeAttribute.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptText.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <memory>

namespace QelCrypt2Lib {

namespace {
const char kOid[] = "0.4.0.1733.2.1";
}

MimeTypeAttribute::MimeTypeAttribute(const wchar_t* mimeType)
{
    if (!mimeType)
        ThrowCryptException(102, L"MimeTypeAttribute - pwszMimeType is null");
    const std::string utf8 = ConvertFromWide(mimeType, "UTF-8");
    if (utf8.empty())
        ThrowCryptException(108, L"");
    std::unique_ptr<ASN1_UTF8STRING, void (*)(ASN1_UTF8STRING*)> text(ASN1_UTF8STRING_new(), ASN1_UTF8STRING_free);
    if (!text || !ASN1_STRING_set(text.get(), utf8.data(), static_cast<int>(utf8.size())))
        ThrowCryptException(108, L"");
    // The 1 makes OpenSSL take the text as a dotted identifier only, not as a registered name.
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> object(OBJ_txt2obj(kOid, 1), ASN1_OBJECT_free);
    if (!object)
        ThrowCryptException(101, L"");
    // OpenSSL copies both the object and the bytes into the new attribute, so the two local
    // holders can free theirs.
    X509_ATTRIBUTE* created = X509_ATTRIBUTE_create_by_OBJ(nullptr, object.get(), V_ASN1_UTF8STRING,
                                                           ASN1_STRING_get0_data(text.get()),
                                                           ASN1_STRING_length(text.get()));
    if (!created)
        ThrowCryptException(108, L"");
    Own(created);
}

MimeTypeAttribute::MimeTypeAttribute(X509_ATTRIBUTE* attribute)
{
    Parse(attribute);
}

MimeTypeAttribute::MimeTypeAttribute(const MimeTypeAttribute& other) : X509Attribute()
{
    *this = other;
}

MimeTypeAttribute& MimeTypeAttribute::operator=(const MimeTypeAttribute& other)
{
    if (this == &other)
        return *this;
    // The parsed text is copied along with the base attribute, so the two stay in agreement.
    CopyAttributeOf(other);
    m_mimeType = other.m_mimeType;
    return *this;
}

void MimeTypeAttribute::Clear()
{
    X509Attribute::Clear();
    m_mimeType.clear();
}

void MimeTypeAttribute::Import(const ByteArray& der)
{
    ImportWith(der, [this](X509_ATTRIBUTE* attribute) { Parse(attribute); }, L"MimeTypeAttribute - attr is empty");
}

void MimeTypeAttribute::Parse(X509_ATTRIBUTE* attribute)
{
    BeginParse(attribute, L"MimeTypeAttribute", {kOid});
    const auto* text =
        static_cast<const ASN1_UTF8STRING*>(X509_ATTRIBUTE_get0_data(GetAttribute(), 0, V_ASN1_UTF8STRING, nullptr));
    // A null also means a first value that is not a UTF8String. That is no error here: the queue
    // is cleared and no MIME type is set.
    if (!text) {
        ERR_clear_error();
        return;
    }
    if (ASN1_STRING_length(text) > 0)
        m_mimeType = ConvertWideString(
            std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                        static_cast<size_t>(ASN1_STRING_length(text))),
            "UTF-8");
}

} // namespace QelCrypt2Lib
