#include "pdfcore/RuntimeTypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace QelPDFCoreLib {

std::string RuntimeTypeNameA(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return std::string("class ") + ((status == 0 && demangled) ? demangled.get() : type.name());
}

std::wstring RuntimeTypeName(const std::type_info& type)
{
    std::string narrow = RuntimeTypeNameA(type);
    return std::wstring(narrow.begin(), narrow.end()); // type names are ASCII
}

} // namespace QelPDFCoreLib
