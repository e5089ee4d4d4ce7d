// libFuzzer target over what the maker's card supplies as text: the first
// byte chooses a container's creation time (DDMMYYYYhhmmss) or a
// certificate request (PEM) whose RSA modulus is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "certmgr/Exceptions.h"
#include "certmgr/extensions/starcos/ContainerUtils.h"
#include "certmgr/extensions/starcos/RequestModulus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    using namespace QelCertMgrc::Extensions::Starcos;
    try {
        if (data[0] & 1) {
            // The record's field: its bytes up to the first zero.
            const std::string digits(reinterpret_cast<const char*>(data + 1), size - 1);
            ContainerUtils::LocalTimeOf(digits.c_str());
        } else {
            RequestModulus(qelstd::QelArray<unsigned char>(data + 1, data + size));
        }
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
