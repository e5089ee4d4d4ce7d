// String objects: the bytes of a literal "( )" or hexadecimal "< >" string,
// filled from raw bytes, ASCII text or a Unicode text string, read back as
// text (UTF-16 by its byte-order mark, else PDFDocEncoding) or as a date.
#pragma once

#include "pdfcore/PDFObj.h"

#include <cstdint>
#include <string>

namespace QelPDFCoreLib {

enum class PDFTokenKind : int32_t;

enum PDFStringType : int32_t {
    TextString = 0,
    ASCIIString = 1,
    ByteString = 2,
};

class PDFString : public PDFObj {
public:
    using PDFObj::Encode;
    void FillInstanceViaToken(const PDFToken* token) override = 0;
    ~PDFString() override;
    std::wstring DebugText(int indent, bool continuation) const override = 0;
    bool IsEqual(const PDFObj* other) const override;
    void Decrypt() override;
    PDFBytes Encode(uint32_t& offset, bool encrypt) override = 0;
    PDFBytes Encode(uint32_t& offset) override;
    // Seconds since 1970 UTC of the date string "D:YYYYMMDDHHmmSS+HH'mm'".
    virtual int64_t DecodeDate() const;

    void SetByteString(const PDFBytes& bytes);
    void SetASCIIString(const std::wstring& text);
    // FE FF and the text in UTF-16 big-endian.
    void SetTextString(const std::wstring& text);
    void SetString(const std::wstring& text, int32_t type);

    const PDFBytes& GetByteString() const { return m_aBytes; }
    std::wstring GetText() const;
    // The bytes encrypted for this string by the document's security handler.
    PDFBytes EncryptData(const PDFBytes& bytes);

protected:
    PDFString() : PDFObj(PDF_STRING) {}
    PDFString(const PDFString& other) = default;
    // The bytes Encode writes: encrypted when the document asks for it.
    PDFBytes BytesToWrite(bool encrypt);
    void FillFromToken(const PDFToken* token, PDFTokenKind kind, int32_t code, const wchar_t* text);

private:
    void SetBytes(PDFBytes bytes, const char* setter);

    PDFBytes m_aBytes;
};

class PDFLiteralString : public PDFString {
public:
    PDFLiteralString(const std::wstring& text, int32_t type);
    explicit PDFLiteralString(const PDFToken* token = nullptr);
    using PDFString::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFLiteralString* Clone() const override;
    PDFBytes Encode(uint32_t& offset, bool encrypt) override;
};

class PDFHexString : public PDFString {
public:
    explicit PDFHexString(const PDFBytes& bytes);
    explicit PDFHexString(const PDFToken* token = nullptr);
    using PDFString::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFHexString* Clone() const override;
    PDFBytes Encode(uint32_t& offset, bool encrypt) override;
};

// The date of an object that is (or refers to) a string; -1 when it is none
// or its date does not decode.
int64_t GetStringObjDate(PDFObj* obj, PDFDoc* doc);
// The text of an object that is (or refers to) a string; empty when none.
// Bytes that do not decode as the text string they claim to be (a lone
// surrogate in UTF-16) make the decoder's exception pass through.
std::wstring GetStringObjText(PDFObj* obj, PDFDoc* doc);
// The same for a text read from a file that may be damaged: false, with the
// text empty, when its bytes do not decode.
bool TryGetStringObjText(PDFObj* obj, PDFDoc* doc, std::wstring& text);

// The date algorithm over a text; PDFException 3, 60 or 61 when it is none.
int64_t DecodePDFDate(const std::wstring& text);

} // namespace QelPDFCoreLib
