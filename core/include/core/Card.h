// The abstract card: one object per inserted card, created by the
// reader-card pair for the recognised card type. One virtual operation per
// card command family, in a fixed order; the Starcos profiles implement them.
// Results are core result codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CardInfo.h"
#include "core/CardRecords.h"
#include "core/CardType.h"
#include "core/EsignKeySlot.h"
#include "core/FileIdTable.h"
#include "core/List.h"

namespace Tarnel {
namespace Core {

class Hash;
class ReaderCardPair;
// Card holds its Wsc in a unique_ptr, which needs the complete type to delete it. The constructor
// and destructor of Card therefore belong in a source file that includes the definition of Wsc; an
// inline body here would not compile.
class Wsc;
class KeyPairRequest;
class RsaPrivateKeyData;
namespace AuditLog {
// Code that destroys or clears an AuditLogRecordList must include core/AuditLogRecord.h, since the
// unique_ptr elements cannot delete an incomplete type.
class AuditLogRecord;
}

using AuditLogRecordList = std::vector<std::unique_ptr<AuditLog::AuditLogRecord>>;

// Carries the result code and the bytes together, so no output pointer is needed. The code has no
// default value: a plain local declaration leaves it indeterminate, while empty braces set it to
// 0.
struct CardNumberResult {
    int32_t result;
    std::vector<uint8_t> number;
};

// The outcome of the eSign slot finders.
struct EsignKeySlotMatch {
    // To be tested before the slot is used, as the slot member exists whether or not there was a
    // match.
    bool found;
    EsignKeySlot slot;
};

// Callers work through this interface and the profiles fill in the pure virtual operations; a
// virtual without "= 0" has a base body that a profile may keep. The numbers in the comments count
// the virtual functions from the destructor at 0. Inserting, removing or moving one shifts those
// after it, so all code that includes this header has to be rebuilt together and the numbers
// adjusted.
class Card {
public:
    // Record kinds of the key flags.
    static constexpr uint32_t kKeyFlagKeyExchange = 0x08;
    // The three flags are separate bits and can be combined: a signature key on an elliptic curve
    // has 0x10 | 0x200 = 0x210. Test them with a bitwise and, not by equality.
    static constexpr uint32_t kKeyFlagSignature = 0x10;
    static constexpr uint32_t kKeyFlagEllipticCurve = 0x200;

