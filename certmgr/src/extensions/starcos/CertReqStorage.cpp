#include "certmgr/extensions/starcos/CertReqStorage.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <vector>

#include "certmgr/Card.h"
#include "certmgr/Object.h"
#include "certmgr/extensions/starcos/CardScopes.h"
#include "core/CardPublicKey.h"
#include "core/CardRecords.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

constexpr uint32_t kRequestKind = 0x04;
constexpr uint32_t kMaxKeysPerContainer = 2;

[[noreturn]] void ThrowOpenSsl(const wchar_t* function, const wchar_t* info = L"")
{
    ERR_clear_error();
    throw Exceptions::LibraryError(0, std::wstring(), L"openssl", function, info);
}

// The RSA modulus of a PEM request, big-endian.
std::vector<unsigned char> RequestModulus(const qelstd::QelArray<unsigned char>& pem)
{
    if (pem.size() > static_cast<size_t>(INT_MAX))
        throw Exceptions::InvalidArgument(0, L"Passed data cannot be parsed as X509_REQ PEM", 0, L"reqPem");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
    if (!bio)
        ThrowOpenSsl(L"BIO_new_mem_buf");
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(
        PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr), X509_REQ_free);
    if (!request) {
        ERR_clear_error();
        throw Exceptions::InvalidArgument(0, L"Passed data cannot be parsed as X509_REQ PEM", 0, L"reqPem");
    }
    EVP_PKEY* key = X509_REQ_get0_pubkey(request.get());
    if (!key)
        ThrowOpenSsl(L"X509_REQ_get_pubkey");
    BIGNUM* modulus = nullptr;
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus))
        ThrowOpenSsl(L"EVP_PKEY_get1_RSA");
    std::unique_ptr<BIGNUM, decltype(&BN_free)> owned(modulus, BN_free);
    std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(modulus)));
    if (BN_bn2bin(modulus, bytes.data()) != static_cast<int>(bytes.size()))
        ThrowOpenSsl(L"BN_bn2bin", L"Returned value is not the same as BN_num_bytes");
    return bytes;
}

const Tarnel::Core::CardPublicKeyRSA* RsaKeyOf(Tarnel::Core::ReaderCardPair* pair,
                                               Tarnel::Core::CardPublicKeyRecord* record)
{
    Tarnel::Core::CardPublicKey* key = pair->GetCardPublicKey(record, false);
    if (!key || key->GetKind() != Tarnel::Core::CardPublicKey::KindRsa)
        throw Exceptions::NotImplemented(0, L"GetPublicKey: only RSA keys are supported");
    auto* rsa = dynamic_cast<Tarnel::Core::CardPublicKeyRSA*>(key);
    if (!rsa)
        throw Exceptions::InternalError(0, L"GetPublicKey: Expected RSA key, but dynamic_cast failed");
    return rsa;
}

// The token's object of the key with this modulus.
PublicKey* TokenKeyOf(Card* card, const Tarnel::Core::CardPublicKeyRSA& key)
{
    ByteArrayAttribute modulus(CKA_MODULUS,
                               qelstd::QelArray<unsigned char>(key.GetModulus(), key.GetModulus() + key.GetModulusLength()));
    qelstd::QelVector<Object*> found = card->FindObjects(qelstd::QelVector<const AttributeBase*>{&modulus});
    std::vector<std::unique_ptr<Object>> owned(found.begin(), found.end());
    if (owned.size() != 1)
        throw Exceptions::InternalError(0, L"GetPublicKey: Couldn't find given public key in PKCS11");
    auto* publicKey = dynamic_cast<PublicKey*>(owned[0].get());
    if (!publicKey)
        throw Exceptions::InternalError(0, L"GetPublicKey: found object that is not public key");
    owned[0].release();
    return publicKey;
}

} // namespace

CertReqStorage::CertReqStorage(Card* card) : FileStorage(card) {}

CertReqStorage::~CertReqStorage() = default;

bool CertReqStorage::IsOwnKind(const Tarnel::Core::CardFileStorageRecord& record) const
{
    return record.common.flags == kRequestKind;
}

FileStorage::FileHandle CertReqStorage::StoreFile(const std::wstring&, const qelstd::QelArray<unsigned char>&)
{
    throw Exceptions::NotImplemented(0, L"Importing certificate requests is not supported", L"Cert req import");
}

PublicKey* CertReqStorage::GetPublicKey(const FileHandle& request)
{
    CardOpenScope open(FetchPair());
    Tarnel::Core::ReaderCardPair* pair = open.Pair();
    Tarnel::Core::CardFileStorageRecord* record = Record(pair, request);
    const uint32_t containerId = record->GetContainerId();
    auto* containers = pair->GetContainerList(false);
    if (!containers)
        return nullptr;
    std::vector<unsigned char> requestModulus;
    uint32_t id = 0;
    for (auto* container = containers->GetFirst(&id); container; container = containers->GetNext(&id)) {
        if (container->recordNumber == 0 || container->GetObjectId() != containerId)
            continue;
        Tarnel::Core::CardPublicKeyRecord* keys[kMaxKeysPerContainer] = {};
        const int32_t count = pair->FindPublicKeys(container, kMaxKeysPerContainer, keys);
        if (count < 0)
            throw Exceptions::LibraryError(0, std::wstring(), L"TarnelCore", L"ReaderCardPair::FindCardPublicKeyRecord",
                                           L"");
        if (count == 0)
            return nullptr;
        if (count == 1)
            return TokenKeyOf(GetTarget(), *RsaKeyOf(pair, keys[0]));
        if (requestModulus.empty())
            requestModulus = RequestModulus(ReadContent(pair, record));
        for (Tarnel::Core::CardPublicKeyRecord* key : keys) {
            const Tarnel::Core::CardPublicKeyRSA* rsa = RsaKeyOf(pair, key);
            if (std::vector<unsigned char>(rsa->GetModulus(), rsa->GetModulus() + rsa->GetModulusLength()) ==
                requestModulus)
                return TokenKeyOf(GetTarget(), *rsa);
        }
    }
    return nullptr;
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
