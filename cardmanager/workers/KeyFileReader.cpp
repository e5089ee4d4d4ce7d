// A PEM RSA key is read into the older form of OpenSSL's keys, as the
// worker imports it.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "workers/KeyFileReader.h"

#include "common/QelX509Ext.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace KeyFileReader {

namespace {

// An ASN.1 integer within the bound (a negative or unreadable one is not).
bool withinBound(const ASN1_INTEGER* count)
{
    if (!count)
        return true;
    int64_t value = 0;
    return ASN1_INTEGER_get_int64(&value, count) == 1 && value >= 0 && value <= kMaxPfxIterations;
}

// The iteration count of a password-based encryption's algorithm (PKCS#12
// PBE or PBES2 with PBKDF2); true for other algorithms, which derive
// nothing by iterations.
bool algorithmWithinBound(const X509_ALGOR* algorithm)
{
    if (!algorithm)
        return true;
    const ASN1_OBJECT* object = nullptr;
    int parameterType = 0;
    const void* parameter = nullptr;
    X509_ALGOR_get0(&object, &parameterType, &parameter, algorithm);
    if (parameterType != V_ASN1_SEQUENCE)
        return true;
    const auto* sequence = static_cast<const ASN1_STRING*>(parameter);
    const int nid = OBJ_obj2nid(object);
    if (nid == NID_pbes2) {
        std::unique_ptr<PBE2PARAM, decltype(&PBE2PARAM_free)> pbes2(
            static_cast<PBE2PARAM*>(ASN1_item_unpack(sequence, ASN1_ITEM_rptr(PBE2PARAM))), PBE2PARAM_free);
        if (!pbes2)
            return true;
        const X509_ALGOR* kdf = pbes2->keyfunc;
        if (!kdf || OBJ_obj2nid(kdf->algorithm) != NID_id_pbkdf2 || !kdf->parameter ||
            kdf->parameter->type != V_ASN1_SEQUENCE)
            return true;
        std::unique_ptr<PBKDF2PARAM, decltype(&PBKDF2PARAM_free)> pbkdf2(
            static_cast<PBKDF2PARAM*>(ASN1_item_unpack(kdf->parameter->value.sequence, ASN1_ITEM_rptr(PBKDF2PARAM))),
            PBKDF2PARAM_free);
        return !pbkdf2 || withinBound(pbkdf2->iter);
    }
    std::unique_ptr<PBEPARAM, decltype(&PBEPARAM_free)> pbe(
        static_cast<PBEPARAM*>(ASN1_item_unpack(sequence, ASN1_ITEM_rptr(PBEPARAM))), PBEPARAM_free);
    return !pbe || withinBound(pbe->iter);
}

bool bagsWithinBound(const STACK_OF(PKCS12_SAFEBAG)* bags)
{
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        if (PKCS12_SAFEBAG_get_nid(bag) == NID_pkcs8ShroudedKeyBag) {
            const X509_ALGOR* algorithm = nullptr;
            X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
            if (!algorithmWithinBound(algorithm))
                return false;
        } else if (PKCS12_SAFEBAG_get_nid(bag) == NID_safeContentsBag &&
                   !bagsWithinBound(PKCS12_SAFEBAG_get0_safes(bag))) {
            return false;
        }
    }
    return true;
}

using Bags = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), void (*)(STACK_OF(PKCS12_SAFEBAG)*)>;
void freeBags(STACK_OF(PKCS12_SAFEBAG)* bags) { sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free); }
void freeSafes(STACK_OF(PKCS7)* safes) { sk_PKCS7_pop_free(safes, PKCS7_free); }

