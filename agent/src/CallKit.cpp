#include "agent/CallKit.h"

#include <cctype>
#include <dlfcn.h>
#include <link.h>
#include <memory>

namespace QelREVOduroruVodu {
namespace {

constexpr size_t kMaxParameters = 64;

ffi_type* TypeOfFormat(char code)
{
    switch (std::tolower(static_cast<unsigned char>(code))) {
    case 'c': return &ffi_type_schar;
    case 's': return &ffi_type_sshort;
    case 'i': return &ffi_type_sint;
    case 'l': return &ffi_type_slong;
    case 'e': return &ffi_type_sint64;
    case 'f': return &ffi_type_float;
    case 'd': return &ffi_type_double;
    case 'p': return &ffi_type_pointer;
    case '2': return &ffi_type_uint16;
    case '4': return &ffi_type_uint32;
    case '8': return &ffi_type_uint64;
    default: return nullptr;
    }
}

} // namespace

void* CallKit::LoadLibrary(const std::string& path)
{
    if (path.empty() || path[0] != '/') {
        m_lastError = "not an absolute path: '" + path + "'";
        return nullptr;
    }
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* text = ::dlerror();
        m_lastError = text ? text : "the library could not be loaded";
    }
    return library;
}

bool CallKit::DeleteLibrary(void* library)
{
    if (library && ::dlclose(library) != 0) {
        const char* text = ::dlerror();
        m_lastError = text ? text : "the library could not be unloaded";
        return false;
    }
    return true;
}

void* CallKit::EntryPoint(void* library, const std::string& name)
{
    if (!library) {
        m_lastError = "no library";
        return nullptr;
    }
    ::dlerror();
    void* entry = ::dlsym(library, name.c_str());
    if (!entry) {
        const char* text = ::dlerror();
        m_lastError = text ? text : "the entry point is null";
        return nullptr;
    }
    // The search of a handle goes on into the library's dependencies: only
    // a symbol that the library itself defines is one of its entry points.
    link_map* own = nullptr;
    link_map* defining = nullptr;
    Dl_info info;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 ||
        ::dladdr1(entry, &info, reinterpret_cast<void**>(&defining), RTLD_DL_LINKMAP) == 0 || !own ||
        defining != own) {
        m_lastError = "'" + name + "' is not an export of the library itself";
        return nullptr;
    }
    return entry;
}

CallKit::Function* CallKit::CreateFunction(const std::string& returnFormat, const std::string& parameterFormat)
{
    auto function = std::make_unique<Function>();
    if (returnFormat.empty()) {
        function->returnType = &ffi_type_void;
    } else if (returnFormat.size() != 1 || !(function->returnType = TypeOfFormat(returnFormat[0]))) {
        m_lastError = "The return value format was not recognized";
        return nullptr;
    }
    if (parameterFormat.size() > kMaxParameters) {
        m_lastError = "Too many parameters";
        return nullptr;
    }
    for (char code : parameterFormat) {
        ffi_type* type = TypeOfFormat(code);
        if (!type) {
            m_lastError = "The parameter format was not recognized";
            return nullptr;
        }
        function->parameterTypes.push_back(type);
    }
    if (ffi_prep_cif(&function->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(function->parameterTypes.size()),
                     function->returnType, function->parameterTypes.data()) != FFI_OK) {
        m_lastError = "The call interface could not be prepared";
        return nullptr;
    }
    return function.release();
}

bool CallKit::DeleteFunction(Function* function)
{
    delete function;
    return true;
}

bool CallKit::Invoke(Function* function, void* entry, void* returnValue, void** parameters)
{
    if (!function || !entry) {
        m_lastError = "no function or entry point";
        return false;
    }
    if (!function->parameterTypes.empty() && !parameters) {
        m_lastError = "no parameter values";
        return false;
    }
    ffi_arg ignored = 0;
    ffi_call(&function->cif, FFI_FN(entry), returnValue ? returnValue : &ignored, parameters);
    return true;
}

} // namespace QelREVOduroruVodu
