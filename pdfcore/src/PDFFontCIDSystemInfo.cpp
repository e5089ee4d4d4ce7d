/*
 * Checks and fills the dictionary that names the character collection of a CID font. Registry,
 * Ordering and Supplement are all required, yet the constructors here add none of them, so code
 * that builds one from nothing must call all three setters. Each setter creates its value and
 * leaves the checks and the ownership to SetEntry.
 */
#include "pdfcore/PDFFontCIDSystemInfo.h"

#include "EntryRules.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFString.h"

namespace QelPDFCoreLib {
namespace {
const wchar_t kChannel[] = L"QelPDFCore.PDFFontCIDSystemInfo";
const rules::KeyList kSystemInfoKeys = {L"Registry", L"Ordering", L"Supplement"};
} // namespace

PDFFontCIDSystemInfo::PDFFontCIDSystemInfo(const PDFToken* token)
    : PDFDictionary(token), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFFontCIDSystemInfo::PDFFontCIDSystemInfo(const PDFDictionary& other)
    : PDFDictionary(other), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFFontCIDSystemInfo::~PDFFontCIDSystemInfo() = default;

PDFFontCIDSystemInfo* PDFFontCIDSystemInfo::Clone() const
{
    return new PDFFontCIDSystemInfo(static_cast<const PDFDictionary&>(*this));
}

bool PDFFontCIDSystemInfo::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    if (key == L"Registry" || key == L"Ordering")
        return rules::IsString(value, GetDoc());
    if (key == L"Supplement")
        return rules::IsInteger(value, GetDoc());
    return true;
}

bool PDFFontCIDSystemInfo::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kSystemInfoKeys);
}

bool PDFFontCIDSystemInfo::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kSystemInfoKeys) || PDFDictionary::IsMandatoryEntry(key);
}

void PDFFontCIDSystemInfo::SetEntry(const std::wstring& key, PDFObj* value, const wchar_t* method)
{
    // Ownership is taken before the editable check because the setters create the value first; a
    // refusal would otherwise leak it. It is given up only after SetDictEntry returns. An
    // exception from there leaves unwrapped.
    std::unique_ptr<PDFObj> owned(value);
    if (!isEditable())
        throw PDFException(L"Object is not editable", PDFErr::NotEditable, L"PDFFontCIDSystemInfo", method);
    SetDictEntry(key, value, true);
    owned.release();
}

// The text is widened char by char without decoding, so plain ASCII such as Identity is expected.
// A character of two UTF-8 bytes would become two characters.
void PDFFontCIDSystemInfo::SetRegistry(const std::string& text)
{
    SetEntry(L"Registry", new PDFLiteralString(std::wstring(text.begin(), text.end()), 1), L"SetRegistry");
}

void PDFFontCIDSystemInfo::SetOrdering(const std::string& text)
{
    SetEntry(L"Ordering", new PDFLiteralString(std::wstring(text.begin(), text.end()), 1), L"SetOrdering");
}

void PDFFontCIDSystemInfo::SetSupplement(int32_t supplement)
{
    SetEntry(L"Supplement", new PDFInteger(supplement), L"SetSupplement");
}

} // namespace QelPDFCoreLib
