// Base of the stream filters: the encoded and decoded bytes of one call and
// the predictor parameters of the stream.
#pragma once

#include "pdfcore/DecodeParams.h"

namespace QelPDFCoreLib {

class PDFFilter {
public:
    PDFFilter(PDFBytes encoded, const DecodeParams& params) : m_aEncoded(std::move(encoded)), m_params(params) {}
    virtual ~PDFFilter() = default;
    // Fills the decoded bytes from the encoded ones and answers them.
    virtual PDFBytes Decode() = 0;
    // Fills the encoded bytes from the decoded ones and answers them.
    virtual PDFBytes Encode() = 0;

    void SetDecoded(PDFBytes decoded) { m_aDecoded = std::move(decoded); }

protected:
    PDFBytes m_aEncoded;
    PDFBytes m_aDecoded;
    DecodeParams m_params;
};

} // namespace QelPDFCoreLib
