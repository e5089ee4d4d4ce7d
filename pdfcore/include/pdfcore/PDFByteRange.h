// The byte ranges a signature covers, read from its ByteRange array, with the
// check that they are in order and apart, and their complement within a file
// (the Contents hole of a signature that covers the rest).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace QelPDFCoreLib {

class PDFDoc;
class PDFObj;

class PDFByteRange {
public:
    // Offset and length.
    using Range = std::pair<int32_t, int32_t>;

    PDFByteRange() = default;
    // The pairs of a plain array (PDFException 42 for anything else, 43 for
    // an odd item count); items are resolved as integers.
    PDFByteRange(PDFObj* value, PDFDoc* doc);

    // Sorts the ranges by offset and answers where the last one ends (0
    // without ranges). PDFException 41 "ByteRange inconsistent" for ranges
    // that overlap, a negative offset or length, or an end past 2^31-1.
    int32_t GetEndOffset();
    // The ranges of the file that these leave out. PDFException 39 for a
    // negative size, 40 when the ranges end past it, and 41 as above.
    PDFByteRange Invert(int32_t fileSize);

    const std::vector<Range>& GetRanges() const { return m_ranges; }

private:
    int32_t m_nEndOffset = 0;
    std::vector<Range> m_ranges;
};

} // namespace QelPDFCoreLib
