// What a PDFException thrown by an action carried, for table-driven checks.
#pragma once

#include "pdfcore/PDFException.h"

#include <functional>
#include <string>

namespace QelPDFCoreLib::test {

// The defaults describe an action that threw nothing, so a check against code 0 passes only
// without an error code.
struct PDFFailure {
    bool thrown = false;
    int32_t code = 0;
    std::wstring text;
    std::wstring sourceClass;
    std::wstring sourceMethod;
    int32_t innerCode = 0;
    std::wstring innerText;
};

// Copies everything out, since the exception is gone after the handler. Exceptions of other types
// pass through to the caller.
inline PDFFailure FailureOf(const std::function<void()>& action)
{
    PDFFailure failure;
    try {
        action();
    } catch (const PDFException& e) {
        failure.thrown = true;
        failure.code = e.GetErrCode();
        failure.text = e.GetText();
        failure.sourceClass = e.GetSourceClass();
        failure.sourceMethod = e.GetSourceMethod();
        if (auto* inner = dynamic_cast<const PDFException*>(e.GetInnerException())) {
            failure.innerCode = inner->GetErrCode();
            failure.innerText = inner->GetText();
        } else if (e.GetInnerException() != nullptr) {
            // An inner exception that is no PDFException gives only its number, and innerText
            // stays empty.
            failure.innerCode = e.GetInnerException()->GetErrorNumber();
        }
    }
    return failure;
}

} // namespace QelPDFCoreLib::test
