// Codes never stay behind in freed memory: a program of its own, whose
// global operator delete searches every block given back for the watched
// code first.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/AES.h"
#include "core/CMAC.h"
#include "core/SecureMessagingProvider.h"
#include "testsupport/FreedMemoryWatch.h"
#include "testsupport/Hex.h"

using namespace Tarnel::Core;
using TestSupport::FreedMemoryWatch;
using TestSupport::Hex;

// VERIFY with a PIN, CHANGE REFERENCE DATA with old and new PIN, RESET
// RETRY COUNTER with PUK and new PIN, short and extended: the secured
// commands carry them only encrypted, and no plain copy is left in memory
// given back.
TEST(FreedMemory, SecureMessagingLeavesNoCodeBehind)
{
    const std::vector<uint8_t> pin = Hex("3938373635343332");
    struct Case {
        const char* name;
        std::vector<uint8_t> command;
    };
    const Case cases[] = {
        {"verify", Hex("00200081 08 3938373635343332")},
        {"change", Hex("00240081 10 3938373635343332 3131313131313131")},
        {"reset with PUK", Hex("002C0081 10 3938373635343332 3232323232323232")},
        {"extended", Hex("00200081 000008 3938373635343332")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AES mac(AES::ModeCBC, Hex("F0E0D0C0B0A090807060504030201000"));
        SecureMessagingProvider provider(new AES(AES::ModeCBC, Hex("000102030405060708090A0B0C0D0E0F")),
                                         new CMAC(mac), Hex("00000000000000000000000000000010"));
        std::vector<uint8_t> secured;
        {
            FreedMemoryWatch watch(pin);
            secured = provider.WrapCommand(c.command.data(), c.command.size());
            EXPECT_EQ(watch.LeftBehind(), 0) << "a plain copy of the code in freed memory";
        }
        EXPECT_EQ(std::search(secured.begin(), secured.end(), pin.begin(), pin.end()), secured.end());
    }
}
