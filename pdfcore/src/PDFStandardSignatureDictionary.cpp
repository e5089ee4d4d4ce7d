/*
 * Specialises the signature dictionary so that its Type is Sig, both when entries are initialised
 * and when they are checked.
 */
#include "pdfcore/PDFStandardSignatureDictionary.h"

#include "EntryRules.h"
#include "pdfcore/PDFName.h"

namespace QelPDFCoreLib {

PDFStandardSignatureDictionary::PDFStandardSignatureDictionary(const PDFToken* token) : PDFSignatureDictionary(token)
{
    // During construction this call runs this class's own InitEntries, even for an object of a
    // derived class.
    InitEntries();
}

PDFStandardSignatureDictionary::PDFStandardSignatureDictionary(const PDFDictionary& other)
    : PDFSignatureDictionary(other)
{
}

PDFStandardSignatureDictionary::~PDFStandardSignatureDictionary() = default;

PDFStandardSignatureDictionary* PDFStandardSignatureDictionary::Clone() const
{
    return new PDFStandardSignatureDictionary(static_cast<const PDFDictionary&>(*this));
}

bool PDFStandardSignatureDictionary::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFSignatureDictionary::IsValidEntry(key, value))
        return false;
    // Other keys are left to the base class check above.
    return key != L"Type" || rules::IsNameWithText(value, GetDoc(), L"Sig");
}

void PDFStandardSignatureDictionary::InitEntries()
{
    // The base entries go in first, so the Type set here is the one that stays.
    PDFSignatureDictionary::InitEntries();
    SetDictEntryUnchecked(L"Type", new PDFName(L"Sig"), true);
}

} // namespace QelPDFCoreLib
