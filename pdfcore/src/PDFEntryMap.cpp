/*
 * Does the bulk work on the entries of a dictionary: deep copies, deletion, replacement, handing
 * down document, parent and dirty state, and output as text or bytes. The map holds raw pointers,
 * so ownership is a matter of agreement between these functions and their callers. A null value is
 * allowed and is skipped or shown as NULL.
 */
#include "pdfcore/PDFEntryMap.h"

#include "pdfcore/PDFName.h"

#include <set>

namespace QelPDFCoreLib {

PDFDictEntries CloneEntries(const PDFDictEntries& entries, PDFObj* parent)
{
    PDFDictEntries copies;
    for (const auto& [key, value] : entries) {
        PDFObj* copy = value ? value->Clone() : nullptr;
        copies[key] = copy;
        if (copy)
            copy->SetParent(parent);
    }
    return copies;
}

// The keys stay and their values become null, so a second call does no harm. An object must sit
// under one key only, or it would be deleted twice.
void DeleteEntries(PDFDictEntries& entries)
{
    for (auto& entry : entries) {
        delete entry.second;
        entry.second = nullptr;
    }
}

void DeleteEntriesNotIn(PDFDictEntries& oldEntries, const PDFDictEntries& newEntries)
{
    // Values are compared by address, not by key, so an object that moved to another key in
    // newEntries survives.
    std::set<const PDFObj*> kept;
    for (const auto& entry : newEntries)
        kept.insert(entry.second);
    for (auto& entry : oldEntries) {
        if (kept.count(entry.second) == 0) {
            delete entry.second;
            entry.second = nullptr;
        }
    }
}

std::wstring EntriesDebugText(const PDFDictEntries& entries, int indent)
{
    // A negative indent counts as 0; cast to size_t it would ask for a huge string.
    std::wstring tabs(static_cast<size_t>(indent > 0 ? indent : 0), L'\t');
    std::wstring text;
    for (const auto& [key, value] : entries) {
        text += tabs + L"/" + key + L"\t";
        text += value ? value->DebugText(indent + 1, true) : std::wstring(L"NULL");
        text += L"\n";
    }
    return text + tabs + L">>";
}

// Swaps the pointer under each key that holds oldValue. The old object is not deleted here and
// remains the caller's concern.
bool ReplaceEntryValue(PDFDictEntries& entries, PDFObj* oldValue, PDFObj* newValue)
{
    bool changed = false;
    for (auto& entry : entries) {
        if (entry.second == oldValue) {
            entry.second = newValue;
            changed = true;
        }
    }
    return changed;
}

void SetEntriesDoc(const PDFDictEntries& entries, PDFDoc* doc)
{
    for (const auto& entry : entries)
        if (entry.second)
            entry.second->SetDoc(doc);
}

void SetEntriesParent(const PDFDictEntries& entries, PDFObj* parent)
{
    for (const auto& entry : entries)
        if (entry.second)
            entry.second->SetParent(parent);
}

void ClearEntriesDirty(const PDFDictEntries& entries)
{
    for (const auto& entry : entries)
        if (entry.second)
            entry.second->ClearDirty();
}

void AppendEncodedEntries(PDFBytes& out, const PDFDictEntries& entries, uint32_t& offset,
                          const std::function<bool(const std::wstring& key)>& encrypted, const wchar_t* lastKey)
{
    out.push_back('<');
    out.push_back('<');
    offset += 2;
    auto append = [&](const std::wstring& key, PDFObj* value) {
        // Encode moves offset past its own bytes, so only the brackets and the space are added by
        // hand. Starting at 100, the opening brackets make it 102 before the first name.
        PDFBytes name = PDFName(key).Encode(offset);
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(' ');
        offset += 1;
        PDFBytes bytes = value->Encode(offset, encrypted(key));
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    // The entry under lastKey is held back and written after the others, whatever its place in the
    // map. A null value drops its key as well.
    for (const auto& [key, value] : entries)
        if (value != nullptr && (lastKey == nullptr || key != lastKey))
            append(key, value);
    if (lastKey != nullptr) {
        auto last = entries.find(lastKey);
        if (last != entries.end() && last->second != nullptr)
            append(last->first, last->second);
    }
    out.push_back('>');
    out.push_back('>');
    offset += 2;
}

} // namespace QelPDFCoreLib
