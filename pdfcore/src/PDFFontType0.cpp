#include "pdfcore/PDFFontType0.h"

#include "EntryRules.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"

namespace QelPDFCoreLib {
namespace {
const wchar_t kChannel[] = L"QelPDFCore.PDFFontType0";
const wchar_t kClass[] = L"PDFFontType0";
constexpr int32_t kNotLoaded = 50;
constexpr int32_t kNoCopy = 56;
} // namespace

PDFFontType0::PDFFontType0(const PDFToken* token) : PDFFont(token), m_pLog(std::make_unique<LogChannel>(kChannel))
{
    PDFFontType0::InitEntries();
}

PDFFontType0::PDFFontType0(const PDFDictionary& other)
    : PDFFont(other), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFFontType0::~PDFFontType0() = default;

void PDFFontType0::InitEntries()
{
    PDFFont::InitEntries();
    SetDictEntryUnchecked(L"Subtype", new PDFName(L"Type0"), true);
}

PDFFontType0* PDFFontType0::Clone() const
{
    throw PDFException(L"Class PDFFontType0 cannot be copy constructed", kNoCopy, kClass, L"Copy constructor");
}

bool PDFFontType0::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFFont::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (key == L"Subtype")
        return rules::IsNameWithText(value, doc, L"Type0");
    if (key == L"Encoding")
        return rules::IsName(value, doc) || rules::IsStream(value, doc);
    if (key == L"DescendantFonts")
        return rules::IsArray(value, doc);
    if (key == L"ToUnicode")
        return rules::IsStream(value, doc);
    return true;
}

bool PDFFontType0::IsValidDict(const PDFDictEntries& entries) const
{
    return PDFFont::IsValidDict(entries) &&
           rules::HasValidEntriesAndKeys(*this, entries, {L"Encoding", L"DescendantFonts"});
}

bool PDFFontType0::IsMandatoryEntry(const std::wstring& key) const
{
    return key == L"Encoding" || key == L"DescendantFonts" || PDFFont::IsMandatoryEntry(key);
}

bool PDFFontType0::LoadFromMemory(const PDFBytes& bytes)
{
    CheckFontEditable(kClass, L"LoadFromMemory");
    try {
        m_freeType.LoadFromMemory(bytes);
        m_bLoaded = m_freeType.FillFontType0(this);
        MarkDirty();
    } catch (const PDFException&) {
        m_bLoaded = false;
    }
    return m_bLoaded;
}

double PDFFontType0::GetTextWidth(const std::wstring& text, double fontSize)
{
    if (!m_bLoaded)
        throw PDFException(L"Font not loaded", kNotLoaded, kClass, L"GetTextWidth");
    return m_freeType.GetTextWidth(text, fontSize);
}

void PDFFontType0::SetEncoding(const std::wstring& name)
{
    SetNameEntry(L"Encoding", name, kClass, L"SetEncoding");
}

void PDFFontType0::SetDescendantFonts(PDFArray* fonts)
{
    CheckFontEditable(kClass, L"SetDescendantFonts");
    SetDictEntry(L"DescendantFonts", fonts, true);
}

} // namespace QelPDFCoreLib
