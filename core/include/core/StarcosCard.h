// The body shared by the four Starcos card profiles (3.0, 3.5, 3.5 eSign,
// 3.7): opening and reading a card into the caches, the record files and
// object records, the PIN files, logins, and on 3.7 the audit log and the
// PIN history. The profiles are copies of one another with differences; the
// differences are decided here by the card type, and each profile class
// adds only what is its own. Every public operation logs its entry and its
// result under the profile's own class name; codes never reach the log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Card.h"
#include "core/PinHistoryEntry.h"
#include "core/Wsc.h"

namespace Tarnel {
namespace Core {

class StarcosCard : public Card {
public:
    // Auth-code types.
    enum AuthCodeType : uint32_t {
        AuthCodePin = 1,
        AuthCodePuk = 2,
        AuthCodePin2 = 3,
        AuthCodePinEsignDf = 4,
        AuthCodePinEsignDf2 = 5,
    };

    // The profile constants stored into the card information by ReadCardInfo.
    struct Profile {
        uint32_t cardType;
        const char* className;
        const char* cardName;
        uint32_t totalMemory;
        uint8_t maxTries[3];
        uint32_t maxPinLength;
        uint32_t minPinLength;
        int refusedMinorBelow; // minor FS versions below this (with major <= 1) are refused; -1: none
    };

    ~StarcosCard() override;

    // Builds the profile of a card type (null for an unknown type) and
    // installs that factory into the reader-card pair.
    static std::unique_ptr<Card> Create(uint32_t cardType, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc);
    static void InstallCardFactory();

    const char* ClassName() const { return profile_.className; }
    bool IsEsign() const { return cardType_ == 3 || cardType_ == 4; }

    // Cached getters.
    CardInfo* GetCardInfo(bool refresh) override;
    List<CardContainerRecord>* GetContainerList(bool refresh) override;
    List<CardHashRecord>* GetRootHashList(bool refresh) override;
    List<CardCertificateRecord>* GetCertificateList(bool refresh) override;
    List<CardPublicKeyRecord>* GetPublicKeyList(bool refresh) override;
    List<CardPrivateKeyRecord>* GetPrivateKeyList(bool refresh) override;
    List<CardFileStorageRecord>* GetFileStorageList(bool refresh) override;
    AuditLogRecordList* GetAuditLog(bool refresh) override;
    bool GetMetaData(uint32_t whatToRead, bool refresh) override;
    CardCertificate* GetCardCertificate(CardCertificateRecord* record, bool refresh) override;
    CardPublicKey* GetCardPublicKey(CardPublicKeyRecord* record, bool refresh) override;
    CardFileStorage* GetCardFileStorage(CardFileStorageRecord* record, bool refresh) override;
    List<CardFileStorageRecord>* GetFileStorageListEx(bool refresh, int mode);

    void InvalidateCardData() override;
    CardNumberResult LoadCardNumber32() override;
    bool IsDefaultLabel(const std::wstring& label, uint8_t number, uint32_t kindFlags) override;

    // Open and close nest through the open counter.
    int32_t Open() override;
    void Close() override;
    int32_t Diagnostics() override;
    const FileIdTable& GetFileIdTable() override;

    // Reading the card.
    int32_t ReadCardInfo();
    int32_t readCardFsInfo() override;
    int32_t readCardClientInfo();
    int32_t readAndCheckCardNumber32(uint8_t* cardChanged);
    int32_t ReadContainerList(int mode);
    int32_t ReadRootHashList(int mode);
    int32_t ReadCertificateList(int mode);
    int32_t ReadPublicKeyList(int mode);
    int32_t ReadPrivateKeyList(int mode);
    int32_t ReadFileStorageList(int mode);
    int32_t ReadMetaData(uint32_t whatToRead);
    int32_t isBuiltInRootCert(uint8_t* builtIn, CardCertificateRecord* record);

