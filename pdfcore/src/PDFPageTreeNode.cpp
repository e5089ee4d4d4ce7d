/*
 * Gives the intermediate nodes of a page tree their own rules on top of PDFPage. A node built from
 * a token starts complete, with an empty Kids array and a Count of zero, while one built from a
 * dictionary takes its entries as they are. The checks require Type to be Pages and leave keys
 * without a rule here to PDFPage. The getters resolve entries through the document, so a value may
 * be stored directly or behind a reference.
 */
#include "pdfcore/PDFPageTreeNode.h"

#include "EntryRules.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"

namespace QelPDFCoreLib {
namespace {

const wchar_t kChannel[] = L"QelPDFCore.PDFPageTreeNode";
// Shared by IsValidDict and IsMandatoryEntry, so a key added here changes both.
const rules::KeyList kMandatory = {L"Type", L"Kids", L"Count"};

} // namespace

PDFPageTreeNode::PDFPageTreeNode(const PDFToken* token)
    : PDFPage(token), m_pNodeLog(std::make_unique<LogChannel>(kChannel))
{
    SetDictEntry(L"Type", new PDFName(L"Pages"), true);
    SetDictEntry(L"Kids", new PDFArray(), true);
    SetDictEntry(L"Count", new PDFInteger(0), true);
}

PDFPageTreeNode::PDFPageTreeNode(const PDFDictionary& other)
    : PDFPage(other), m_pNodeLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFPageTreeNode::~PDFPageTreeNode() = default;

PDFPageTreeNode* PDFPageTreeNode::Clone() const
{
    // The cast selects the constructor that takes a PDFDictionary, which gives the clone a log
    // channel of its own.
    return new PDFPageTreeNode(static_cast<const PDFDictionary&>(*this));
}

bool PDFPageTreeNode::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    PDFDoc* doc = GetDoc();
    // Type bypasses PDFPage's check and goes straight to the dictionary's, so whatever PDFPage
    // asks of a Type does not apply to a node.
    if (key == L"Type")
        return PDFDictionary::IsValidEntry(key, value) && rules::IsNameWithText(value, doc, L"Pages");
    if (!PDFPage::IsValidEntry(key, value))
        return false;
    if (key == L"Kids")
        return rules::IsArray(value, doc);
    if (key == L"Count") {
        if (!rules::IsInteger(value, doc))
            return false;
        PDFInteger* count = ResolvePDFObj<PDFInteger>(const_cast<PDFObj*>(value), doc);
        // Zero is accepted because a new node starts with it; -1 is refused.
        return count != nullptr && count->GetValue() >= 0;
    }
    return true;
}

bool PDFPageTreeNode::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFPageTreeNode::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFPage::IsMandatoryEntry(key);
}

int32_t PDFPageTreeNode::GetCount()
{
    PDFObj* count = GetEntry(L"Count");
    // The type is tested before resolving, so a missing or mistyped Count ends in an exception and
    // the dereference below has an integer to work on.
    if (!IsTypeof<PDFInteger>(count, GetDoc()))
        throw PDFException(L"Entry Count doesn't exists", PDFErr::ResolveFailed, L"PDFPageTreeNode", L"GetCount");
    return ResolvePDFObj<PDFInteger>(count, GetDoc())->GetValue();
}

PDFArray* PDFPageTreeNode::GetKids()
{
    return ResolvePDFObj<PDFArray>(GetEntry(L"Kids"), GetDoc());
}

} // namespace QelPDFCoreLib
