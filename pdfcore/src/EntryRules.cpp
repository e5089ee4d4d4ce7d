/*
 * Implements the tests by which typed dictionaries judge their entries. The type tests pass
 * straight to IsTypeof; tests that look at the value check the type first and then resolve it. An
 * entry that cannot be resolved counts as invalid, except that nesting depth errors travel on to
 * the caller.
 */
#include "EntryRules.h"

#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFBoolean.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"

namespace QelPDFCoreLib::rules {
namespace {

// The resolving helpers take a non-const pointer, while the rules work on const entries; the cast
// bridges the two.
PDFObj* Mutable(const PDFObj* value)
{
    return const_cast<PDFObj*>(value);
}

// The value resolved as a T, or null when it cannot be.
template <typename T>
T* Resolved(const PDFObj* value, PDFDoc* doc)
{
    try {
        return ResolvePDFObj<T>(Mutable(value), doc);
    } catch (const PDFException& e) {
        // Running out of nesting depth says nothing about whether the entry is valid, so it must
        // not be turned into a plain null.
        if (NestingDepth::IsDepthError(e))
            throw;
        return nullptr;
    }
}

} // namespace

bool IsName(const PDFObj* value, PDFDoc* doc)
{
    return IsTypeof<PDFName>(Mutable(value), doc);
}

bool IsInteger(const PDFObj* value, PDFDoc* doc)
{
    return IsTypeof<PDFInteger>(Mutable(value), doc);
}

bool IsNumber(const PDFObj* value, PDFDoc* doc)
{
    return IsTypeof<PDFReal>(Mutable(value), doc) || IsInteger(value, doc);
}

bool IsString(const PDFObj* value, PDFDoc* doc)
{
    return IsTypeof<PDFHexString>(Mutable(value), doc) || IsTypeof<PDFLiteralString>(Mutable(value), doc);
}

bool IsArray(const PDFObj* value, PDFDoc* doc)
{
    return IsTypeof<PDFArray>(Mutable(value), doc);
}

bool IsBoolean(const PDFObj* value, PDFDoc* doc)
{
    return IsTypeof<PDFBoolean>(Mutable(value), doc);
}

bool IsDictionary(const PDFObj* value, PDFDoc* doc)
{
    return IsTypeof<PDFDictionary>(Mutable(value), doc);
}

bool IsStream(const PDFObj* value, PDFDoc* doc)
{
    return IsTypeof<PDFStreamContent>(Mutable(value), doc);
}

bool IsNameWithText(const PDFObj* value, PDFDoc* doc, const std::wstring& text)
{
    if (!IsName(value, doc))
        return false;
    PDFName* name = Resolved<PDFName>(value, doc);
    return name != nullptr && name->GetValue() == text;
}

// The divisor must not be 0. With 90, the values 0, 270 and -90 pass, while 100 leaves 10 and
// fails.
bool IsIntegerMultipleOf(const PDFObj* value, PDFDoc* doc, int32_t divisor)
{
    if (!IsInteger(value, doc))
        return false;
    PDFInteger* integer = Resolved<PDFInteger>(value, doc);
    return integer != nullptr && integer->GetValue() % divisor == 0;
}

bool IsRectangle(const PDFObj* value, PDFDoc* doc)
{
    if (!IsArray(value, doc))
        return false;
    try {
        PDFArray* array = ResolvePDFObj<PDFArray>(Mutable(value), doc);
        return array != nullptr && array->IsRectangle();
    } catch (const PDFException& e) {
        if (NestingDepth::IsDepthError(e))
            throw;
        return false;
    }
}

bool IsOneOf(const std::wstring& key, KeyList keys)
{
    // The comparison goes through std::wstring, so it is by text and not by pointer.
    for (const wchar_t* candidate : keys)
        if (key == candidate)
            return true;
    return false;
}

// The entries come separately from the dictionary and need not be the ones it holds. An empty key
// list leaves only the test of each entry.
bool HasValidEntriesAndKeys(const PDFDictionary& dict, const PDFDictEntries& entries, KeyList keys)
{
    for (const auto& [key, value] : entries)
        if (!dict.IsValidEntry(key, value))
            return false;
    for (const wchar_t* key : keys)
        if (entries.count(key) == 0)
            return false;
    return true;
}

} // namespace QelPDFCoreLib::rules
