// Every object of a file as qpdf reads it (its JSON, stream data decoded)
// beside the same object read by the engine's document.
#pragma once

#include <string>
#include <vector>

namespace QelPDFCoreLib {
class PDFDoc;
}

namespace QelPDFCoreLib::test {

struct QpdfComparison {
    int objects = 0;
    int streams = 0;
    // One line per difference, naming the object and the place in it.
    std::vector<std::string> differences;
    std::string qpdfFailure;
};

QpdfComparison CompareWithQpdf(PDFDoc& doc, const std::string& path, const std::string& password = "");

} // namespace QelPDFCoreLib::test
