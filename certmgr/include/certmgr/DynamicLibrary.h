// One loaded module file: its name, its handle and the last error of the
// last symbol lookup.
#pragma once

#include <cstdint>
#include <string>

namespace QelCertMgrc {

class DynamicLibrary {
public:
    // Loads the file; FileOpenFailed (code: the system error) when it
    // cannot be loaded.
    explicit DynamicLibrary(const std::wstring& fileName);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // A symbol that must exist: FuncLoadFailed (code: the last error) when
    // it does not.
    void* GetFunction(const char* name);
    // An optional symbol: null when absent; never throws.
    void* FindFunction(const char* name);

    // The file stays loaded when this object goes (at the process's end,
    // when the module's own clean-up may have run already).
    void KeepLoaded() { keepLoaded_ = true; }

    const std::wstring& GetFileName() const { return fileName_; }
    uint32_t GetLastError() const { return lastError_; }

private:
    std::wstring fileName_;
    void* handle_;
    uint32_t lastError_ = 0;
    bool keepLoaded_ = false;
};

} // namespace QelCertMgrc
