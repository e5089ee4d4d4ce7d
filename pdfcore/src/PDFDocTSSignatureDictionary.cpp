/*
 * Specialises the signature dictionary for document timestamps: new ones are filled with their
 * fixed Type and SubFilter names, and the checks add the timestamp's rules to those of the base
 * class. An entry or a dictionary has to pass the base check first.
 */
#include "pdfcore/PDFDocTSSignatureDictionary.h"

#include "EntryRules.h"
#include "pdfcore/PDFName.h"

namespace QelPDFCoreLib {
namespace {
// Shared by IsValidDict and IsMandatoryEntry, so that both agree on which keys are required.
const rules::KeyList kMandatory = {L"Filter", L"Contents", L"ByteRange", L"SubFilter", L"Type"};
} // namespace

PDFDocTSSignatureDictionary::PDFDocTSSignatureDictionary(const PDFToken* token) : PDFSignatureDictionary(token)
{
    InitEntries();
}

// Does not call InitEntries, which would overwrite the Type and SubFilter of the dictionary being
// copied.
PDFDocTSSignatureDictionary::PDFDocTSSignatureDictionary(const PDFDictionary& other) : PDFSignatureDictionary(other)
{
}

PDFDocTSSignatureDictionary::~PDFDocTSSignatureDictionary() = default;

PDFDocTSSignatureDictionary* PDFDocTSSignatureDictionary::Clone() const
{
    // The cast selects the constructor that takes a PDFDictionary; the caller owns the new object.
    return new PDFDocTSSignatureDictionary(static_cast<const PDFDictionary&>(*this));
}

bool PDFDocTSSignatureDictionary::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFSignatureDictionary::IsValidEntry(key, value))
        return false;
    // Only Type is narrowed here; other keys need no more than the base class asks.
    return key != L"Type" || rules::IsNameWithText(value, GetDoc(), L"DocTimeStamp");
}

bool PDFDocTSSignatureDictionary::IsValidDict(const PDFDictEntries& entries) const
{
    if (!PDFSignatureDictionary::IsValidDict(entries))
        return false;
    for (const wchar_t* key : kMandatory)
        if (entries.count(key) == 0)
            return false;
    return true;
}

bool PDFDocTSSignatureDictionary::IsMandatoryEntry(const std::wstring& key) const
{
    return PDFSignatureDictionary::IsMandatoryEntry(key) || rules::IsOneOf(key, kMandatory);
}

void PDFDocTSSignatureDictionary::InitEntries()
{
    // The base entries come first, so that the two names set below have the last word.
    PDFSignatureDictionary::InitEntries();
    SetDictEntryUnchecked(L"Type", new PDFName(L"DocTimeStamp"), true);
    SetDictEntryUnchecked(L"SubFilter", new PDFName(L"ETSI.RFC3161"), true);
}

} // namespace QelPDFCoreLib