// Every iteration count the file asks for, each read before what it
// protects is derived: the MAC's, each encrypted part's, and the key bags'
// within (read after their part was decrypted with a bounded count).
bool iterationsWithinBound(PKCS12* pfx, const QByteArray& password)
{
    const ASN1_INTEGER* macIterations = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &macIterations, pfx);
    if (!withinBound(macIterations))
        return false;
    std::unique_ptr<STACK_OF(PKCS7), void (*)(STACK_OF(PKCS7)*)> safes(PKCS12_unpack_authsafes(pfx), freeSafes);
    if (!safes)
        return true;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        const int type = OBJ_obj2nid(safe->type);
        if (type == NID_pkcs7_encrypted) {
            if (!safe->d.encrypted || !safe->d.encrypted->enc_data ||
                !algorithmWithinBound(safe->d.encrypted->enc_data->algorithm))
                return false;
            Bags bags(PKCS12_unpack_p7encdata(safe, password.constData(), password.size()), freeBags);
            if (bags && !bagsWithinBound(bags.get()))
                return false;
        } else if (type == NID_pkcs7_data) {
            Bags bags(PKCS12_unpack_p7data(safe), freeBags);
            if (bags && !bagsWithinBound(bags.get()))
                return false;
        }
    }
    return true;
}

} // namespace

PfxContents::~PfxContents()
{
    EVP_PKEY_free(key);
    X509_free(certificate);
}

EVP_PKEY* PfxContents::releaseKey()
{
    EVP_PKEY* released = key;
    key = nullptr;
    return released;
}

PfxResult readPfx(const QByteArray& data, const QByteArray& password, PfxContents& contents)
{
    ERR_clear_error();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> pfx(d2i_PKCS12(nullptr, &bytes, data.size()), PKCS12_free);
    if (!pfx)
        return PfxNotDecoded;
    // Files of older programs encrypt with RC2 and DES; without the legacy
    // provider they fail to parse.
    QEL_OpenSSL_LegacyProvider_Load();
    ERR_clear_error();
    if (!iterationsWithinBound(pfx.get(), password)) {
        ERR_clear_error();
        return PfxTooManyIterations;
    }
    ERR_clear_error();
    // PKCS12_parse takes a C string: a password with a NUL byte in it
    // stops there, as every other reader of these files does.
    if (PKCS12_parse(pfx.get(), password.constData(), &contents.key, &contents.certificate, nullptr) != 1) {
        const unsigned long error = ERR_peek_last_error();
        ERR_clear_error();
        return ERR_GET_REASON(error) == PKCS12_R_MAC_VERIFY_FAILURE ? PfxWrongPassword : PfxNotParsed;
    }
    if (!contents.certificate)
        return PfxNoCertificate;
    if (contents.key && EVP_PKEY_get_base_id(contents.key) != EVP_PKEY_RSA)
        return PfxNotRsa;
    unsigned char* der = nullptr;
    const int length = i2d_X509(contents.certificate, &der);
    if (length <= 0)
        return PfxNoDer;
    contents.certificateDer = QByteArray(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return PfxRead;
}

PemKeyResult readPemRsaKey(const QByteArray& data, const QByteArray& password, RSA** key)
{
    *key = nullptr;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio)
        return PemKeyNoBio;
    if (!data.isEmpty() && BIO_write(bio.get(), data.constData(), data.size()) != data.size())
        return PemKeyNotWritten;
    // A pass phrase is always given, so OpenSSL never asks on a terminal.
    char empty[] = "";
    void* phrase = password.isEmpty() ? static_cast<void*>(empty) : const_cast<char*>(password.constData());
    RSA* read = PEM_read_bio_RSAPrivateKey(bio.get(), nullptr, nullptr, phrase);
    ERR_clear_error();
    if (!read)
        return PemKeyNotRead;
    const int bits = RSA_bits(read);
    if (bits < 1024 || bits > 4096) {
        RSA_free(read);
        return PemKeyBadLength;
    }
    *key = read;
    return PemKeyRead;
}

QByteArray rsaModulus(const EVP_PKEY* key)
{
    BIGNUM* modulus = nullptr;
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA ||
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus) != 1)
        return QByteArray();
    QByteArray bytes(BN_num_bytes(modulus), '\0');
    BN_bn2bin(modulus, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(modulus);
    return bytes;
}

} // namespace KeyFileReader
