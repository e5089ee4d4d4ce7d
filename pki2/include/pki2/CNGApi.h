// The library's door to one CNG key storage provider: its handle is opened
// once and kept. While a card is in use, key names carry the card's reader,
// the key enumeration is limited to it, and the card number and stores are
// read through a second handle bound to the reader. Keys are created as
// UnfinishedKey and opened as PrivateKeyCNG.
#pragma once

#include "pki2/AlgInfo.h"
#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qelwin {
struct CertStoreHandle;
struct NCryptAlgorithmName;
struct BCRYPT_ALGORITHM_IDENTIFIER;
struct NCryptProviderName;
} // namespace qelwin

namespace QelPKI2Lib {

class CardIdentifier;
class PrivateKeyCNG;
class UnfinishedKey;

class QELPKI2_EXPORT CNGApi {
public:
    using WString = qelstd::QelBasicString<wchar_t>;
    using ProviderHandle = uintptr_t;

    struct KeyInfo {
        WString name;
        WString algorithm;
        uint32_t legacyKeySpec;
    };

    // 201 when the provider cannot be opened.
    explicit CNGApi(WString providerName);
    virtual ~CNGApi();
    // A copy would free the one handle twice.
    CNGApi(const CNGApi&) = delete;
    CNGApi& operator=(const CNGApi&) = delete;

    WString GetProviderName() const { return m_providerName; }
    void UseCard(CardIdentifier* card) { m_card = card; }
    void RemoveCard() { m_card = nullptr; }

    void SetReaderNameToProviderHandle(const WString& readerName);
    std::unique_ptr<UnfinishedKey> CreatePersistedKey(const WString& algorithm, const WString& keyName,
                                                      uint32_t legacyKeySpec, uint32_t flags);
    // A silent probe first, so that a missing key fails without UI.
    PrivateKeyCNG* OpenKey(const WString& keyName, uint32_t legacyKeySpec, uint32_t flags);
    // The distinct key names, at their first key's place.
    qelstd::QelVector<WString> EnumerateContainers(uint32_t flags);
    qelstd::QelVector<KeyInfo> EnumerateKeys(uint32_t flags);

    // 208 when the provider refuses the property.
    void GetProperty(const wchar_t* property, unsigned char* buffer, uint32_t* size, uint32_t flags) const;
    void SetProperty(const wchar_t* property, const void* data, uint32_t size, uint32_t flags);

    WString GetCardNumber(const WString& readerName);
    // Null when the provider has none; the caller closes it.
    qelwin::CertStoreHandle* GetUserCertStore();
    qelwin::CertStoreHandle* GetRootCertStore();
    // "major.minor".
    WString GetVersion();

    // The lists are the caller's to free (NCryptFreeBuffer, BCryptFreeBuffer).
    uint32_t EnumAlgorithms(AlgTypes types, qelwin::NCryptAlgorithmName** list, uint32_t flags);
    uint32_t BEnumHashAlgorithms(qelwin::BCRYPT_ALGORITHM_IDENTIFIER** list, uint32_t flags);
    static uint32_t EnumStorageProviders(qelwin::NCryptProviderName** list, uint32_t flags);
    // The record of the library's CNG algorithm table; false, with a
    // warning, when it lacks the name.
    static bool FindAlgInTable(const std::string& name, AlgInfo& info);

private:
    WString GetReaderName() const;
    // The key name with the reader in use in front; the reader's scope, or
    // empty text without a card.
    WString FullKeyName(const WString& keyName) const;
    WString ReaderScope() const;
    static WString FromUtf8(const std::string& text);
    uint32_t GetSilentFlag() const;
    ProviderHandle OpenKeyHandle(const wchar_t* fullName, uint32_t legacyKeySpec, uint32_t flags);
    template <typename Add>
    void EnumerateKeysImpl(uint32_t flags, Add add);
    WString GetCardNumber();
    qelwin::CertStoreHandle* GetCertStore(const wchar_t* property);
    qelwin::CertStoreHandle* CardCertStore(const wchar_t* property);

    ProviderHandle m_provider = 0;
    WString m_providerName;
    CardIdentifier* m_card = nullptr;
};

} // namespace QelPKI2Lib
