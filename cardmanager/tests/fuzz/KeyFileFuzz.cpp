// The PEM reader answers the older form of OpenSSL's keys.
#define OPENSSL_SUPPRESS_DEPRECATED

// Any bytes as the key files the card manager imports, with the password
// of the corpus: as a PKCS#12 file (and its certificate as the import
// parses it, the key's modulus as the import compares it) and as a PEM RSA
// key. Each either reads or answers one of its codes.
#include "workers/CardMgrQelPKIParser.h"
#include "workers/KeyFileReader.h"

#include "common/QelException.h"

#include <QByteArray>

#include <openssl/rsa.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QByteArray password("fuzz");

    KeyFileReader::PfxContents contents;
    const KeyFileReader::PfxResult pfx = KeyFileReader::readPfx(bytes, password, contents);
    if (pfx == KeyFileReader::PfxRead) {
        if (contents.certificateDer.isEmpty())
            std::abort();
        try {
            const CardMgrQelPKIParser::Certificate certificate(qelstd::QelArray<unsigned char>(
                reinterpret_cast<const unsigned char*>(contents.certificateDer.constData()),
                static_cast<size_t>(contents.certificateDer.size())));
            (void)certificate.GetSubjectKeyId();
        } catch (const CardMgrQelPKIParser::PKIParserException&) {
        } catch (const qelstd::QelException&) {
        } catch (const std::out_of_range&) {
        }
        if (contents.key && KeyFileReader::rsaModulus(contents.key).isEmpty())
            std::abort();
    } else if (pfx > KeyFileReader::PfxTooCostly) {
        std::abort();
    }

    RSA* key = nullptr;
    const KeyFileReader::PemKeyResult pem = KeyFileReader::readPemRsaKey(bytes, password, &key);
    if ((pem == KeyFileReader::PemKeyRead) != (key != nullptr))
        std::abort();
    if (key) {
        const int bits = RSA_bits(key);
        if (bits < 1024 || bits > 4096)
            std::abort();
        RSA_free(key);
    }
    return 0;
}
