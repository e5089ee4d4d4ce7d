// The engine's CryptoAPI layer: the provider it works with and what it
// found there, the installed providers, hashing, and conversions between
// object identifiers, algorithm names and algorithm numbers (with a
// built-in table of the SHA-2 family for where CryptoAPI lacks them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signer/TCertInfo.h"
#include "signer/TCryptProvider.h"
#include "signer/cryptoapi/TCryptoapiWrapper.h"

struct TSignPolicy;

class TCryptoapi : public TCryptoapiWrapper {
public:
    TCryptoapi() = default;
    ~TCryptoapi() override;
    TCryptoapi(const TCryptoapi&) = delete;
    TCryptoapi& operator=(const TCryptoapi&) = delete;

    // Installed providers (the process-wide list, filled on first use).
    static void LoadProviderList(bool force);
    static size_t EnumProviders(std::vector<TCryptProvider>& list, uint32_t type);
    // Appends the provider when it is not listed and a verification context
    // of it can be had.
    static void AddIfUsable(std::vector<TCryptProvider>& list, const TCryptProvider& provider);
    // Same name without regard to case, and the same type unless the
    // provider's type is 0.
    static bool IsInList(const TCryptProvider& provider, const std::vector<TCryptProvider>& list);
    static bool IsProviderInstalled(const std::string& name, uint32_t type);
    static uint32_t GetProviderType(const std::string& name);
    static bool GetDefaultProvider(uint32_t type, std::string& name);
    static bool GetProviderVersion(const std::string& name, uint32_t type, uint32_t& version);
    static bool SetTarnelProviderParam(uint32_t param);

    // Algorithms and hashing.
    static bool ProviderSupportsAlg(HCRYPTPROV provider, ALG_ID algorithm);
    static bool ProviderNameSupportsAlg(const std::string& name, uint32_t type, ALG_ID algorithm);
    static bool FindProviderForAlg(ALG_ID algorithm, TCryptProvider& provider);
    // The digest through the current provider when it has the algorithm,
    // else through a provider that has it; an empty input fails.
    bool HashData(const uint8_t* data, size_t length, ALG_ID algorithm, std::vector<uint8_t>& digest);
    bool HashData(const std::vector<uint8_t>& data, ALG_ID algorithm, std::vector<uint8_t>& digest);

    // Identifier conversions; group 0 means any group.
    static std::string CheckHashOid(const std::string& oid, bool sha1Default);
    static std::string AlgIdToOid(ALG_ID algorithm, uint32_t group);
    static std::string AlgIdToName(ALG_ID algorithm, uint32_t group);
    static ALG_ID OidToAlgId(const std::string& oid);
    static ALG_ID NameToAlgId(const std::string& name, uint32_t group);

    // Certificate records (fields in signer/TCertInfo.h).
    bool FillRecord(PCCERT_CONTEXT context, TCertInfo& record);
    bool RecordFromEncoded(const std::vector<uint8_t>& der, TCertInfo& record);
    // PEM or base64 text.
    bool RecordFromText(const std::string& text, TCertInfo& record);
    // The certificate of a container's key (KP_CERTIFICATE).
    bool RecordFromKey(HCRYPTPROV provider, DWORD keySpec, TCertInfo& record);
    // The modulus of a container's key, least significant byte first.
    bool ReadPublicKeyModulus(HCRYPTPROV provider, DWORD keySpec, std::vector<uint8_t>& modulus);
    bool RecordFromKeyOrModulus(HCRYPTPROV provider, DWORD keySpec, TCertInfo& record);
    // A context of the record's certificate carrying its key-provider
    // property; the caller frees it. Null when the record has none.
    PCCERT_CONTEXT GetCertContext(const TCertInfo& record);

    // The decoders FillRecord uses.
    static bool DecodeName(const qelwin::CERT_NAME_BLOB& name, std::vector<TRDNAttr>& attributes);
    static bool ReadAltNames(const qelwin::CERT_INFO& info, std::vector<TRDNAttr>& names);
    static bool ReadPolicies(const qelwin::CERT_INFO& info, std::vector<std::string>& policies);
    static bool ReadEnhancedKeyUsage(PCCERT_CONTEXT context, std::vector<TRDNAttr>& usages);
    static bool ReadQcStatements(const qelwin::CERT_INFO& info, std::vector<std::string>& statements);
    static bool ReadDuoraId(const qelwin::CERT_INFO& info, std::string& text);
    // The key identifier of the authority (2.5.29.35) or of the subject (2.5.29.14).
    enum class KeyIdKind { Authority, Subject };
    static bool ReadKeyId(const qelwin::CERT_INFO& info, KeyIdKind kind, std::vector<uint8_t>& keyId);
    static void ReadKeyInfo(PCCERT_CONTEXT context, TCertInfo& record);
    static std::string GetUserId(const std::vector<TRDNAttr>& subjectAttrs, const std::vector<TRDNAttr>& altNames);
    // Two lower-case hexadecimal digits per byte, starting with the last
    // stored one, the separator after each byte when one is given.
    static std::string SerialToHex(const std::vector<uint8_t>& serial, const std::string& separator);

