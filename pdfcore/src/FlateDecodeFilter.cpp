/*
 * Compresses and expands Flate data with zlib, applying a predictor where the parameters ask for
 * one. Decode hands the work to DecodeFlateChain under a size limit, the smaller of a process-wide
 * maximum and a per-thread one that LowerLimit sets for a scope. Empty input throws in both
 * directions.
 */
#include "pdfcore/FlateDecodeFilter.h"

#include "InflateChain.h"

#include "common/QelException.h"
#include "pdfcore/PDFException.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

namespace QelPDFCoreLib {
namespace {

std::atomic<size_t> g_maxDecodedSize{FlateDecodeFilter::kDefaultMaxDecodedSize};
thread_local size_t t_lowerLimit = SIZE_MAX;

[[noreturn]] void DeflateFailed()
{
    throw PDFException(L"FlateDecodeFilter: deflate failed.", 35, L"Unknown", L"Unknown");
}

// zlib takes at most UINT_MAX bytes per call.
void Feed(z_stream& stream, const PDFBytes& input, size_t& consumed)
{
    // Refills only when zlib has used up the last chunk, as next_in would otherwise skip bytes.
    // Here consumed counts bytes handed over, not bytes already compressed.
    if (stream.avail_in != 0 || consumed == input.size())
        return;
    const size_t chunk = std::min<size_t>(input.size() - consumed, UINT_MAX);
    stream.next_in = const_cast<Bytef*>(input.data() + consumed);
    stream.avail_in = static_cast<uInt>(chunk);
    consumed += chunk;
}

// Ends the stream on each way out, exceptions included, but only once open says that deflateInit2
// succeeded.
struct Deflater {
    z_stream stream{};
    bool open = false;
    ~Deflater()
    {
        if (open)
            deflateEnd(&stream);
    }
};

} // namespace

void FlateDecodeFilter::SetMaxDecodedSize(size_t bytes)
{
    g_maxDecodedSize = bytes;
}

size_t FlateDecodeFilter::GetMaxDecodedSize()
{
    return std::min<size_t>(g_maxDecodedSize, t_lowerLimit);
}

// Nested scopes can only tighten the limit: 500 inside 100 stays 100. Each restores the value it
// found, so they must end in reverse order on the thread that created them.
FlateDecodeFilter::LowerLimit::LowerLimit(size_t bytes) : m_nPrevious(t_lowerLimit)
{
    t_lowerLimit = std::min(t_lowerLimit, bytes);
}

FlateDecodeFilter::LowerLimit::~LowerLimit()
{
    t_lowerLimit = m_nPrevious;
}

PDFBytes FlateDecodeFilter::Decode()
{
    m_aDecoded.clear();
    if (m_aEncoded.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    m_aDecoded = DecodeFlateChain(m_aEncoded, 1, m_params, GetMaxDecodedSize());
    return m_aDecoded;
}

PDFBytes FlateDecodeFilter::Encode()
{
    m_aEncoded.clear();
    const PDFBytes input = m_params.Predictor != 0 ? EncodePredictor(m_aDecoded, m_params) : m_aDecoded;
    Deflater deflater;
    if (deflateInit2(&deflater.stream, 9, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        DeflateFailed();
    deflater.open = true;
    if (input.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    PDFBytes window(kWindowSize);
    size_t consumed = 0;
    for (;;) {
        Feed(deflater.stream, input, consumed);
        deflater.stream.next_out = window.data();
        deflater.stream.avail_out = static_cast<uInt>(window.size());
        // Z_FINISH is due once the last chunk is handed over, and it is repeated with an emptied
        // window until zlib reports the end of the stream.
        const int flush = consumed == input.size() ? Z_FINISH : Z_NO_FLUSH;
        const int status = deflate(&deflater.stream, flush);
        const size_t produced = window.size() - deflater.stream.avail_out;
        m_aEncoded.insert(m_aEncoded.end(), window.begin(), window.begin() + static_cast<std::ptrdiff_t>(produced));
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means that no progress was possible in this call, so the loop goes on
        // with a fresh window.
        if (status != Z_OK && status != Z_BUF_ERROR)
            DeflateFailed();
    }
    return m_aEncoded;
}

} // namespace QelPDFCoreLib
