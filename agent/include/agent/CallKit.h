// The dynamic-call kit: libraries loaded by absolute path, their entry
// points, and function objects over libffi built from format texts.
#pragma once

#include <ffi.h>

#include <string>
#include <vector>

namespace QelREVOduroruVodu {

class CallKit {
public:
    // A function object: the call interface of one return and parameter format.
    struct Function {
        ffi_cif cif;
        ffi_type* returnType = nullptr;
        std::vector<ffi_type*> parameterTypes;
    };

    CallKit() = default;
    CallKit(const CallKit&) = delete;
    CallKit& operator=(const CallKit&) = delete;

    // Text of the last failure.
    const std::string& LastError() const { return m_lastError; }

    // Only an absolute path is loaded; the search path is never used.
    void* LoadLibrary(const std::string& path);
    bool DeleteLibrary(void* library);
    // Only a symbol that the library itself defines, not one of its dependencies'.
    void* EntryPoint(void* library, const std::string& name);

    // One character per value: c s i l e f d p 2 4 8 (capitals too); an empty
    // return format is void.
    Function* CreateFunction(const std::string& returnFormat, const std::string& parameterFormat);
    bool DeleteFunction(Function* function);
    bool Invoke(Function* function, void* entry, void* returnValue, void** parameters);

private:
    std::string m_lastError;
};

// The bytes a return buffer needs at least: libffi widens small integer
// results to a full register.
constexpr size_t kReturnSlotBytes = sizeof(ffi_arg);

} // namespace QelREVOduroruVodu
