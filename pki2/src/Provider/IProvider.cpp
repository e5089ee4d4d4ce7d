/*
 * Selects a smart card for a key provider and routes key, certificate and store requests to the
 * provider's own methods. Calls that need a card first run UseCard, which keeps a valid current
 * card or searches the readers; the work then goes to a method ending in Impl or to an overload
 * taking a converted key spec. m_usedCard is a raw pointer to the card in use, which is either the
 * object owned by m_ownCard or one lent by a caller. Keys found by name or listed in full go
 * through m_keyCache, so later lookups can be answered without the provider. Destruction first
 * waits until every outside holder of the lifetime token has let go.
 */
#include "pki2/IProvider.h"

#include "pki2/CSPApi.h"
#include "pki2/CertStoreMemory.h"
#include "pki2/CertificatesTools.h"
#include "pki2/ICertStore.h"
#include "pki2/IPrivateKey.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/OwningProvider.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2_GUI.h"

#include "Card/Card.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace QelPKI2Lib {


IProvider::IProvider() = default;

IProvider::IProvider(ProviderTypes type) : m_providerType(type) {}

IProvider::IProvider(ProviderTypes type, WString name) : m_providerType(type), m_providerName(std::move(name)) {}

// Starts from the default state and swaps, so the source is left as a default-constructed provider
// that can still be destroyed. Swap leaves m_lifetime out: a token stays with the object it was
// taken from, and that object's destructor is the one that waits for it.
IProvider::IProvider(IProvider&& other) noexcept : IProvider()
{
    Swap(other);
}

IProvider::~IProvider()
{
    // The wait must come first. Calls that hold the token may still use the card, the keys or the
    // minidriver, so none of these may be torn down before it returns.
    ReleaseLifetime();
    m_minidriver.reset();
    m_keyCache.Erase();
    m_ownCard.reset();
    m_providerName.clear();
    m_version.clear();
}

