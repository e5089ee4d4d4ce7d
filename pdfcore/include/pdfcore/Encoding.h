// Conversions between the engine's wide text and the bytes of PDF strings:
// US-ASCII, UTF-16 (either byte order, optional byte-order mark) and the
// single-byte PDFDocEncoding. Encodings are short-lived values.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstddef>
#include <string>

namespace QelPDFCoreLib {

class Encoding {
public:
    virtual ~Encoding() = default;
    virtual PDFBytes Encode(const std::wstring& text) const = 0;
    virtual std::wstring Decode(const unsigned char* data, size_t length) const = 0;
    std::wstring Decode(const PDFBytes& bytes) const { return Decode(bytes.data(), bytes.size()); }
};

class ASCIIEncoding : public Encoding {
public:
    using Encoding::Decode;
    PDFBytes Encode(const std::wstring& text) const override;
    std::wstring Decode(const unsigned char* data, size_t length) const override;
};

class UTF16Encoding : public Encoding {
public:
    UTF16Encoding(bool bigEndian, bool writeBOM) : m_bBigEndian(bigEndian), m_bWriteBOM(writeBOM) {}
    using Encoding::Decode;
    PDFBytes Encode(const std::wstring& text) const override;
    // A leading FE FF or FF FE chooses the byte order and is dropped; a last
    // odd byte has no partner and is ignored.
    std::wstring Decode(const unsigned char* data, size_t length) const override;

private:
    bool m_bBigEndian;
    bool m_bWriteBOM;
};

// Characters outside the encoding, and the three bytes it leaves undefined,
// fail with PDFException 6.
class PDFDocEncoding : public Encoding {
public:
    using Encoding::Decode;
    PDFBytes Encode(const std::wstring& text) const override;
    std::wstring Decode(const unsigned char* data, size_t length) const override;
};

} // namespace QelPDFCoreLib
