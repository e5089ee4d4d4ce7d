// The provider over one installed CryptoAPI provider (CSP): algorithms,
// containers and RSA keys through its CSPApi, the card number and the card's
// certificate stores. Card administration (roots, partners, default
// container) goes to the authority's minidriver, to the maker's older CSP
// through its vendor parameters, or is refused with 210.
#pragma once

#include "pki2/CSPApi.h"
#include "pki2/Export.h"
#include "pki2/IProvider.h"

#include <memory>
#include <vector>

namespace QelPKI2Lib {

template <class Provider>
class WindowsProviderSteps;

class QELPKI2_EXPORT ProviderCSP : public IProvider {
public:
    ProviderCSP(qelwin::DWORD windowsType, const WString& name);
    ~ProviderCSP() override;

    // One provider per installed CSP of type 1 or 24, in name order.
    static void LoadProviders(std::vector<std::shared_ptr<IProvider>>& providers);

    WString GetVersion() override;
    std::vector<AlgInfo> GetSupportedKeys() override;
    std::vector<AlgInfo> GetSupportedHashAlgorithms() override;
    std::vector<AlgInfo> GetSupportedSignAlgorithms() override;
    void UseCard(CardIdentifier* card) override;
    void RemoveCard() override;
    // Empty when the key cannot be opened, whatever the reason.
    std::shared_ptr<IPrivateKey> GetKey(const WString& name, int keySpec) override;
    void ImportRootCertificate(const RootCertificate& root) override;
    void SetAsDefaultContainer(const WString& containerName) override;
    WString GetDefaultContainer() override;
    std::shared_ptr<IPrivateKey> ImportECCKey(const EC_KEY* key, int keySpec, const WString& name,
                                              uint32_t flags) override;
    // Through a PRIVATEKEYBLOB, wiped once imported or refused.
    std::shared_ptr<IPrivateKey> ImportRSAKey(const RSA* key, int keySpec, const WString& name,
                                              uint32_t flags) override;
    KeyList GetAllKeysImpl() override;
    std::vector<WString> EnumerateContainersImpl() override;
    std::unique_ptr<ICertStore> GetUserCertStoreImpl() override;
    std::unique_ptr<ICertStore> GetRootCertStoreImpl() override;
    void DeleteRootCertificateImpl(const Text& certificate) override;
    void ImportPartnerCertificateImpl(const Text& certificate) override;
    std::vector<std::unique_ptr<ICertificate>> GetPartnerCertificatesImpl() override;
    void DeletePartnerCertificateImpl(const Text& certificate) override;
    bool IsEsignKey(const WString& keyName, uint32_t flags) override;

    using IProvider::GenerateKeyECC;
    using IProvider::GenerateKeyRSA;
    using IProvider::GetKey;
    using IProvider::ImportRootCertificate;
    using IProvider::IsEsignKey;

    // Key specs 6 and 10 are 2 on the maker's CSP before version 2.50.
    int GetKeySpecAdjusted(int keySpec);
    // 227 when the container still holds a key.
    void DeleteEmptyContainer(const WString& containerName);
    // The CryptGenKey flags of the library's key flags.
    static qelwin::DWORD GetKeyGenFlags(uint32_t flags);
    // The PRIVATEKEYBLOB of an RSA key; the caller wipes it.
    static CSPApi::Bytes MakePrivateKeyBlob(const RSA* key, int keySpec);

protected:
    std::shared_ptr<IPrivateKey> GenerateKeyRSA(int keySpec, int keyBits, const WString& keyName, unsigned keyFlags,
                                                void* parentWindow) override;
    std::shared_ptr<IPrivateKey> GenerateKeyECC(int keySpec, const Text& curveOid, const WString& keyName,
                                                unsigned keyFlags, void* parentWindow) override;
    WString GetCardNumberImpl(const WString& readerName) override;
    int ConvertKeySpec(uint32_t flags) override;

private:
    std::vector<AlgInfo> LoadAlgorithmsInfo(AlgTypes wanted);
    std::shared_ptr<IPrivateKey> Bind(std::unique_ptr<PrivateKeyCSP> key);

    // The steps it shares with the other Windows provider: its card, version,
    // minidriver line, refusals and stores.
    friend class WindowsProviderSteps<ProviderCSP>;

    std::unique_ptr<CSPApi> m_api;
};

} // namespace QelPKI2Lib
