// Writes PDF files from engine objects the way the revision writer does
// (header, indirect objects, a classic cross-reference section or a
// cross-reference stream, trailer, startxref, end-of-file marker), and runs
// the reader tools (qpdf, pdfinfo) over them.
#pragma once

#include "pdfcore/PDFObj.h"

#include <memory>
#include <string>
#include <vector>

namespace QelPDFCoreLib {
class PDFXRefSection;
}

namespace QelPDFCoreLib::test {

class PDFTestFile {
public:
    PDFTestFile();
    ~PDFTestFile();

    // Takes the object, gives it the next object number and writes it.
    uint32_t Add(PDFObj* obj);
    uint32_t NextNumber() const { return static_cast<uint32_t>(m_objects.size()) + 1; }
    // Closes the file with a classic section and trailer naming the catalog.
    std::string FinishClassic(uint32_t root);
    // Closes the file with a Flate-compressed cross-reference stream.
    std::string FinishXRefStream(uint32_t root);

private:
    void FillSection(PDFXRefSection& section) const;
    // startxref naming the cross-reference data, then the end-of-file marker.
    std::string Close(uint32_t xref);

    std::string m_bytes;
    std::vector<uint32_t> m_offsets;
    std::vector<std::unique_ptr<PDFObj>> m_objects;
};

// A fresh folder under the temporary directory, removed with its content.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs a program found on the PATH with the arguments (no shell); the
// standard output and error together.
ToolRun RunTool(const std::vector<std::string>& argv);
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// A one-page document of 595 x 842 points whose content stream holds the
// given bytes, Flate-compressed; Rotate when not 0.
std::string OnePagePDF(const std::string& content, bool xrefStream, int rotate = 0);

} // namespace QelPDFCoreLib::test
