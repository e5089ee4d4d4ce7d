/*
 * Wraps dlopen, dlsym and dlclose with Windows error codes. A failing load or lookup sets the last
 * error and keeps a text per thread for LibraryLoaderErrorText; a later success does not clear
 * that text.
 */
#include "platform/DynamicLibraryLoader.h"

#include <dlfcn.h>

#include "platform/LastError.h"

namespace qelwin {
namespace {

thread_local std::string t_lastLoaderText;

void RememberFailure(uint32_t error)
{
    const char* text = dlerror();
    t_lastLoaderText = text ? text : "";
    SetLastError(error);
}

} // namespace

LibraryHandle LoadLibraryFile(const std::string& fileName)
{
    if (fileName.empty()) {
        t_lastLoaderText = "empty file name";
        SetLastError(kErrorModuleNotFound);
        return nullptr;
    }
    // RTLD_NOW makes a library with unresolved functions fail here, not at their first call.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        RememberFailure(kErrorModuleNotFound);
    return handle;
}

void* LibrarySymbol(LibraryHandle library, const char* name)
{
    if (!library || !name) {
        t_lastLoaderText = "no library or symbol name";
        SetLastError(kErrorProcNotFound);
        return nullptr;
    }
    // Drops an older message, so that RememberFailure reports only what this dlsym left.
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol)
        RememberFailure(kErrorProcNotFound);
    return symbol;
}

void FreeLibraryFile(LibraryHandle library)
{
    if (library)
        dlclose(library);
}

std::string LibraryLoaderErrorText() { return t_lastLoaderText; }

} // namespace qelwin
