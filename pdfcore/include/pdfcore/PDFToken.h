// One token of the PDF tokenizer: its kind, where it lies in the file and
// what it carries.
#pragma once

#include "pdfcore/PDFObjectId.h"
#include "pdfcore/TextConversions.h"

#include <cstdint>
#include <string>

namespace QelPDFCoreLib {

// The values are fixed; 6 to 8 and 14 to 17 are not assigned. The keyword
// kinds true, false and null carry a suffix, since those words are macros.
enum class PDFTokenKind : int32_t {
    COMMENT = 0,
    HEADER = 1,
    EOF_MARKER = 2,
    OBJ = 3,
    TRAILER = 4,
    STARTXREF = 5,
    GREATER = 9,
    ARRAY_BEGIN = 10,
    ARRAY_END = 11,
    BRACE_BEGIN = 12,
    BRACE_END = 13,
    HEX_STRING = 18,
    EOL = 19,
    LITERAL_STRING = 20,
    NAME = 21,
    ENDOBJ = 22,
    TRUE_KEYWORD = 23,
    FALSE_KEYWORD = 24,
    NULL_KEYWORD = 25,
    KEYWORD = 26,
    STREAM = 27,
    ENDSTREAM = 28,
    XREF = 29,
    INTEGER = 30,
    REAL = 31,
    END_OF_INPUT = 32,
    STREAM_DATA = 33,
    DICT_BEGIN = 34,
    DICT_END = 35,
    REFERENCE = 36,
    XREF_FLAG = 37,
};

// A plain value whose constructor decides which payload it carries: text, bytes, an integer or a
// real. Getters for the other payloads still answer, but with their defaults (empty, 0 or 0.0), so
// check the kind before reading one. Kind and payload have no setters; the offset, the length and
// the object id can be changed afterwards.
class PDFToken {
public:
    // Also serves tokens without a payload: with three arguments the text is empty.
    PDFToken(PDFTokenKind kind, uint32_t offset, uint32_t length, const std::wstring& text = std::wstring())
        : m_eKind(kind), m_nOffset(offset), m_nLength(length), m_wszText(text)
    {
    }
    // The bytes are taken by value and moved into the member, so a caller that passes a temporary
    // or moves its buffer pays for no copy.
    PDFToken(PDFTokenKind kind, uint32_t offset, uint32_t length, PDFBytes bytes)
        : m_eKind(kind), m_nOffset(offset), m_nLength(length), m_aBytes(std::move(bytes))
    {
    }
    PDFToken(PDFTokenKind kind, uint32_t offset, uint32_t length, int32_t value)
        : m_eKind(kind), m_nOffset(offset), m_nLength(length), m_nIntValue(value)
    {
    }
    // The decimals argument is what selects this overload. A call with a double as its fourth and
    // last argument would pick the int32_t constructor, and 1.5 would be stored as the integer 1.
    PDFToken(PDFTokenKind kind, uint32_t offset, uint32_t length, double value, int32_t decimals)
        : m_eKind(kind), m_nOffset(offset), m_nLength(length), m_dRealValue(value), m_nDecimals(decimals)
    {
    }

    PDFTokenKind GetKind() const { return m_eKind; }
    bool Is(PDFTokenKind kind) const { return m_eKind == kind; }
    const std::wstring& GetText() const { return m_wszText; }
    const PDFBytes& GetBytes() const { return m_aBytes; }
    uint32_t GetOffset() const { return m_nOffset; }
    uint32_t GetLength() const { return m_nLength; }
    int32_t GetIntValue() const { return m_nIntValue; }
    double GetRealValue() const { return m_dRealValue; }
    int32_t GetDecimals() const { return m_nDecimals; }
    PDFObjectId GetObjectId() const { return m_objectId; }

    void SetOffset(uint32_t offset) { m_nOffset = offset; }
    void SetLength(uint32_t length) { m_nLength = length; }
    // The one way to give a token an object id, since no constructor takes one; until then
    // GetObjectId returns a default-constructed id.
    void SetObjectId(const PDFObjectId& id) { m_objectId = id; }

private:
    PDFTokenKind m_eKind;
    uint32_t m_nOffset;
    uint32_t m_nLength;
    std::wstring m_wszText;
    PDFBytes m_aBytes;
    int32_t m_nIntValue = 0;
    double m_dRealValue = 0.0;
    int32_t m_nDecimals = 0;
    PDFObjectId m_objectId;
};

} // namespace QelPDFCoreLib
