// Feeds arbitrary bytes to the object parser as a whole file: every object
// whose header starts a line is fetched the way the document fetches it
// (indirect Lengths and type detection reach other objects), each read up
// to the next object's header, then the file is read object by object from
// its start. Every input must end in objects
// or in the engine's own exception, within the nesting bound.
#include "../ParsedTestDoc.h"

#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFException.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace QelPDFCoreLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AbstractPDFDictionaryTypeDetector::CreateRegistry();
    test::ParsedTestDoc doc(std::string(reinterpret_cast<const char*>(data), size), test::ParsedTestDoc::Reading::Bounded);
    doc.FindObjects();
    for (uint32_t number : doc.Numbers()) {
        try {
            doc.GetObject(number, 0, false);
        } catch (const PDFException&) {
        }
    }
    PDFParser parser(doc.Stream(), &doc);
    try {
        std::unique_ptr<PDFObj> first(parser.ParseObjectAt(0, false));
        // Every object consumes input, so this bound only guards the run.
        for (size_t i = 0; first && i <= size; ++i) {
            std::unique_ptr<PDFObj> next(parser.ParseObject());
            if (!next)
                break;
        }
    } catch (const PDFException&) {
    }
    if (NestingDepth::Current() != 0)
        __builtin_trap();
    return 0;
}
