#include "certmgr/DynamicLibrary.h"

#include "certmgr/Exceptions.h"
#include "certmgr/TextConversions.h"
#include "platform/DynamicLibraryLoader.h"
#include "platform/LastError.h"

namespace QelCertMgrc {

DynamicLibrary::DynamicLibrary(const std::wstring& fileName)
    : fileName_(fileName), handle_(qelwin::LoadLibraryFile(WideChar2MultiByte(fileName.c_str(), "UTF-8")))
{
    if (!handle_)
        throw Exceptions::FileOpenFailed(static_cast<int32_t>(qelwin::GetLastError()), std::wstring(), fileName_);
}

DynamicLibrary::~DynamicLibrary()
{
    if (!keepLoaded_)
        qelwin::FreeLibraryFile(handle_);
}

void* DynamicLibrary::GetFunction(const char* name)
{
    qelwin::SetLastError(0);
    void* function = qelwin::LibrarySymbol(handle_, name);
    lastError_ = qelwin::GetLastError();
    if (!function)
        throw Exceptions::FuncLoadFailed(static_cast<int32_t>(lastError_), std::wstring(), name ? name : "");
    return function;
}

void* DynamicLibrary::FindFunction(const char* name)
{
    void* function = qelwin::LibrarySymbol(handle_, name);
    lastError_ = qelwin::GetLastError();
    return function;
}

} // namespace QelCertMgrc
