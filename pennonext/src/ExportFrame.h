// What every export has in common: its work runs inside a guard that turns
// the extension's exceptions, the client signing library's statuses and
// anything else into a status, and a failure is logged with the code's
// text.
#pragma once

#include "ExtensionLog.h"
#include "OvkxException.h"

#include <cstdint>
#include <string>

namespace QelPennonExt {

constexpr int32_t kUnexpected = static_cast<int32_t>(0x878200ff);
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x87820011);

// The client signing library's text of a code (empty when it has none or is
// not loaded).
std::wstring ErrorText(int32_t code);

// An argument of an entry line: its wide form, "null" for a null text.
std::wstring ArgumentText(const char* text);
// A content argument of an entry line: a content ID as it is, data as its
// length in characters.
std::wstring ContentArgumentText(const char* content);
// A result of a response line: its first 256 characters and "..." when it
// is longer.
std::wstring ShortResponse(const std::string& text);

// Copies a narrow result out ("copy string error" when that fails) and
// writes "<name>: response <text>".
int32_t CopyResponse(const wchar_t* name, const std::string& text, char** out);

// Writes "error: %ls %ls" for an OvkxException.
void LogOvkxException(const OvkxException& error);

// Runs `work` (returning a status); exceptions become statuses: an
// OvkxException its mapped code, a thrown int32_t itself, anything else
// `otherwise`. A failure writes "<name>: err=0x%08X <text>".
template <typename Work>
int32_t RunExport(const wchar_t* name, Work work, int32_t otherwise = kUnexpected)
{
    int32_t status = 0;
    try {
        status = work();
    } catch (const OvkxException& error) {
        LogOvkxException(error);
        status = error.GetErrorCode();
    } catch (int32_t code) {
        status = code;
    } catch (...) {
        status = otherwise;
    }
    if (status != 0) {
        const NamedLogger& logger = ExtensionLogger();
        if (logger.IsErrorEnabled())
            logger.ErrorF(L"%ls: err=0x%08X %ls", name, static_cast<unsigned>(status), ErrorText(status).c_str());
    }
    return status;
}

// A refused argument: the error line `text`, then the failure line of
// 0x87820011.
inline int32_t RefuseArgument(const wchar_t* name, const wchar_t* text)
{
    return RunExport(name, [&]() -> int32_t {
        ExtensionLogger().Error(text);
        return kInvalidArgument;
    });
}

} // namespace QelPennonExt
