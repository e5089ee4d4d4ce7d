// Key generation and key import of every provider: the provider makes the
// key, this part gives it the requested flags and caches it. A full card
// (229) runs the old-certificate cleanup and, when it deleted something,
// the operation once more; a qualified key on a full qualified area of the
// authority's cards runs the cleanup first.
// The import takes OpenSSL 3's RSA and EC_KEY objects.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "DeleteOld/CardFullCleanup.h"

#include "pki2/IPrivateKey.h"
#include "pki2/CertificatesTools.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Holders.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/PrivateKeyDecoding.h>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace QelPKI2Lib {
namespace {

// Compared with the error number of a caught exception. Any other number is passed to the caller
// without a cleanup.
constexpr int kCardFull = 229;
// These two tell RunCardFullCleanup which kind of operation ran out of space.
constexpr int kBeforeGeneration = 1;
constexpr int kBeforeImport = 2;
constexpr int kRsa = 1;
constexpr int kEcc = 2;

} // namespace

bool IProvider::HaveFullEsignStorage(int algorithm, int keyBits)
{
    // The keys are read from the provider itself, not from the cache, so the count reflects what
    // GetAllKeysImpl reports now.
    const KeyList keys = GetAllKeysImpl();
    if (m_usedCard == nullptr)
        QelPKI2Exception::ThrowAndLog(207, L"Card is not set!");
    int rsa = 0;
    int ecc = 0;
    for (const std::shared_ptr<IPrivateKey>& key : keys) {
        if (!key || !key->IsEsignKey())
            continue;
        // RSA keys are counted in two size classes. A request for 3072 bits counts the keys above
        // 2048 bits, such as 3072 and 4096, but not a 2048-bit one; a request for 2048 bits counts
        // keys of up to 2048 bits and leaves out a 3072-bit one.
        if (key->IsECC())
            ++ecc;
        else if (key->IsRSA() && (keyBits > 2048 ? key->GetKeySize() > 2048 : key->GetKeySize() <= keyBits))
            ++rsa;
    }
    if (algorithm == kRsa) {
        const int capacity = m_usedCard->GetRSA_ESignCapacity(static_cast<unsigned>(keyBits));
        // A capacity of zero or less never counts as full. With a capacity of 2, one key still
        // leaves room and two keys make the area full.
        return capacity > 0 && rsa >= capacity;
    }
    if (algorithm == kEcc) {
        const int capacity = m_usedCard->GetECC_ESignCapacity();
        return capacity > 0 && ecc >= capacity;
    }
    return false;
}

bool IProvider::ShouldStartAutoDelete(uint32_t flags, int algorithm, int keyBits)
{
    // The order matters. IsMinidriver may select a card, the null test protects the calls after
    // it, and HaveFullEsignStorage comes last because it reads all keys and throws when no card is
    // set.
    return (IsMinidriver() || IsTarnel()) && (flags & QualifiedKeyMask) != 0 && m_usedCard != nullptr &&
           m_usedCard->IsESign() && HaveFullEsignStorage(algorithm, keyBits);
}

