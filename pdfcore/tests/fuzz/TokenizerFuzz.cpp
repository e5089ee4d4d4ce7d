// Feeds arbitrary bytes to the tokenizer: every input must end in tokens or
// in the engine's own exception.
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

using namespace QelPDFCoreLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the mode, the rest is the file.
    const bool skipEol = (data[0] & 1) != 0;
    const bool readStreamData = (data[0] & 2) != 0;
    // As the object parser reads: comments are white space.
    const bool commentsAsWhiteSpace = (data[0] & 4) != 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    tokenizer.SetCommentsAsWhiteSpace(commentsAsWhiteSpace);
    try {
        // Every token consumes input or ends the run, so this bound is never
        // reached by a sound tokenizer; it only guards the fuzz run itself.
        for (size_t i = 0; i <= size * 2 + 8; ++i) {
            PDFToken peeked = tokenizer.Peek(skipEol);
            PDFToken token = tokenizer.Next(skipEol);
            if (peeked.GetKind() != token.GetKind() || peeked.GetOffset() != token.GetOffset())
                __builtin_trap();
            if (token.GetOffset() > size || token.GetLength() > size)
                __builtin_trap();
            if (commentsAsWhiteSpace && (token.Is(PDFTokenKind::COMMENT) || token.Is(PDFTokenKind::HEADER)))
                __builtin_trap();
            if (token.Is(PDFTokenKind::END_OF_INPUT))
                break;
            if (readStreamData && token.Is(PDFTokenKind::STREAM)) {
                tokenizer.Next(false);
                tokenizer.ReadStreamData(static_cast<int64_t>(token.GetOffset() % 64));
            }
        }
    } catch (const PDFException&) {
    }
    return 0;
}
