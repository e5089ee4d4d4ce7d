/*
 * Logs errors and raises them as PDFCoreException with a fixed text, so the details go to the log
 * and the code to the caller.
 */
#include "pdfcore/ErrorReporting.h"

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/RuntimeTypeName.h"

#include <exception>
#include <typeinfo>

namespace QelPDFCoreLib {
namespace {
const wchar_t kCoreErrorText[] = L"PDFCore error";
constexpr int kErrorLevel = 4;
} // namespace

void ThrowCoreError(const LogChannel& channel, int32_t code, const std::wstring& information)
{
    if (channel.IsErrorEnabled())
        channel.LogF(kErrorLevel, L"Error %d | Additional information: %ls", code, information.c_str());
    throw PDFCoreException(code, kCoreErrorText);
}

// Must be called while an exception is being handled, since a bare throw with none active ends the
// program. The library's own exceptions are logged and keep their type, other standard ones become
// code Wrapped, and only unknown types use the code and information passed in.
void RethrowAsCoreError(const LogChannel& channel, int32_t code, const std::wstring& information)
{
    try {
        throw;
    } catch (PDFException& e) {
        e.LogError();
        throw;
    } catch (PDFCoreException& e) {
        channel.Error(e.ToString());
        throw;
    } catch (std::exception& e) {
        channel.LogF(kErrorLevel, "Exception occured. Exception type=%s, exception text=%s",
                     RuntimeTypeNameA(typeid(e)).c_str(), e.what());
        throw PDFCoreException(PDFErr::Wrapped, kCoreErrorText);
    } catch (...) {
        ThrowCoreError(channel, code, information);
    }
}

} // namespace QelPDFCoreLib
