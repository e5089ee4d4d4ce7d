// How the document's operations fail: a PDFException of class "PDFDoc",
// written to the exception's own log at error level first where the
// operation asks for it, then raised as a copy.
#pragma once

#include "pdfcore/PDFException.h"

#include <string>

namespace QelPDFCoreLib::doc {

constexpr int32_t kFormatError = 2;

[[noreturn]] inline void FailLogged(const wchar_t* method, const std::wstring& text, int32_t code = kFormatError)
{
    PDFException e(text, code, L"PDFDoc", method);
    e.LogError();
    throw PDFException(e);
}

} // namespace QelPDFCoreLib::doc
