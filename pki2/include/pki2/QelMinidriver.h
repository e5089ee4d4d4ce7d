// The library's direct line to the authority's minidriver that the host
// process has loaded already: a card-data table of its own for the
// provider's reader, and the vendor properties for what CryptoAPI and CNG
// cannot say (container index, default container, default signature key
// type, requests, key-origin proofs, root and partner certificates).
#pragma once

#include "pki2/Export.h"
#include "pki2/SafeModule.h"

#include <common/QelContainers.h>

#include <memory>
#include <string>

namespace qelwin {
struct CARD_DATA;
} // namespace qelwin

namespace QelTarnelMinidriver {
// The minidriver's default signature key type as the library names it: 1
// the qualified key (key spec 6), 0 the application key (key spec 10), and
// kAskEachTime when the minidriver asks the user at each key generation.
// The minidriver itself exchanges one byte: 0 ask, 1 application key, 2
// qualified key.
using DefaultSignatureKeyType = int32_t;
constexpr DefaultSignatureKeyType kAskEachTime = -1;
} // namespace QelTarnelMinidriver

namespace QelPKI2Lib {

class ICertificate;
class IProvider;
struct RootCertificate;

class QELPKI2_EXPORT QelMinidriver {
public:
    using Bytes = qelstd::QelArray<unsigned char>;

    // Binds to the loaded minidriver and acquires a card context for the
    // provider's reader; 204 on every failure.
    explicit QelMinidriver(IProvider* provider);
    ~QelMinidriver();
    QelMinidriver(const QelMinidriver&) = delete;
    QelMinidriver& operator=(const QelMinidriver&) = delete;

    std::wstring GetDefaultContainer();
    void SetAsDefaultContainer(const std::wstring& containerName);
    QelTarnelMinidriver::DefaultSignatureKeyType GetDefaultSignatureKeyType();
    // Key spec 6 or 10 sets the card's type and gives 2 (AT_SIGNATURE);
    // any other key spec leaves the card alone and comes back unchanged.
    int SetDefaultSignatureKeyType(int keySpec);
    int GetDefaultSignatureKeyTypeAsWinKeySpec();
    static int ConvertDefaultSignatureKeyTypeMinidriverToWin(QelTarnelMinidriver::DefaultSignatureKeyType type);
    static QelTarnelMinidriver::DefaultSignatureKeyType ConvertDefaultSignatureKeyTypeWinToMinidriver(int keySpec);
    static bool IsOneOfSignatureKeyTypes(int keySpec);

    bool IsEsignKey(const std::wstring& containerName);
    qelstd::QelBasicString<char> ExportRequest(const std::wstring& containerName);
    void ImportRequest(const Bytes& request, const std::wstring& containerName);
    void DeleteRequest(const std::wstring& containerName);
    Bytes GetAttributeSmartCardInfo(const std::wstring& containerName);
    // 221 when the card lacks the issuer's root certificate.
    void ImportCert(const std::wstring& containerName, const Bytes& der, unsigned long flags);
    qelstd::QelVector<std::unique_ptr<ICertificate>> GetPartnerCerts();
    void ImportPartnerCert(const Bytes& certificate);
    void DeletePartnerCert(const Bytes& certificate);
    // An OXB container as it is; a plain DER root inside the login guard (the
    // minidriver takes one only from a user who proved the PIN).
    void ImportRootCert(const RootCertificate& root);
    void DeleteRootCertificate(const Bytes& der);

protected:
    static SafeModule GetMinidriverModule();
    unsigned char GetContainerIndex(const std::wstring& containerName);
    Bytes GetCardProperty(const wchar_t* property, unsigned long flags);
    Bytes GetContainerProperty(unsigned char index, const wchar_t* property, unsigned long flags);

private:
    friend class DefaultSignatureKeyTypeGuard;

    // Writes the type as the minidriver's byte (kAskEachTime included).
    void WriteDefaultSignatureKeyType(QelTarnelMinidriver::DefaultSignatureKeyType type);

    // The user role logged in on the card for the guard's life.
    class LoginGuard {
    public:
        explicit LoginGuard(qelwin::CARD_DATA* cardData);
        ~LoginGuard();
        LoginGuard(const LoginGuard&) = delete;
        LoginGuard& operator=(const LoginGuard&) = delete;
        void Logout();

    private:
        qelwin::CARD_DATA* m_cardData;
    };

    void SetCardProperty(const wchar_t* property, const Bytes& data, const wchar_t* prefix);
    Bytes GetPartnerCertsMessage();
    void ImportRoot(bool oxb, const Bytes& data);

    IProvider* m_provider;
    std::unique_ptr<qelwin::CARD_DATA> m_cardData;
    SafeModule m_module;
};

// The card's default signature key type set for one key generation and
// restored when the guard ends.
class QELPKI2_EXPORT DefaultSignatureKeyTypeGuard {
public:
    DefaultSignatureKeyTypeGuard(int keySpec, QelMinidriver* minidriver);
    ~DefaultSignatureKeyTypeGuard();
    DefaultSignatureKeyTypeGuard(const DefaultSignatureKeyTypeGuard&) = delete;
    DefaultSignatureKeyTypeGuard& operator=(const DefaultSignatureKeyTypeGuard&) = delete;
    int GetKeySpecToUse() const { return m_keySpecToUse; }

private:
    QelMinidriver* m_minidriver;
    int m_savedKeySpec = 0;
    // The card's type before the guard, restored as it was (also "ask").
    QelTarnelMinidriver::DefaultSignatureKeyType m_savedType = 0;
    int m_keySpecToUse;
    bool m_armed = false;
};

} // namespace QelPKI2Lib
