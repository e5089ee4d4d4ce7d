/*
 * Converts between wide strings and the bytes of ASCII, UTF-16 and PDFDocEncoding text. The first
 * two lean on shared conversion helpers, while PDFDocEncoding uses one byte-to-code-point table
 * for decoding and its inverse for encoding. PDFDocEncoding throws on characters it cannot map,
 * and decoded UTF-16 and PDFDocEncoding text ends at the first NUL.
 */
#include "pdfcore/Encoding.h"

#include "pdfcore/PDFException.h"

#include <cstdio>
#include <map>
#include <vector>

namespace QelPDFCoreLib {
namespace {

constexpr uint32_t kUndefined = 0xFFFFFFFF;

// The code point of each byte of PDFDocEncoding; kUndefined where the
// encoding has no character.
const std::vector<uint32_t>& DocTable()
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        // Starts with each byte standing for the code point of the same number; the steps below
        // overwrite the places where the encoding differs.
        for (uint32_t b = 0; b < 256; ++b)
            t[b] = b;
        const uint32_t diacritics[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
        for (uint32_t i = 0; i < 8; ++i)
            t[0x18 + i] = diacritics[i];
        const uint32_t high[0x21] = {
            0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
            0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
            0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E,
            kUndefined, 0x20AC};
        // Covers bytes 0x80 to 0xA0: the last entry lands on 0x80 + 0x20 = 0xA0, which therefore
        // means U+20AC and not a no-break space.
        for (uint32_t i = 0; i < 0x21; ++i)
            t[0x80 + i] = high[i];
        t[0x7F] = kUndefined;
        t[0xAD] = kUndefined;
        return t;
    }();
    return table;
}

std::wstring CutAtNul(std::wstring text)
{
    size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos)
        text.resize(nul);
    return text;
}

std::wstring HeadOf(const std::wstring& text)
{
    return text.substr(0, text.find(L'\0'));
}

} // namespace

PDFBytes ASCIIEncoding::Encode(const std::wstring& text) const
{
    std::wstring head = HeadOf(text);
    std::string bytes = WideToMultiByte(head.c_str(), head.size(), CP_US_ASCII);
    return PDFBytes(bytes.begin(), bytes.end());
}

std::wstring ASCIIEncoding::Decode(const unsigned char* data, size_t length) const
{
    return MultiByteToWide(reinterpret_cast<const char*>(data), length, CP_US_ASCII);
}

PDFBytes UTF16Encoding::Encode(const std::wstring& text) const
{
    PDFBytes bytes;
    // The unit 0x20AC is written as 20 AC in big-endian order and as AC 20 in little-endian order.
    for (uint16_t unit : WideToUtf16(text, m_bWriteBOM)) {
        auto high = static_cast<unsigned char>(unit >> 8);
        auto low = static_cast<unsigned char>(unit & 0xFF);
        bytes.push_back(m_bBigEndian ? high : low);
        bytes.push_back(m_bBigEndian ? low : high);
    }
    return bytes;
}

std::wstring UTF16Encoding::Decode(const unsigned char* data, size_t length) const
{
    bool bigEndian = m_bBigEndian;
    size_t start = 0;
    // A byte order mark overrides the configured order and is not part of the text: FE FF 00 41
    // decodes to "A" even in a little-endian object.
    if (length >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        bigEndian = true;
        start = 2;
    } else if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        bigEndian = false;
        start = 2;
    }
    std::vector<uint16_t> units;
    units.reserve((length - start) / 2);
    // Stops before an unpaired last byte, which is dropped.
    for (size_t i = start; i + 1 < length; i += 2) {
        uint16_t first = data[i], second = data[i + 1];
        units.push_back(bigEndian ? static_cast<uint16_t>(first << 8 | second)
                                  : static_cast<uint16_t>(second << 8 | first));
    }
    return CutAtNul(Utf16ToWide(units));
}

PDFBytes PDFDocEncoding::Encode(const std::wstring& text) const
{
    // Built once from the decoding table, so the two directions agree. Undefined bytes are left
    // out, and so are code points whose byte was reassigned: U+00A0 has no entry and cannot be
    // encoded.
    static const std::map<uint32_t, unsigned char> inverse = [] {
        std::map<uint32_t, unsigned char> m;
        const std::vector<uint32_t>& table = DocTable();
        for (uint32_t b = 0; b < 256; ++b)
            if (table[b] != kUndefined)
                m[table[b]] = static_cast<unsigned char>(b);
        return m;
    }();
    PDFBytes bytes;
    for (uint32_t codePoint : WideToUtf32(text, false)) {
        auto found = inverse.find(codePoint);
        if (found != inverse.end()) {
            bytes.push_back(found->second);
        } else {
            // Eight hex digits and the terminator are the most a 32-bit value needs, so 16 is
            // enough.
            char hex[16];
            std::snprintf(hex, sizeof hex, "%04x", codePoint);
            std::wstring message = L"Supplied Unicode character (U+" + StringToWide(hex, CP_UTF8_PAGE)
                + L") cannot be represented in PDFDocEncoding";
            throw PDFException(message, PDFErr::Wrapped, L"PDFDocEncoding", L"wctomb");
        }
    }
    return bytes;
}

std::wstring PDFDocEncoding::Decode(const unsigned char* data, size_t length) const
{
    const std::vector<uint32_t>& table = DocTable();
    std::vector<uint32_t> codePoints;
    codePoints.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t codePoint = table[data[i]];
        // Checked for the whole input before the cut at NUL, so an undefined byte fails the call
        // even when it follows a NUL.
        if (codePoint == kUndefined)
            throw PDFException(L"Invalid character code in input sequence", PDFErr::Wrapped, L"PDFDocEncoding",
                               L"mbtowc");
        codePoints.push_back(codePoint);
    }
    return CutAtNul(Utf32ToWide(codePoints));
}

} // namespace QelPDFCoreLib
