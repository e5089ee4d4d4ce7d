// A composite font (Type0, Identity-H) made from a TrueType font in memory:
// one CIDFontType2 descendant covering the Basic Multilingual Plane, so that
// text is written as its UTF-16 code units.
#pragma once

#include "pdfcore/FreeTypeFacade.h"
#include "pdfcore/PDFFont.h"

namespace QelPDFCoreLib {

class PDFArray;

class PDFFontType0 : public PDFFont {
public:
    explicit PDFFontType0(const PDFToken* token = nullptr);
    // As the parser finds it: no font program behind it.
    explicit PDFFontType0(const PDFDictionary& other);
    ~PDFFontType0() override;

    // Refused: code 56.
    PDFFontType0* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;
    void InitEntries() override;

    // Loads the font and writes the entries and objects that embed it.
    virtual bool LoadFromMemory(const PDFBytes& bytes);
    // In inches at the font size in points; code 50 before a font is loaded.
    virtual double GetTextWidth(const std::wstring& text, double fontSize);

    void SetEncoding(const std::wstring& name);
    void SetDescendantFonts(PDFArray* fonts);
    bool IsLoaded() const { return m_bLoaded; }

private:
    std::unique_ptr<LogChannel> m_pLog;
    FreeTypeFacade m_freeType;
    bool m_bLoaded = false;
};

} // namespace QelPDFCoreLib
