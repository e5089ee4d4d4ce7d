// What the elements drawn into a form XObject share: a named resource in one
// category of the form's Resources, and operators appended to its content.
#pragma once

#include "pdfcore/PDFStreamContent.h"

#include <string>

namespace QelPDFCoreLib {

// Resources/<category>/<name> = a reference to the target, creating the
// dictionaries when absent; PDFException 3 with the taken text when the
// name is already used.
void AddFormResource(PDFStreamContent& form, const std::wstring& category, const std::wstring& name,
                     const PDFObj* target, const wchar_t* takenText, const wchar_t* className,
                     const wchar_t* method);
// The text (one byte per character) after the form's decoded content, with a
// line feed between them when there is content already.
void AppendFormContent(PDFStreamContent& form, const std::wstring& text);
// A number of a content-stream operator: at most five significant digits.
std::wstring OperatorNumber(double value);

} // namespace QelPDFCoreLib