void IProvider::ReleaseLifetime() noexcept
{
    // A call of this thread that holds the provider cannot end while its
    // release waits for it: the wait would never return.
    if (OwningProvider::HeldOnThisThread(m_lifetime.get())) {
        static const char kLine[] = "A provider is released from inside one of its own calls on the same thread: "
                                    "the release cannot wait for that call to end";
        Log::Error() << kLine << " (" << m_providerName << ")";
        const std::string line = std::string("QelPKI2: ") + kLine + "\n";
        // The message also goes straight to the descriptor, because abort does not flush buffered
        // streams and the log line alone could be lost.
        ssize_t written = write(STDERR_FILENO, line.data(), line.size());
        (void)written;
        std::abort();
    }
    // The weak pointer has to be taken before the reset, or nothing would be left to watch. After
    // the reset it expires when the last outside holder releases its copy; the loop checks once
    // per millisecond and has no time limit. With an empty m_lifetime it is expired at once and
    // the loop is skipped.
    const std::weak_ptr<const void> held = m_lifetime;
    m_lifetime.reset();
    while (!held.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void IProvider::Swap(IProvider& other) noexcept
{
    m_providerName.swap(other.m_providerName);
    std::swap(m_providerType, other.m_providerType);
    m_version.swap(other.m_version);
    std::swap(m_usedCard, other.m_usedCard);
    m_ownCard.swap(other.m_ownCard);
    m_keyCache.Swap(other.m_keyCache);
    m_minidriver.swap(other.m_minidriver);
}

IProvider::WString IProvider::GetCardNumber(const WString& readerName)
{
    // An empty reader name means the card in use, which is selected here if needed. If no card
    // turns up, the empty name itself is passed on to GetCardNumberImpl.
    if (readerName.empty()) {
        UseCard();
        if (m_usedCard != nullptr)
            return GetCardNumberImpl(m_usedCard->GetReaderName());
    }
    return GetCardNumberImpl(readerName);
}

bool IProvider::IsAlgorithmSupported(std::vector<AlgInfo> algorithms, const Text& oid)
{
    for (const AlgInfo& record : algorithms)
        if (record.oid == oid)
            return true;
    return false;
}

bool IProvider::IsAlgorithmSupported(const Text& oid)
{
    // The lists are fetched one after another, and the search stops at the first that holds the
    // identifier, so the later ones may not be queried at all.
    return IsAlgorithmSupported(GetSupportedKeys(), oid) || IsAlgorithmSupported(GetSupportedHashAlgorithms(), oid) ||
           IsAlgorithmSupported(GetSupportedSignAlgorithms(), oid);
}

// Counterpart of the overload without a key spec, which calls this signature with the converted
// spec in front. Error 101 is not the card-full number, so the retry loop there passes it on
// without starting a cleanup.
std::shared_ptr<IPrivateKey> IProvider::GenerateKeyRSA(int, int, const WString&, unsigned, void*)
{
    QelPKI2Exception::Throw(101, L"Calling wrong of GenerateKeyRSA.");
}

std::shared_ptr<IPrivateKey> IProvider::GenerateKeyECC(int, const Text&, const WString&, unsigned, void*)
{
    QelPKI2Exception::Throw(101, L"Calling wrong of GenerateKeyECC.");
}

void IProvider::SetAsDefaultContainer(const WString&)
{
    QelPKI2Exception::Throw(210, L"Set key container as default is not supported for this provider!");
}

IProvider::WString IProvider::GetDefaultContainer()
{
    QelPKI2Exception::Throw(210, L"Get default key container is not supported for this provider!");
}

bool IProvider::IsTarnel()
{
    return CSPApi::IsTarnelCSP(m_providerName);
}

std::unique_ptr<ICertStore> IProvider::HandleUnsupportedCertStore()
{
    // Builds a store in memory out of the provider's keys and partner certificates. The keys come
    // from GetAllKeysImpl directly, so the key cache is neither used nor filled. Each entry gets a
    // clone of its key, while partner certificates are added with a null key because they belong
    // to somebody else's key pair.
    auto store = std::make_unique<CertStoreMemory>(this);
    for (const std::shared_ptr<IPrivateKey>& key : GetAllKeysImpl()) {
        const Bytes der = key->GetCorrespondingCert();
        store->Add(CertificateMemory(QelCrypt2Lib::X509Certificate(der.data(), static_cast<int>(der.size())),
                                     key->Clone()));
    }
    for (const std::unique_ptr<ICertificate>& partner : GetPartnerCertificates())
        store->Add(CertificateMemory(partner->GetParsedCertificate(), nullptr));
    return store;
}

bool IProvider::IsEOP_Provider()
{
    return m_providerName == L"Czech eID v2.1 PKCS#11 library";
}

bool IProvider::IsEOPCardAndProvider()
{
    // No card is selected here, so the answer is false until some earlier call has set one.
    return IsEOP_Provider() && m_usedCard != nullptr && m_usedCard->IsEOP();
}

bool IProvider::IsMinidriver()
{
    // This query can have side effects: without a current card it searches the readers and may
    // open the card selection dialog, even when the provider name checked afterwards does not
    // match.
    if (m_usedCard == nullptr)
        UseCard();
    const bool windowsProvider = m_providerName == L"Microsoft Base Smart Card Crypto Provider" ||
                                 m_providerName == L"Microsoft Smart Card Key Storage Provider";
    return windowsProvider && m_usedCard != nullptr && m_usedCard->IsQelMinidriver();
}

bool IProvider::IsEsignKey(uint32_t flags) const
{
    // True only when the flags ask for a qualified key and the current card is an ESign card. The
    // key creation code uses this to decide whether a full card may be cleaned up after a failure.
    return (flags & QualifiedKeyMask) != 0 && m_usedCard != nullptr && m_usedCard->IsESign();
}

bool IProvider::FindOidInSupportedAlgorithms(const Text& oid, std::vector<AlgInfo>& found)
{
    QELPKI2_FUNC_SCOPE();
    std::vector<AlgInfo> all = GetSupportedHashAlgorithms();
    for (std::vector<AlgInfo> more : {GetSupportedKeys(), GetSupportedSignAlgorithms()})
        all.insert(all.end(), more.begin(), more.end());
    for (const AlgInfo& record : all)
        if (record.oid == oid)
            found.push_back(record);
    return found.empty();
}

int IProvider::ConvertKeySpec(uint32_t flags)
{
    // For PKCS#11 the flags themselves serve as the key spec; the other provider types need them
    // mapped to the Windows key spec.
    if (m_providerType == Pkcs11)
        return static_cast<int>(flags);
    return ProviderManagerImplWin::ConvertKeyFlagsToKeySpec(flags);
}

// Card ---------------------------------------------------------------------

void IProvider::UseCard(CardIdentifier* card)
{
    // The card is borrowed, not taken over, so the caller must keep it alive while it is in use.
    // Null leaves the current card in place; RemoveCard is the way to clear it.
    if (card != nullptr)
        m_usedCard = card;
}

void IProvider::RemoveCard()
{
    // Only the selection is dropped. m_ownCard keeps its object, and a later UseCard can fall back
    // to it when the search finds no card.
    m_usedCard = nullptr;
}

void IProvider::UseCard()
{
    // A card that is still valid ends the call at once, which makes it cheap for public methods to
    // call this repeatedly, also through one another. Otherwise all readers are searched.
    // m_usedCard may still be null afterwards, so code that needs a card has to test it.
    if (m_usedCard != nullptr && m_usedCard->IsValid())
        return;
    std::unique_ptr<CardIdentifier> card = GetCard(WString());
    if (card) {
        SetCard(card);
        return;
    }
    // A provider without a card list keeps to the card it was given.
    if (m_usedCard == nullptr && m_ownCard)
        UseCard(m_ownCard.get());
}

std::vector<std::unique_ptr<CardIdentifier>> IProvider::GetCards(const WString& readerName)
{
    QELPKI2_FUNC_SCOPE();
    std::vector<std::unique_ptr<CardIdentifier>> kept;
    try {
        Card card;
        for (std::unique_ptr<CardIdentifier>& inserted : card.GetInsertedCards(0)) {
            if (inserted->GetProviderName() != m_providerName ||
                (!readerName.empty() && inserted->GetReaderName() != readerName))
                continue;
            // The back pointer must be set before the move, since the moved-from pointer is null.
            inserted->SetProvider(this);
            kept.push_back(std::move(inserted));
            // A named reader gives at most one card, so the search stops at the first match.
            if (!readerName.empty())
                break;
        }
    } catch (const qelstd::QelException& e) {
        // A failure while reading the cards is not passed on: the caller gets the cards collected
        // so far, possibly none.
        Log::Warning() << e.ToString();
    }
    return kept;
}

std::unique_ptr<CardIdentifier> IProvider::GetCard(const WString& readerName)
{
    QELPKI2_FUNC_SCOPE();
    std::vector<std::unique_ptr<CardIdentifier>> cards = GetCards(readerName);
    Log::Debug() << "Found cards: " << cards.size();
    // No card gives null and a single card is returned without asking. With two or more the user
    // has to choose, so this call can block on a dialog.
    if (cards.empty())
        return nullptr;
    if (cards.size() == 1)
        return std::move(cards.front());
    return QelPKI2_GUI::GetInstance().CreateChooseCardDialog(cards);
}

void IProvider::SetReaderName(const WString& readerName)
{
    try {
        // An empty name deselects the card. A name for which no card is found leaves the current
        // selection unchanged, and errors are logged instead of reaching the caller.
        if (readerName.empty()) {
            RemoveCard();
            return;
        }
        std::unique_ptr<CardIdentifier> card = GetCard(readerName);
        if (card)
            SetCard(card);
    } catch (const qelstd::QelException& e) {
        Log::Warning() << e.ToString();
    } catch (...) {
        Log::Warning() << "Unspecified error occured in SetReaderName, probably when trying to GetCard!";
    }
}

void IProvider::SetCard(std::unique_ptr<CardIdentifier>& card)
{
    if (!card)
        return;
    // The assignment below destroys the previously owned card. If m_usedCard points to it, it is
    // cleared first so that it never refers to a deleted object. A card lent by a caller is not
    // touched here and is simply replaced by the last line.
    if (m_usedCard == m_ownCard.get())
        m_usedCard = nullptr;
    m_ownCard = std::move(card);
    UseCard(m_ownCard.get());
}

IProvider::WString IProvider::GetReaderName() const
{
    return m_usedCard != nullptr ? m_usedCard->GetReaderName() : WString();
}

// Keys ---------------------------------------------------------------------

void IProvider::EraseKeyCache()
{
    m_keyCache.Erase();
}

void IProvider::EraseKeyCache(IPrivateKey* key)
{
    m_keyCache.RemoveKey(key);
}

void IProvider::LoadKeyCacheIfEmpty()
{
    QELPKI2_FUNC_SCOPE();
    // GetAllKeysImpl runs only while the cache reports that it is not loaded; the complete list is
    // then handed over in one step.
    if (m_keyCache.IsLoaded()) {
        Log::Debug() << "Returning keys from cache.";
        return;
    }
    Log::Debug() << "Key cache is empty, loading keys from provider.";
    m_keyCache.Assign(GetAllKeysImpl());
}

std::shared_ptr<IPrivateKey> IProvider::GetKey(const WString& name, uint32_t flags)
{
    QELPKI2_FUNC_SCOPE();
    UseCard();
    Log::Debug() << "Opening key: '" << name << "' with keyFlags: " << flags;
    if (std::shared_ptr<IPrivateKey> cached = m_keyCache.FindKey(name, flags))
        return cached;
    Log::Debug() << "Key not found in cache, now trying to find in provider.";
    // ConvertKeySpec returns int, and that type selects the provider's own overload. Passing the
    // uint32_t flags here would call this method again without end.
    std::shared_ptr<IPrivateKey> key = GetKey(name, ConvertKeySpec(flags));
    if (key) {
        // The key is marked with the requested flags, not with the converted spec, before it is
        // cached, because the lookup above searches by name and flags. A null result is not
        // cached, so a missing key is searched for again on the next call.
        key->SetKeySpec(flags);
        m_keyCache.Add(key);
    }
    return key;
}

std::shared_ptr<IPrivateKey> IProvider::GetKey(const WString& name)
{
    UseCard();
    // SignDecrypt is preferred, and Sign is tried only when the first lookup returns null; an
    // exception from the first lookup ends the call. The casts select the overload that takes
    // flags.
    std::shared_ptr<IPrivateKey> key = GetKey(name, static_cast<uint32_t>(SignDecrypt));
    if (!key)
        key = GetKey(name, static_cast<uint32_t>(Sign));
    return key;
}

IProvider::KeyList IProvider::GetKeys(const WString& name)
{
    UseCard();
    KeyList found;
    for (uint32_t flags : {static_cast<uint32_t>(Sign), static_cast<uint32_t>(SignDecrypt)}) {
        // Each flag value has its own try block, so a failure with Sign is logged and SignDecrypt
        // is still tried.
        try {
            std::shared_ptr<IPrivateKey> key = GetKey(name, flags);
            if (!key)
                continue;
            // A provider may answer both lookups with the same key. The second result is added
            // only if no key already in the list matches its name and key spec.
            bool known = false;
            for (const std::shared_ptr<IPrivateKey>& other : found)
                known = known || other->Equals(name, key->GetKeySpec());
            if (!known)
                found.push_back(key);
        } catch (const qelstd::QelException& e) {
            Log::Warning() << e.ToString();
        } catch (...) {
            Log::Warning() << "Unspecified exception occures during GetKeys for keyName: " << name
                           << " , keySpec: " << flags;
        }
    }
    return found;
}

IProvider::KeyList IProvider::GetAllKeys()
{
    UseCard();
    LoadKeyCacheIfEmpty();
    return m_keyCache.Keys();
}

IProvider::KeyList IProvider::GetAllKeysWithoutCert()
{
    UseCard();
    KeyList without;
    for (const std::shared_ptr<IPrivateKey>& key : GetAllKeys())
        if (!key->HasCert())
            without.push_back(key);
    return without;
}

std::shared_ptr<IPrivateKey> IProvider::GetKeyByPubKeyHash(const Bytes& hash)
{
    UseCard();
    // This may load the complete key list first. The first key with an equal hash wins, and null
    // means that none matched.
    for (const std::shared_ptr<IPrivateKey>& key : GetAllKeys())
        if (key->GetPublicKeyHash() == hash)
            return key;
    return nullptr;
}

std::shared_ptr<IPrivateKey> IProvider::GetKeyByCert(const Bytes& certificateDer)
{
    // The match is made on the public key alone, so a renewed certificate over the same key pair
    // leads to the same key.
    return GetKeyByPubKeyHash(CertificatesTools::GetPublicKeyHash(certificateDer));
}

// Certificates and stores -------------------------------------------------

std::unique_ptr<ICertStore> IProvider::GetUserCertStore()
{
    UseCard();
    return GetUserCertStoreImpl();
}

std::unique_ptr<ICertStore> IProvider::GetRootCertStore()
{
    UseCard();
    return GetRootCertStoreImpl();
}

std::vector<IProvider::WString> IProvider::EnumerateContainers()
{
    UseCard();
    return EnumerateContainersImpl();
}

void IProvider::DeleteRootCertificate(const Text& certificate)
{
    UseCard();
    DeleteRootCertificateImpl(certificate);
}

void IProvider::ImportPartnerCertificate(const Text& certificate)
{
    UseCard();
    ImportPartnerCertificateImpl(certificate);
}

void IProvider::DeletePartnerCertificate(const Text& certificate)
{
    UseCard();
    DeletePartnerCertificateImpl(certificate);
}

std::vector<std::unique_ptr<ICertificate>> IProvider::GetPartnerCertificates()
{
    UseCard();
    return GetPartnerCertificatesImpl();
}

void IProvider::DeleteExpiredCerts(int daysAfterNotAfter)
{
    UseCard();
    // Zero is accepted; only negative values are refused, before any store is opened.
    if (daysAfterNotAfter < 0)
        QelPKI2Exception::ThrowAndLog(102, L"IProvider::DeleteExpiredCerts daysAfterNotAfter < 0");
    std::unique_ptr<ICertStore> store = GetUserCertStoreImpl();
    if (!store)
        QelPKI2Exception::ThrowAndLog(101, L"IProvider::DeleteExpiredCerts failed to GetUserCertStore for provider: [" +
                                               m_providerName + L"]");
    store->DeleteExpiredCerts(daysAfterNotAfter);
}

void IProvider::DeleteExpiredRootCerts()
{
    UseCard();
    // For this provider name the call returns quietly without opening the root store.
    if (m_providerName == L"TarnelCSP")
        return;
    std::unique_ptr<ICertStore> store = GetRootCertStoreImpl();
    if (!store)
        QelPKI2Exception::ThrowAndLog(
            101, L"IProvider::DeleteExpiredRootCerts failed to GetRootCertStore for provider: [" + m_providerName + L"]");
    store->DeleteExpiredRootCerts();
}

} // namespace QelPKI2Lib
