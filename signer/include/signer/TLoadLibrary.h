// One library loaded at run time, with entry points resolved on first use.
#pragma once

#include <string>

class TLoadLibrary {
public:
    TLoadLibrary() = default;
    virtual ~TLoadLibrary() { Free(); }
    TLoadLibrary(const TLoadLibrary&) = delete;
    TLoadLibrary& operator=(const TLoadLibrary&) = delete;

    // Loads the library when none is held; true when one is held afterwards.
    virtual bool LoadW(const std::u16string& fileName);
    virtual bool Load(const std::string& fileName);
    virtual void Free();
    // `current` when not null; else the entry's address, or null.
    virtual void* GetProc(const char* name, void* current);
    bool IsLoaded() const { return module_ != nullptr; }

private:
    void* module_ = nullptr;
};

// Hook points around the engine's signing operations; they do nothing.
class TMalwareProtection {
public:
    virtual ~TMalwareProtection() = default;
    static void Begin() {}
    static void Check(uint32_t, const void*) {}
    static void End() {}
};

// The name and version of the authority's installed card software: from the
// installer database by its upgrade code, else from its uninstall key.
class TMSInstallService {
public:
    virtual ~TMSInstallService() = default;
    static std::string GetProductName();
    static std::string GetProductVersion();
};
