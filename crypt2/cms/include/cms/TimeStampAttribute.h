// An unsigned time-stamp attribute of a signer (signature or archive time
// stamp): the OpenSSL attribute, the DER of the time-stamp token it carries
// as its first value and that token decoded.
#pragma once

#include "crypt2/X509Attribute.h"

#include <common/Logger.h>
#include <tsp/TspTimeStamp.h>

namespace QelCrypt2Lib {

class X509ChainPolicy;

class TimeStampAttribute : public X509Attribute {
public:
    TimeStampAttribute();
    // Stands for `attribute` (not owned) and keeps a copy; 102 for null, 109
    // when its first value is no SEQUENCE; a value that is no time-stamp
    // token fails as the token's decoding does.
    explicit TimeStampAttribute(X509_ATTRIBUTE* attribute);
    TimeStampAttribute(const TimeStampAttribute& other);
    TimeStampAttribute& operator=(const TimeStampAttribute&) = delete;

    void Clear() override;
    // 102 for no bytes, 109 for bytes that are no attribute; a failure
    // leaves what this attribute held as it was.
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return false; }

    // A new attribute carrying a token: kind 1 an archive time stamp v2
    // (1.2.840.113549.1.9.16.2.48), 2 an archive time stamp v3
    // (0.4.0.1733.2.4), any other a signature time stamp
    // (1.2.840.113549.1.9.16.2.14). The result stands for no attribute of a
    // message, so it cannot write a value back.
    static TimeStampAttribute CreateFromTimeStamp(int kind, const QelTsp2Lib::TspTimeStamp& token);
    static TimeStampAttribute CreateFromTimeStamp(int kind, const unsigned char* der, int length);

    // -1, 0 or 1 as a's generation time is earlier than, equal to or later
    // than b's; 102 for null.
    static int Compare(const TimeStampAttribute* a, const TimeStampAttribute* b);

    // The authority's validation data (references, and values unless
    // `refsOnly`) added to the token's signer, and the enlarged token
    // written into the original attribute; this object keeps the old
    // token. A signer that has both values already stays as it is. 152
    // without a token, 139 without a signer, 114 with more than one.
    void AddValidationData(X509ChainPolicy* chainPolicy, const CryptTime* time, bool refsOnly) const;

    const ByteArray& GetTokenDer() const { return m_token; }
    const QelTsp2Lib::TspTimeStamp& GetTimeStamp() const { return m_TimeStamp; }
    // Writes a new token into the original attribute (its copy stays).
    void ReplaceValue(const ByteArray& token) const { ReplaceReferencedValue(token.data(), token.size()); }

private:
    void Parse(X509_ATTRIBUTE* attribute);
    [[noreturn]] void Fail(const wchar_t* line, int code, const wchar_t* text) const;

    ByteArray m_token;
    QelTsp2Lib::TspTimeStamp m_TimeStamp;
    Logger m_logger;
};

} // namespace QelCrypt2Lib