    // Paths, counters and record files.
    int32_t SelectPath(const uint32_t* path, uint32_t count, int mode);
    int32_t SelectPath(const std::vector<uint32_t>& path, int mode)
    {
        return SelectPath(path.data(), static_cast<uint32_t>(path.size()), mode);
    }
    int32_t SelectDfPath(const uint32_t* path, uint32_t count, int mode);
    int32_t SelectDfPath(const std::vector<uint32_t>& path, int mode)
    {
        return SelectDfPath(path.data(), static_cast<uint32_t>(path.size()), mode);
    }
    int32_t SelectParentDf();
    int32_t GetActualObjectId(uint32_t* objectId, int mode);
    int32_t GetActualSetId(uint32_t* setId, int mode);
    int32_t getFreeRecordId(uint8_t* recordNumber);
    virtual uint32_t GetProtocolMask();

    // Object records.
    int32_t WriteMetaDataContainer(CardContainerRecord* record, int mode);
    int32_t UpdateMetaDataContainer(CardContainerRecord* record, int mode);
    int32_t DeleteMetaDataContainer(CardContainerRecord* record, int mode);
    int32_t GetFreeMetaDataContainerRecordId(uint8_t* recordNumber, int mode);
    int32_t WriteMetaDataCertificate(CardCertificateRecord* record, int mode);
    int32_t UpdateMetaDataCertificate(CardCertificateRecord* record, int mode);
    int32_t DeleteMetaDataCertificate(CardCertificateRecord* record, int mode);
    int32_t GetFreeMetaDataCertificateRecordId(uint8_t* recordNumber, int mode);
    int32_t WriteMetaDataPublicKey(CardPublicKeyRecord* record, int mode);
    int32_t UpdateMetaDataPublicKey(CardPublicKeyRecord* record, int mode);
    int32_t DeleteMetaDataPublicKey(CardPublicKeyRecord* record, int mode);
    int32_t GetFreeMetaDataPublicKeyRecordId(uint8_t* recordNumber, int mode);
    int32_t WriteMetaDataPrivateKey(CardPrivateKeyRecord* record, int mode);
    int32_t UpdateMetaDataPrivateKey(CardPrivateKeyRecord* record, int mode);
    int32_t DeleteMetaDataPrivateKey(CardPrivateKeyRecord* record, int mode);
    int32_t GetFreeMetaDataPrivateKeyRecordId(uint8_t* recordNumber, int mode);
    int32_t WriteMetaDataFileStorage(CardFileStorageRecord* record, int mode);
    int32_t UpdateMetaDataFileStorage(CardFileStorageRecord* record, int mode);
    int32_t DeleteMetaDataFileStorage(CardFileStorageRecord* record, int mode);
    int32_t GetFreeMetaDataFileStorageRecordId(uint8_t* recordNumber, int mode);
    // A transparent content file. The 3.0 and 3.5 profiles create it in the
    // data directory (dfPath ignored); the eSign profiles in the given DF.
    // A failed content write removes the file again and is the result.
    int32_t CreateDataFile(uint16_t fileId, const uint32_t* dfPath, uint32_t dfCount, const uint8_t* data,
                           uint32_t length, bool isProtected, int mode);
    // The card path of a key's file: 3F00 0604 and the slot's file for an
    // eSign key, else 3F00 3F50 3F20, the key-pair directory and 0F01 or 0E01.
    int32_t getKeyPath(const CardPrivateKeyRecord* record, uint32_t* path, uint32_t* count);
    int32_t getKeyPath(const CardPublicKeyRecord* record, uint32_t* path, uint32_t* count);

    // PIN state on the card.
    int32_t readCardPinInfo();
    int32_t initPinInfo(uint32_t type, uint8_t value, int mode);
    int32_t updatePinInfo(uint32_t type, uint8_t tries, int mode = 0);
    int32_t readCardPinOperationStatus();
    int32_t updatePinOperationStatus(uint32_t item, uint32_t state, int mode);
    int32_t readCardPinPolicy() override;
    int32_t updatePinPolicy(uint32_t item, uint8_t value);
    int32_t updateLastPinChange(int mode);
    void CombineEsignPinState();

    // Logins.
    int32_t Login(uint32_t authCodeType, const uint8_t* code, uint32_t codeLength, uint32_t flag) override;
    int32_t Login(uint32_t authCodeType, const uint8_t* code, uint32_t codeLength, bool internal, int dfMode,
                  bool verifyFirst);
    int32_t Logout() override;
    int32_t Authenticate() override;
    int32_t CheckPinExpiry(uint32_t authCodeType);
    uint32_t WeakestEsignPinRef(uint8_t* count);

