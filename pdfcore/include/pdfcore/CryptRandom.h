// Random bytes from OpenSSL's generator.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstddef>

namespace QelPDFCoreLib {

class CryptRandom {
public:
    CryptRandom();
    // PDFException 52 "Error getting random bytes" when OpenSSL fails.
    void GetBytes(PDFBytes& out, size_t count);
};

} // namespace QelPDFCoreLib
