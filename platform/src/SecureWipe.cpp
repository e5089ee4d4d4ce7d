#include "platform/SecureWipe.h"

#include <string.h>

namespace qelwin {

void SecureWipe(void* data, size_t size)
{
    if (data && size > 0)
        explicit_bzero(data, size);
}

} // namespace qelwin
