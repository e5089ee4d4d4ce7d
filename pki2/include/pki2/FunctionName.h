// The qualified name of a function ("QelPKI2Lib::JsonApi::CreateKey") as
// the library's trace scopes log it, taken from the compiler's signature
// text (__PRETTY_FUNCTION__): without the return type, the parameters, the
// qualifiers and anonymous namespaces; a lambda's is its function's. Held
// in the object itself, so that a trace site that is switched off costs no
// allocation.
#pragma once

#include "pki2/Export.h"

namespace QelPKI2Lib {
namespace Log {

class QELPKI2_EXPORT FunctionName {
public:
    explicit FunctionName(const char* signature) noexcept;
    const char* c_str() const { return m_name; }

private:
    char m_name[256];
};

} // namespace Log
} // namespace QelPKI2Lib
