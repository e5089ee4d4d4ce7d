// The minidriver's context of one card data table (kept in
// pvVendorSpecific): the reader and card, the card's shared file system and
// one member operation per table entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AuthStates.h"
#include "core/ReaderCardPair.h"
#include "platform/CardModuleInterface.h"

namespace Tarnel {
namespace Core {
class CardContainerRecord;
class CardPublicKeyRecord;
} // namespace Core
} // namespace Tarnel

namespace TarnelMinidriver {

class VirtualFileSystem;

class MinidriverContext {
public:
    explicit MinidriverContext(qelwin::PCARD_DATA cardData);
    ~MinidriverContext();
    MinidriverContext(const MinidriverContext&) = delete;
    MinidriverContext& operator=(const MinidriverContext&) = delete;

    // Validation, version negotiation, table filling and context creation.
    static void CardAcquireContext(qelwin::PCARD_DATA cardData, qelwin::DWORD flags);
    static void CardDeleteContext(qelwin::PCARD_DATA cardData);

    // Rebinds to the table's handles and takes over changes of the shared
    // file system; returns the file system's change stamp.
    uint64_t SyncWithCardData(qelwin::PCARD_DATA cardData);

    // The file system of the context's card.
    void GetFileSystem();
    void GenerateFileSystem();
    void AddLazyLoadedMscpFile(const std::string& name);
    void RestoreCachedData();
    // Takes the shared file system's cached card data when another context
    // changed the card since this one last took or gave it.
    void CatchUpWithFileSystem();
    void LoadMsRoots();
    // Null when `raise` is false and the index has no container.
    Tarnel::Core::CardContainerRecord* GetContainerByIndex(uint32_t index, bool raise);
    std::vector<Tarnel::Core::CardPublicKeyRecord*> GetKeysInContainer(Tarnel::Core::CardContainerRecord* container);
    // The key's certificate that a new one replaces, none when the key has
    // none; `same` when it holds `certificate` already. The certificate this
    // context knows is taken without a card command when it is the same;
    // else the card's list is read again, since another driver (our PKCS#11
    // module, in this process or another) may have written one since.
    Tarnel::Core::CardCertificateRecord* CertificateOfKey(Tarnel::Core::CardPublicKeyRecord* key,
                                                         const std::vector<uint8_t>& certificate, bool& same);
    // Stores the file system's stamp after this context changed the card.
    void UpdateCachedData();

    VirtualFileSystem& FileSystem();
    Tarnel::Core::ReaderCardPair& ReaderCardPair() { return m_readerCardPair; }
    const std::string& CardId() const { return cardId_; }
    // The PIN roles this context has authenticated, one bit per role.
    uint32_t AuthenticatedRoles() const { return authStates_.GetAuthenticatedRoles(); }
    // A buffer from the provider's allocator holding `data`.
    uint8_t* CopyToCspBuffer(const std::vector<uint8_t>& data);

    // Table entries.
    void CardQueryCapabilities(qelwin::CARD_CAPABILITIES* capabilities);
    void CardReadFile(char* directory, char* file, qelwin::DWORD flags, qelwin::PBYTE* data,
                      qelwin::PDWORD dataLength);
    void CardGetFileInfo(char* directory, char* file, qelwin::CARD_FILE_INFO* info);
    void CardEnumFiles(char* directory, char** fileNames, qelwin::PDWORD fileNamesLength, qelwin::DWORD flags);
    void CardWriteFile(char* directory, char* file, qelwin::DWORD flags, qelwin::PBYTE data,
                       qelwin::DWORD dataLength);
    void CardCreateFile(char* directory, char* file, qelwin::DWORD initialSize,
                        qelwin::CARD_FILE_ACCESS_CONDITION accessCondition);
    void CardDeleteFile(char* directory, char* file, qelwin::DWORD flags);
    void CardCreateDirectory(char* directory, qelwin::CARD_DIRECTORY_ACCESS_CONDITION accessCondition);
    void CardDeleteDirectory(char* directory);
    void CardQueryFreeSpace(qelwin::DWORD flags, qelwin::CARD_FREE_SPACE_INFO* info);
    // Refuses a certificate whose issuer "msroots" does not hold.
    void CheckIssuerOnCard(const std::vector<uint8_t>& certificate);

