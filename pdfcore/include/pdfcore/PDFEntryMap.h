// What the dictionary and the trailer do alike with their key-to-value maps.
#pragma once

#include "pdfcore/PDFDictionary.h"

#include <functional>

namespace QelPDFCoreLib {

// Clones of every non-null value, attached to the new parent.
PDFDictEntries CloneEntries(const PDFDictEntries& entries, PDFObj* parent);
void DeleteEntries(PDFDictEntries& entries);
// The lines of the entries: tabs of the depth, "/", key, a tab, the value's
// debug text one level deeper (or "NULL"), a line feed each; then the tabs
// of the depth and the closing ">>".
std::wstring EntriesDebugText(const PDFDictEntries& entries, int indent);
// Deletes the values of the old entries that the new entries do not hold.
void DeleteEntriesNotIn(PDFDictEntries& oldEntries, const PDFDictEntries& newEntries);
// Puts the new value wherever the old one stands; true when one was found.
bool ReplaceEntryValue(PDFDictEntries& entries, PDFObj* oldValue, PDFObj* newValue);
// The document, the parent or a clean state, given to every non-null value.
void SetEntriesDoc(const PDFDictEntries& entries, PDFDoc* doc);
void SetEntriesParent(const PDFDictEntries& entries, PDFObj* parent);
void ClearEntriesDirty(const PDFDictEntries& entries);
// Appends "<<", each non-null value after its key's name and a space, and
// ">>", advancing the offset over all of it; `encrypted` tells for a key
// whether its value is written encrypted. The entry of `lastKey`, when
// given, comes after all others.
void AppendEncodedEntries(PDFBytes& out, const PDFDictEntries& entries, uint32_t& offset,
                          const std::function<bool(const std::wstring& key)>& encrypted,
                          const wchar_t* lastKey = nullptr);

} // namespace QelPDFCoreLib
