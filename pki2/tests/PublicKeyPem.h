// The public key of a library key as PEM text, for openssl.
#pragma once

#include "pki2/IPrivateKey.h"
#include "pki2/OpenSSL_Holders.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <string>

inline std::string PublicPem(QelPKI2Lib::IPrivateKey& key)
{
    QelPKI2Lib::EVP_PKEY_Holder pkey(key.GetPublicEVP_PKEY());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, pkey.get());
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}