    // Audit log and PIN history (3.7).
    int32_t ReadAuditLog(int mode);
    int32_t AppendAuditLogRecord(std::unique_ptr<AuditLog::AuditLogRecord> record);
    int32_t ReadPinHistory(int mode);
    int32_t AppendPINHistoryRecord(const PinHistoryEntry& entry);
    const std::vector<PinHistoryEntry>& GetPinHistory() const { return pinHistory_; }

    // Keys, containers, certificates, signing and PIN management.
    int32_t ComputeProof(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength) override;
    int32_t Sign(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                 uint32_t* signatureLength, uint32_t scheme) override;
    int32_t Sign(CardPrivateKeyRecord* key, Hash* hash, uint8_t* signature, uint32_t* signatureLength,
                 uint32_t scheme) override;
    int32_t Decrypt(CardPrivateKeyRecord* key, const uint8_t* cryptogram, uint32_t cryptogramLength, uint8_t* output,
                    uint32_t* outputLength, uint32_t scheme) override;
    int32_t KeySupportsOAEPDecryption(CardPrivateKeyRecord* key) override;
    int32_t CreateContainer(const std::wstring& name, uint32_t flags, uint32_t kind, CardContainerRecord** container,
                            bool rename) override;
    int32_t UpdateContainer(CardContainerRecord* container, uint32_t newFlags) override;
    int32_t DeleteContainer(CardContainerRecord* container, bool deleteContents, bool keepBuiltInRoots) override;
    using Card::GenerateKeyPair;
    int32_t GenerateKeyPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                            CardPublicKeyRecord** publicKey, const RsaPrivateKeyData* keyToImport) override;
    int32_t UpdateKeyPairAttr(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey) override;
    int32_t DeleteKeyPair(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey) override;
    int32_t CreateCertificateClient(const uint8_t* certificate, uint32_t length, CardPublicKeyRecord* publicKey,
                                    CardCertificateRecord** record) override;
    int32_t CreateCertificateRoot(const uint8_t* certificate, uint32_t length, CardCertificateRecord** record) override;
    int32_t CreateCertificatePartner(const uint8_t* certificate, uint32_t length,
                                     CardCertificateRecord** record) override;
    int32_t UpdateCertificateAttr(CardCertificateRecord* record) override;
    int32_t DeleteCertificate(CardCertificateRecord* record) override;
    int32_t CreateCertificateRequest(const uint8_t* request, uint32_t length, CardContainerRecord* container,
                                     CardFileStorageRecord** record) override;
    int32_t DeleteCertificateRequest(CardFileStorageRecord* record) override;
    int32_t CreateFileStorage(const std::wstring& label, uint32_t ownerObjectId, uint32_t flags, const uint8_t* data,
                              uint32_t length, CardFileStorageRecord** record, bool isProtected) override;
    int32_t UpdateFileStorageAttr(CardFileStorageRecord* record) override;
    int32_t DeleteFileStorage(CardFileStorageRecord* record) override;
    int32_t EraseCard(bool keepBuiltInRoots) override;
    int32_t InitAuthCode(uint32_t authCodeType, const uint8_t* code, uint32_t codeLength) override;
    int32_t UnblockAuthCode(uint32_t authCodeType, const uint8_t* puk, uint32_t pukLength, const uint8_t* code,
                            uint32_t codeLength, bool onlyIfBlocked) override;
    int32_t ChangeAuthCode(uint32_t authCodeType, const uint8_t* oldCode, uint32_t oldLength, const uint8_t* newCode,
                           uint32_t newLength) override;
    int32_t ResetAuthCode(uint32_t authCodeType, const uint8_t* puk, uint32_t pukLength, const uint8_t* newCode,
                          uint32_t newLength) override;
    int32_t DeactivateAuthCode(uint32_t authCodeType) override;

    // Key pairs in files of the data directory: generation on the card or
    // import; the eSign profiles send every key that is not an eSign key
    // to the maker-application routine.
    int32_t GenerateKeyPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                            CardPublicKeyRecord** publicKey, const KeyPairRequest& request) override;
    int32_t GenerateKeyPairQelApp(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                  CardPublicKeyRecord** publicKey, const RsaPrivateKeyData* keyToImport);
    int32_t GenerateKeyPairQelApp(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                  CardPublicKeyRecord** publicKey, const KeyPairRequest& request);
    // Removes a key-pair directory with everything in it.
    int32_t DeleteKeyPairDf(uint32_t directoryId);

