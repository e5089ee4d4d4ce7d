/*
 * Owns at most one OpenSSL public key, freed with the object; a load that throws leaves the key
 * already held in place.
 */
#include "workers/RSAKey.h"

#include "cardmanager/CardManagerException.h"

#include <QCoreApplication>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>

RSAKey::~RSAKey() { EVP_PKEY_free(key_); }

void RSAKey::LoadPEM(const std::string& pem)
{
    // BIO_new_mem_buf takes an int length and reads a negative one as "up to the terminating
    // zero", so a longer text is refused before the cast.
    BIO* bio = pem.size() <= static_cast<size_t>(INT_MAX) ? BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))
                                                          : nullptr;
    if (!bio)
        throw OpenSSLException(QCoreApplication::translate("QObject", "Error while creating memory BIO from a buffer."),
                               QStringLiteral("BIO_new_mem_buf"));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // EVP_PKEY_free accepts null, so one branch serves both unreadable text and a key of another
    // type, such as EC.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        throw OpenSSLException(QCoreApplication::translate("QObject", "Error while reading RSA public key from PEM."),
                               QStringLiteral("PEM_read_bio_RSA_PUBKEY"));
    }
    EVP_PKEY_free(key_);
    key_ = key;
}