    // PIN roles and authentication.
    void CardAuthenticatePin(qelwin::LPWSTR userId, qelwin::PBYTE pin, qelwin::DWORD pinLength,
                             qelwin::PDWORD attemptsRemaining);
    void CardAuthenticateEx(qelwin::PIN_ID pinId, qelwin::DWORD flags, qelwin::PBYTE pinData, qelwin::DWORD pinLength,
                            qelwin::PBYTE* sessionPin, qelwin::PDWORD sessionPinLength,
                            qelwin::PDWORD attemptsRemaining);
    void CardDeauthenticateEx(qelwin::PIN_SET roles, qelwin::DWORD flags);
    void CardUnsupportedChallenge(const char* entry);
    void AuthenticateRole(uint32_t role, const uint8_t* pin, uint32_t length, qelwin::PDWORD attemptsRemaining);
    void WritePinToCache(uint32_t role, const uint8_t* pin, uint32_t length);
    LoginScope LoginCard(uint32_t role);
    bool IsRoleSupported(uint32_t role) const;
    bool IsSilent() const { return silenceKnown_ ? silent_ : true; }
    // Sets a missing PIN or PUK of the card with the user's new values.
    void CheckPinPukInitialized();

    // The minidriver's own PIN dialogs.
    struct EnteredPin {
        std::string pin;
        bool fromCache = false;
        bool remember = false;
        EnteredPin() = default;
        EnteredPin(const EnteredPin&) = delete;
        EnteredPin& operator=(const EnteredPin&) = delete;
        ~EnteredPin();
    };
    // The remembered PIN (with the user's consent when asked for) or the
    // PIN the user types into the PIN dialog.
    void GetCachedPinWithConsent(uint32_t role, EnteredPin& entered);
    // After a wrong PIN: whether the user tries again (the blocked notice
    // when no attempt is left).
    bool AskRetryAfterWrongPin(uint32_t role, qelwin::DWORD attemptsRemaining);
    void ShowPinExpiredDialog();

    // Containers and their keys.
    void CardGetContainerInfo(qelwin::BYTE containerIndex, qelwin::DWORD flags, qelwin::CONTAINER_INFO* info);
    void CardQueryKeySizes(qelwin::DWORD keySpec, qelwin::DWORD flags, qelwin::CARD_KEY_SIZES* sizes);
    void CardCreateContainer(qelwin::BYTE containerIndex, qelwin::DWORD flags, qelwin::DWORD keySpec,
                             qelwin::DWORD keySize, qelwin::PBYTE keyData);
    void CardCreateContainerEx(qelwin::BYTE containerIndex, qelwin::DWORD flags, qelwin::DWORD keySpec,
                               qelwin::DWORD keySize, qelwin::PBYTE keyData, qelwin::PIN_ID pinId);
    void CardDeleteContainer(qelwin::BYTE containerIndex, qelwin::DWORD reserved);
    void DeleteContainerIfEmpty(Tarnel::Core::CardContainerRecord* container);
    void CardGetContainerProperty(qelwin::BYTE containerIndex, qelwin::LPCWSTR property, qelwin::PBYTE data,
                                  qelwin::DWORD dataLength, qelwin::PDWORD neededLength, qelwin::DWORD flags);
    void CardSetContainerProperty(qelwin::BYTE containerIndex, qelwin::LPCWSTR property, qelwin::PBYTE data,
                                  qelwin::DWORD dataLength, qelwin::DWORD flags);
    uint32_t GetDefaultSignatureKeyType();
    // The user's choice of the signature key's type: 2 qualified, 1 QelApp.
    uint32_t ChooseSignatureKeyType();
    // Every qualified key slot is taken: offers the card manager's
    // certificate-removal wizard for the reader.
    void ShowNoEsignSlotsNotice();

    // Signing and decryption with a container's key.
    void CardSignData(qelwin::CARD_SIGNING_INFO* info);
    void CardRSADecrypt(qelwin::CARD_RSA_DECRYPT_INFO* info);

    // Key and algorithm properties and the session-key entries: not offered.
    void CardGetKeyProperty(qelwin::CARD_KEY_HANDLE key, qelwin::LPCWSTR property, qelwin::PBYTE data,
                            qelwin::DWORD dataLength, qelwin::PDWORD neededLength, qelwin::DWORD flags);
    void CardGetAlgorithmProperty(qelwin::LPCWSTR algorithm, qelwin::LPCWSTR property, qelwin::PBYTE data,
                                  qelwin::DWORD dataLength, qelwin::PDWORD neededLength, qelwin::DWORD flags);
    void CardSetKeyProperty(qelwin::CARD_KEY_HANDLE key, qelwin::LPCWSTR property, qelwin::PBYTE input,
                            qelwin::DWORD inputLength, qelwin::DWORD flags);