    // Stores and lookups over the current user's system stores and lists
    // of records. Store names: "MY", "AddressBook".
    using HCERTSTORE = qelwin::HCERTSTORE;
    HCERTSTORE CreateMemoryStore(const std::vector<TCertInfo>& records);
    static HCERTSTORE OpenSystemStore(const std::u16string& name);
    static PCCERT_CONTEXT FindInStoreById(HCERTSTORE store, const qelwin::CERT_INFO* id,
                                          DWORD encoding = qelwin::kSignerEncoding);
    static PCCERT_CONTEXT FindInSystemStoreById(const std::u16string& name, const qelwin::CERT_INFO* id,
                                                DWORD encoding = qelwin::kSignerEncoding);
    PCCERT_CONTEXT FindRecordInStore(HCERTSTORE store, const TCertInfo& record, DWORD encoding = qelwin::kSignerEncoding);
    PCCERT_CONTEXT FindRecordInSystemStore(const std::u16string& name, const TCertInfo& record,
                                           DWORD encoding = qelwin::kSignerEncoding);
    PCCERT_CONTEXT FindRecordInRecords(const std::vector<TCertInfo>& records, const TCertInfo& record,
                                       DWORD encoding = qelwin::kSignerEncoding);
    bool RecordFromSystemStore(const std::u16string& name, const TCertInfo& record, TCertInfo& out,
                               DWORD encoding = qelwin::kSignerEncoding);
    bool RecordFromRecords(const std::vector<TCertInfo>& records, const TCertInfo& record, TCertInfo& out,
                           DWORD encoding = qelwin::kSignerEncoding);
    // CERT_FIND_PUBLIC_KEY or CERT_FIND_SUBJECT_CERT of the record.
    PCCERT_CONTEXT FindInStoreBy(HCERTSTORE store, DWORD findType, const TCertInfo& record,
                                 DWORD encoding = qelwin::kSignerEncoding);
    bool RecordOfSubjectCertificate(HCERTSTORE store, const std::vector<TCertInfo>& records, TCertInfo& out);
    bool RecordOfSubjectCertificate(const std::u16string& storeName, const std::vector<TCertInfo>& records,
                                    TCertInfo& out);
    // Over a memory store of `candidates`; the reader and card names of the
    // matching candidate come along.
    bool RecordOfSubjectCertificate(const std::vector<TCertInfo>& candidates, const std::vector<TCertInfo>& records,
                                    TCertInfo& out);
    bool RecordBySerialNumber(const std::u16string& storeName, const std::string& serial, TCertInfo& out);
    // Engine codes: 0 found, 3031 none, 52 more than one, 30 no serial,
    // 4002 no store (4000 "MY" and 4001 another system store that cannot
    // be opened, 3031 an empty list).
    int RecordBySerialAndIssuer(HCERTSTORE store, const std::string& serial, const std::vector<uint8_t>& issuerDer,
                                TCertInfo& out);
    int RecordBySerialAndIssuer(const std::u16string& storeName, const std::string& serial,
                                const std::vector<uint8_t>& issuerDer, TCertInfo& out);
    int RecordBySerialAndIssuer(const std::vector<TCertInfo>& records, const std::string& serial,
                                const std::vector<uint8_t>& issuerDer, TCertInfo& out);