    // eSign key slots (3.5 eSign and 3.7).
    using Card::getFreeEsignKeyPair;
    int32_t getFreeEsignKeyPair(const std::vector<EsignKeySlot>& candidates, std::vector<EsignKeySlot>* freeSlots,
                                uint32_t wantedCount) override;
    int32_t GenerateKeyPairEsign(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                 CardPublicKeyRecord** publicKey, const RsaPrivateKeyData* keyToImport);
    int32_t GenerateKeyPairEsign(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                 CardPublicKeyRecord** publicKey, const KeyPairRequest& request);
    int32_t TerminateEsignKey(uint8_t keyNumber);
    int32_t TerminateEsignKey(const CardPrivateKeyRecord* record);
    int32_t TerminateEsignKey(const CardPublicKeyRecord* record);

    // Certificates, file storages and public keys read back from the card.
    // fromContainer: the container is being deleted by the caller.
    int32_t DeleteCertificate(CardCertificateRecord* record, bool fromContainer);
    int32_t ExportCardCertificate(CardCertificateRecord* record, int mode);
    int32_t ExportCardFileStorage(CardFileStorageRecord* record, int mode);
    int32_t ExportCardPublicKey(CardPublicKeyRecord* record, int mode);
    // The public-key file of a key as the card holds it (3.5 eSign proofs).
    int32_t readPublicKeyFile(CardPublicKeyRecord* record, uint8_t* buffer, uint32_t* length);

    // The eSign PIN under all its card references at once (3.5 eSign and
    // 3.7). Each marks its work pending on the card before the first command
    // and clears the mark after the last, so that an interrupted run is
    // finished by the next call.
    int32_t InitAuthCodeEsign(const uint8_t* code, uint32_t codeLength);
    int32_t ChangeAuthCodeEsign(const uint8_t* oldCode, uint32_t oldLength, const uint8_t* newCode,
                                uint32_t newLength);
    int32_t UnblockAuthCodeEsign(const uint8_t* puk, uint32_t pukLength, const uint8_t* code, uint32_t codeLength,
                                 bool onlyIfBlocked);
    // 3.0: uses up the retry counter of a code with a dummy code (0: blocked).
    int32_t VerifyPukOnKeypad();
    int32_t blockAuthCode(uint32_t authCodeType);

protected:
    StarcosCard(const Profile& profile, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc);

