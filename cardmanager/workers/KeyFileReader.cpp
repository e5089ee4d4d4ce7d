// A PEM RSA key is read into the older form of OpenSSL's keys, as the
// worker imports it.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "workers/KeyFileReader.h"

#include "common/Pkcs12Reader.h"
#include "common/PrivateKeyImport.h"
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
    // The password is a C string: one with a NUL byte in it stops there,
    // as every other reader of these files does.
    qelstd::Pkcs12Contents read;
    switch (qelstd::ReadPkcs12(pfx.get(), password.constData(), read)) {
    case qelstd::Pkcs12ReadResult::Read:
        break;
    case qelstd::Pkcs12ReadResult::TooCostly:
        return PfxTooCostly;
    case qelstd::Pkcs12ReadResult::WrongPassword:
        return PfxWrongPassword;
    case qelstd::Pkcs12ReadResult::NotParsed:
        return PfxNotParsed;
    }
    contents.key = read.key;
    read.key = nullptr;
    contents.certificate = read.certificate;
    read.certificate = nullptr;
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
    // The one bounded reader of key text; the password is a C string, as
    // OpenSSL's pass phrases are.
    EVP_PKEY* read = nullptr;
    switch (qelstd::ReadPemPrivateKey(data.constData(), static_cast<size_t>(data.size()), password.constData(), &read)) {
    case qelstd::KeyImportResult::Ok:
        break;
    case qelstd::KeyImportResult::NoReader:
        return PemKeyNoBio;
    case qelstd::KeyImportResult::TooCostly:
        return PemKeyTooCostly;
    default:
        return PemKeyNotRead;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(read, EVP_PKEY_free);
    RSA* rsa = EVP_PKEY_get_base_id(read) == EVP_PKEY_RSA ? EVP_PKEY_get1_RSA(read) : nullptr;
    if (!rsa)
        return PemKeyNotRead;
    const int bits = RSA_bits(rsa);
    if (bits < 1024 || bits > 4096) {
        RSA_free(rsa);
        return PemKeyBadLength;
    }
    *key = rsa;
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
