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

#include <memory>
#include <vector>

namespace KeyFileReader {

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