    bool pinOperationStatusRead_ = false;
    bool pinPolicyRead_ = false;

private:
    template <typename T>
    int32_t ReadList(List<T>* list, bool* valid, const std::vector<uint32_t>& path, int mode, const char* name);
    template <typename T>
    int32_t WriteRecord(T* record, const std::vector<uint32_t>& path, int mode);
    template <typename T>
    int32_t RewriteRecord(T* record, const std::vector<uint32_t>& path, int mode, bool free);
    // The record file at `path` selected for a record about to be written.
    int32_t SelectRecordFile(bool recordGiven, const std::vector<uint32_t>& path, int mode);
    int32_t FreeRecordIn(const std::vector<uint32_t>& path, uint8_t* recordNumber, int mode);
    int32_t ListRecords(const uint8_t pattern[4], std::vector<uint8_t>* numbers);
    int32_t ReadRecordChecked(uint8_t number, uint8_t* buffer, int32_t* length);
    int32_t ReadPinFileByte(uint8_t number, uint8_t* value);
    // Writes record `number` of a PIN state file with its one value byte.
    int32_t UpdateByteRecord(uint8_t number, uint8_t value);
    int32_t QueryTries(uint8_t reference, uint8_t maxTries, uint8_t* tries);
    int32_t ReadPukState();
    int32_t CompleteCertificateList();
    int32_t KeyPath(uint32_t flags, const uint8_t* dataPath, uint32_t* path, uint32_t* count);
    int32_t InitAuthCodeByType(uint32_t type, const uint8_t* code, uint32_t codeLength);
    int32_t ChangeAuthCodeByType(uint32_t type, const uint8_t* oldCode, uint32_t oldLength, const uint8_t* newCode,
                                 uint32_t newLength);
    int32_t UnblockAuthCodeByType(uint32_t type, const uint8_t* puk, uint32_t pukLength, const uint8_t* code,
                                  uint32_t codeLength, bool onlyIfBlocked);
    int32_t CheckCodeLength(uint32_t type, const uint8_t* code, uint32_t length, bool isNew) const;
    int32_t CheckPinPolicy(uint32_t type, const uint8_t* code, uint32_t length) const;
    // Both lengths and both policies of a code change.
    int32_t CheckChangeCodes(uint32_t type, const uint8_t* oldCode, uint32_t oldLength, const uint8_t* newCode,
                             uint32_t newLength) const;
    // An open card whose information could be read (and, below, an eSign one).
    int32_t CheckOpenWithCardInfo();
    int32_t CheckEsignCard();
    int32_t SelectDirectoryOfCode(uint32_t type);
    // After a PIN-pad exchange that failed: the eSign PIN state as the card has it.
    void RereadEsignPinState();
    // Index of the eSign PIN reference of a type in esignRefTriesLeft.
    static int EsignIndex(uint32_t type);
    int32_t PinPadExchange(uint32_t type, uint32_t operation, int32_t* triesLeft);
    int32_t PinCommandResult(int32_t wscResult) const;
    int32_t VerifyWithPinPad(uint32_t type, uint8_t reference, int32_t* triesLeft, bool* pinPadUsed);
    uint8_t Reference(uint32_t type) const;
    void StoreLastError(int32_t wscResult);
    // A card command's result kept as the last error; a failure is logged
    // under `operation` and becomes ERR_SCARD_FCE_FAILED, or
    // ERR_CARD_NO_MEMORY for a full file where `fullIsNoMemory`.
    int32_t CardCommandResult(int32_t wscResult, const char* operation, bool fullIsNoMemory = false);
    // Hands out the value of an object counter record (1: object ids, 2:
    // set ids) and writes the next one back.
    int32_t TakeCounter(uint8_t number, uint32_t* value, int mode);
    // Reads the records of a 3.7 log file in order up to the first absent one
    // (at most 255); `take` gets each one and ends the reading with an error.
    int32_t ReadLogRecords(const std::vector<uint32_t>& path, int mode,
                           const std::function<int32_t(uint8_t number, const uint8_t* data, size_t length)>& take);
    void ComputeLengthLimits();
    // 3.5 eSign: a configured minimum PIN length above the card's own moves
    // onto the card after the PIN has been set up or changed.
    void RaiseCardMinPinLength();
    uint8_t EsignReferenceCount() const { return cardType_ == 3 ? 3 : 2; }

    // Private-key operations: the key's directory, its key number and the
    // two halves of the 3.7 raw signing.
    int32_t SelectKeyForUse(const CardPrivateKeyRecord* key);
    int32_t EsignKeyNumber(const CardPrivateKeyRecord* key, uint8_t* keyNumber);
    int32_t SignHash(CardPrivateKeyRecord* key, Hash* hash, uint8_t* signature, int32_t* length, uint32_t scheme);
    int32_t SignDigestInfoData(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength,
                               uint8_t* signature, uint32_t* signatureLength, uint32_t scheme);
    int32_t SignRSA(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                    uint32_t* signatureLength, uint32_t scheme);
    int32_t SignECC(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                    uint32_t* signatureLength);
    int32_t EsignOaepFromKeyDescription(CardPrivateKeyRecord* key);
    // Containers: the label search and the contents of a deletion.
    int32_t ContainerLabelTaken(const std::string& label, int32_t* searchResult);
    int32_t DeleteContainerContents(CardContainerRecord* container, bool deleteContents, bool keepBuiltInRoots,
                                    bool* keptRoot);
    // Logs a failed card command under its step label and keeps its result.
    bool CommandOk(int32_t wscResult, const char* label);
    // MANAGE SECURITY ENVIRONMENT with the signing template `dst`, then
    // COMPUTE DIGITAL SIGNATURE of the data given whole.
    int32_t ComputeSignatureUnder(const uint8_t* dst, uint32_t dstLength, const uint8_t* data, uint32_t dataLength,
                                  uint8_t* signature, uint32_t* signatureLength);
    // The result of a failed DELETE FILE or TERMINATE: access denied is 121,
    // anything else 102.
    static int32_t RefusalResult(int32_t wscResult);
    // Whether an attribute update may go ahead: the card open, a record
    // given, and on 3.7 the secured session its record writes need.
    int32_t AttributeUpdateAllowed(bool recordGiven);
    // False on 3.0, whose updates end there without a card command.
    bool RecordsRewritten() const;

