// The predictor parameters of a stream's DecodeParms, and the PNG and TIFF
// predictors that Flate data is post-processed with.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstdint>

namespace QelPDFCoreLib {

class PDFDoc;
class PDFObj;

struct DecodeParams {
    // 0 none, 2 TIFF, 10 and above PNG (the row's own type byte decides).
    int32_t Predictor = 0;
    int32_t Columns = 1;
    int32_t Colors = 1;
    int32_t BitsPerComponent = 8;
};

// The parameters a DecodeParms value asks for; the defaults without one.
// PDFException 6 (class "DecodeParms") for a value that is not a plain
// dictionary, a missing Predictor or one that is neither 2 nor 10 and above.
DecodeParams DecodeFromDict(PDFObj* value, PDFDoc* doc);

// Undoes the predictor; an incomplete last PNG row is dropped.
PDFBytes DecodePredictor(const PDFBytes& bytes, const DecodeParams& params);
// What DecodePredictor turns back into the bytes; PNG rows are written with
// the type the Predictor value names (15 writes Up). PNG input must be whole
// rows.
PDFBytes EncodePredictor(const PDFBytes& bytes, const DecodeParams& params);

} // namespace QelPDFCoreLib
