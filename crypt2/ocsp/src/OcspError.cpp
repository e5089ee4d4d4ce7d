/*
 * Turns a numeric code into an OcspException with its message text, in two variants that first log
 * a line and empty OpenSSL's error queue.
 */
#include "ocsp/OcspError.h"

#include "crypt2/OcspException.h"

#include <common/HttpErrorText.h>

#include <openssl/err.h>

namespace QelOcsp2Lib {

std::wstring OcspMessage(int code)
{
    // The shared table is asked first; 139 gets its text here just when the table has none.
    if (const wchar_t* text = qelstd::HttpErrorText(code))
        return text;
    return code == 139 ? L"Not yet implemented." : L"Unspecified error";
}

void ThrowOcspException(int code, const std::wstring& text)
{
    throw OcspException(code, text, OcspMessage(code));
}

void FailOcsp(const QelCrypt2Lib::Logger& logger, const char* line, int code, const wchar_t* detail)
{
    if (logger.IsErrorEnabled())
        logger.ErrorF(L"%s", line);
    // Keeps leftover errors from being read as the cause of a later failure.
    ERR_clear_error();
    throw OcspException(code, detail ? detail : L"", OcspMessage(code));
}

void FailOcspWithOpenSsl(const QelCrypt2Lib::Logger& logger, const char* line, int code, const wchar_t* detail)
{
    // Logging has to come before the clear, because the line takes its details from the queue.
    if (logger.IsErrorEnabled())
        logger.ErrorWithOpenSslErrors(line);
    ERR_clear_error();
    throw OcspException(code, detail ? detail : L"", OcspMessage(code));
}

} // namespace QelOcsp2Lib
