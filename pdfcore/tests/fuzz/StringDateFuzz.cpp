// Reads arbitrary bytes as a string object's text and date, and writes them
// in both string forms: every input must end in a value or in the engine's
// (or the UTF decoder's) exception.
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFString.h"

#include <cstddef>
#include <cstdint>
#include <exception>

using namespace QelPDFCoreLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PDFHexString hex(PDFBytes(data, data + size));
    try {
        std::wstring text = hex.GetText();
        (void)text;
    } catch (const PDFException&) {
    } catch (const std::exception&) {
    }
    try {
        int64_t date = hex.DecodeDate();
        if (date < 0)
            __builtin_trap();
    } catch (const PDFException&) {
    } catch (const std::exception&) {
    }
    PDFLiteralString literal;
    literal.SetByteString(hex.GetByteString());
    uint32_t offset = 0;
    PDFBytes written = literal.Encode(offset);
    if (offset != written.size() || written.size() < size + 2)
        __builtin_trap();
    offset = 0;
    if (hex.Encode(offset).size() != 2 * size + 2)
        __builtin_trap();
    return 0;
}
