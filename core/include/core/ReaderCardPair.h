// One PC/SC reader and the card in it: recognises the reader's kind by its
// name and the card's profile by its ATR, creates the profile over the right
// command channel and forwards every card operation to it. Callers hold the
// pair's lock (Lock/Unlock) around every call and every use of what a call
// returned.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/Card.h"
#include "platform/IWinSCard.h"
#include "core/Reader.h"
#include "core/ReaderType.h"

namespace Tarnel {
namespace Core {

class CardConnectionManager;
class PinCache;

// The enum is unscoped with a fixed uint32_t base, so its values convert without a cast to the
// plain numbers that GetCardState returns and CardStateName takes.
enum CardState : uint32_t {
    CardStateUnknown = 0,
    CardStateEmpty = 1,
    CardStateMute = 2,
    CardStateUnpowered = 3,
    CardStateExclusive = 4,
    CardStateInUse = 5,
    CardStatePresent = 6,
};

const char* CardStateName(uint32_t state);
// Takes the pointer type that Reader::GetReaderState hands out. That pointer is null when a fresh
// reading fails, so a caller passing it straight on has to allow for that case.
uint32_t CardTypeFromReaderState(const SCARD_READERSTATEA* state);

// Owns the reader, the card profile and the PIN cache; the raw pointers from the accessors are
// borrowed and end with the object behind them.
class ReaderCardPair {
public:
    // The zero value keeps "not decided yet" apart from both outcomes, so a new pair cannot be
    // mistaken for one whose policy was already looked up.
    enum PinPadState : uint8_t { PinPadNotEvaluated = 0, PinPadAllowed = 1, PinPadForbiddenByPolicy = 2 };

    ReaderCardPair();
    // Defined out of line because PinCache is only forward-declared here, and unique_ptr needs the
    // complete type to delete it. Virtual, so a derived pair can be deleted through a base
    // pointer.
    virtual ~ReaderCardPair();
    // The Reader keeps a raw pointer to its pair, so a pair must stay at one address. Deleting the
    // copy operations also leaves the class without implicit moves.
    ReaderCardPair(const ReaderCardPair&) = delete;
    ReaderCardPair& operator=(const ReaderCardPair&) = delete;

    // Locking nests on one thread; each Lock needs its own Unlock on that same thread before
    // another thread can enter.
    void Lock();
    void Unlock();
    // A plain, non-atomic counter: its value is dependable only to the thread that holds the lock.
    uint32_t LockDepth() const { return lockDepth_; }

    // Recognition and creation.
    uint32_t DetectReaderType(const char* name);
    int32_t CreateReader(uint32_t readerType, const char* name);
    int32_t CreateReaderAndCard(SCARDCONTEXT context, SCARDHANDLE card, const uint8_t* atr, uint32_t atrLength);
    int32_t CreateCard(uint32_t cardType, SCARDCONTEXT context, SCARDHANDLE card);
    int32_t CreateCard(uint32_t cardType);
    uint32_t DetectCardType();
    uint32_t GetCardState();
    bool IsSupportedCardPresent();
    void DestroyCard();
    // ReaderWatcher::Unwatch waits until a watch is gone and must not run inside a watcher
    // callback, so do not tear a reader down from the watcher's thread.
    void DestroyReader();

    // Accessors.
    Reader* GetReader() const { return reader_.get(); }
    uint32_t GetReaderType() const { return readerType_; }
    uint32_t GetCardType() const { return cardType_; }
    Card* GetCard() const { return card_.get(); }
    PinCache* GetPinCache() const { return pinCache_.get(); }
    uint32_t GetLastError() const { return lastError_; }
    // The setter is signed and the getter unsigned. The bits 8010001D (SCARD_E_NO_SERVICE) are
    // -2146435043 here but 2148532253 as a uint32_t, so cast before comparing.
    void SetLastError(int32_t error);
    bool GetProprietaryAuthEnabled() const { return proprietaryAuth_; }
    void SetProprietaryAuthEnabled(bool enabled) { proprietaryAuth_ = enabled; }
    // Tests for the Card object, not the slot: a card may be inserted while no profile has been
    // created for it. When this is true, GetCard returns null.
    bool HasNoCard() const { return !card_; }
    uint8_t GetPinPadState() const { return pinPadState_; }
    uint8_t listedMark = 0;

    // PIN pads.
    bool IsOperatorReader() const;
    bool NeedsIngenicoPinPad(uint32_t authCodeType, uint32_t operation) const;
    // Static, so the prompt depends on the two arguments alone and not on the reader or card of a
    // pair.
    static uint32_t SpePromptId(uint32_t authCodeType, uint32_t operation);