    // Comparisons and kinds.
    static bool SameCertificate(const TCertInfo& a, const TCertInfo& b);
    static bool CompareContexts(PCCERT_CONTEXT a, PCCERT_CONTEXT b);
    bool CompareRecords(const TCertInfo& a, const TCertInfo& b);
    bool CompareRecordWithContext(PCCERT_CONTEXT context, const TCertInfo& record);
    bool CompareNames(const TCertInfo& a, const TCertInfo& b, bool subject, bool issuer);
    bool IsIssuedBy(const std::vector<uint8_t>& subjectDer, const std::vector<uint8_t>& issuerDer);
    bool IsTimeValidEncoded(const std::vector<uint8_t>& subjectDer, const std::vector<uint8_t>& issuerDer, DWORD flags);
    static bool IsTimeValid(const TCertInfo& record);
    static int32_t MinutesToExpiry(const TCertInfo& record);
    static bool IsQualifiedPair(const TCertInfo& record);
    static bool IsCommercialPair(const TCertInfo& record);
    static bool IsStandardIssuer(const TCertInfo& record);
    static bool IsSuccessor(const TCertInfo& record, const TCertInfo& candidate, bool checkStart);
    bool SameHolderOrSubject(const TCertInfo& record, const TCertInfo& candidate);
    static bool SameKind(const TCertInfo& record, const TCertInfo& candidate);

    // Searches for the newest certificate of the same holder and kind, and
    // for successors.
    bool FindNewest(HCERTSTORE store, const TCertInfo& record, TCertInfo& out, bool requireTimeValid);
    bool FindNewest(const std::u16string& storeName, const TCertInfo& record, TCertInfo& out, bool requireTimeValid);
    bool FindNewest(const std::vector<TCertInfo>& records, const TCertInfo& record, TCertInfo& out,
                    bool requireTimeValid);
    bool CollectSuccessors(const TCertInfo& record, HCERTSTORE store, bool checkStart, std::vector<TCertInfo>& out);
    bool CollectSuccessors(const TCertInfo& record, const std::u16string& storeName, bool checkStart,
                           std::vector<TCertInfo>& out);
    bool CollectSuccessors(const TCertInfo& record, const std::vector<TCertInfo>& records, bool checkStart,
                           std::vector<TCertInfo>& out);
    static void AddSuccessorItems(const std::vector<TCertInfo>& records, std::vector<TNextCertState>& items);
    void NoteSuccessors(std::vector<TCertInfo>& records);
    void AddNewestMissing(const std::vector<TCertInfo>& records, std::vector<TCertInfo>& out);
    static bool AnyTimeValid(const std::vector<TCertInfo>& records, int32_t minimumMinutes);

    // The certificate after the header of the certificate service's
    // containers; the signature is not checked.
    static bool StripCmfHeader(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& payload);
    static bool StripSig1Header(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& payload);

    // The content of an attached message, opened with the current provider;
    // an engine code as TPkcs7 gives it.
    int GetMessageContent(const std::vector<uint8_t>& message, std::vector<uint8_t>& content);

    // Provider selection: a verification context of the provider becomes
    // current; with `loadCertificates` its certificates are gathered, from
    // the personal store or from its key containers. Engine codes: 5000 no
    // context or no container enumeration, 5004 no certificate, 4000 "MY"
    // cannot be opened. A failed selection changes nothing.
    virtual int SelectProviderByType(const std::string& name, uint32_t type, bool loadCertificates,
                                     bool fromPersonalStore);
    virtual int SelectProviderWithReader(const std::string& name, uint32_t type, bool loadCertificates,
                                         bool fromPersonalStore, const std::string& reader);
    void SetCurrentProvider(HCRYPTPROV handle, const std::string& name, uint32_t type, const std::string& reader);
    bool SelectDefaultProvider(uint32_t type);
    int LoadCardCertificates(const std::string& name, uint32_t type, std::vector<TCertInfo>& certificates,
                             std::vector<TCertInfo>& keys);
    bool EnumContainers(HCRYPTPROV handle, std::vector<std::string>& names);
    size_t ReadContainers(const std::string& name, uint32_t type, const std::vector<std::string>& containers,
                          std::vector<TCertInfo>& certificates, std::vector<TCertInfo>& keys);
    void ReadContainer(const std::string& name, uint32_t type, const std::string& container,
                       std::vector<TCertInfo>& certificates, std::vector<TCertInfo>& keys);
    // The reader and card of each record, from the readers whose card has
    // the provider: with one such reader every record is its card's, with
    // more each record's container is opened reader by reader.
    void AssignReaders(const std::string& name, uint32_t type, std::vector<TCertInfo>& certificates,
                       std::vector<TCertInfo>& keys);
    // 5008 for a provider that is not installed.
    int EnumCertsAndKeys(const std::string& providerName, std::vector<TCertInfo>& certificates,
                         std::vector<TCertInfo>& keys);
    bool LoadStoreCertificates(const std::u16string& storeName, std::vector<TCertInfo>& records);
    static TCryptProvider ProviderOfRecord(const TCertInfo& record);
    static bool HasSeparateSignatureKey(const std::string& providerName);
    // Removes the certificate of the container's key (KP_CERTIFICATE).
    bool ClearContainerCertificate(const std::string& container, uint32_t keySpec);
    // A date in a container name: day, month, year, hour, minute.
    static bool ParseContainerDate(const std::string& containerName, uint64_t& fileTime);
    const TCryptProvider& GetCurrentProvider() const { return currentProvider_; }
    const std::vector<TCertInfo>& GetProviderCertificates() const { return providerCertificates_; }
    void SetProviderCertificates(const std::vector<TCertInfo>& certificates) { providerCertificates_ = certificates; }
    const std::vector<TCertInfo>& GetProviderKeysWithoutCertificate() const { return providerKeysWithoutCertificate_; }

