// The engine's one way into FreeType: a TrueType font opened from memory,
// described as the dictionaries of a CID-keyed composite font (CIDToGIDMap,
// widths, descriptor with the whole font embedded), and text measured with
// its advances and kerning.
#pragma once

#include "pdfcore/LogChannel.h"
#include "pdfcore/TextConversions.h"

#include <memory>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace QelPDFCoreLib {

class PDFFontType0;
class PDFFontCIDFontType2;
class PDFFontCIDSystemInfo;
class PDFFontDescriptor;

class FreeTypeFacade {
public:
    // PDFException 53 when FreeType cannot be started.
    FreeTypeFacade();
    ~FreeTypeFacade();
    FreeTypeFacade(const FreeTypeFacade&) = delete;
    FreeTypeFacade& operator=(const FreeTypeFacade&) = delete;

    // Opens face 0 of a copy of the bytes; false (logged) for empty bytes,
    // which keep the previous face, and for bytes FreeType cannot open.
    bool LoadFromMemory(const PDFBytes& bytes);
    bool FillFontType0(PDFFontType0* font);
    // In inches: pixels at 1000 dots per inch, over 1000.
    double GetTextWidth(const std::wstring& text, double fontSize);

    bool FillFontType0Entries(PDFFontType0* font);
    bool FillCIDFontType2(PDFFontCIDFontType2* font);
    bool FillCIDSystemInfo(PDFFontCIDSystemInfo* info);
    bool FillFontDescriptor(PDFFontDescriptor* descriptor);
    // Two bytes big-endian per code up to the last code with a glyph.
    void BuildCIDToGIDMap(PDFBytes& map);
    bool BuildWidths(PDFFontCIDFontType2* font);

private:
    std::wstring PostScriptName() const;
    // The glyph of a code, through the Microsoft Symbol charmap when the face has one.
    unsigned GlyphOfCode(unsigned code);
    double Scaled(long value) const;
    bool NullArgument(const void* argument);

    std::unique_ptr<LogChannel> m_pLog;
    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    int m_nLastError = 0;
    PDFBytes m_fontData;
};

} // namespace QelPDFCoreLib