    // A card is the single owner of its channel and also carries an open counter, so a copy could
    // not stand for the same session. Pass cards by pointer or reference.
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // 0
    virtual ~Card();
    // 1-8: cached getters.
    virtual CardInfo* GetCardInfo(bool refresh) = 0;
    // The list getters return plain pointers and hand over no ownership. The lists kept below are
    // value members, so a pointer into one of them ends with the card object at the latest.
    virtual List<CardContainerRecord>* GetContainerList(bool refresh) = 0;
    virtual List<CardHashRecord>* GetRootHashList(bool refresh) = 0;
    virtual List<CardCertificateRecord>* GetCertificateList(bool refresh) = 0;
    virtual List<CardPublicKeyRecord>* GetPublicKeyList(bool refresh) = 0;
    virtual List<CardPrivateKeyRecord>* GetPrivateKeyList(bool refresh) = 0;
    virtual List<CardFileStorageRecord>* GetFileStorageList(bool refresh) = 0;
    // The class has no member that caches the audit log, unlike the lists above, so a profile that
    // returns one must keep the list itself for as long as callers use the pointer.
    virtual AuditLogRecordList* GetAuditLog(bool refresh);
    // 9-12
    virtual bool GetMetaData(uint32_t whatToRead, bool refresh) = 0;
    virtual CardCertificate* GetCardCertificate(CardCertificateRecord* record, bool refresh) = 0;
    virtual CardPublicKey* GetCardPublicKey(CardPublicKeyRecord* record, bool refresh) = 0;
    virtual CardFileStorage* GetCardFileStorage(CardFileStorageRecord* record, bool refresh) = 0;
    // 13-16
    virtual int32_t ComputeProof(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength) = 0;
    virtual void InvalidateCardData();
    virtual CardNumberResult LoadCardNumber32() = 0;
    virtual bool IsDefaultLabel(const std::wstring& label, uint8_t index, uint32_t kindFlags) = 0;
    // 17-20
    virtual int32_t Sign(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                         uint32_t* signatureLength, uint32_t scheme) = 0;
    // A profile that declares only one of the two Sign overloads hides the other for calls made
    // through the profile's own type; calls through Card still see both. The same holds for
    // GenerateKeyPair.
    virtual int32_t Sign(CardPrivateKeyRecord* key, Hash* hash, uint8_t* signature, uint32_t* signatureLength,
                         uint32_t scheme) = 0;
    virtual int32_t Decrypt(CardPrivateKeyRecord* key, const uint8_t* cryptogram, uint32_t cryptogramLength,
                            uint8_t* output, uint32_t* outputLength, uint32_t scheme) = 0;
    virtual int32_t KeySupportsOAEPDecryption(CardPrivateKeyRecord* key) = 0;
    // 21-23
    virtual int32_t CreateContainer(const std::wstring& name, uint32_t flags, uint32_t kind,
                                    CardContainerRecord** container, bool rename) = 0;
    virtual int32_t UpdateContainer(CardContainerRecord* container, uint32_t newFlags) = 0;
    // The two adjacent switches have the same type, so the compiler does not notice when they are
    // swapped. Keep their order in overrides and calls.
    virtual int32_t DeleteContainer(CardContainerRecord* container, bool deleteContents, bool keepBuiltInRoots) = 0;
    // 24-28
    virtual int32_t GenerateKeyPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                    CardPublicKeyRecord** publicKey, const KeyPairRequest& request);
    virtual int32_t GenerateKeyPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                    CardPublicKeyRecord** publicKey, const RsaPrivateKeyData* keyToImport) = 0;
    virtual int32_t GenerateKeyPairOfKind(CardContainerRecord* container, uint32_t flags,
                                          CardPrivateKeyRecord** privateKey, CardPublicKeyRecord** publicKey);
    virtual int32_t UpdateKeyPairAttr(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey) = 0;
    virtual int32_t DeleteKeyPair(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey) = 0;
    // 29-35
    virtual int32_t CreateCertificateClient(const uint8_t* certificate, uint32_t length, CardPublicKeyRecord* publicKey,
                                            CardCertificateRecord** record) = 0;
    virtual int32_t CreateCertificateRoot(const uint8_t* certificate, uint32_t length,
                                          CardCertificateRecord** record) = 0;
    virtual int32_t CreateCertificatePartner(const uint8_t* certificate, uint32_t length,
                                             CardCertificateRecord** record) = 0;
    virtual int32_t UpdateCertificateAttr(CardCertificateRecord* record) = 0;
    virtual int32_t DeleteCertificate(CardCertificateRecord* record) = 0;
    virtual int32_t CreateCertificateRequest(const uint8_t* request, uint32_t length, CardContainerRecord* container,
                                             CardFileStorageRecord** record) = 0;
    virtual int32_t DeleteCertificateRequest(CardFileStorageRecord* record) = 0;
    // 36-40
    virtual int32_t CreateFileStorage(const std::wstring& label, uint32_t ownerObjectId, uint32_t flags,
                                      const uint8_t* data, uint32_t length, CardFileStorageRecord** record,
                                      bool isProtected) = 0;
    virtual int32_t UpdateFileStorageAttr(CardFileStorageRecord* record) = 0;
    virtual int32_t DeleteFileStorage(CardFileStorageRecord* record) = 0;
    virtual int32_t UpdateFreeSpace();
    virtual int32_t EraseCard(bool flag) = 0;
    // 41-55: finders, one body for every profile.
    virtual CardContainerRecord* FindContainerOfPrivateKey(const CardPrivateKeyRecord* key);
    virtual CardContainerRecord* FindContainerOfPublicKey(const CardPublicKeyRecord* key);
    virtual CardContainerRecord* FindContainerOfCertificate(const CardCertificateRecord* certificate);
    virtual CardContainerRecord* FindContainerByName(const std::wstring& label, uint32_t containerKind);
    virtual int32_t FindPublicKeys(const CardContainerRecord* container, uint32_t capacity,
                                   CardPublicKeyRecord** found);
    // Takes the record as non-const, unlike FindContainerOfCertificate, so a caller that holds
    // only a const record cannot use this finder. FindCertificateOfPublicKey has the same
    // restriction.
    virtual CardPublicKeyRecord* FindPublicKeyOfCertificate(CardCertificateRecord* certificate);
    virtual CardPublicKeyRecord* FindPublicKeyOfPrivateKey(const CardPrivateKeyRecord* key);
    virtual int32_t FindPrivateKeys(const CardContainerRecord* container, uint32_t capacity,
                                    CardPrivateKeyRecord** found);
    virtual CardPrivateKeyRecord* FindPrivateKeyOfPublicKey(const CardPublicKeyRecord* key);
    virtual int32_t FindCertificates(const CardContainerRecord* container, uint32_t capacity,
                                     CardCertificateRecord** found);
    virtual CardCertificateRecord* FindCertificateOfPublicKey(CardPublicKeyRecord* key);
    virtual int32_t GetKeyPairRecords(const CardContainerRecord* container, uint32_t usage,
                                      CardPublicKeyRecord** publicKey, CardPrivateKeyRecord** privateKey);
    virtual int32_t GetAnyKeyPairRecords(const CardContainerRecord* container, uint32_t usage,
                                         CardPublicKeyRecord** publicKey, CardPrivateKeyRecord** privateKey);
    virtual int32_t FindCertificateRequests(const CardContainerRecord* container, uint32_t capacity,
                                            CardFileStorageRecord** found);
    virtual int32_t FindFileStorages(const CardContainerRecord* container, uint32_t capacity,
                                     CardFileStorageRecord** found);
    // 56-59
    virtual bool IsOpen();
    virtual int32_t Open() = 0;
    // Open and Close are left to the profiles while IsOpen has a base body; the protected
    // openCounter_ is the state that both sides can reach.
    virtual void Close() = 0;
    virtual int32_t Diagnostics() = 0;
    // 60-67
    virtual int32_t Login(uint32_t authCodeType, const uint8_t* code, uint32_t codeLength, uint32_t flag) = 0;
    virtual int32_t Logout() = 0;
    virtual int32_t Authenticate();
    virtual int32_t InitAuthCode(uint32_t authCodeType, const uint8_t* code, uint32_t codeLength) = 0;
    // The PUK pair comes before the PIN pair here and in ResetAuthCode, and ChangeAuthCode takes
    // the old code before the new one. Both pairs have the same types, so a swapped call compiles
    // and would present the wrong code to the card.
    virtual int32_t UnblockAuthCode(uint32_t authCodeType, const uint8_t* puk, uint32_t pukLength,
                                    const uint8_t* code, uint32_t codeLength, bool onlyIfBlocked) = 0;
    virtual int32_t ChangeAuthCode(uint32_t authCodeType, const uint8_t* oldCode, uint32_t oldLength,
                                   const uint8_t* newCode, uint32_t newLength) = 0;
    virtual int32_t ResetAuthCode(uint32_t authCodeType, const uint8_t* puk, uint32_t pukLength,
                                  const uint8_t* newCode, uint32_t newLength) = 0;
    virtual int32_t DeactivateAuthCode(uint32_t authCodeType) = 0;
    // 68-74
    virtual bool CopyCachedData(Card* other);
    virtual int32_t readCardPinPolicy();
    // Returns a reference, so an override must hand out a vector that outlives the call, such as a
    // member, and never a local one. GetFileIdTable has the same rule.
    virtual const std::vector<EsignKeySlot>& GetEsignKeySlots(uint8_t keyType);
    // The pointer is only lent: the channel stays owned by wsc_ and must not be deleted by the
    // caller.
    virtual Wsc* GetWsc();
    virtual const FileIdTable& GetFileIdTable() = 0;
    virtual int32_t getFreeEsignKeyPair(const std::vector<EsignKeySlot>& candidates,
                                        std::vector<EsignKeySlot>* freeSlots, uint32_t wantedCount);
    virtual int32_t readCardFsInfo() = 0;