    // Forwarded card operations.
    int32_t OpenCard();
    void CloseCard();
    CardInfo* GetCardInfo(bool refresh);
    // Copy what is needed out of a list or record before unlocking; afterwards another thread may
    // refresh or destroy the data behind the pointer.
    List<CardContainerRecord>* GetContainerList(bool refresh);
    List<CardHashRecord>* GetRootHashList(bool refresh);
    List<CardCertificateRecord>* GetCertificateList(bool refresh);
    List<CardPublicKeyRecord>* GetPublicKeyList(bool refresh);
    List<CardPrivateKeyRecord>* GetPrivateKeyList(bool refresh);
    List<CardFileStorageRecord>* GetFileStorageList(bool refresh);
    AuditLogRecordList* GetAuditLog(bool refresh);
    CardCertificate* GetCardCertificate(CardCertificateRecord* record, bool refresh);
    CardPublicKey* GetCardPublicKey(CardPublicKeyRecord* record, bool refresh);
    CardFileStorage* GetCardFileStorage(CardFileStorageRecord* record, bool refresh);
    int32_t ComputeProof(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength);
    void InvalidateCardData();
    CardNumberResult LoadCardNumber32();
    // An RSA signature is as long as the modulus, for example 256 bytes for a 2048-bit key and 512
    // for 4096 bits.
    int32_t Sign(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                 uint32_t* signatureLength, uint32_t scheme);
    int32_t Sign(CardPrivateKeyRecord* key, Hash* hash, uint8_t* signature, uint32_t* signatureLength, uint32_t scheme);
    int32_t Decrypt(CardPrivateKeyRecord* key, const uint8_t* cryptogram, uint32_t cryptogramLength, uint8_t* output,
                    uint32_t* outputLength, uint32_t scheme);
    int32_t KeySupportsOAEPDecryption(CardPrivateKeyRecord* key);
    int32_t CreateContainer(const std::wstring& name, uint32_t flags, uint32_t kind, CardContainerRecord** container,
                            bool rename);
    int32_t UpdateContainer(CardContainerRecord* container, uint32_t newFlags);
    int32_t DeleteContainer(CardContainerRecord* container, bool deleteContents, bool keepBuiltInRoots);
    // keyToImport holds RSA parts only. It is const, so wiping the private key after the call is
    // up to the caller, through RsaPrivateKeyData::Clear. GenerateKeyPairOfKind has no such
    // parameter and cannot import.
    int32_t GenerateKeyPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                            CardPublicKeyRecord** publicKey, const RsaPrivateKeyData* keyToImport);
    int32_t GenerateKeyPairOfKind(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                  CardPublicKeyRecord** publicKey);
    int32_t UpdateKeyPairAttr(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey);
    int32_t DeleteKeyPair(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey);
    int32_t CreateCertificateClient(const uint8_t* certificate, uint32_t length, CardPublicKeyRecord* publicKey,
                                    CardCertificateRecord** record);
    int32_t CreateCertificateRoot(const uint8_t* certificate, uint32_t length, CardCertificateRecord** record);
    int32_t CreateCertificatePartner(const uint8_t* certificate, uint32_t length, CardCertificateRecord** record);
    int32_t UpdateCertificateAttr(CardCertificateRecord* record);
    int32_t DeleteCertificate(CardCertificateRecord* record);
    int32_t CreateCertificateRequest(const uint8_t* request, uint32_t length, CardContainerRecord* container,
                                     CardFileStorageRecord** record);
    int32_t DeleteCertificateRequest(CardFileStorageRecord* record);
    // The room for a label depends on the profile: RecordFormat::LabelLength gives 40 bytes on
    // card type 1 and 80 on the others.
    int32_t CreateFileStorage(const std::wstring& label, uint32_t ownerObjectId, uint32_t flags, const uint8_t* data,
                              uint32_t length, CardFileStorageRecord** record, bool isProtected);
    int32_t UpdateFileStorageAttr(CardFileStorageRecord* record);
    int32_t DeleteFileStorage(CardFileStorageRecord* record);
    int32_t EraseCard(bool flag);
    CardContainerRecord* FindContainerOfPrivateKey(const CardPrivateKeyRecord* key);
    CardContainerRecord* FindContainerOfPublicKey(const CardPublicKeyRecord* key);
    CardContainerRecord* FindContainerOfCertificate(const CardCertificateRecord* certificate);
    // `found` is the caller's array with room for `capacity` pointers. It receives pointers and
    // not copies of the records, so they are subject to the pair's lock as well.
    int32_t FindPublicKeys(const CardContainerRecord* container, uint32_t capacity, CardPublicKeyRecord** found);
    int32_t FindPrivateKeys(const CardContainerRecord* container, uint32_t capacity, CardPrivateKeyRecord** found);
    int32_t FindCertificates(const CardContainerRecord* container, uint32_t capacity, CardCertificateRecord** found);
    int32_t FindCertificateRequests(const CardContainerRecord* container, uint32_t capacity,
                                    CardFileStorageRecord** found);
    int32_t FindFileStorages(const CardContainerRecord* container, uint32_t capacity, CardFileStorageRecord** found);
    // The certificate record is not const here, unlike in FindContainerOfCertificate, so the
    // search may change it.
    CardPublicKeyRecord* FindPublicKeyOfCertificate(CardCertificateRecord* certificate);
    CardPublicKeyRecord* FindPublicKeyOfPrivateKey(const CardPrivateKeyRecord* key);
    CardPrivateKeyRecord* FindPrivateKeyOfPublicKey(const CardPublicKeyRecord* key);
    CardCertificateRecord* FindCertificateOfPublicKey(CardPublicKeyRecord* key);
    int32_t GetKeyPairRecords(const CardContainerRecord* container, uint32_t usage, CardPublicKeyRecord** publicKey,
                              CardPrivateKeyRecord** privateKey);
    int32_t Login(uint32_t authCodeType, const uint8_t* code, uint32_t codeLength, uint32_t flag);
    int32_t Logout();
    int32_t InitAuthCode(uint32_t authCodeType, const uint8_t* code, uint32_t codeLength);
    int32_t UnblockAuthCode(uint32_t authCodeType, const uint8_t* puk, uint32_t pukLength, const uint8_t* code,
                            uint32_t codeLength, bool onlyIfBlocked);
    // Authorised by the current code, whereas UnblockAuthCode and ResetAuthCode take a PUK.
    int32_t ChangeAuthCode(uint32_t authCodeType, const uint8_t* oldCode, uint32_t oldLength, const uint8_t* newCode,
                           uint32_t newLength);
    int32_t ResetAuthCode(uint32_t authCodeType, const uint8_t* puk, uint32_t pukLength, const uint8_t* newCode,
                          uint32_t newLength);
    int32_t DeactivateAuthCode(uint32_t authCodeType);
    // Two pairs with separate locks take part. Hold both and take them in one fixed order: a
    // thread locking A then B and another locking B then A would wait for each other forever.
    bool CopyCachedDataFrom(ReaderCardPair* other);
    bool CopyCachedDataTo(ReaderCardPair* other);
    int32_t GetFreeEsignSlotCount(uint8_t keyType, uint32_t* counts);
    int32_t SetDefaultContainer(CardContainerRecord* container);

