// Deflate data made by zlib itself for the filter tests.
#pragma once

#include "pdfcore/TextConversions.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace QelPDFCoreLib::test {

// One zlib stream (or a raw deflate body when raw is set) at the level.
inline PDFBytes Deflate(const PDFBytes& data, int level = 6, bool raw = false)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, raw ? -MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    PDFBytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A zlib stream of one zero byte followed by copies of 258 zeros (length
// 258, distance 1) in one fixed-Huffman block: 13 bits per 258 bytes, so a
// gigabyte costs a few megabytes and no compression time.
inline PDFBytes ZeroBomb(size_t copies)
{
    PDFBytes out{0x78, 0x9C};
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t value, int width) { // value's bits, first bit lowest
        bits |= static_cast<uint64_t>(value) << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<unsigned char>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    auto code = [&](uint32_t huffman, int width) { // Huffman codes go first bit highest
        uint32_t reversed = 0;
        for (int i = 0; i < width; ++i)
            reversed |= ((huffman >> i) & 1u) << (width - 1 - i);
        put(reversed, width);
    };
    put(1, 1); // last block
    put(1, 2); // fixed Huffman codes
    code(0x30, 8); // literal 0
    for (size_t i = 0; i < copies; ++i) {
        code(0xC5, 8); // length 258
        code(0, 5);    // distance 1
    }
    code(0, 7); // end of block
    if (count > 0)
        put(0, 8 - count);
    const uint64_t total = 1 + uint64_t{258} * copies;
    const uint32_t adler = static_cast<uint32_t>(total % 65521) << 16 | 1u;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(adler >> shift));
    return out;
}

} // namespace QelPDFCoreLib::test
