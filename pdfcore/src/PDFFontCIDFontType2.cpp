/*
 * Narrows the general font dictionary to the CIDFontType2 kind. The checks run the PDFFont rules
 * first and then add their own, so a value must satisfy both. Ready-made objects are stored
 * through SetObjectEntry, whereas SetCIDToGIDMap turns raw bytes into a stream and therefore needs
 * a document.
 */
#include "pdfcore/PDFFontCIDFontType2.h"

#include "EntryRules.h"
#include "NewObjects.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFName.h"

namespace QelPDFCoreLib {
namespace {
const wchar_t kChannel[] = L"QelPDFCore.PDFFontCIDFontType2";
const wchar_t kClass[] = L"PDFFontCIDFontType2";
constexpr int32_t kNoDocument = 47;
} // namespace

PDFFontCIDFontType2::PDFFontCIDFontType2(const PDFToken* token)
    : PDFFont(token), m_pLog(std::make_unique<LogChannel>(kChannel))
{
    // The PDFFont constructor has already set Type by now; this call sets it again through the
    // base version and adds Subtype.
    PDFFontCIDFontType2::InitEntries();
}

PDFFontCIDFontType2::PDFFontCIDFontType2(const PDFDictionary& other)
    : PDFFont(other), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFFontCIDFontType2::~PDFFontCIDFontType2() = default;

void PDFFontCIDFontType2::InitEntries()
{
    PDFFont::InitEntries();
    SetDictEntryUnchecked(L"Subtype", new PDFName(L"CIDFontType2"), true);
}

PDFFontCIDFontType2* PDFFontCIDFontType2::Clone() const
{
    return new PDFFontCIDFontType2(static_cast<const PDFDictionary&>(*this));
}

bool PDFFontCIDFontType2::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFFont::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    // PDFFont accepts any name as Subtype, so the exact text is checked here.
    if (key == L"Subtype")
        return rules::IsNameWithText(value, doc, L"CIDFontType2");
    if (key == L"CIDSystemInfo" || key == L"FontDescriptor")
        return rules::IsDictionary(value, doc);
    if (key == L"DW")
        return rules::IsInteger(value, doc);
    if (rules::IsOneOf(key, {L"W", L"DW2", L"W2"}))
        return rules::IsArray(value, doc);
    // Two forms are allowed: a stream with an explicit map, or a name such as Identity.
    if (key == L"CIDToGIDMap")
        return rules::IsStream(value, doc) || rules::IsName(value, doc);
    return true;
}

bool PDFFontCIDFontType2::IsValidDict(const PDFDictEntries& entries) const
{
    // The base call covers Type, Subtype and BaseFont, and the second adds the two keys this kind
    // needs. Keep that list in step with IsMandatoryEntry.
    return PDFFont::IsValidDict(entries) &&
           rules::HasValidEntriesAndKeys(*this, entries, {L"CIDSystemInfo", L"FontDescriptor"});
}

bool PDFFontCIDFontType2::IsMandatoryEntry(const std::wstring& key) const
{
    return key == L"CIDSystemInfo" || key == L"FontDescriptor" || PDFFont::IsMandatoryEntry(key);
}

// No owner is set up for value here, unlike in PDFFont::SetNameEntry. When the editable check
// throws, the object has not been handed over and still belongs to the caller.
void PDFFontCIDFontType2::SetObjectEntry(const std::wstring& key, PDFObj* value, const wchar_t* method)
{
    CheckFontEditable(kClass, method);
    SetDictEntry(key, value, true);
}

void PDFFontCIDFontType2::SetCIDSystemInfo(PDFObj* info)
{
    SetObjectEntry(L"CIDSystemInfo", info, L"SetCIDSystemInfo");
}

void PDFFontCIDFontType2::SetFontDescriptor(PDFObj* descriptor)
{
    SetObjectEntry(L"FontDescriptor", descriptor, L"SetFontDescriptor");
}

void PDFFontCIDFontType2::SetW(PDFArray* widths)
{
    SetObjectEntry(L"W", widths, L"SetW");
}

// The bytes are passed on without a check of their layout, which the caller must get right: two
// bytes for each CID, so the glyph for CID 5 is at bytes 10 and 11.
PDFStreamContent* PDFFontCIDFontType2::SetCIDToGIDMap(const PDFBytes& map, bool reuse)
{
    CheckFontEditable(kClass, L"SetCIDToGIDMap");
    if (GetDoc() == nullptr)
        throw PDFException(L"Parent doc not set", kNoDocument, kClass, L"SetCIDToGIDMap");
    return StoreFlateStream(*this, L"CIDToGIDMap", map, reuse, L"Couldn't set CIDToGIDMap value", kClass,
                            L"SetCIDToGIDMap");
}

} // namespace QelPDFCoreLib
