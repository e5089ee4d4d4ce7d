// What the dictionary and the trailer do alike with their key-to-value maps.
#pragma once

#include "pdfcore/PDFDictionary.h"

namespace QelPDFCoreLib {

// Clones of every non-null value, attached to the new parent.
PDFDictEntries CloneEntries(const PDFDictEntries& entries, PDFObj* parent);
void DeleteEntries(PDFDictEntries& entries);
// The lines of the entries: tabs of the depth, "/", key, a tab, the value's
// debug text one level deeper (or "NULL"), a line feed each.
std::wstring EntriesDebugText(const PDFDictEntries& entries, int indent);
// Deletes the values of the old entries that the new entries do not hold.
void DeleteEntriesNotIn(PDFDictEntries& oldEntries, const PDFDictEntries& newEntries);
// Puts the new value wherever the old one stands; true when one was found.
bool ReplaceEntryValue(PDFDictEntries& entries, PDFObj* oldValue, PDFObj* newValue);

} // namespace QelPDFCoreLib
