#include "core/Card.h"

#include <cstring>

#include "common/CoreResult.h"
#include "core/Certificate.h"
#include "core/CoreLog.h"
#include "core/CoreTextConv.h"
#include "core/EccPublicKey.h"
#include "core/KeyPairRequest.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPublicKey.h"
#include "core/Wsc.h"

namespace Tarnel {
namespace Core {

namespace {

// Walks a list from first to last.
template <typename T, typename F>
void ForEach(List<T>* list, F f)
{
    uint32_t id = 0;
    for (T* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        if (!f(record))
            return;
    }
}

template <typename T>
int32_t CollectOwned(List<T>* list, const CardContainerRecord* container, uint32_t capacity, T** found,
                     bool requestsOnly = false)
{
    if (list == nullptr)
        return -1;
    int32_t count = 0;
    ForEach(list, [&](T* record) {
        if (record->recordNumber == 0 || container == nullptr || record->GetContainerId() != container->GetObjectId())
            return true;
        if (requestsOnly && (record->common.flags & 4) == 0)
            return true;
        if (found != nullptr) {
            if (static_cast<uint32_t>(count) >= capacity) {
                count = static_cast<int32_t>(capacity) + 1;
                return false;
            }
            found[count] = record;
        }
        ++count;
        return true;
    });
    return count;
}

template <typename T>
CardContainerRecord* ContainerOf(Card* card, const T* record)
{
    if (record == nullptr)
        return nullptr;
    List<CardContainerRecord>* containers = card->GetContainerList(false);
    if (containers == nullptr)
        return nullptr;
    CardContainerRecord* result = nullptr;
    ForEach(containers, [&](CardContainerRecord* container) {
        if (container->recordNumber != 0 && container->GetObjectId() == record->GetContainerId()) {
            result = container;
            return false;
        }
        return true;
    });
    return result;
}

// Whether a certificate's key is the key of a card public-key record.
bool SameKey(const CardPublicKeyRecord* record, const CardPublicKey* cardKey, const AsymPublicKey* certificateKey)
{
    if (cardKey == nullptr || certificateKey == nullptr)
        return false;
    if (record->common.flags & Card::kKeyFlagEllipticCurve) {
        const auto* card = dynamic_cast<const CardPublicKeyECC*>(cardKey);
        const auto* cert = dynamic_cast<const EccPublicKey*>(certificateKey);
        uint8_t curve = 0;
        if (card == nullptr || cert == nullptr || !cert->GetCardCurveCode(&curve))
            return false;
        return curve == card->GetCurveType() && card->GetPointLength() == cert->GetPointLength() &&
               std::memcmp(card->GetPoint(), cert->GetPoint(), card->GetPointLength()) == 0;
    }
    const auto* card = dynamic_cast<const CardPublicKeyRSA*>(cardKey);
    const auto* cert = dynamic_cast<const RsaPublicKey*>(certificateKey);
    if (card == nullptr || cert == nullptr)
        return false;
    return card->GetModulusLength() == cert->GetModulusLength() &&
           card->GetExponentLength() == cert->GetExponentLength() &&
           std::memcmp(card->GetModulus(), cert->GetModulus(), card->GetModulusLength()) == 0 &&
           std::memcmp(card->GetExponent(), cert->GetExponent(), card->GetExponentLength()) == 0;
}

bool KeyMatchesCertificate(Card* card, CardPublicKeyRecord* key, CardCertificateRecord* certificateRecord)
{
    CardCertificate* bytes = card->GetCardCertificate(certificateRecord, false);
    if (bytes == nullptr)
        return false;
    Certificate certificate;
    if (certificate.LoadFromCardRecord(certificateRecord->GetObjectId(), bytes->Data(), bytes->Length()) != 0)
        return false;
    return SameKey(key, card->GetCardPublicKey(key, false), certificate.GetPublicKey());
}

} // namespace

Card::Card(uint32_t cardType, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc)
    : cardType_(cardType), pair_(pair), wsc_(std::move(wsc))
{
    cardInfo_.Reset();
}

Card::~Card()
{
    containers_.Clear();
    rootHashes_.Clear();
    certificates_.Clear();
    publicKeys_.Clear();
    privateKeys_.Clear();
    fileStorages_.Clear();
}

AuditLogRecordList* Card::GetAuditLog(bool)
{
    return nullptr;
}

void Card::InvalidateCardData()
{
    pinInfoRead_ = clientInfoRead_ = fsInfoRead_ = false;
    containersRead_ = rootHashesRead_ = certificatesRead_ = false;
    publicKeysRead_ = privateKeysRead_ = fileStoragesRead_ = false;
}

int32_t Card::GenerateKeyPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                              CardPublicKeyRecord** publicKey, const KeyPairRequest& request)
{
    CoreLogInfo(GetCoreLogTarget(), "Card::GenerateKeyPair(%p, 0x%X, %p, %p, %p)%s (ECC version)",
                static_cast<void*>(container), flags, static_cast<void*>(privateKey), static_cast<void*>(publicKey),
                static_cast<const void*>(&request), request.IsOnCardGeneration() ? "" : " - IMPORT");
    CoreLogError(GetCoreLogTarget(), "Card::GenerateKeyPair() => %d", ERR_NOT_SUPPORTED);
    return ERR_NOT_SUPPORTED;
}

int32_t Card::GenerateKeyPairOfKind(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                    CardPublicKeyRecord** publicKey)
{
    if (flags & kKeyFlagEllipticCurve) {
        KeyPairRequest request;
        request.Clear(1);
        return GenerateKeyPair(container, flags, privateKey, publicKey, request);
    }
    return GenerateKeyPair(container, flags, privateKey, publicKey, static_cast<const RsaPrivateKeyData*>(nullptr));
}

int32_t Card::UpdateFreeSpace()
{
    Wsc* wsc = GetWsc();
    const uint32_t masterFile = GetFileIdTable().masterFile;
    const uint32_t saved = cardInfo_.freeMemory;
    cardInfo_.freeMemory = 0;
    uint8_t fcp[64];
    int32_t length = sizeof(fcp);
    const int32_t result =
        wsc != nullptr ? wsc->SelectFile(static_cast<uint16_t>(masterFile), 0x00, 0x04, fcp, &length)
                       : static_cast<int32_t>(0x8010001F);
    Wsc::CoreLogResult(result, "Wsc::SelectFile(MF+FCP)");
    if (pair_ != nullptr)
        pair_->SetLastError(result);
    if (result != 0) {
        cardInfo_.freeMemory = saved;
        return ERR_SCARD_FCE_FAILED;
    }
    if (length > 2 && length == fcp[1] + 2) {
        int32_t offset = 2;
        while (offset + 2 <= length) {
            const uint8_t tag = fcp[offset];
            const uint8_t size = fcp[offset + 1];
            if (offset + 2 + size > length)
                break;
            if (tag == 0x85 && size <= 4) {
                uint32_t value = 0;
                for (uint8_t i = 0; i < size; ++i)
                    value = (value << 8) | fcp[offset + 2 + i];
                cardInfo_.freeMemory = value;
                break;
            }
            offset += 2 + size;
        }
    }
    return OK;
}

CardContainerRecord* Card::FindContainerOfPrivateKey(const CardPrivateKeyRecord* key)
{
    return ContainerOf(this, key);
}

CardContainerRecord* Card::FindContainerOfPublicKey(const CardPublicKeyRecord* key)
{
    return ContainerOf(this, key);
}

CardContainerRecord* Card::FindContainerOfCertificate(const CardCertificateRecord* certificate)
{
    return ContainerOf(this, certificate);
}

CardContainerRecord* Card::FindContainerByName(const std::wstring& label, uint32_t containerKind)
{
    if (label.empty())
        return nullptr;
    List<CardContainerRecord>* containers = GetContainerList(false);
    if (containers == nullptr)
        return nullptr;
    char narrow[81];
    const size_t written = cardType_ == CardTypeStarcos30 ? WideToAnsi(label.c_str(), narrow, sizeof(narrow))
                                                          : WideToUtf8(label.c_str(), narrow, sizeof(narrow));
    if (written == 0)
        return nullptr;
    CardContainerRecord* result = nullptr;
    ForEach(containers, [&](CardContainerRecord* container) {
        if (container->recordNumber != 0 && container->containerKind == containerKind &&
            std::strncmp(container->common.label, narrow, 80) == 0) {
            result = container;
            return false;
        }
        return true;
    });
    return result;
}

int32_t Card::FindPublicKeys(const CardContainerRecord* container, uint32_t capacity, CardPublicKeyRecord** found)
{
    return CollectOwned(GetPublicKeyList(false), container, capacity, found);
}

int32_t Card::FindPrivateKeys(const CardContainerRecord* container, uint32_t capacity, CardPrivateKeyRecord** found)
{
    return CollectOwned(GetPrivateKeyList(false), container, capacity, found);
}

int32_t Card::FindCertificates(const CardContainerRecord* container, uint32_t capacity, CardCertificateRecord** found)
{
    return CollectOwned(GetCertificateList(false), container, capacity, found);
}

int32_t Card::FindCertificateRequests(const CardContainerRecord* container, uint32_t capacity,
                                      CardFileStorageRecord** found)
{
    return CollectOwned(GetFileStorageList(false), container, capacity, found, true);
}

int32_t Card::FindFileStorages(const CardContainerRecord* container, uint32_t capacity, CardFileStorageRecord** found)
{
    return CollectOwned(GetFileStorageList(false), container, capacity, found);
}

CardPublicKeyRecord* Card::FindPublicKeyOfPrivateKey(const CardPrivateKeyRecord* key)
{
    if (key == nullptr)
        return nullptr;
    List<CardPublicKeyRecord>* list = GetPublicKeyList(false);
    if (list == nullptr)
        return nullptr;
    CardPublicKeyRecord* result = nullptr;
    ForEach(list, [&](CardPublicKeyRecord* record) {
        if (record->recordNumber != 0 && record->GetSetId() == key->GetSetId()) {
            result = record;
            return false;
        }
        return true;
    });
    return result;
}

CardPrivateKeyRecord* Card::FindPrivateKeyOfPublicKey(const CardPublicKeyRecord* key)
{
    if (key == nullptr)
        return nullptr;
    List<CardPrivateKeyRecord>* list = GetPrivateKeyList(false);
    if (list == nullptr)
        return nullptr;
    CardPrivateKeyRecord* result = nullptr;
    ForEach(list, [&](CardPrivateKeyRecord* record) {
        if (record->recordNumber != 0 && record->GetSetId() == key->GetSetId()) {
            result = record;
            return false;
        }
        return true;
    });
    return result;
}

CardPublicKeyRecord* Card::FindPublicKeyOfCertificate(CardCertificateRecord* certificate)
{
    if (certificate == nullptr)
        return nullptr;
    List<CardPublicKeyRecord>* list = GetPublicKeyList(false);
    if (list == nullptr)
        return nullptr;
    CardPublicKeyRecord* result = nullptr;
    ForEach(list, [&](CardPublicKeyRecord* key) {
        if (key->recordNumber == 0 || key->GetContainerId() != certificate->GetContainerId())
            return true;
        if (KeyMatchesCertificate(this, key, certificate)) {
            result = key;
            return false;
        }
        return true;
    });
    return result;
}

CardCertificateRecord* Card::FindCertificateOfPublicKey(CardPublicKeyRecord* key)
{
    if (key == nullptr)
        return nullptr;
    List<CardCertificateRecord>* list = GetCertificateList(false);
    if (list == nullptr)
        return nullptr;
    CardCertificateRecord* result = nullptr;
    ForEach(list, [&](CardCertificateRecord* certificate) {
        if (certificate->recordNumber == 0 || certificate->GetContainerId() != key->GetContainerId())
            return true;
        // Both exports share one card session when neither is cached yet.
        const bool openHere = !certificate->certificate && !key->publicKey;
        if (openHere && Open() != 0)
            return true;
        const bool match = KeyMatchesCertificate(this, key, certificate);
        if (openHere)
            Close();
        if (match) {
            result = certificate;
            return false;
        }
        return true;
    });
    return result;
}

int32_t Card::KeyPairRecords(const CardContainerRecord* container, uint32_t usage, bool checkUsageOfSinglePair,
                             CardPublicKeyRecord** publicKey, CardPrivateKeyRecord** privateKey)
{
    if (container == nullptr || publicKey == nullptr || privateKey == nullptr)
        return ERR_INVALID_PARAMETER;
    const uint32_t usageFlag = usage == 1 ? kKeyFlagSignature : kKeyFlagKeyExchange;
    CardPublicKeyRecord* publics[2] = {};
    CardPrivateKeyRecord* privates[2] = {};
    const int32_t publicCount = FindPublicKeys(container, 2, publics);
    const int32_t privateCount = FindPrivateKeys(container, 2, privates);
    auto matches = [&](int index, bool checkUsage) {
        if (checkUsage && (!(publics[index]->common.flags & usageFlag) || !(privates[index]->common.flags & usageFlag)))
            return false;
        return publics[index]->GetSetId() == privates[index]->GetSetId();
    };
    int count = 0;
    if (publicCount == 1 && privateCount == 1)
        count = 1;
    else if (publicCount == 2 && privateCount == 2)
        count = 2;
    for (int i = 0; i < count; ++i) {
        if (matches(i, count == 2 || checkUsageOfSinglePair)) {
            *publicKey = publics[i];
            *privateKey = privates[i];
            return OK;
        }
    }
    return ERR_CARD_OBJECT_NOT_FOUND;
}

int32_t Card::GetKeyPairRecords(const CardContainerRecord* container, uint32_t usage, CardPublicKeyRecord** publicKey,
                                CardPrivateKeyRecord** privateKey)
{
    return KeyPairRecords(container, usage, true, publicKey, privateKey);
}

int32_t Card::GetAnyKeyPairRecords(const CardContainerRecord* container, uint32_t usage,
                                   CardPublicKeyRecord** publicKey, CardPrivateKeyRecord** privateKey)
{
    return KeyPairRecords(container, usage, false, publicKey, privateKey);
}

bool Card::IsOpen()
{
    return openCounter_ > 0;
}

int32_t Card::Authenticate()
{
    return OK;
}

bool Card::CardNumberOf(std::vector<uint8_t>* number)
{
    if (fsInfoRead_) {
        // The bare number, as the card gives it: never padded.
        number->assign(cardInfo_.cardNumber, cardInfo_.cardNumber + strnlen(cardInfo_.cardNumber, 32));
        return true;
    }
    if (Open() != 0) {
        CoreLogWarning(GetCoreLogTarget(), "CopyCachedDataFrom: Failed to get card number");
        return false;
    }
    CardNumberResult loaded = LoadCardNumber32();
    Close();
    if (loaded.result != 0) {
        CoreLogWarning(GetCoreLogTarget(), "CopyCachedDataFrom: Failed to get card number");
        return false;
    }
    *number = std::move(loaded.number);
    return true;
}

bool Card::CopyCachedData(Card* other)
{
    if (other == nullptr || other == this || other->cardType_ != cardType_)
        return false;
    if (pair_ != nullptr) {
        std::vector<uint8_t> mine;
        std::vector<uint8_t> theirs;
        // A card object without a pair holds cached data only: its number
        // comes from that data.
        const bool otherKnowsNumber = other->pair_ != nullptr || other->fsInfoRead_;
        if (!CardNumberOf(&mine) || !otherKnowsNumber || !other->CardNumberOf(&theirs))
            return false;
        if (mine != theirs)
            return false;
    } else if (other->pair_ != nullptr && !other->fsInfoRead_) {
        if (other->Open() != 0)
            return false;
        const int32_t result = other->readCardFsInfo();
        other->Close();
        if (result != 0)
            return false;
    }
    cardInfo_ = other->cardInfo_;
    pinInfoRead_ = other->pinInfoRead_;
    clientInfoRead_ = other->clientInfoRead_;
    fsInfoRead_ = other->fsInfoRead_;
    containers_ = List<CardContainerRecord>(other->containers_);
    containersRead_ = other->containersRead_;
    rootHashes_ = List<CardHashRecord>(other->rootHashes_);
    rootHashesRead_ = other->rootHashesRead_;
    certificates_ = List<CardCertificateRecord>(other->certificates_);
    certificatesRead_ = other->certificatesRead_;
    publicKeys_ = List<CardPublicKeyRecord>(other->publicKeys_);
    publicKeysRead_ = other->publicKeysRead_;
    privateKeys_ = List<CardPrivateKeyRecord>(other->privateKeys_);
    privateKeysRead_ = other->privateKeysRead_;
    fileStorages_ = List<CardFileStorageRecord>(other->fileStorages_);
    fileStoragesRead_ = other->fileStoragesRead_;
    return true;
}

int32_t Card::readCardPinPolicy()
{
    cardInfo_.pinPolicyValid = 0;
    return OK;
}

const std::vector<EsignKeySlot>& Card::GetEsignKeySlots(uint8_t)
{
    return EmptyEsignKeySlots();
}

Wsc* Card::GetWsc()
{
    return wsc_.get();
}

int32_t Card::getFreeEsignKeyPair(const std::vector<EsignKeySlot>&, std::vector<EsignKeySlot>* freeSlots, uint32_t)
{
    if (freeSlots)
        freeSlots->clear();
    return OK;
}

int32_t Card::getFreeEsignKeyPair(const std::vector<EsignKeySlot>& candidates, uint8_t* keyNumber,
                                  uint32_t* privateKeyId, uint32_t* publicKeyId, uint32_t* accessClass)
{
    CoreLogInfo(GetCoreLogTarget(), "Card::getFreeEsignKeyPair()");
    std::vector<EsignKeySlot> freeSlots;
    int32_t result = getFreeEsignKeyPair(candidates, &freeSlots, 1);
    if (result == OK) {
        if (freeSlots.empty()) {
            result = ERR_ESIGN_NO_FREE_SLOT;
        } else {
            if (keyNumber)
                *keyNumber = freeSlots[0].keyNumber;
            if (privateKeyId)
                *privateKeyId = freeSlots[0].privateKeyId;
            if (publicKeyId)
                *publicKeyId = freeSlots[0].publicKeyId;
            if (accessClass)
                *accessClass = freeSlots[0].accessClass;
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "Card::getFreeEsignKeyPair() => %d", result);
    return result;
}

int32_t Card::GetFreeEsignSlotCount(uint8_t keyType, uint32_t* counts)
{
    const std::vector<EsignKeySlot>& candidates = GetEsignKeySlots(keyType);
    std::vector<EsignKeySlot> freeSlots;
    const int32_t result = getFreeEsignKeyPair(candidates, &freeSlots, 0);
    if (result == OK && counts != nullptr) {
        counts[0] = static_cast<uint32_t>(freeSlots.size());
        counts[1] = static_cast<uint32_t>(candidates.size());
    }
    return result;
}

EsignKeySlotMatch Card::FindEsignKeySlotByPrivateKeyId(const std::vector<EsignKeySlot>& slots, uint32_t id)
{
    for (const EsignKeySlot& slot : slots) {
        if (slot.privateKeyId == id)
            return {true, slot};
    }
    return {false, EsignKeySlot{}};
}

EsignKeySlotMatch Card::FindEsignKeySlotByPublicKeyId(const std::vector<EsignKeySlot>& slots, uint32_t id)
{
    for (const EsignKeySlot& slot : slots) {
        if (slot.publicKeyId == id)
            return {true, slot};
    }
    return {false, EsignKeySlot{}};
}

} // namespace Core
} // namespace Tarnel
