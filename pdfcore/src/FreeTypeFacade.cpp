#include "pdfcore/FreeTypeFacade.h"

#include "NewObjects.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFontCIDFontType2.h"
#include "pdfcore/PDFFontCIDSystemInfo.h"
#include "pdfcore/PDFFontDescriptor.h"
#include "pdfcore/PDFFontType0.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/XRefTable.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

namespace QelPDFCoreLib {
namespace {
const wchar_t kChannel[] = L"QelPDFCore.FreeTypeFacade";
const wchar_t kClass[] = L"FreeTypeFacade";
constexpr unsigned kCodes = 65536;
constexpr int32_t kInitFailed = 53;
constexpr int32_t kNotLoaded = 50;

// Takes a new object out of the document again when a later step fails.
void Unregister(PDFDoc* doc, PDFObj* object)
{
    doc->GetXRefTable()->RemoveObject(object);
    delete object;
}
} // namespace

FreeTypeFacade::FreeTypeFacade() : m_pLog(std::make_unique<LogChannel>(kChannel))
{
    m_nLastError = FT_Init_FreeType(&m_library);
    if (m_nLastError != 0)
        throw PDFException(L"An error occured during FreeType initialization", kInitFailed, kClass, kClass);
}

FreeTypeFacade::~FreeTypeFacade()
{
    if (m_face != nullptr)
        FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
}

bool FreeTypeFacade::LoadFromMemory(const PDFBytes& bytes)
{
    if (bytes.empty()) {
        m_pLog->Error(L"Loading font from empty data");
        return false;
    }
    if (m_face != nullptr) {
        FT_Done_Face(m_face);
        m_face = nullptr;
    }
    m_fontData = bytes;
    m_nLastError = FT_New_Memory_Face(m_library, m_fontData.data(), static_cast<FT_Long>(m_fontData.size()), 0,
                                      &m_face);
    if (m_nLastError != 0) {
        m_face = nullptr;
        m_pLog->Error(m_nLastError == FT_Err_Unknown_File_Format
                          ? L"Unknown font format"
                          : L"An error occured during creating Face from font data");
        return false;
    }
    m_pLog->Debug(L"Font has been loaded");
    return true;
}

bool FreeTypeFacade::NullArgument(const void* argument)
{
    if (argument != nullptr)
        return false;
    m_pLog->Error(L"Invalid null argument");
    return true;
}

std::wstring FreeTypeFacade::PostScriptName() const
{
    const char* name = FT_Get_Postscript_Name(m_face);
    return name != nullptr ? AnsiToWide(name) : std::wstring(L"Font");
}

double FreeTypeFacade::Scaled(long value) const
{
    return static_cast<double>(value) * 1000.0 / static_cast<double>(m_face->units_per_EM);
}

bool FreeTypeFacade::FillFontType0(PDFFontType0* font)
{
    if (m_face == nullptr) {
        m_pLog->Error(L"No font loaded. Font has to be loaded into class instance in order to be able to get text "
                      L"width");
        return false;
    }
    return FillFontType0Entries(font);
}

bool FreeTypeFacade::FillFontType0Entries(PDFFontType0* font)
{
    if (NullArgument(font))
        return false;
    try {
        PDFDoc* doc = font->GetDoc();
        font->SetBaseFont(PostScriptName());
        font->SetEncoding(L"Identity-H");
        auto* descendants = new PDFArray();
        font->SetDescendantFonts(descendants);
        PDFFontCIDFontType2* cidFont = RegisterNewObject(doc, std::make_unique<PDFFontCIDFontType2>());
        try {
            descendants->Add(CreateDirect(cidFont));
        } catch (const PDFException&) {
            Unregister(doc, cidFont);
            return false;
        }
        return FillCIDFontType2(cidFont);
    } catch (const PDFException& e) {
        m_pLog->Error(e.ToString());
        return false;
    }
}

bool FreeTypeFacade::FillCIDFontType2(PDFFontCIDFontType2* font)
{
    if (NullArgument(font))
        return false;
    try {
        PDFDoc* doc = font->GetDoc();
        font->SetSubtype(L"CIDFontType2");
        font->SetBaseFont(PostScriptName());
        PDFBytes map;
        BuildCIDToGIDMap(map);
        font->SetCIDToGIDMap(map, true);
        if (!BuildWidths(font))
            return false;
        PDFFontCIDSystemInfo* info = RegisterNewObject(doc, std::make_unique<PDFFontCIDSystemInfo>());
        try {
            font->SetCIDSystemInfo(CreateDirect(info));
        } catch (const PDFException&) {
            Unregister(doc, info);
            throw;
        }
        if (!FillCIDSystemInfo(info))
            return false;
        PDFFontDescriptor* descriptor = RegisterNewObject(doc, std::make_unique<PDFFontDescriptor>());
        try {
            font->SetFontDescriptor(CreateDirect(descriptor));
        } catch (const PDFException&) {
            Unregister(doc, descriptor);
            throw;
        }
        return FillFontDescriptor(descriptor);
    } catch (const PDFException& e) {
        m_pLog->Error(e.ToString());
        return false;
    }
}

bool FreeTypeFacade::FillCIDSystemInfo(PDFFontCIDSystemInfo* info)
{
    if (NullArgument(info))
        return false;
    try {
        info->SetRegistry("Adobe");
        info->SetOrdering("Identity");
        info->SetSupplement(0);
        return true;
    } catch (const PDFException& e) {
        m_pLog->Error(e.ToString());
        return false;
    }
}

bool FreeTypeFacade::FillFontDescriptor(PDFFontDescriptor* descriptor)
{
    if (NullArgument(descriptor))
        return false;
    try {
        descriptor->SetFontName(PostScriptName());
        descriptor->SetFlags(32);
        const FT_BBox& box = m_face->bbox;
        descriptor->SetFontBBox(Scaled(box.xMin), Scaled(box.yMin), Scaled(box.xMax), Scaled(box.yMax));
        auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_POST));
        descriptor->SetItalicAngle(post != nullptr ? static_cast<int32_t>(post->italicAngle / 65536) : 0);
        descriptor->SetAscent(Scaled(m_face->ascender));
        descriptor->SetDescent(Scaled(m_face->descender));
        descriptor->SetCapHeight(Scaled(m_face->ascender));
        descriptor->SetStemV(1);
        descriptor->SetFontFile2(m_fontData, true);
        return true;
    } catch (const PDFException& e) {
        m_pLog->Error(e.ToString());
        return false;
    }
}

