// Test helper: holds a session on the token of a reader and works with the
// card while another program does: each round logs the user in (the card
// verifies the PIN inside a transaction of this process), checks that the
// token is still the one it opened, and logs out again; the rounds go on
// until the stop file exists.
//   pkcs11-session-holder <reader name> <stop file> <user PIN>
// Prints "started" after the first round, then "ok <rounds>" and exits 0,
// or says what went wrong and exits 1.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ModuleUnderTest.h"

using p11test::Field;

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string reader = argv[1];
    const std::string stopFile = argv[2];
    std::string pin = argv[3];
    p11test::Module module;
    const std::string error = module.Load();
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    CK_FUNCTION_LIST_PTR f = module.f;
    CK_ULONG count = 0;
    if (f->C_Initialize(nullptr) != CKR_OK || f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK)
        return 1;
    std::vector<CK_SLOT_ID> slots(count);
    f->C_GetSlotList(CK_TRUE, slots.data(), &count);
    CK_SLOT_ID slot = 0;
    for (CK_SLOT_ID candidate : slots) {
        CK_SLOT_INFO info;
        if (f->C_GetSlotInfo(candidate, &info) == CKR_OK && Field(info.slotDescription) == reader)
            slot = candidate;
    }
    CK_TOKEN_INFO first;
    CK_SESSION_HANDLE session = 0;
    if (slot == 0 || f->C_GetTokenInfo(slot, &first) != CKR_OK ||
        f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) {
        std::fprintf(stderr, "no token in %s\n", reader.c_str());
        return 1;
    }
    long rounds = 0;
    for (long i = 0; rounds == 0 || access(stopFile.c_str(), F_OK) != 0; ++i) {
        CK_RV rv = f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(&pin[0]), pin.size());
        if (rv != CKR_OK) {
            std::fprintf(stderr, "round %ld: login 0x%lX\n", i, rv);
            return 1;
        }
        CK_TOKEN_INFO token;
        CK_SESSION_INFO info;
        rv = f->C_GetTokenInfo(slot, &token);
        if (rv != CKR_OK || Field(token.serialNumber) != Field(first.serialNumber)) {
            std::fprintf(stderr, "round %ld: token info 0x%lX, serial '%s'\n", i, rv, Field(token.serialNumber).c_str());
            return 1;
        }
        rv = f->C_GetSessionInfo(session, &info);
        if (rv != CKR_OK || info.slotID != slot || info.state != CKS_RO_USER_FUNCTIONS) {
            std::fprintf(stderr, "round %ld: session info 0x%lX\n", i, rv);
            return 1;
        }
        rv = f->C_Logout(session);
        if (rv != CKR_OK) {
            std::fprintf(stderr, "round %ld: logout 0x%lX\n", i, rv);
            return 1;
        }
        if (++rounds == 1) {
            std::printf("started\n");
            std::fflush(stdout);
        }
        // As an application between two uses of the card: back-to-back
        // transactions would starve the other program of the card, whose
        // calls give up after the connect time-out.
        usleep(50 * 1000);
    }
    f->C_CloseSession(session);
    f->C_Finalize(nullptr);
    std::printf("ok %ld\n", rounds);
    return 0;
}
