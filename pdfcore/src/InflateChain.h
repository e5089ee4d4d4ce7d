// Decoding through several FlateDecode filters in a row without holding the
// output of each: every inflate passes what it produces, predictor undone,
// straight on to the next, so that only the last one's output is held whole.
#pragma once

#include "pdfcore/DecodeParams.h"

#include <cstddef>

namespace QelPDFCoreLib {

// `filters` FlateDecode filters with the same parameters, each limited to
// `limit` bytes of inflate output. Fails as the filters would one after the
// other: when several fail, the first one's failure is thrown (PDFException
// 34, or the predictor's; StdLibException 100 for a filter given no bytes).
PDFBytes DecodeFlateChain(const PDFBytes& encoded, size_t filters, const DecodeParams& params, size_t limit);

} // namespace QelPDFCoreLib
