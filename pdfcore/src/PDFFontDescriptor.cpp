#include "pdfcore/PDFFontDescriptor.h"

#include "EntryRules.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"

namespace QelPDFCoreLib {
namespace {
const rules::KeyList kMandatory = {L"Type", L"FontName", L"Flags", L"ItalicAngle"};
const wchar_t kChannel[] = L"QelPDFCore.PDFFontDescriptor";
} // namespace

PDFFontDescriptor::PDFFontDescriptor(const PDFToken* token) : PDFDictionary(token)
{
    SetDictEntryUnchecked(L"Type", new PDFName(L"FontDescriptor"), true);
    SetDictEntryUnchecked(L"FontName", new PDFName(L"name"), true);
    SetDictEntryUnchecked(L"Flags", new PDFInteger(0), true);
    SetDictEntryUnchecked(L"ItalicAngle", new PDFInteger(0), true);
    m_pLog = std::make_unique<LogChannel>(kChannel);
}

PDFFontDescriptor::PDFFontDescriptor(const PDFDictionary& other)
    : PDFDictionary(other), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFFontDescriptor::~PDFFontDescriptor() = default;

PDFFontDescriptor* PDFFontDescriptor::Clone() const
{
    return new PDFFontDescriptor(static_cast<const PDFDictionary&>(*this));
}

bool PDFFontDescriptor::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (key == L"Type")
        return rules::IsNameWithText(value, doc, L"FontDescriptor");
    if (rules::IsOneOf(key, {L"Ascent", L"Descent", L"CapHeight", L"ItalicAngle", L"StemV"}))
        return rules::IsNumber(value, doc);
    if (key == L"Flags")
        return rules::IsInteger(value, doc);
    if (key == L"FontBBox")
        return rules::IsRectangle(value, doc);
    if (key == L"FontFile2")
        return rules::IsStream(value, doc);
    if (key == L"FontName")
        return rules::IsName(value, doc);
    return true;
}

bool PDFFontDescriptor::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFFontDescriptor::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFDictionary::IsMandatoryEntry(key);
}

} // namespace QelPDFCoreLib
