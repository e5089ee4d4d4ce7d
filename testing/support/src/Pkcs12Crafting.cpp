#include "testsupport/Pkcs12Crafting.h"

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

namespace TestSupport {

namespace {

constexpr long kCheapIterations = 2048;
constexpr long kCheapScryptN = 16384;

using Bags = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), void (*)(STACK_OF(PKCS12_SAFEBAG)*)>;
void FreeBags(STACK_OF(PKCS12_SAFEBAG)* bags) { sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free); }
void FreeSafes(STACK_OF(PKCS7)* safes) { sk_PKCS7_pop_free(safes, PKCS7_free); }

X509_ALGOR* Pbkdf2(long iterations)
{
    return Pbkdf2Algorithm(iterations, NID_hmacWithSHA256);
}

bool RaiseScrypt(X509_ALGOR* algorithm, const Pkcs12Claims& claims)
{
    return SetScrypt(algorithm, claims.scryptN, claims.scryptR, claims.scryptP);
}

} // namespace

X509_ALGOR* Pbkdf2Algorithm(long iterations, int prf)
{
    return PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), static_cast<int>(iterations), nullptr, 0, nullptr, prf);
}

bool Raise(X509_ALGOR* made, X509_ALGOR* claimed)
{
    const bool copied = claimed && X509_ALGOR_copy(made, claimed) == 1;
    X509_ALGOR_free(claimed);
    return copied;
}

bool SetScrypt(X509_ALGOR* algorithm, int64_t n, int64_t r, int64_t p)
{
    std::unique_ptr<PBE2PARAM, decltype(&PBE2PARAM_free)> pbes2(
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter)),
        PBE2PARAM_free);
    if (!pbes2 || !pbes2->keyfunc)
        return false;
    std::unique_ptr<SCRYPT_PARAMS, decltype(&SCRYPT_PARAMS_free)> scrypt(
        static_cast<SCRYPT_PARAMS*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(SCRYPT_PARAMS), pbes2->keyfunc->parameter)),
        SCRYPT_PARAMS_free);
    return scrypt && ASN1_INTEGER_set_int64(scrypt->costParameter, n) == 1 &&
           ASN1_INTEGER_set_int64(scrypt->blockSize, r) == 1 &&
           ASN1_INTEGER_set_int64(scrypt->parallelizationParameter, p) == 1 &&
           ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(SCRYPT_PARAMS), scrypt.get(), &pbes2->keyfunc->parameter) &&
           ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBE2PARAM), pbes2.get(), &algorithm->parameter);
}

namespace {

PKCS12_SAFEBAG* KeyBag(EVP_PKEY* key, const std::string& password, const Pkcs12Claims& claims)
{
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (!info)
        return nullptr;
    const bool scrypt = claims.scryptN != 0;
    const bool cheap = scrypt ? claims.scryptN <= kCheapScryptN && claims.scryptP == 1 && claims.scryptR <= 8
                              : claims.keyIterations <= kCheapIterations;
    X509_ALGOR* made = scrypt ? PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                                      cheap ? claims.scryptN : 1024, cheap ? claims.scryptR : 8,
                                                      cheap ? claims.scryptP : 1)
                              : Pbkdf2(cheap ? claims.keyIterations : kCheapIterations);
    X509_SIG* sig = made ? PKCS8_set0_pbe(password.c_str(), -1, info, made) : nullptr;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (!sig) {
        X509_ALGOR_free(made);
        return nullptr;
    }
    if (!cheap) {
        X509_ALGOR* algorithm = nullptr;
        X509_SIG_getm(sig, &algorithm, nullptr);
        if (!(scrypt ? RaiseScrypt(algorithm, claims) : Raise(algorithm, Pbkdf2(claims.keyIterations)))) {
            X509_SIG_free(sig);
            return nullptr;
        }
    }
    PKCS12_SAFEBAG* bag = PKCS12_SAFEBAG_create0_pkcs8(sig);
    if (!bag)
        X509_SIG_free(sig);
    return bag;
}

