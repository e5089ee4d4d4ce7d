// The procedure sets the signature appearance forms name in their resources.
#pragma once

#include "pdfcore/PDFSingleTypeArray.h"

namespace QelPDFCoreLib {

// A new array [/PDF /Text /ImageB /ImageC /ImageI].
PDFNameArray* NewProcSet();

} // namespace QelPDFCoreLib
