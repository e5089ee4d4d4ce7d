#include "InflateChain.h"

#include "PredictorDecoder.h"

#include "common/QelException.h"
#include "pdfcore/PDFException.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <vector>

namespace QelPDFCoreLib {
namespace {

// Each inflate works through a window of its own; a chain runs at most this
// many at once, so that a long chain of tiny streams costs no more than a
// few inflaters (a longer chain holds the output of every so many).
constexpr size_t kStageWindow = 65536;
constexpr size_t kStreamedFilters = 16;

[[noreturn]] void InflateFailed()
{
    throw PDFException(L"FlateDecodeFilter: inflate failed.", 34, L"Unknown", L"Unknown");
}

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const unsigned char* data, size_t size) = 0;
    virtual void Finish() = 0;
};

// The end of the chain: the decoded bytes, grown by doubling but never
// beyond the most the last inflate may produce.
class Collector : public ByteSink {
public:
    explicit Collector(size_t limit) : m_limit(limit) {}
    void Write(const unsigned char* data, size_t size) override
    {
        const size_t needed = m_bytes.size() + size;
        if (needed > m_bytes.capacity())
            m_bytes.reserve(std::max(needed, std::min(m_limit, std::max(m_bytes.capacity() * 2, kStageWindow))));
        m_bytes.insert(m_bytes.end(), data, data + size);
    }
    void Finish() override {}
    PDFBytes Take() { return std::move(m_bytes); }

private:
    size_t m_limit;
    PDFBytes m_bytes;
};

// One inflate and its predictor. Inflate failures are thrown at once; a
// predictor failure waits for the end of the inflate (whose failure comes
// first), and a failure of the filters after it for the end of its own
// input, because a failure of its own comes first.
class InflateStage : public ByteSink {
public:
    InflateStage(const DecodeParams& params, size_t limit, ByteSink& next)
        : m_limit(limit), m_predictor(params, limit), m_next(next), m_window(kStageWindow)
    {
        if (inflateInit(&m_stream) != Z_OK)
            InflateFailed();
        m_open = true;
    }
    ~InflateStage() override
    {
        if (m_open)
            inflateEnd(&m_stream);
    }
    InflateStage(const InflateStage&) = delete;
    InflateStage& operator=(const InflateStage&) = delete;

    void Write(const unsigned char* data, size_t size) override
    {
        m_received = m_received || size != 0;
        while (size != 0 && !m_ended) {
            // zlib takes at most UINT_MAX bytes per call.
            const size_t chunk = std::min<size_t>(size, UINT_MAX);
            m_stream.next_in = const_cast<Bytef*>(data);
            m_stream.avail_in = static_cast<uInt>(chunk);
            Inflate();
            data += chunk;
            size -= chunk;
        }
    }

    void Finish() override
    {
        if (!m_received)
            throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
        if (!m_ended)
            InflateFailed(); // truncated
        if (m_predictorFailure)
            std::rethrow_exception(m_predictorFailure);
        m_predictor.Finish(Passer());
        if (!m_later)
            Pass([this] { m_next.Finish(); });
        if (m_later)
            std::rethrow_exception(m_later);
    }

private:
    void Inflate()
    {
        while (!m_ended) {
            m_stream.next_out = m_window.data();
            m_stream.avail_out = static_cast<uInt>(m_window.size());
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            const size_t produced = m_window.size() - m_stream.avail_out;
            if (produced > m_limit - m_produced)
                InflateFailed();
            m_produced += produced;
            if (produced != 0 && !m_predictorFailure) {
                try {
                    m_predictor.Write(m_window.data(), produced, Passer());
                } catch (...) {
                    m_predictorFailure = std::current_exception();
                }
            }
            if (status == Z_STREAM_END) {
                m_ended = true; // bytes after the stream are ignored
                return;
            }
            if (status == Z_BUF_ERROR && m_stream.avail_in == 0)
                return; // all taken; more output needs more input
            if (status != Z_OK)
                InflateFailed();
            if (m_stream.avail_in == 0 && m_stream.avail_out != 0)
                return;
        }
    }

    template <typename Step>
    void Pass(Step step)
    {
        try {
            step();
        } catch (...) {
            m_later = std::current_exception();
        }
    }

    PredictorDecoder::Output Passer()
    {
        return [this](const unsigned char* data, size_t size) {
            if (!m_later)
                Pass([&] { m_next.Write(data, size); });
        };
    }

    z_stream m_stream{};
    bool m_open = false;
    bool m_received = false;
    bool m_ended = false;
    size_t m_limit;
    size_t m_produced = 0;
    PredictorDecoder m_predictor;
    ByteSink& m_next;
    PDFBytes m_window;
    std::exception_ptr m_predictorFailure;
    std::exception_ptr m_later;
};

PDFBytes DecodeStreamed(const PDFBytes& encoded, size_t filters, const DecodeParams& params, size_t limit)
{
    Collector collector(limit);
    std::vector<std::unique_ptr<InflateStage>> stages(filters);
    ByteSink* next = &collector;
    for (size_t i = filters; i-- > 0;) {
        stages[i] = std::make_unique<InflateStage>(params, limit, *next);
        next = stages[i].get();
    }
    next->Write(encoded.data(), encoded.size());
    next->Finish();
    return collector.Take();
}

} // namespace

PDFBytes DecodeFlateChain(const PDFBytes& encoded, size_t filters, const DecodeParams& params, size_t limit)
{
    if (filters <= kStreamedFilters)
        return DecodeStreamed(encoded, filters, params, limit);
    PDFBytes held = DecodeStreamed(encoded, kStreamedFilters, params, limit);
    for (size_t done = kStreamedFilters; done < filters; done += kStreamedFilters)
        held = DecodeStreamed(held, std::min(kStreamedFilters, filters - done), params, limit);
    return held;
}

} // namespace QelPDFCoreLib
