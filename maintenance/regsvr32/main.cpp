// regsvr32: registers a COM server the maintenance program copied into the
// system folder. "regsvr32 /s <library>" loads the library and calls its
// DllRegisterServer; the exit code tells what failed: 3 the library cannot
// be loaded, 4 it has no DllRegisterServer, 5 the call failed (its HRESULT
// is printed without /s), 1 the command line is wrong.
#include <platform/DynamicLibraryLoader.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using RegisterServer = int32_t (*)();

} // namespace

int main(int argc, char** argv)
{
    bool silent = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        // Switches are one letter after a slash; a library's path is
        // absolute, so it starts with one too.
        const bool isSwitch = argv[i][0] == '/' && argv[i][1] != '\0' && argv[i][2] == '\0';
        if (isSwitch && std::strcmp(argv[i], "/s") == 0)
            silent = true;
        else if (isSwitch || !library.empty())
            return 1;
        else
            library = argv[i];
    }
    if (library.empty())
        return 1;
    qelwin::LibraryHandle handle = qelwin::LoadLibraryFile(library);
    if (handle == nullptr) {
        if (!silent)
            std::fprintf(stderr, "%s: %s\n", library.c_str(), qelwin::LibraryLoaderErrorText().c_str());
        return 3;
    }
    auto* entry = reinterpret_cast<RegisterServer>(qelwin::LibrarySymbol(handle, "DllRegisterServer"));
    if (entry == nullptr) {
        if (!silent)
            std::fprintf(stderr, "%s: no DllRegisterServer\n", library.c_str());
        qelwin::FreeLibraryFile(handle);
        return 4;
    }
    const int32_t result = entry();
    qelwin::FreeLibraryFile(handle);
    if (result < 0) {
        if (!silent)
            std::fprintf(stderr, "%s: DllRegisterServer failed with 0x%08x\n", library.c_str(),
                         static_cast<unsigned>(result));
        return 5;
    }
    return 0;
}
