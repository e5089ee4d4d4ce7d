// Deflate data made by zlib itself for the filter tests.
#pragma once

#include "pdfcore/TextConversions.h"

#include <zlib.h>

#include <cstddef>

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

// A zlib stream of that many zero bytes, made a megabyte at a time.
inline PDFBytes ZeroBomb(size_t size)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, MAX_WBITS, 9, Z_RLE);
    const PDFBytes zeros(size_t{1} << 20, 0);
    PDFBytes out;
    PDFBytes chunk(size_t{1} << 16);
    for (size_t left = size; left > 0 || stream.avail_in > 0;) {
        if (stream.avail_in == 0) {
            const size_t take = left < zeros.size() ? left : zeros.size();
            stream.next_in = const_cast<Bytef*>(zeros.data());
            stream.avail_in = static_cast<uInt>(take);
            left -= take;
        }
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.insert(out.end(), chunk.begin(), chunk.end() - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}

} // namespace QelPDFCoreLib::test
