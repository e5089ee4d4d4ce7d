// The CID font with TrueType glyphs under a composite font: system info,
// descriptor, widths (W) and the CID-to-glyph map stream.
#pragma once

#include "pdfcore/PDFFont.h"

namespace QelPDFCoreLib {

class PDFArray;
class PDFStreamContent;

class PDFFontCIDFontType2 : public PDFFont {
public:
    explicit PDFFontCIDFontType2(const PDFToken* token = nullptr);
    explicit PDFFontCIDFontType2(const PDFDictionary& other);
    ~PDFFontCIDFontType2() override;

    PDFFontCIDFontType2* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;
    void InitEntries() override;

    void SetCIDSystemInfo(PDFObj* info);
    void SetFontDescriptor(PDFObj* descriptor);
    void SetW(PDFArray* widths);
    // A FlateDecode stream of the map (the one already referenced, with reuse).
    PDFStreamContent* SetCIDToGIDMap(const PDFBytes& map, bool reuse);

private:
    void SetObjectEntry(const std::wstring& key, PDFObj* value, const wchar_t* method);

    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