    // PIN change; unblocking is not offered.
    void CardChangeAuthenticatorEx(qelwin::DWORD flags, qelwin::PIN_ID authenticatingPinId,
                                   qelwin::PBYTE authenticatingData, qelwin::DWORD authenticatingLength,
                                   qelwin::PIN_ID targetPinId, qelwin::PBYTE targetData, qelwin::DWORD targetLength,
                                   qelwin::DWORD retryCount, qelwin::PDWORD attemptsRemaining);
    void CardChangeAuthenticator(qelwin::LPWSTR userId, qelwin::PBYTE current, qelwin::DWORD currentLength,
                                 qelwin::PBYTE replacement, qelwin::DWORD replacementLength, qelwin::DWORD retryCount,
                                 qelwin::DWORD flags, qelwin::PDWORD attemptsRemaining);
    void CardUnblockPin(qelwin::LPWSTR userId, qelwin::PBYTE authenticationData, qelwin::DWORD authenticationLength,
                        qelwin::PBYTE newPin, qelwin::DWORD newPinLength, qelwin::DWORD retryCount,
                        qelwin::DWORD flags);

    // Card and vendor properties.
    void CardGetProperty(qelwin::LPCWSTR property, qelwin::PBYTE data, qelwin::DWORD dataLength,
                         qelwin::PDWORD neededLength, qelwin::DWORD flags);
    void CardSetProperty(qelwin::LPCWSTR property, qelwin::PBYTE data, qelwin::DWORD dataLength,
                         qelwin::DWORD flags);
    // Makes the named container of cmapfile the card's default one; an
    // empty name leaves the card without one.
    void SetDefaultContainer(const std::u16string& name);

    // Root and partner certificates on the card.
    void ImportRootCertificate(const std::vector<uint8_t>& der, bool requireUserPin);
    void ImportSignedRootCertificate(const std::vector<uint8_t>& package);
    void DeleteRootCertificate(const std::vector<uint8_t>& der);
    void ImportPartnerCertificate(const std::vector<uint8_t>& der);
    void DeletePartnerCertificate(const std::vector<uint8_t>& der);

    // The session-key and secure-function entries: each logs its arguments
    // and refuses the call.
    void CardDestroyKey(qelwin::CARD_KEY_HANDLE key);
    void CardGetSharedKeyHandle(qelwin::PBYTE input, qelwin::DWORD inputLength, qelwin::PBYTE* output,
                                qelwin::PDWORD outputLength, qelwin::PCARD_KEY_HANDLE key);
    void CardImportSessionKey(qelwin::BYTE containerIndex, void* paddingInfo, qelwin::LPCWSTR blobType,
                              qelwin::LPCWSTR algorithmId, qelwin::PCARD_KEY_HANDLE key, qelwin::PBYTE input,
                              qelwin::DWORD inputLength, qelwin::DWORD flags);
    void MDImportSessionKey(qelwin::LPCWSTR blobType, qelwin::LPCWSTR algorithmId, qelwin::PCARD_KEY_HANDLE key,
                            qelwin::PBYTE input, qelwin::DWORD inputLength);
    void MDEncryptData(qelwin::CARD_KEY_HANDLE key, qelwin::LPWSTR secureFunction, qelwin::PBYTE input,
                       qelwin::DWORD inputLength, qelwin::DWORD flags, qelwin::CARD_ENCRYPTED_DATA** encryptedData,
                       qelwin::PDWORD encryptedCount);
    void CardProcessEncryptedData(qelwin::CARD_KEY_HANDLE key, qelwin::LPCWSTR secureFunction,
                                  qelwin::CARD_ENCRYPTED_DATA* encryptedData, qelwin::DWORD encryptedCount,
                                  qelwin::PBYTE output, qelwin::DWORD outputLength, qelwin::PDWORD outputNeeded,
                                  qelwin::DWORD flags);

private:
    // Not a pointer: the pair is the context's first member.
    Tarnel::Core::ReaderCardPair m_readerCardPair;
    std::shared_ptr<VirtualFileSystem> fileSystem_;
    std::string cardId_;
    qelwin::PFN_CSP_ALLOC cspAlloc_;
    qelwin::PFN_CSP_FREE cspFree_;
    qelwin::PFN_CSP_PAD_DATA cspPadData_;
    qelwin::SCARDCONTEXT contextHandle_ = 0;
    qelwin::SCARDHANDLE cardHandle_ = 0;
    qelwin::ULONG_PTR parentWindow_ = ~static_cast<qelwin::ULONG_PTR>(0);
    std::wstring pinContext_;
    uint64_t fileSystemStamp_ = 0;
    bool silenceKnown_ = false;
    bool silent_ = false;
    AuthStates authStates_{*this};
};

// The card ID (all bytes of the card number) of the pair's card.
std::string GetCardId(Tarnel::Core::ReaderCardPair& pair);

// Card PIN reference <-> PIN identifier of the interface.
qelwin::PIN_ID MinidriverPinIdFromCardPin(uint32_t cardPin);
uint32_t CardPinFromMinidriverPinId(qelwin::PIN_ID pinId);

} // namespace TarnelMinidriver
