// Where the running shared library or program lives (dladdr).
#pragma once

#include <string>

namespace qelwin {

// Full path of the module (shared library or executable) that contains
// `address`; empty when it cannot be found.
std::string ModulePathOf(const void* address);

// Folder of that module, without a trailing slash; empty when unknown.
std::string ModuleDirectoryOf(const void* address);

} // namespace qelwin