    // Key-pair generation helpers.
    struct KeyPairJob;
    int32_t GenerateKeyPairInFiles(KeyPairJob& job);
    int32_t CheckKeyMaterial(const KeyPairJob& job);
    int32_t PrepareKeyPairRecords(KeyPairJob& job);
    int32_t FillKeyPairRecords(KeyPairJob& job);
    int32_t BuildKeyPairDirectory(KeyPairJob& job);
    int32_t CreateKeyPairRecordFile(const std::vector<uint8_t>& fcp, const std::vector<std::vector<uint8_t>>& records,
                                    const char* createLabel, const char* appendLabel);
    int32_t CreateKeyPairPublicFile(const KeyPairJob& job);
    int32_t SelectKeyPairDirectory(uint16_t directoryId, bool withDirectory);
    int32_t GenerateKeyOnCard(const KeyPairJob& job);
    void RollBackKeyPair(KeyPairJob& job);
    // End of the key-pair generation helpers.

    // eSign slot, key deletion and proof helpers.
public:
    // The eSign key-slot table of the profile for a key type (3.5 eSign:
    // 0x82; 3.7: 0x40, 0x82, 0x84); every other type the empty table.
    const std::vector<EsignKeySlot>& GetEsignKeySlots(uint8_t keyType) override;

private:
    int32_t ProofFromPublicKeyFile(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength);
    int32_t ProofWithProofKey(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength);
    int32_t FreeEsignSlots35(const std::vector<EsignKeySlot>& candidates, std::vector<EsignKeySlot>* freeSlots,
                             uint32_t wantedCount);
    int32_t FreeEsignSlots37(const std::vector<EsignKeySlot>& candidates, std::vector<EsignKeySlot>* freeSlots,
                             uint32_t wantedCount);
    int32_t GenerateEsignPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                              CardPublicKeyRecord** publicKey, bool hasKeyMaterial, int curve);
    int32_t GenerateInEsignSlot(uint8_t keyNumber, uint32_t flags, int32_t* lastWscResult);
    int32_t DeleteKeyFile(uint32_t directoryId, uint16_t fileId, int32_t* lastWscResult);
    bool IsEsignKey(uint32_t flags) const { return IsEsign() && (flags & 0x80) != 0; }

    int32_t TerminateEsignKeyOf(const void* record, uint32_t objectId, bool publicKey);
    // End of the eSign slot, key deletion and proof helpers.

    // Certificate and file-storage helpers.
    // A certificate record with its content file for a container; set id 0
    // takes a new one. The record joins the cached certificate list.
    int32_t CreateCertificateObject(const uint8_t* certificate, uint32_t length, uint32_t flags,
                                    uint32_t containerObjectId, uint32_t setId, CardCertificateRecord** record);
    // Partner and root certificates: a container named after the subject,
    // then the certificate in it.
    int32_t CreateCertificateInOwnContainer(const uint8_t* certificate, uint32_t length, uint32_t certificateFlags,
                                            uint32_t containerKind, CardCertificateRecord** record);
    // 3.7 root certificates live in the process's CA-certificate storage.
    int32_t AddRootToCaStorage(const uint8_t* certificate, uint32_t length, CardCertificateRecord** record);
    int32_t RemoveRootFromCaStorage(CardCertificateRecord* record);
    // Selects the directory of a content file and deletes the file; the
    // command's own result goes to *wscResult.
    int32_t DeleteContentFile(uint16_t fileId, bool isCertificate, int32_t* wscResult);
    // Reads a whole content file that must hold exactly `length` bytes.
    int32_t ReadContentFile(const std::vector<uint32_t>& path, int mode, uint32_t length, bool isFileStorage,
                            std::vector<uint8_t>* content);
    // End of the certificate and file-storage helpers.

    Profile profile_;
    std::vector<PinHistoryEntry> pinHistory_;
    bool pinHistoryRead_ = false;
    AuditLogRecordList auditLog_;
    bool auditLogRead_ = false;
};

} // namespace Core
} // namespace Tarnel
