/*
 * Holds what font dictionaries have in common: the required keys, the checks on their values and a
 * guarded way to store names. SetBaseFont and SetSubtype both go through SetNameEntry, which wants
 * an editable object with a document before it creates the value. Class and method names are
 * passed along so that errors tell where they arose.
 */
#include "pdfcore/PDFFont.h"

#include "EntryRules.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFName.h"

namespace QelPDFCoreLib {
namespace {
const wchar_t kChannel[] = L"QelPDFCore.PDFont";
const rules::KeyList kMandatory = {L"Type", L"Subtype", L"BaseFont"};
constexpr int32_t kNoDocument = 47;
} // namespace

PDFFont::PDFFont(const PDFToken* token) : PDFDictionary(token), m_pLog(std::make_unique<LogChannel>(kChannel))
{
    // A derived class's InitEntries can't run while the base is being built, so a derived
    // constructor has to call its own.
    PDFFont::InitEntries();
}

// InitEntries is not called here: the entries are those of the other dictionary, and a missing
// Type is not filled in.
PDFFont::PDFFont(const PDFDictionary& other) : PDFDictionary(other), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFFont::~PDFFont() = default;

void PDFFont::InitEntries()
{
    SetDictEntryUnchecked(L"Type", new PDFName(L"Font"), true);
}

PDFFont* PDFFont::Clone() const
{
    return new PDFFont(static_cast<const PDFDictionary&>(*this));
}

bool PDFFont::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    if (key == L"Type")
        return rules::IsNameWithText(value, GetDoc(), L"Font");
    if (key == L"Subtype" || key == L"BaseFont")
        return rules::IsName(value, GetDoc());
    return true;
}

bool PDFFont::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFFont::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFDictionary::IsMandatoryEntry(key);
}

void PDFFont::CheckFontEditable(const wchar_t* className, const wchar_t* method) const
{
    if (!isEditable())
        throw PDFException(L"Object is not editable", PDFErr::NotEditable, className, method);
}

void PDFFont::SetNameEntry(const std::wstring& key, const std::wstring& name, const wchar_t* className,
                           const wchar_t* method)
{
    CheckFontEditable(className, method);
    if (GetDoc() == nullptr)
        throw PDFException(L"Parent doc not set", kNoDocument, className, method);
    // The pointer guards the name until SetDictEntry has returned; if that throws, the name is
    // deleted. Only a PDFException is wrapped with the key, others pass through unchanged.
    auto value = std::make_unique<PDFName>(name);
    try {
        SetDictEntry(key, value.get(), true);
        value.release();
    } catch (const PDFException& e) {
        throw PDFException(L"Can't set " + key, className, method, &e);
    }
}

void PDFFont::SetBaseFont(const std::wstring& name)
{
    SetNameEntry(L"BaseFont", name, L"PDFFont", L"SetBaseFont");
}

void PDFFont::SetSubtype(const std::wstring& name)
{
    SetNameEntry(L"Subtype", name, L"PDFFont", L"SetSubtype");
}

} // namespace QelPDFCoreLib
