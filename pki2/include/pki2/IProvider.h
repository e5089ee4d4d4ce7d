// The abstract key provider: one per CryptoAPI CSP, CNG key storage
// provider or PKCS#11 module. This base holds what the three share.
#pragma once

#include "pki2/AlgInfo.h"
#include "pki2/CardIdentifier.h"
#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <memory>
#include <vector>

namespace QelPKI2Lib {

class IPrivateKey;
class QelMinidriver;

class QELPKI2_EXPORT IProvider {
public:
    enum ProviderTypes : int16_t { None = -1, CspRsaFull = 0, CspRsaAes = 1, CngKsp = 2, Pkcs11 = 3 };
    using WString = qelstd::QelBasicString<wchar_t>;

    IProvider();
    IProvider(IProvider&& other) noexcept;
    IProvider(const IProvider&) = delete;
    IProvider& operator=(const IProvider&) = delete;
    virtual ~IProvider();

    virtual std::vector<AlgInfo> GetSupportedKeys() = 0;
    virtual std::vector<AlgInfo> GetSupportedHashAlgorithms() = 0;
    virtual std::vector<AlgInfo> GetSupportedSignAlgorithms() = 0;
    virtual bool IsAlgorithmSupported(const qelstd::QelBasicString<char>& oid);

    // The card number of the card in that reader (the provider's own reading).
    virtual WString GetCardNumber(const WString& readerName);

    WString GetProviderName() const { return m_providerName; }
    ProviderTypes GetProviderType() const { return m_providerType; }
    CardIdentifier* GetUsedCard() const { return m_card.get(); }

protected:
    virtual WString GetCardNumberImpl(const WString& readerName) = 0;
    virtual bool IsAlgorithmSupported(std::vector<AlgInfo> algorithms, const qelstd::QelBasicString<char>& oid);
    virtual std::shared_ptr<IPrivateKey> GenerateKeyRSA(int keySpec, int keyBits, const WString& keyName,
                                                        unsigned keyFlags, void* parentWindow);
    virtual std::shared_ptr<IPrivateKey> GenerateKeyECC(int keySpec, const qelstd::QelBasicString<char>& curveOid,
                                                        const WString& keyName, unsigned keyFlags,
                                                        void* parentWindow);
    virtual bool IsGemalto() { return false; }

    void Swap(IProvider& other) noexcept;

    WString m_providerName;
    ProviderTypes m_providerType = None;
    std::unique_ptr<CardIdentifier> m_card;
    std::vector<std::shared_ptr<IPrivateKey>> m_keyCache;
    std::unique_ptr<QelMinidriver> m_minidriver;
};

} // namespace QelPKI2Lib
