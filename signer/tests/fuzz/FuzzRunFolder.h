// The folder of one fuzz run: the registry, the certificate stores and the
// key containers of the engine live there (the environment points at it),
// and it is removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>

inline const std::filesystem::path& FuzzRunFolder() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/qel-signer-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "QEL_PROGRAMDATA"})
            setenv(variable, name, 1);
        return std::filesystem::path(name);
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzRunFolder(), ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}
