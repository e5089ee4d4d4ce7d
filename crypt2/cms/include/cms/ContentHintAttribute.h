// The content-hints signed attribute (1.2.840.113549.1.9.16.2.4), read
// only: the content's description, its type and the MIME type a
// "Content-Type:" description names for id-data content.
#pragma once

#include "crypt2/X509Attribute.h"

#include <string>

namespace QelCrypt2Lib {

class ContentHintAttribute : public X509Attribute {
public:
    ContentHintAttribute() = default;
    explicit ContentHintAttribute(X509_ATTRIBUTE* attribute);
    ContentHintAttribute(const ContentHintAttribute& other);
    ContentHintAttribute& operator=(const ContentHintAttribute& other);

    void Clear() override;
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return true; }
    // Only ContentHints with both description and type: 109 for a value
    // that is no SEQUENCE, 101 for one of other contents.
    void Parse(X509_ATTRIBUTE* attribute);

    const std::wstring& GetDescription() const { return m_description; }
    const std::wstring& GetContentType() const { return m_contentType; }
    const std::wstring& GetMimeType() const { return m_mimeType; }

private:
    std::wstring m_description;
    std::wstring m_contentType;
    std::wstring m_mimeType;
};

} // namespace QelCrypt2Lib
