// The mime-type signed attribute (0.4.0.1733.2.1): one UTF8String.
#pragma once

#include "crypt2/X509Attribute.h"

#include <string>

namespace QelCrypt2Lib {

class MimeTypeAttribute : public X509Attribute {
public:
    MimeTypeAttribute() = default;
    // 102 for null, 108 for a text that gives no UTF-8.
    explicit MimeTypeAttribute(const wchar_t* mimeType);
    explicit MimeTypeAttribute(X509_ATTRIBUTE* attribute);
    MimeTypeAttribute(const MimeTypeAttribute& other);
    MimeTypeAttribute& operator=(const MimeTypeAttribute& other);

    void Clear() override;
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return true; }
    // A first value that is no non-empty UTF8String leaves the type empty.
    void Parse(X509_ATTRIBUTE* attribute);

    const std::wstring& GetMimeType() const { return m_mimeType; }

private:
    std::wstring m_mimeType;
};

} // namespace QelCrypt2Lib
