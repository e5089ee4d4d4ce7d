// A stream: a dictionary and the bytes as they stand in the file (encoded by
// the Filter chain and, in an encrypted document, encrypted), offered raw or
// decoded, and written with a Length that matches the bytes written.
#pragma once

#include "pdfcore/DecodeParams.h"
#include "pdfcore/PDFDictionary.h"

namespace QelPDFCoreLib {

class PDFArray;

class PDFStreamContent : public PDFDictionary {
public:
    explicit PDFStreamContent(const PDFToken* token = nullptr);
    PDFStreamContent(const PDFStreamContent& other);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    ~PDFStreamContent() override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFStreamContent* Clone() const override;
    bool IsEqual(const PDFObj* other) const override;
    void Decrypt() override;
    PDFBytes Encode(uint32_t& offset, bool encrypt) override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;

    PDFBytes GetData() const { return m_aData; }
    // Replaces the raw bytes as they are.
    void SetData(const PDFBytes& bytes);
    // The bytes through the Filter chain; empty data is never decoded.
    PDFBytes GetDecodedData(PDFDoc* doc) const;
    // Stores the bytes encoded by the Filter chain (unchanged without one).
    void SetDecodedData(const PDFBytes& bytes, PDFDoc* doc);
    PDFBytes EncryptData(const PDFBytes& bytes);

    // The filter chain. DecodeData first takes the parameters from DecodeParms;
    // encoding uses the parameters held at that moment.
    PDFBytes DecodeData(const PDFBytes& bytes, PDFDoc* doc) const;
    PDFBytes GetEncodedData(const PDFBytes& bytes, PDFDoc* doc) const;
    PDFBytes DecodeDataWithFilter(const std::wstring& name, const PDFBytes& bytes) const;
    PDFBytes EncodeDataWithFilter(const std::wstring& name, const PDFBytes& bytes) const;
    const DecodeParams& GetDecodeParams() const { return m_decodeParams; }

private:
    PDFBytes ApplyFilters(const PDFBytes& bytes, PDFDoc* doc, bool decode) const;
    PDFBytes DecodeArray(const PDFBytes& bytes, PDFArray& array, PDFDoc* doc) const;
    // PDFException 3 "Unknown filter" for any filter but FlateDecode.
    static void CheckKnownFilter(const std::wstring& name, const wchar_t* method);

    PDFBytes m_aData;
    mutable DecodeParams m_decodeParams;
};

} // namespace QelPDFCoreLib