std::shared_ptr<IPrivateKey> IProvider::GenerateKeyRSA(int keyBits, const WString& keyName, uint32_t flags,
                                                       void* parentWindow)
{
    UseCard();
    Log::Debug() << "Generating RSA key with name: " << keyName << ", size: " << keyBits << ", keyFlags: " << flags;
    bool cleanedBefore = false;
    if (ShouldStartAutoDelete(flags, kRsa, keyBits)) {
        Log::Debug() << "No space for ESign key, starting automatic delete before GenerateKey.";
        // The result is ignored on purpose of the flow: generation is attempted whether or not
        // anything was deleted. The flag then keeps the handler below from running a second
        // cleanup.
        RunCardFullCleanup(m_providerName, GetReaderName(), kBeforeGeneration, parentWindow, true);
        cleanedBefore = true;
    }
    std::shared_ptr<IPrivateKey> key;
    // At most two attempts are made. If the first fails with 229 and the cleanup deletes three
    // certificates, the loop runs again with retried set to true; a second 229 is then thrown to
    // the caller.
    for (bool retried = false;; retried = true) {
        try {
            key = GenerateKeyRSA(ConvertKeySpec(flags), keyBits, keyName, flags, parentWindow);
            break;
        } catch (const QelPKI2Exception& e) {
            // The cleanup stands last in the condition, so it runs only when all cheaper tests
            // allow a retry. A qualified key on an ESign card is never retried. When nothing was
            // deleted, the plain throw passes on the original exception.
            if (retried || e.GetErrorNumber() != kCardFull || cleanedBefore || IsEsignKey(flags) ||
                RunCardFullCleanup(m_providerName, GetReaderName(), kBeforeGeneration, parentWindow, false) < 1)
                throw;
            Log::Debug() << "Calling key generation again.";
        }
    }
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
    std::shared_ptr<IPrivateKey> key;
    for (bool retried = false;; retried = true) {
        try {
            key = GenerateKeyECC(ConvertKeySpec(flags), curveOid, keyName, flags, parentWindow);
            break;
        } catch (const QelPKI2Exception& e) {
            // Same rule as for RSA: one retry, only for a full card, and only after a cleanup that
            // deleted at least one item.
            if (retried || e.GetErrorNumber() != kCardFull || IsEsignKey(flags) ||
                RunCardFullCleanup(m_providerName, GetReaderName(), kBeforeGeneration, parentWindow, false) < 1)
                throw;
            Log::Debug() << "Calling key generation again.";
        }
    }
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
    for (bool retried = false;; retried = true) {
        try {
            // A null key or one that is neither RSA nor EC matches no branch, leaves imported
            // empty and ends in the null return below, not in an exception.
            if (key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
                // The get0 calls return pointers that still belong to the EVP_PKEY, so they must
                // not be freed here and are valid only while the caller keeps the key.
                const RSA* rsa = EVP_PKEY_get0_RSA(key);
                // RSA_check_key can also return -1 on an error, hence the comparison with 1. It
                // needs the private parts, so a bare public key is refused.
                if (rsa != nullptr && RSA_check_key(rsa) == 1)
                    imported = ImportRSAKey(rsa, keySpec, name, flags);
            } else if (key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
                const EC_KEY* ec = EVP_PKEY_get0_EC_KEY(key);
                if (ec != nullptr && EC_KEY_check_key(ec) == 1)
                    imported = ImportECCKey(ec, keySpec, name, flags);
            }
            // Also reached when the key failed its check: an invalid key is not tried a second
            // time.
            break;
        } catch (const QelPKI2Exception& e) {
            if (retried || e.GetErrorNumber() != kCardFull || IsEsignKey(flags) ||
                RunCardFullCleanup(m_providerName, GetReaderName(), kBeforeImport, nullptr, false) < 1)
                throw;
            Log::Debug() << "Calling key generation again.";
        }
    }
    // Covers both an unusable key and an import method that returned null. The cache is left as it
    // was.
    if (!imported) {
        Log::Error() << "Imported key has wrong type or is not valid!";
        return nullptr;
    }
    imported->SetKeySpec(flags);
    m_keyCache.Add(imported);
    return imported;
}

void IProvider::ImportRootCertificate(const Text& certificate)
{
    // The conversion runs before a card is selected, so an exception from it leaves the card
    // selection untouched.
    const RootCertificate root = CertificatesTools::ConvertRootCertificate(certificate);
    UseCard();
    try {
        // The converted type selects the provider's own overload, not this method again.
        ImportRootCertificate(root);
    } catch (const QelPKI2Exception& e) {
        if (e.GetErrorNumber() != kCardFull ||
            RunCardFullCleanup(m_providerName, GetReaderName(), kBeforeImport, nullptr, false) < 1)
            throw;
        Log::Debug() << "Calling root certificate import again.";
        // This second attempt runs inside the handler, so whatever it throws, another 229
        // included, goes straight to the caller.
        ImportRootCertificate(root);
    }
}

// The key files are read by the library itself: see platform/PrivateKeyDecoding.h.
std::shared_ptr<IPrivateKey> IProvider::ImportKey(const Bytes& der, const WString& name, uint32_t flags)
{
    // The holder keeps ownership and frees the key on return, also when the import throws; the
    // overload below only borrows it. A null key would be logged there and answered with null.
    EVP_PKEY_Holder key(qelwin::DecodePrivateKeyDer(der.data(), der.size()));
    return ImportKey(key.get(), name, flags);
}

std::shared_ptr<IPrivateKey> IProvider::ImportKey(const Text& pem, const WString& name, uint32_t flags)
{
    // An encrypted key is refused: no password is ever asked for.
    EVP_PKEY_Holder key(qelwin::DecodePrivateKeyPem(pem.c_str(), std::strlen(pem.c_str())));
    return ImportKey(key.get(), name, flags);
}

} // namespace QelPKI2Lib
