// The shared objects already loaded into this process (EnumProcessModules,
// GetModuleFileName and a second LoadLibrary of a loaded module over the
// dynamic loader's list).
#pragma once

#include <string>
#include <vector>

#include "platform/DynamicLibraryLoader.h"

namespace qelwin {

// Full paths of the loaded shared objects in the loader's order; the
// program itself and objects without a path (the vDSO) are left out.
std::vector<std::string> LoadedModulePaths();

// The path of the authority's minidriver among the loaded shared objects:
// the first whose path holds its file name ("QelTarnelMinidriver", then
// perhaps "d" and "_64", any one character and "so"); empty when none.
std::string LoadedMinidriverPath();

// One more reference to a module that is loaded already: never loads
// anything. Null, with the last error set to kErrorModuleNotFound, when no
// module of that path is loaded. Released with FreeLibraryFile.
LibraryHandle ReferenceLoadedLibrary(const std::string& path);

} // namespace qelwin
