// Feeds arbitrary card answers to the secure-messaging unwrapper of a session
// with fixed keys: every input must end in a plain answer or a refusal.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/QelException.h"
#include "core/AES.h"
#include "core/CMAC.h"
#include "core/SecureMessagingProvider.h"

using namespace Tarnel::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> kEnc(16, 0x11);
    static const std::vector<uint8_t> kMac(16, 0x22);
    AES macCipher(AES::ModeCBC, kMac);
    SecureMessagingProvider provider(new AES(AES::ModeCBC, kEnc), new CMAC(macCipher), std::vector<uint8_t>(16, 0));
    try {
        provider.UnwrapResponse(data, size);
    } catch (const qelstd::QelException&) {
    }
    // A session whose counter has moved: the MAC check sees another counter.
    try {
        const uint8_t command[] = {0x00, 0xB0, 0x00, 0x00, 0x00};
        provider.WrapCommand(command, sizeof(command));
        provider.UnwrapResponse(data, size);
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