    // Signing of a buffer as DER SignedData with the signer attributes the
    // options ask for (0x01 detached, 0x02 signing time, 0x04 signing
    // certificate, 0x08 signature policy, 0x10 certificate values) and the
    // further certificates in the message. Engine codes: 3000 no signer
    // context, 31 an attribute cannot be made, 50 unknown algorithm, 3101
    // PIN blocked, 3102 no key, 12 cancelled, 501 otherwise.
    int SignBuffer(const TCertInfo& signer, const std::vector<TCertInfo>& certificates, const std::string& hashOid,
                   uint32_t options, const std::vector<uint8_t>& content, std::vector<uint8_t>& message,
                   const TSignPolicy* policy);
    int SignBufferToPKCS7DER(PCCERT_CONTEXT signer, const std::vector<PCCERT_CONTEXT>& certificates,
                             const std::string& hashOid, uint32_t options, const std::vector<uint8_t>& content,
                             std::vector<uint8_t>& message, const TSignPolicy* policy);

    // Signing of a file by streaming, without signer attributes (options
    // 0x01 detached); paths are wide. Codes: 3000 no signer context, 2 no
    // memory, 501 no private key, 7102 output cannot be made, 503 the
    // message cannot be started, 7101 input cannot be read, 3101, 3102, 12
    // and 501 as the signature fails. A failure after the output was made
    // removes it.
    int SignFile(const TCertInfo& signer, const std::vector<TCertInfo>& certificates, const std::string& hashOid,
                 uint32_t options, const std::u16string& inputPath, const std::u16string& outputPath);
    int SignFileToPKCS7DER(PCCERT_CONTEXT signer, const std::vector<PCCERT_CONTEXT>& certificates,
                           const std::string& hashOid, uint32_t options, const std::u16string& inputPath,
                           const std::u16string& outputPath);

    // A further signer of an attached message (or of a detached one with
    // its content); 3000 without a signer context, else TPkcs7's codes.
    int AddSignerToMessage(const TCertInfo& signer, const std::string& hashOid, const std::vector<uint8_t>& message,
                           std::vector<uint8_t>& out, uint32_t options, bool addCertificate, const TSignPolicy* policy,
                           std::vector<uint8_t>* signatureValue);
    int AddSignerToDetachedMessage(const TCertInfo& signer, const std::string& hashOid,
                                   const std::vector<uint8_t>& message, const std::vector<uint8_t>& content,
                                   std::vector<uint8_t>& out, uint32_t options, bool addCertificate,
                                   const TSignPolicy* policy, std::vector<uint8_t>* signatureValue);

    // The time-stamp token (a DER ContentInfo, else 506 and nothing
    // changed) as unsigned attribute 1.2.840.113549.1.9.16.2.14 of the
    // signer; codes of TPkcs7.
    int AddTimeStampToken(uint32_t signerIndex, const std::vector<uint8_t>& token, const std::vector<uint8_t>& message,
                          std::vector<uint8_t>& out);

