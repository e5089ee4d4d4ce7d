#include "pdfcore/PDFByteRange.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFResolve.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

namespace QelPDFCoreLib {
namespace {

[[noreturn]] void Fail(const wchar_t* text, int32_t code)
{
    throw PDFException(text, code, L"Unknown", L"Unknown");
}

int32_t IntegerOf(PDFObj* item, PDFDoc* doc)
{
    PDFInteger* integer = ResolvePDFObj<PDFInteger>(item, doc);
    if (integer == nullptr)
        Fail(L"ByteRange inconsistent", PDFErr::ByteRangeInconsistent);
    return integer->GetValue();
}

} // namespace

PDFByteRange::PDFByteRange(PDFObj* value, PDFDoc* doc)
{
    static const wchar_t kNotArray[] = L"Byte range format violation, byte range object is not array";
    if (value == nullptr || typeid(*value) != typeid(PDFArray))
        Fail(kNotArray, PDFErr::ByteRangeNotArray);
    PDFArray* array = ResolvePDFObj<PDFArray>(value, doc);
    if (array == nullptr)
        Fail(kNotArray, PDFErr::ByteRangeNotArray);
    std::vector<PDFObj*> items = array->GetValue();
    if (items.size() % 2 != 0)
        Fail(L"Byte range format violation, size not divisible 2", PDFErr::ByteRangeOddSize);
    for (size_t i = 0; i < items.size(); i += 2) {
        const int32_t offset = IntegerOf(items[i], doc);
        m_ranges.emplace_back(offset, IntegerOf(items[i + 1], doc));
    }
}

int32_t PDFByteRange::GetEndOffset()
{
    if (m_ranges.empty())
        return 0;
    // Ranges are places in a file: no negative numbers, and no end that a
    // signed 32-bit offset cannot hold, so that no sum below can wrap.
    for (const Range& range : m_ranges) {
        if (range.first < 0 || range.second < 0
            || int64_t{range.first} + range.second > std::numeric_limits<int32_t>::max())
            Fail(L"ByteRange inconsistent", PDFErr::ByteRangeInconsistent);
    }
    std::stable_sort(m_ranges.begin(), m_ranges.end(),
                     [](const Range& a, const Range& b) { return a.first < b.first; });
    int32_t end = 0;
    for (const Range& range : m_ranges) {
        if (range.first < end)
            Fail(L"ByteRange inconsistent", PDFErr::ByteRangeInconsistent);
        end = range.first + range.second;
    }
    m_nEndOffset = end;
    return end;
}

PDFByteRange PDFByteRange::Invert(int32_t fileSize)
{
    if (fileSize < 0)
        Fail(L"Filesize given for byterange inversion is negative", PDFErr::NegativeFileSize);
    if (GetEndOffset() > fileSize)
        Fail(L"ByteRange is out of filesize's scope", PDFErr::ByteRangeOutOfFile);
    PDFByteRange inverted;
    int32_t cursor = 0;
    for (const Range& range : m_ranges) {
        if (cursor != range.first)
            inverted.m_ranges.emplace_back(cursor, range.first - cursor);
        cursor = range.first + range.second;
    }
    if (cursor < fileSize)
        inverted.m_ranges.emplace_back(cursor, fileSize - cursor);
    return inverted;
}

} // namespace QelPDFCoreLib
