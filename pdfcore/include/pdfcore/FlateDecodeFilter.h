// FlateDecode: one zlib stream (header required) inflated up to a settable
// output limit, deflated at level 9 through a 512 KiB window; the stream's
// predictor is undone while inflating and applied before deflating.
#pragma once

#include "pdfcore/PDFFilter.h"

#include <cstddef>

namespace QelPDFCoreLib {

class FlateDecodeFilter : public PDFFilter {
public:
    static constexpr size_t kWindowSize = 524288;
    static constexpr size_t kDefaultMaxDecodedSize = size_t{256} << 20;

    using PDFFilter::PDFFilter;
    // PDFException 34 for corrupt, truncated or oversized data;
    // StdLibException 100 for no data.
    PDFBytes Decode() override;
    // PDFException 35 when the deflater fails; StdLibException 100 for no data.
    PDFBytes Encode() override;

    // The most bytes one inflate may produce (all threads share the setting,
    // a LowerLimit of the calling thread lowers it further).
    static void SetMaxDecodedSize(size_t bytes);
    static size_t GetMaxDecodedSize();

    // For its lifetime, the calling thread's inflates stop at the lower of
    // the shared limit and this one (a reader with a budget of its own).
    class LowerLimit {
    public:
        explicit LowerLimit(size_t bytes);
        ~LowerLimit();
        LowerLimit(const LowerLimit&) = delete;
        LowerLimit& operator=(const LowerLimit&) = delete;

    private:
        size_t m_nPrevious;
    };
};

} // namespace QelPDFCoreLib
