// Byte vectors written in tests as lists of numbers or as text.
#pragma once

#include "pdfcore/TextConversions.h"

#include <initializer_list>
#include <string>

namespace QelPDFCoreLib::test {

inline PDFBytes B(std::initializer_list<int> bytes)
{
    PDFBytes out;
    for (int b : bytes)
        out.push_back(static_cast<unsigned char>(b));
    return out;
}

inline PDFBytes Bytes(const std::string& text)
{
    return PDFBytes(text.begin(), text.end());
}

inline std::string Text(const PDFBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace QelPDFCoreLib::test
