// The trailer dictionary of a revision: its own entry map (the same ordering
// as a dictionary's), written as "trailer\n<<...>>".
#pragma once

#include "pdfcore/PDFDictionary.h"

namespace QelPDFCoreLib {

class PDFTrailer : public PDFNonPrimitiveObj {
public:
    explicit PDFTrailer(const PDFToken* token = nullptr);
    PDFTrailer(const PDFTrailer& other);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    ~PDFTrailer() override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFTrailer* Clone() const override;
    void ClearDirty() override;
    void SetDoc(PDFDoc* doc) override;
    PDFBytes Encode(uint32_t& offset) override;
    virtual bool ReplaceChildObj(PDFObj* oldValue, PDFObj* newValue);

    // Takes over the value; a value it replaces is freed.
    void Add(const std::wstring& key, PDFObj* value);
    // Frees the value under the key; an absent key changes nothing.
    void Remove(const std::wstring& key);
    // Takes over the given values; current values not among them are freed.
    void SetEntries(const PDFDictEntries& entries);

    PDFObj* GetEntry(const std::wstring& key) const;
    // The same value objects; the copy owns none of them.
    PDFDictEntries GetEntries() const { return m_entries; }

private:
    PDFDictEntries m_entries;
};

} // namespace QelPDFCoreLib
