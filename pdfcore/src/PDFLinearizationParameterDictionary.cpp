#include "pdfcore/PDFLinearizationParameterDictionary.h"

#include "EntryRules.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFInteger.h"

namespace QelPDFCoreLib {
namespace {
const rules::KeyList kMandatory = {L"Linearized", L"L", L"H", L"O", L"E", L"N", L"T"};
const wchar_t kChannel[] = L"QelPDFCore.PDFLinearizationParameterDictionary";
} // namespace

PDFLinearizationParameterDictionary::PDFLinearizationParameterDictionary(const PDFToken* token)
    : PDFDictionary(token)
{
    for (const wchar_t* key : kMandatory)
        SetDictEntryUnchecked(key, key == std::wstring(L"H") ? static_cast<PDFObj*>(new PDFArray()) : new PDFInteger(0),
                              true);
    m_pLog = std::make_unique<LogChannel>(kChannel);
}

PDFLinearizationParameterDictionary::PDFLinearizationParameterDictionary(const PDFDictionary& other)
    : PDFDictionary(other), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFLinearizationParameterDictionary::~PDFLinearizationParameterDictionary() = default;

PDFLinearizationParameterDictionary* PDFLinearizationParameterDictionary::Clone() const
{
    return new PDFLinearizationParameterDictionary(static_cast<const PDFDictionary&>(*this));
}

bool PDFLinearizationParameterDictionary::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (rules::IsOneOf(key, {L"L", L"O", L"E", L"N", L"T", L"P"}))
        return rules::IsInteger(value, doc);
    if (key == L"H")
        return rules::IsArray(value, doc);
    if (key == L"Linearized")
        return rules::IsNumber(value, doc);
    return true;
}

bool PDFLinearizationParameterDictionary::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFLinearizationParameterDictionary::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFDictionary::IsMandatoryEntry(key);
}

} // namespace QelPDFCoreLib
