#include "certmgr/extensions/starcos/CertReqStorage.h"

#include <memory>
#include <vector>

#include "certmgr/Card.h"
#include "certmgr/Object.h"
#include "certmgr/extensions/starcos/CardScopes.h"
#include "certmgr/extensions/starcos/CheckCoreResult.h"
#include "certmgr/extensions/starcos/RequestModulus.h"
#include "core/CardPublicKey.h"
#include "core/CardRecords.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

constexpr uint32_t kRequestKind = 0x04;
constexpr uint32_t kMaxKeysPerContainer = 2;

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

// The token's object of the key with this modulus. Searched with no pair
// held: the search takes the module's locks.
PublicKey* TokenKeyOf(Card* card, const std::vector<unsigned char>& keyModulus)
{
    ByteArrayAttribute modulus(CKA_MODULUS, qelstd::QelArray<unsigned char>(keyModulus.begin(), keyModulus.end()));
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

std::vector<unsigned char> ModulusOf(const Tarnel::Core::CardPublicKeyRSA& key)
{
    return std::vector<unsigned char>(key.GetModulus(), key.GetModulus() + key.GetModulusLength());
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
    std::optional<std::vector<unsigned char>> keyModulus = RequestKeyModulus(request);
    return keyModulus ? TokenKeyOf(GetTarget(), *keyModulus) : nullptr;
}

std::optional<std::vector<unsigned char>> CertReqStorage::RequestKeyModulus(const FileHandle& request)
{
    CardOpenScope open(FetchPair());
    Tarnel::Core::ReaderCardPair* pair = open.Pair();
    Tarnel::Core::CardFileStorageRecord* record = Record(pair, request);
    const uint32_t containerId = record->GetContainerId();
    auto* containers = pair->GetContainerList(false);
    if (!containers) {
        ThrowIfCardMissing(pair);
        return std::nullopt;
    }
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
            return std::nullopt;
        if (count == 1)
            return ModulusOf(*RsaKeyOf(pair, keys[0]));
        if (requestModulus.empty())
            requestModulus = RequestModulus(ReadContent(pair, record));
        for (Tarnel::Core::CardPublicKeyRecord* key : keys) {
            std::vector<unsigned char> keyModulus = ModulusOf(*RsaKeyOf(pair, key));
            if (keyModulus == requestModulus)
                return keyModulus;
        }
    }
    return std::nullopt;
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
