/*
 * Models the encryption dictionary of the standard security handler and checks its entries. A
 * newly built dictionary starts with placeholders for the mandatory keys, which real values then
 * replace. The same key list drives both the check of a whole dictionary and the answer to whether
 * one entry is mandatory.
 */
#include "pdfcore/PDFStandardEncryptionDictionary.h"

#include "EntryRules.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFString.h"

namespace QelPDFCoreLib {
namespace {
const rules::KeyList kMandatory = {L"Filter", L"R", L"O", L"U", L"P"};
} // namespace

PDFStandardEncryptionDictionary::PDFStandardEncryptionDictionary(const PDFToken* token)
    : PDFEncryptionDictionary(token)
{
    // The unchecked setter stores these directly; the zero numbers and empty strings only make the
    // mandatory keys present.
    SetDictEntryUnchecked(L"Filter", new PDFName(L"Standard"), true);
    SetDictEntryUnchecked(L"R", new PDFInteger(0), true);
    SetDictEntryUnchecked(L"O", new PDFHexString(PDFBytes()), true);
    SetDictEntryUnchecked(L"U", new PDFHexString(PDFBytes()), true);
    SetDictEntryUnchecked(L"P", new PDFInteger(0), true);
}

PDFStandardEncryptionDictionary::PDFStandardEncryptionDictionary(const PDFDictionary& other)
    : PDFEncryptionDictionary(other)
{
}

PDFStandardEncryptionDictionary::~PDFStandardEncryptionDictionary() = default;

PDFStandardEncryptionDictionary* PDFStandardEncryptionDictionary::Clone() const
{
    // The cast picks the constructor that takes a PDFDictionary, which does not put the
    // placeholders in again.
    return new PDFStandardEncryptionDictionary(static_cast<const PDFDictionary&>(*this));
}

bool PDFStandardEncryptionDictionary::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    // The base class rules come first, so the checks below can only narrow what it accepts.
    if (!PDFEncryptionDictionary::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (key == L"Filter")
        return rules::IsNameWithText(value, doc, L"Standard");
    if (key == L"O" || key == L"U")
        return rules::IsString(value, doc);
    if (key == L"R" || key == L"P")
        return rules::IsInteger(value, doc);
    if (key == L"EncryptMetadata")
        return rules::IsBoolean(value, doc);
    // Keys without a rule here have already passed the base class check.
    return true;
}

bool PDFStandardEncryptionDictionary::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFStandardEncryptionDictionary::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFEncryptionDictionary::IsMandatoryEntry(key);
}

int32_t PDFStandardEncryptionDictionary::GetR()
{
    // An R that is absent or resolves to null leads to the exception, so a returned number was
    // really in the dictionary.
    if (PDFObj* entry = GetEntry(L"R"))
        if (PDFInteger* r = ResolvePDFObj<PDFInteger>(entry, GetDoc()))
            return r->GetValue();
    throw PDFException(L"R entry not present", PDFErr::Wrapped, L"PDFStandardEncryptionDictionary", L"GetR");
}

} // namespace QelPDFCoreLib