unsigned FreeTypeFacade::GlyphOfCode(unsigned code)
{
    for (FT_Int i = 0; i < m_face->num_charmaps; ++i) {
        if (m_face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
            FT_Set_Charmap(m_face, m_face->charmaps[i]);
            return FT_Get_Char_Index(m_face, code | 0xF000);
        }
    }
    return FT_Get_Char_Index(m_face, code);
}

void FreeTypeFacade::BuildCIDToGIDMap(PDFBytes& map)
{
    map.clear();
    std::vector<unsigned> glyphs(kCodes);
    long last = -1;
    for (unsigned code = 0; code < kCodes; ++code) {
        glyphs[code] = GlyphOfCode(code);
        if (glyphs[code] != 0)
            last = code;
    }
    map.reserve(size_t(last + 1) * 2);
    for (long code = 0; code <= last; ++code) {
        map.push_back(static_cast<unsigned char>(glyphs[size_t(code)] >> 8));
        map.push_back(static_cast<unsigned char>(glyphs[size_t(code)]));
    }
}

bool FreeTypeFacade::BuildWidths(PDFFontCIDFontType2* font)
{
    if (NullArgument(font))
        return false;
    auto* widths = new PDFArray();
    font->SetW(widths);
    std::vector<double> width(kCodes, 0.0);
    long lo = -1;
    long hi = -1;
    for (unsigned code = 0; code < kCodes; ++code) {
        const unsigned glyph = GlyphOfCode(code);
        if (glyph == 0)
            continue;
        if (lo < 0)
            lo = code;
        hi = code;
        if (glyph < 65535 && FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0)
            width[code] = Scaled(m_face->glyph->metrics.horiAdvance);
    }
    if (lo < 0)
        return true;

    // Single codes in a row share one array after their first code.
    auto writeRun = [&](long start, long length, double w) {
        if (length >= 2) {
            widths->Add(new PDFInteger(static_cast<int32_t>(start)));
            widths->Add(new PDFInteger(static_cast<int32_t>(start + length - 1)));
            widths->Add(new PDFReal(w));
            return true;
        }
        std::vector<PDFObj*> items = widths->GetValue();
        if (!items.empty() && dynamic_cast<PDFArray*>(items.back()) != nullptr) {
            dynamic_cast<PDFArray*>(items.back())->Add(new PDFReal(w));
            return true;
        }
        widths->Add(new PDFInteger(static_cast<int32_t>(start)));
        auto* singles = new PDFArray();
        singles->AddUnchecked(new PDFReal(w));
        widths->Add(singles);
        return true;
    };
    long start = lo;
    double first = width[size_t(lo)];
    for (long code = lo + 1; code <= hi; ++code) {
        if (static_cast<long>(width[size_t(code)] - first) == 0)
            continue;
        if (!writeRun(start, code - start, first))
            return false;
        start = code;
        first = width[size_t(code)];
    }
    if (widths->GetValue().empty()) {
        widths->Add(new PDFInteger(static_cast<int32_t>(lo)));
        widths->Add(new PDFInteger(static_cast<int32_t>(hi)));
        widths->Add(new PDFReal(first));
        return true;
    }
    return writeRun(start, hi - start + 1, first);
}

double FreeTypeFacade::GetTextWidth(const std::wstring& text, double fontSize)
{
    if (text.empty() || fontSize <= 0)
        throw PDFException(L"Wrong arguments", PDFErr::InvalidArgument, kClass, L"GetTextWidth");
    if (m_face == nullptr)
        throw PDFException(L"Font not loaded. Font has to be loaded into class instance in order to be able to get "
                           L"text width",
                           kNotLoaded, kClass, L"GetTextWidth");
    const auto size = static_cast<FT_F26Dot6>(fontSize * 64);
    FT_Set_Char_Size(m_face, size, size, 1000, 1000);
    const bool kerning = FT_HAS_KERNING(m_face);
    long total = 0;
    FT_UInt previous = 0;
    for (uint16_t unit : WideToUtf16(text, false)) {
        const FT_UInt glyph = FT_Get_Char_Index(m_face, unit);
        if (kerning && previous != 0 && glyph != 0) {
            FT_Vector delta{};
            FT_Get_Kerning(m_face, previous, glyph, FT_KERNING_DEFAULT, &delta);
            total += delta.x >> 6;
        }
        if (FT_Load_Glyph(m_face, glyph, FT_LOAD_DEFAULT) == 0) {
            previous = glyph;
            total += m_face->glyph->advance.x >> 6;
        }
    }
    return static_cast<double>(total) / 1000.0;
}

} // namespace QelPDFCoreLib