    // Verification of every signer of a signed message. Flags: 0x1 the
    // signer certificate time valid now, 0x2 its chain with an untrusted
    // root or a partial chain as faults, 0x4 its chain; 0x6 adds revocation.
    // One code per signer in signerResults_ (0 verified); the result is the
    // code of the last signer that failed. `content` (attached messages) and
    // `signers` (records of the good signers) only when asked for; `time`
    // null means now.
    int VerifyMessage(HCERTSTORE extraStore, const std::vector<uint8_t>& message,
                      const std::vector<uint8_t>* detachedContent, uint32_t flags, std::vector<uint8_t>* content,
                      std::vector<TCertInfo>* signers, const qelwin::FILETIME* time);
    int VerifyAttached(const std::vector<TCertInfo>& records, const std::vector<uint8_t>& message, uint32_t flags,
                       std::vector<uint8_t>* content, std::vector<TCertInfo>* signers, const qelwin::FILETIME* time);
    int VerifyAttached(HCERTSTORE store, const std::vector<uint8_t>& message, uint32_t flags,
                       std::vector<uint8_t>* content, std::vector<TCertInfo>* signers, const qelwin::FILETIME* time);
    int VerifyDetached(const std::vector<TCertInfo>& records, const std::vector<uint8_t>& message,
                       const std::vector<uint8_t>& detachedContent, uint32_t flags, std::vector<TCertInfo>* signers,
                       const qelwin::FILETIME* time);
    int VerifyDetached(HCERTSTORE store, const std::vector<uint8_t>& message,
                       const std::vector<uint8_t>& detachedContent, uint32_t flags, std::vector<TCertInfo>* signers,
                       const qelwin::FILETIME* time);
    const std::vector<uint32_t>& GetSignerResults() const { return signerResults_; }
    // The chain of a certificate under the verify flags; false when it
    // cannot be built (nothing reported then) or has a fault that counts.
    bool CheckChain(PCCERT_CONTEXT certificate, uint32_t flags, HCERTSTORE additionalStore, uint32_t* errorStatus,
                    uint32_t* infoStatus, const qelwin::FILETIME* time);
    bool CheckChainOfRecord(const TCertInfo& record, uint32_t flags, HCERTSTORE additionalStore,
                            uint32_t* errorStatus, uint32_t* infoStatus, const qelwin::FILETIME* time);
    // Records of the chain's certificates from `first` on (0 the certificate).
    bool ChainRecords(PCCERT_CONTEXT certificate, std::vector<TCertInfo>& records, uint32_t first);
    bool ChainRecords(const TCertInfo& record, std::vector<TCertInfo>& records, uint32_t first);
    static bool IsTimeValidNow(PCCERT_CONTEXT certificate);
    // The verification's lookup of a signer certificate: the message's
    // certificates, the user's "AddressBook" and "MY", the extra store
    // (`extraStore`, may be null).
    static PCCERT_CONTEXT GetSignerCertificate(void* extraStore, DWORD encoding, qelwin::CERT_INFO* id,
                                               HCERTSTORE messageStore);
    static std::string TrustStatusText(uint32_t errorStatus, uint32_t infoStatus);
    static int TrustStatusToCode(uint32_t errorStatus);

    // Enveloping: EnvelopedData for one recipient with the content-
    // encryption algorithm of the OID (RC2 with rc2KeyBits_ as its key
    // length when that is not 0), and decryption with the private keys of
    // the recipient certificates in a store. Engine codes: 3000 no context
    // of the record, 3030 encryption failed, 4000 "MY" cannot be opened,
    // 4002 no memory store, 2005 no recipient key (an empty list too),
    // 2003 not enveloped, 2000-2004, 32, 3101, 3102 and 12 as decryption
    // fails.
    int EncryptForRecipient(const std::string& algorithmOid, const TCertInfo& recipient,
                            const std::vector<uint8_t>& content, std::vector<uint8_t>& message);
    int EncryptMessage(const std::string& algorithmOid, PCCERT_CONTEXT recipient, const std::vector<uint8_t>& content,
                       std::vector<uint8_t>& message);
    int DecryptWithPersonalStore(const std::vector<uint8_t>& message, std::vector<uint8_t>& content);
    int DecryptWithCertificates(const std::vector<TCertInfo>& records, const std::vector<uint8_t>& message,
                                std::vector<uint8_t>& content);
    int DecryptMessage(HCERTSTORE store, const std::vector<uint8_t>& message, std::vector<uint8_t>& content);
    uint32_t GetRc2KeyBits() const { return rc2KeyBits_; }
    void SetRc2KeyBits(uint32_t bits) { rc2KeyBits_ = bits; }

    HCRYPTPROV GetProviderHandle() const { return providerHandle_; }
    // Replaces the verification context, releasing the one held.
    void SetProviderHandle(HCRYPTPROV handle);

protected:
    TCryptProvider currentProvider_;
    std::string currentProviderReader_;
    HCRYPTPROV providerHandle_ = 0;
    std::vector<TCertInfo> providerCertificates_;
    std::vector<TCertInfo> providerKeysWithoutCertificate_;
    uint32_t rc2KeyBits_ = 40;
    std::vector<uint32_t> signerResults_;
};
