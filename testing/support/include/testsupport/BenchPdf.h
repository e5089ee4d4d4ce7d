// Large PDF files for the benchmarks, made at bench time: one page whose
// content stream holds a given number of bytes of drawing operators.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace TestSupport {

// The content ends on a whole operator, so it may pass contentBytes by up to 11 bytes (the longest
// line, "599 799 m S\n", has 12). The fixed seed makes equal sizes give identical files.
inline std::string OnePagePdf(size_t contentBytes)
{
    std::string content;
    content.reserve(contentBytes);
    unsigned state = 12345;
    while (content.size() < contentBytes) {
        state = state * 1103515245u + 12345u;
        content += std::to_string(state % 600) + " " + std::to_string((state >> 8) % 800) + " m S\n";
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    const auto object = [&](const std::string& body) {
        // Taken before the append, so it is where the object starts, and the new count is its
        // number: the first call records 9, the header's length, and writes "1 0 obj".
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, hence the space before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace TestSupport
