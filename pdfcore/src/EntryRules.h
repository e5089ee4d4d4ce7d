// The value tests of the typed dictionaries' entry rules. The type tests
// follow references; where a rule needs the resolved value, a failure to
// resolve it makes the entry invalid.
#pragma once

#include "pdfcore/PDFDictionary.h"

#include <initializer_list>
#include <string>

namespace QelPDFCoreLib::rules {

bool IsName(const PDFObj* value, PDFDoc* doc);
bool IsInteger(const PDFObj* value, PDFDoc* doc);
// A PDFInteger or a PDFReal.
bool IsNumber(const PDFObj* value, PDFDoc* doc);
// A PDFHexString or a PDFLiteralString.
bool IsString(const PDFObj* value, PDFDoc* doc);
bool IsArray(const PDFObj* value, PDFDoc* doc);
bool IsBoolean(const PDFObj* value, PDFDoc* doc);
// Any dictionary class, streams included.
bool IsDictionary(const PDFObj* value, PDFDoc* doc);
bool IsStream(const PDFObj* value, PDFDoc* doc);
// A name with exactly that text.
bool IsNameWithText(const PDFObj* value, PDFDoc* doc, const std::wstring& text);
// An integer whose value is a multiple of the divisor.
bool IsIntegerMultipleOf(const PDFObj* value, PDFDoc* doc, int32_t divisor);
// An array of exactly four numbers.
bool IsRectangle(const PDFObj* value, PDFDoc* doc);

using KeyList = std::initializer_list<const wchar_t*>;
bool IsOneOf(const std::wstring& key, KeyList keys);
// Every entry passes the dictionary's own rule and every key is present.
bool HasValidEntriesAndKeys(const PDFDictionary& dict, const PDFDictEntries& entries, KeyList keys);

} // namespace QelPDFCoreLib::rules
