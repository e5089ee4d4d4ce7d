// The private key of a card CSP's key as OpenSSL's EVP_PKEY: its public
// numbers, with the private operations (PKCS#1 v1.5 deciphering and
// signing) done on the token.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include <atomic>
#include <cstring>

#include "CryptoApiCardCsp.h"
#include "platform/LastError.h"
#include "platform/SecureWipe.h"

namespace qelwin {
namespace cardkey {
namespace {

struct Link {
    std::shared_ptr<CardToken> token;
    std::string container;
    DWORD keySpec;
    std::atomic<uint32_t> failure{0}; // the last refused operation's code
};

void FreeLink(void*, void* link, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<Link*>(link); }

int LinkIndex() {
    static const int index = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, &FreeLink);
    return index;
}

int OnToken(CardOperation operation, int size, const unsigned char* from, unsigned char* to, RSA* rsa,
            int padding) {
    auto* link = static_cast<Link*>(RSA_get_ex_data(rsa, LinkIndex()));
    if (link == nullptr || padding != RSA_PKCS1_PADDING || size < 0)
        return -1;
    std::vector<uint8_t> out;
    const uint32_t code = CardPrivateOperation(*link->token, link->container, link->keySpec, operation, from,
                                               static_cast<size_t>(size), out);
    if (code != 0 || out.size() > static_cast<size_t>(RSA_size(rsa))) {
        link->failure.store(code != 0 ? code : 0x80090005u /* NTE_BAD_DATA */);
        SetLastError(link->failure.load());
        SecureWipe(out.data(), out.size());
        return -1;
    }
    std::memcpy(to, out.data(), out.size());
    SecureWipe(out.data(), out.size());
    return static_cast<int>(out.size());
}

// OpenSSL calls these: nothing may be thrown through it.
int Decipher(int size, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
    try {
        return OnToken(CardOperation::Decipher, size, from, to, rsa, padding);
    } catch (...) {
        return -1;
    }
}

int Sign(int size, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
    try {
        return OnToken(CardOperation::Sign, size, from, to, rsa, padding);
    } catch (...) {
        return -1;
    }
}

const RSA_METHOD* Method() {
    static RSA_METHOD* method = [] {
        RSA_METHOD* made = RSA_meth_dup(RSA_PKCS1_OpenSSL());
        if (made != nullptr) {
            RSA_meth_set1_name(made, "card CSP key");
            RSA_meth_set_priv_dec(made, &Decipher);
            RSA_meth_set_priv_enc(made, &Sign);
        }
        return made;
    }();
    return method;
}

} // namespace
} // namespace cardkey

EVP_PKEY* CardPrivateKey(const KeyObject& key) {
    using namespace cardkey;
    if (!key.card || !key.key || Method() == nullptr)
        return nullptr;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    RSA* rsa = RSA_new();
    EVP_PKEY* made = EVP_PKEY_new();
    bool ok = rsa != nullptr && made != nullptr &&
              EVP_PKEY_get_bn_param(key.key.get(), OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
              EVP_PKEY_get_bn_param(key.key.get(), OSSL_PKEY_PARAM_RSA_E, &e) == 1 &&
              RSA_set_method(rsa, Method()) == 1 && RSA_set0_key(rsa, n, e, nullptr) == 1;
    if (ok) {
        n = e = nullptr;
        auto* link = new Link{key.card, key.container, CardKeySpec(key), {}};
        ok = RSA_set_ex_data(rsa, LinkIndex(), link) == 1;
        if (!ok)
            delete link;
    }
    ok = ok && EVP_PKEY_assign_RSA(made, rsa) == 1;
    if (!ok) {
        BN_free(n);
        BN_free(e);
        RSA_free(rsa);
        EVP_PKEY_free(made);
        return nullptr;
    }
    return made;
}

uint32_t CardKeyFailure(const EVP_PKEY* key) {
    using namespace cardkey;
    const RSA* rsa = key != nullptr ? EVP_PKEY_get0_RSA(key) : nullptr;
    const auto* link = rsa != nullptr ? static_cast<const Link*>(RSA_get_ex_data(rsa, LinkIndex())) : nullptr;
    return link != nullptr ? link->failure.load() : 0;
}

} // namespace qelwin
