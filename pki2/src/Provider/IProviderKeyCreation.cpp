// Key generation and key import of every provider: the provider makes the
// key, this part gives it the requested flags and caches it.
// The import takes OpenSSL 3's RSA and EC_KEY objects.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Holders.h"
#include "pki2/QelPKI2Exception.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace QelPKI2Lib {
namespace {

struct KeyCreationBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// No password for an encrypted PEM key: it is refused, never asked for.
int RefuseKeyPassword(char*, int, int, void*)
{
    return -1;
}

} // namespace

std::shared_ptr<IPrivateKey> IProvider::GenerateKeyRSA(int keyBits, const WString& keyName, uint32_t flags,
                                                       void* parentWindow)
{
    UseCard();
    Log::Debug() << "Generating RSA key with name: " << keyName << ", size: " << keyBits << ", keyFlags: " << flags;
    // A full card (229) reaches the caller: the old-certificate cleanup is
    // not part of this library yet.
    std::shared_ptr<IPrivateKey> key = GenerateKeyRSA(ConvertKeySpec(flags), keyBits, keyName, flags, parentWindow);
    if (key)
        key->SetKeySpec(flags);
    m_keyCache.Add(key);
    Log::Info() << "RSA key with name: " << keyName << ", size: " << keyBits << ", keyFlags: " << flags
                << " was generated successfuly.";
    return key;
}

std::shared_ptr<IPrivateKey> IProvider::GenerateKeyECC(const Text& curveOid, const WString& keyName, uint32_t flags,
                                                       void* parentWindow)
{
    UseCard();
    Log::Debug() << "Generating ECC key with name: " << keyName << ", curveOID: " << std::string(curveOid)
                 << ", keyFlags: " << flags;
    std::shared_ptr<IPrivateKey> key = GenerateKeyECC(ConvertKeySpec(flags), curveOid, keyName, flags, parentWindow);
    if (key)
        key->SetKeySpec(flags);
    m_keyCache.Add(key);
    Log::Info() << "ECC key with name: " << keyName << ", curveOID: " << std::string(curveOid) << ", keyFlags: " << flags
                << " was generated sussessfuly.";
    return key;
}

std::shared_ptr<IPrivateKey> IProvider::ImportKey(EVP_PKEY* key, const WString& name, uint32_t flags)
{
    const int keySpec = ConvertKeySpec(flags);
    UseCard();
    std::shared_ptr<IPrivateKey> imported;
    if (key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
        const RSA* rsa = EVP_PKEY_get0_RSA(key);
        if (rsa != nullptr && RSA_check_key(rsa) == 1)
            imported = ImportRSAKey(rsa, keySpec, name, flags);
    } else if (key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
        const EC_KEY* ec = EVP_PKEY_get0_EC_KEY(key);
        if (ec != nullptr && EC_KEY_check_key(ec) == 1)
            imported = ImportECCKey(ec, keySpec, name, flags);
    }
    if (!imported) {
        Log::Error() << "Imported key has wrong type or is not valid!";
        return nullptr;
    }
    imported->SetKeySpec(flags);
    m_keyCache.Add(imported);
    return imported;
}

std::shared_ptr<IPrivateKey> IProvider::ImportKey(const Bytes& der, const WString& name, uint32_t flags)
{
    std::unique_ptr<BIO, KeyCreationBioFree> bio(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
    EVP_PKEY_Holder key(bio ? d2i_PrivateKey_bio(bio.get(), nullptr) : nullptr);
    return ImportKey(key.get(), name, flags);
}

std::shared_ptr<IPrivateKey> IProvider::ImportKey(const Text& pem, const WString& name, uint32_t flags)
{
    const size_t length = std::strlen(pem.c_str());
    std::unique_ptr<BIO, KeyCreationBioFree> bio(BIO_new_mem_buf(pem.c_str(), static_cast<int>(length)));
    EVP_PKEY_Holder key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, RefuseKeyPassword, nullptr) : nullptr);
    return ImportKey(key.get(), name, flags);
}

} // namespace QelPKI2Lib