    // Shared, not virtual.
    ReaderCardPair* GetReaderCardPair() const { return pair_; }
    uint32_t GetCardType() const { return cardType_; }
    // Shares its name with the virtual overload above but is not virtual itself. A profile that
    // overrides the virtual one hides this one for calls through the profile's type, unless it
    // adds a using declaration.
    int32_t getFreeEsignKeyPair(const std::vector<EsignKeySlot>& candidates, uint8_t* keyNumber, uint32_t* privateKeyId,
                                uint32_t* publicKeyId, uint32_t* accessClass);
    // The signature gives no size for the counts array, so the caller has to know how many
    // elements the body writes.
    int32_t GetFreeEsignSlotCount(uint8_t keyType, uint32_t* counts);
    // Static, because it searches only the vector passed in and needs no card. The slot in the
    // result is a copy, not a pointer into that vector.
    static EsignKeySlotMatch FindEsignKeySlotByPrivateKeyId(const std::vector<EsignKeySlot>& slots, uint32_t id);
    static EsignKeySlotMatch FindEsignKeySlotByPublicKeyId(const std::vector<EsignKeySlot>& slots, uint32_t id);

protected:
    // The profile takes its channel and leaves the open counter at 0.
    Card(uint32_t cardType, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc);

    uint32_t cardType_;
    CardInfo cardInfo_;
    // One cardInfo_ has three flags, so its parts can be marked as read separately.
    bool pinInfoRead_ = false;
    bool clientInfoRead_ = false;
    bool fsInfoRead_ = false;
    List<CardContainerRecord> containers_;
    // An empty list alone cannot tell "not read yet" from "the card has none"; the flag beside
    // each list holds that difference. Code that fills or drops a list has to keep its flag in
    // step, or callers get stale or missing records.
    bool containersRead_ = false;
    List<CardHashRecord> rootHashes_;
    bool rootHashesRead_ = false;
    List<CardCertificateRecord> certificates_;
    bool certificatesRead_ = false;
    List<CardPublicKeyRecord> publicKeys_;
    bool publicKeysRead_ = false;
    List<CardPrivateKeyRecord> privateKeys_;
    bool privateKeysRead_ = false;
    List<CardFileStorageRecord> fileStorages_;
    bool fileStoragesRead_ = false;
    // A plain pointer that the card does not delete; the pair has to stay alive for as long as the
    // card uses it.
    ReaderCardPair* pair_;
    // Declared after the lists and pair_, so it is destroyed before them, as members go in reverse
    // order.
    std::unique_ptr<Wsc> wsc_;
    int32_t openCounter_ = 0;

private:
    // Takes the parameters of GetKeyPairRecords and GetAnyKeyPairRecords plus one switch. It is
    // private and not virtual, so a profile cannot call it or change it by overriding; the two
    // virtual functions are the place for that.
    int32_t KeyPairRecords(const CardContainerRecord* container, uint32_t usage, bool checkUsageOfSinglePair,
                           CardPublicKeyRecord** publicKey, CardPrivateKeyRecord** privateKey);
    bool CardNumberOf(std::vector<uint8_t>* number);
};

} // namespace Core
} // namespace Tarnel
