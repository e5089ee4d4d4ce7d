// A host of libQelSigner.so with a CryptoAPI of its own (our stand-in,
// linked in) that signs with a card key silently, as a host on Windows does:
// it opens the key's container on the card provider and sets the PIN there,
// which logs the card's user in for the process while its context lives, and
// the module's own provider contexts on that card then need no PIN. The
// module reaches the card first (its current provider is made the card's,
// then the default one again, so its copy of the provider loads and leaves
// the card's module while the host's context is open).
//
// argv: the module, the folder of the outputs, the file of the signature
// certificate's base64, the card key's container, the PIN. Writes
// "buffer.b64" (an attached signature of a text), "detached.p7s" and
// "attached.p7s" of "document.txt" in the folder. Ends its context, but not
// the module's engine (no QelSign_UnInitialize), as many hosts do. Exit 0
// when every step went as expected; otherwise the number of the failed step,
// with a line on standard error.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"

namespace {

using NoArguments = int32_t (*)();
using SetInt = int32_t (*)(int32_t);
using SetText = int32_t (*)(const char*);
using Sign = int32_t (*)(const char*, int32_t, const char*, const char*, char*, int32_t*);
using SignFile = int32_t (*)(const char*, const char*, const char*, int32_t, int32_t, int32_t, const char*);

constexpr uint32_t kWrongPin = 0x8010002Au; // SCARD_E_INVALID_CHV

int Fail(int step, const std::string& what, long value) {
    std::fprintf(stderr, "step %d: %s (%ld, 0x%lx)\n", step, what.c_str(), value, static_cast<unsigned long>(value));
    return step;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6)
        return Fail(1, "arguments", argc);
    const std::string folder = argv[2];
    const std::string certificate = ReadText(argv[3]);
    const char* container = argv[4];
    const char* pin = argv[5];
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return Fail(2, dlerror(), 0);
    const auto initialize = reinterpret_cast<NoArguments>(dlsym(module, "QelSign_Initialize"));
    const auto language = reinterpret_cast<SetInt>(dlsym(module, "QelSign_SetCfgLanguageNumber"));
    const auto flags = reinterpret_cast<SetInt>(dlsym(module, "QelSign_SetCryptFlags"));
    const auto setCsp = reinterpret_cast<SetText>(dlsym(module, "QelSign_SetCurrentCSP"));
    const auto sign = reinterpret_cast<Sign>(dlsym(module, "QelSign_Sign"));
    const auto signFile = reinterpret_cast<SignFile>(dlsym(module, "QelSign_SignFile"));
    if (initialize == nullptr || language == nullptr || flags == nullptr || setCsp == nullptr || sign == nullptr ||
        signFile == nullptr)
        return Fail(3, "a function is missing", 0);
    // English texts; signing time, no dialog.
    if (const int32_t code = initialize())
        return Fail(4, "QelSign_Initialize", code);
    if (language(2) != 0 || flags(0x18) != 0)
        return Fail(5, "settings", 0);
    // The module's provider on the card first.
    if (const int32_t code = setCsp("TarnelCSP"))
        return Fail(6, "QelSign_SetCurrentCSP(TarnelCSP)", code);

    // The host's context on the key's container: the PIN set logs the card's
    // user in.
    qelwin::HCRYPTPROV provider = 0;
    if (!qelwin::CryptAcquireContextA(&provider, container, "TarnelCSP", qelwin::PROV_RSA_FULL, qelwin::CRYPT_SILENT))
        return Fail(7, "CryptAcquireContext", static_cast<long>(qelwin::GetLastError()));
    if (!qelwin::CryptSetProvParam(provider, qelwin::PP_SIGNATURE_PIN, reinterpret_cast<const qelwin::BYTE*>(pin), 0))
        return Fail(9, "CryptSetProvParam(PP_SIGNATURE_PIN)", static_cast<long>(qelwin::GetLastError()));

    // The module leaves the card: its copy of the provider lets the card's
    // module go, which must not end the host's login.
    if (const int32_t code = setCsp("Microsoft Strong Cryptographic Provider"))
        return Fail(10, "QelSign_SetCurrentCSP(Strong)", code);

    std::vector<char> text(64 * 1024);
    int32_t size = static_cast<int32_t>(text.size());
    if (const int32_t code = sign("Signed on the card without a word.", 1, nullptr, nullptr, text.data(), &size))
        return Fail(11, "QelSign_Sign", code);
    std::ofstream(folder + "/buffer.b64", std::ios::binary) << text.data();
    const std::string document = folder + "/document.txt";
    for (const int32_t internal : {0, 1}) {
        const std::string out = folder + (internal != 0 ? "/attached.p7s" : "/detached.p7s");
        if (const int32_t code = signFile(document.c_str(), out.c_str(), certificate.c_str(), internal, 1, 0, nullptr))
            return Fail(12 + internal, "QelSign_SignFile", code);
    }
    // The host's work with the card is done; the module's engine is left.
    qelwin::CryptReleaseContext(provider, 0);
    // With the card's user logged out, a wrong PIN is refused when it is set.
    if (!qelwin::CryptAcquireContextA(&provider, container, "TarnelCSP", qelwin::PROV_RSA_FULL, qelwin::CRYPT_SILENT))
        return Fail(14, "CryptAcquireContext", static_cast<long>(qelwin::GetLastError()));
    if (qelwin::CryptSetProvParam(provider, qelwin::PP_SIGNATURE_PIN, reinterpret_cast<const qelwin::BYTE*>("000000"),
                                  0) ||
        qelwin::GetLastError() != kWrongPin)
        return Fail(8, "a wrong PIN was not refused", static_cast<long>(qelwin::GetLastError()));
    qelwin::CryptReleaseContext(provider, 0);
    return 0;
}
