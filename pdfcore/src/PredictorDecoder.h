// Undoes a stream's predictor on bytes that arrive in pieces: whole rows are
// passed on as they complete, so that no more than two rows are held.
#pragma once

#include "pdfcore/DecodeParams.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace QelPDFCoreLib {

class PredictorDecoder {
public:
    using Output = std::function<void(const unsigned char* data, size_t size)>;

    // `mostInput` is the most bytes the decoder will ever be given: a row
    // longer than that can never complete and is never gathered.
    PredictorDecoder(const DecodeParams& params, uint64_t mostInput);

    // PDFException 6 "Unkown predictor type" for a PNG row type above 4.
    void Write(const unsigned char* data, size_t size, const Output& out);
    // The end of the input: a TIFF row that is not whole passes unchanged, an
    // incomplete PNG row is dropped.
    void Finish(const Output& out);

private:
    enum class Kind { PassThrough, Tiff, Png, DropAll };

    void DecodeRow(const Output& out);

    Kind m_kind = Kind::PassThrough;
    size_t m_bytesPerPixel = 1;
    size_t m_rowBytes = 0;
    size_t m_inputRow = 0; // bytes of one row in the input (a PNG row adds its type byte)
    PDFBytes m_pending;
    PDFBytes m_previous; // the last PNG row undone, its type byte first
};

} // namespace QelPDFCoreLib
