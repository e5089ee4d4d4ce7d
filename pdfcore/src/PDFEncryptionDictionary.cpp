/*
 * Applies the rules for an encryption dictionary on top of those of the base dictionary.
 * IsValidEntry judges one value by its key, while IsValidDict puts a whole set of entries through
 * the shared helper. The required keys come from one list that IsValidDict and IsMandatoryEntry
 * share, so the two can't disagree.
 */
#include "pdfcore/PDFEncryptionDictionary.h"

#include "EntryRules.h"
#include "pdfcore/PDFName.h"

namespace QelPDFCoreLib {
namespace {
const rules::KeyList kMandatory = {L"Filter"};
} // namespace

PDFEncryptionDictionary::PDFEncryptionDictionary(const PDFToken* token) : PDFDictionary(token)
{
    // Filter is put in at once because kMandatory demands that key.
    SetDictEntryUnchecked(L"Filter", new PDFName(L""), true);
    m_pLog = std::make_unique<LogChannel>(L"QelPDFCore.PDFEncryptionDictionary");
}

PDFEncryptionDictionary::PDFEncryptionDictionary(const PDFDictionary& other)
    : PDFDictionary(other), m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFEncryptionDictionary"))
{
}

PDFEncryptionDictionary::~PDFEncryptionDictionary() = default;

PDFEncryptionDictionary* PDFEncryptionDictionary::Clone() const
{
    // The cast selects the constructor that takes a PDFDictionary, which gives the copy a log
    // channel of its own.
    return new PDFEncryptionDictionary(static_cast<const PDFDictionary&>(*this));
}

bool PDFEncryptionDictionary::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (rules::IsOneOf(key, {L"Filter", L"SubFilter", L"StrF", L"StmF", L"EFF"}))
        return rules::IsName(value, doc);
    if (key == L"V")
        return rules::IsInteger(value, doc);
    // The length counts bits but must fill whole bytes: 128 passes, 100 does not.
    if (key == L"Length")
        return rules::IsIntegerMultipleOf(value, doc, 8);
    if (key == L"CF")
        return rules::IsDictionary(value, doc);
    return true;
}

bool PDFEncryptionDictionary::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFEncryptionDictionary::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFDictionary::IsMandatoryEntry(key);
}

} // namespace QelPDFCoreLib
