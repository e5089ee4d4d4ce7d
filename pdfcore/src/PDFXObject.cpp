/*
 * Base for external objects in a PDF: a stream whose dictionary has a Type of XObject and a
 * Subtype. A new object gets both entries at construction, and the validation methods add their
 * rules to those of PDFStreamContent.
 */
#include "pdfcore/PDFXObject.h"

#include "EntryRules.h"
#include "pdfcore/PDFName.h"

namespace QelPDFCoreLib {

PDFXObject::PDFXObject(const PDFToken* token) : PDFStreamContent(token)
{
    // An object made from a token gets no default entries here.
    if (token == nullptr)
        InitEntries();
}

PDFXObject::PDFXObject(const PDFXObject& other) = default;
PDFXObject::~PDFXObject() = default;

PDFXObject* PDFXObject::Clone() const
{
    return new PDFXObject(*this);
}

void PDFXObject::InitEntries()
{
    SetDictEntryUnchecked(L"Type", new PDFName(L"XObject"), true);
    SetDictEntryUnchecked(L"Subtype", new PDFName(L""), true);
}

bool PDFXObject::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFStreamContent::IsValidEntry(key, value))
        return false;
    if (key == L"Type")
        return rules::IsNameWithText(value, GetDoc(), L"XObject");
    if (key == L"Subtype")
        return rules::IsName(value, GetDoc());
    return true;
}

bool PDFXObject::IsValidDict(const PDFDictEntries& entries) const
{
    // The required key here must agree with IsMandatoryEntry.
    return rules::HasValidEntriesAndKeys(*this, entries, {L"Subtype"});
}

bool PDFXObject::IsMandatoryEntry(const std::wstring& key) const
{
    return key == L"Subtype";
}

} // namespace QelPDFCoreLib
