// The provider over one CNG key storage provider (KSP): algorithms, keys
// and containers through its CNGApi, RSA and EC keys generated or imported
// as CNG key blobs, the card number and the card's certificate stores.
// Card administration goes to the authority's minidriver, or is refused
// with 210.
#pragma once

#include "pki2/CNGApi.h"
#include "pki2/Export.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"

#include <memory>
#include <vector>

namespace QelPKI2Lib {

template <class Provider>
class WindowsProviderSteps;

class QELPKI2_EXPORT ProviderCNG : public IProvider {
public:
    explicit ProviderCNG(const WString& name);
    ~ProviderCNG() override;

    // One provider per installed KSP, in the order they are listed.
    static void LoadProviders(std::vector<std::shared_ptr<IProvider>>& providers);

    WString GetVersion() override;
    std::vector<AlgInfo> GetSupportedKeys() override;
    std::vector<AlgInfo> GetSupportedHashAlgorithms() override;
    // Always ending with "rsassaPss".
    std::vector<AlgInfo> GetSupportedSignAlgorithms() override;
    void UseCard(CardIdentifier* card) override;
    void RemoveCard() override;
    // Empty when no open succeeds; never raises.
    std::shared_ptr<IPrivateKey> GetKey(const WString& name, int keySpec) override;
    void ImportRootCertificate(const RootCertificate& root) override;
    void SetAsDefaultContainer(const WString& containerName) override;
    WString GetDefaultContainer() override;
    // Through an ECCPRIVATEBLOB, wiped once imported or refused.
    std::shared_ptr<IPrivateKey> ImportECCKey(const EC_KEY* key, int keySpec, const WString& name,
                                              uint32_t flags) override;
    // Through an RSAFULLPRIVATEBLOB, wiped once imported or refused.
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

    // The NCryptCreatePersistedKey flags of the library's key flags.
    static uint32_t GetKeyGenFlags(uint32_t flags);
    // The key blobs of OpenSSL keys; the caller wipes them.
    static Bytes MakeRsaPrivateBlob(const RSA* key);
    // 210 for a curve or algorithm name without a magic.
    static Bytes MakeEccPrivateBlob(const EC_KEY* key, const std::string& algorithm, const WString& providerName);

protected:
    std::shared_ptr<IPrivateKey> GenerateKeyRSA(int keySpec, int keyBits, const WString& keyName, unsigned keyFlags,
                                                void* parentWindow) override;
    std::shared_ptr<IPrivateKey> GenerateKeyECC(int keySpec, const Text& curveOid, const WString& keyName,
                                                unsigned keyFlags, void* parentWindow) override;
    WString GetCardNumberImpl(const WString& readerName) override;

private:
    std::vector<AlgInfo> LoadAlgorithmsInfo(AlgTypes wanted);
    std::vector<AlgInfo> LoadHashInfo();
    // Empty when CryptoAPI knows no OID of the name.
    static std::string CngAlgorithmOid(const wchar_t* name);
    static void FillAlgorithmsInfo(std::vector<AlgInfo>& list, const wchar_t* name, AlgTypes type);
    bool FindCurveOidInKeyAlgorithms(const Text& curveOid, uint32_t flags, AlgInfo& found);
    std::shared_ptr<IPrivateKey> GenerateKey(IPrivateKey::KeyGenerateAlgorithms algorithm, const Text& curveOid,
                                             int keySpec, int keyBits, const WString& keyName, uint32_t flags,
                                             void* parentWindow);
    std::shared_ptr<IPrivateKey> ImportBlob(const Bytes& blob, const WString& algorithm, const wchar_t* blobType,
                                           int keyBits, int keySpec, const WString& name, uint32_t flags);
    std::shared_ptr<IPrivateKey> Bind(std::shared_ptr<PrivateKeyCNG> key);
    static WString FromUtf8(const Text& text);

    // The steps it shares with the other Windows provider: its card, version,
    // minidriver line, refusals and stores.
    friend class WindowsProviderSteps<ProviderCNG>;

    std::unique_ptr<CNGApi> m_api;
};

} // namespace QelPKI2Lib