// An encrypted part holding the bags, claiming `iterations`.
PKCS7* EncryptedPart(STACK_OF(PKCS12_SAFEBAG)* bags, const std::string& password, long iterations)
{
    const bool cheap = iterations <= kCheapIterations;
    PKCS7* part = PKCS12_pack_p7encdata(NID_aes_256_cbc, password.c_str(), -1, nullptr, 0,
                                        static_cast<int>(cheap ? iterations : kCheapIterations), bags);
    if (part && !cheap && !Raise(part->d.encrypted->enc_data->algorithm, Pbkdf2(iterations))) {
        PKCS7_free(part);
        return nullptr;
    }
    return part;
}

bool Push(STACK_OF(PKCS12_SAFEBAG)* bags, PKCS12_SAFEBAG* bag)
{
    if (bag && sk_PKCS12_SAFEBAG_push(bags, bag) > 0)
        return true;
    PKCS12_SAFEBAG_free(bag);
    return false;
}

bool PushPart(STACK_OF(PKCS7)* safes, PKCS7* part)
{
    if (part && sk_PKCS7_push(safes, part) > 0)
        return true;
    PKCS7_free(part);
    return false;
}

std::unique_ptr<PKCS12, decltype(&PKCS12_free)> Craft(EVP_PKEY* key, X509* certificate, const std::string& password,
                                                      const Pkcs12Claims& claims)
{
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> none(nullptr, PKCS12_free);
    std::unique_ptr<STACK_OF(PKCS7), void (*)(STACK_OF(PKCS7)*)> safes(sk_PKCS7_new_null(), FreeSafes);
    Bags plain(sk_PKCS12_SAFEBAG_new_null(), FreeBags);
    if (!safes || !plain)
        return none;
    const bool keyInPart = claims.keyInFirstPart && !claims.certificateParts.empty();
    if (!keyInPart && !Push(plain.get(), KeyBag(key, password, claims)))
        return none;
    if (claims.certificateParts.empty() && !Push(plain.get(), PKCS12_SAFEBAG_create_cert(certificate)))
        return none;
    if (!PushPart(safes.get(), PKCS12_pack_p7data(plain.get())))
        return none;
    for (size_t i = 0; i < claims.certificateParts.size(); ++i) {
        Bags bags(sk_PKCS12_SAFEBAG_new_null(), FreeBags);
        if (!bags || !Push(bags.get(), PKCS12_SAFEBAG_create_cert(certificate)) ||
            (i == 0 && keyInPart && !Push(bags.get(), KeyBag(key, password, claims))) ||
            !PushPart(safes.get(), EncryptedPart(bags.get(), password, claims.certificateParts[i])))
            return none;
    }
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> file(PKCS12_init(NID_pkcs7_data), PKCS12_free);
    if (!file || PKCS12_pack_authsafes(file.get(), safes.get()) != 1 ||
        PKCS12_set_mac(file.get(), password.c_str(), -1, nullptr, 0, kCheapIterations, nullptr) != 1)
        return none;
    if (claims.macIterations != kCheapIterations) {
        const ASN1_INTEGER* iterations = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, file.get());
        if (!iterations || ASN1_INTEGER_set_int64(const_cast<ASN1_INTEGER*>(iterations), claims.macIterations) != 1)
            return none;
    }
    return file;
}

} // namespace

std::vector<uint8_t> CraftPkcs12(EVP_PKEY* key, X509* certificate, const std::string& password,
                                 const Pkcs12Claims& claims)
{
    const auto file = Craft(key, certificate, password, claims);
    unsigned char* der = nullptr;
    const int length = file ? i2d_PKCS12(file.get(), &der) : 0;
    std::vector<uint8_t> bytes;
    if (length > 0)
        bytes.assign(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

} // namespace TestSupport