    // Builds the profile of a card type over a channel; the seam through
    // which the card profiles join (no factory: no card, 114).
    using CardFactory = std::unique_ptr<Card> (*)(uint32_t cardType, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc);
    // One factory serves all pairs of the process, so set it before the first card is created.
    // Being a plain function pointer, it accepts a free function or a lambda without captures. The
    // channel must exist before the profile, and its ownership passes to the factory with the
    // call.
    static void SetCardFactory(CardFactory factory);

private:
    int32_t CreateCardOver(uint32_t cardType, CardConnectionManager* manager);
    // Takes a result and returns one, so a forwarder can pass a changing operation's outcome
    // through it in its return statement.
    int32_t AfterChange(int32_t result);

    // Recursive because a thread already holding the pair may lock it again; with a plain mutex
    // that would be undefined behaviour.
    std::recursive_mutex lock_;
    uint32_t lockDepth_ = 0;
    // Members are destroyed in reverse order: PIN cache, card, reader, and the lock last. The
    // profile is given a pointer to its pair, so reader and lock still exist while the card is
    // destroyed. Keep this order when adding or moving members.
    std::unique_ptr<Reader> reader_;
    uint32_t readerType_ = ReaderTypeUnknown;
    // Has no initialiser here, unlike the numbers around it, so the constructor has to give it a
    // value before the first read.
    bool proprietaryAuth_;
    std::unique_ptr<Card> card_;
    uint32_t cardType_ = CardTypeUnknown;
    uint8_t pinPadState_ = PinPadNotEvaluated;
    std::unique_ptr<PinCache> pinCache_;
    uint32_t lastError_ = 0;
};

} // namespace Core
} // namespace Tarnel
