// Loading shared libraries at run time (LoadLibraryW, GetProcAddress,
// FreeLibrary over dlopen). Failures leave a Windows error number as the
// thread's last error (platform/LastError.h).
#pragma once

#include <cstdint>
#include <string>

namespace qelwin {

using LibraryHandle = void*;

// Windows numbers of the two loader failures.
constexpr uint32_t kErrorModuleNotFound = 126; // ERROR_MOD_NOT_FOUND
constexpr uint32_t kErrorProcNotFound = 127;   // ERROR_PROC_NOT_FOUND

// dlopen with RTLD_NOW | RTLD_LOCAL; the name is used as given (a name
// without a slash goes through the loader's search path). Null on failure,
// with the last error set to kErrorModuleNotFound.
LibraryHandle LoadLibraryFile(const std::string& fileName);

// The address of an exported symbol, or null with the last error set to
// kErrorProcNotFound. A found symbol leaves the last error unchanged.
void* LibrarySymbol(LibraryHandle library, const char* name);

// Releases a handle from LoadLibraryFile; null is ignored.
void FreeLibraryFile(LibraryHandle library);

// The loader's text for the last failure of this thread (empty when none).
std::string LibraryLoaderErrorText();

} // namespace qelwin
