/*
 * Drives one PKCS#11 module as a provider: it loads the module, lists and selects cards, reports
 * algorithms and works on the certificates and other objects of the selected card. A card gets
 * into m_card through SetCurrentCard, called by UseCard or by a search for the reader name, and
 * this expires the objects handed out before. Certificate work makes sure of a card with
 * CheckCardValid, then searches it with attribute templates. Objects that come back from callers
 * pass CheckObjectSession first. Deletion and the import of roots run under a user login.
 */
#include "pki2/ProviderPkcs11.h"

#include "Provider/Pkcs11SupportedAlgs.h"
#include "pki2/CertStorePkcs11.h"
#include "pki2/CertificatePkcs11.h"
#include "pki2/CertificatesTools.h"
#include "Provider/Pkcs11SessionGuards.h"
#include "pki2/Log.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/PrivateKeyPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <certmgr/Exceptions.h>
#include <certmgr/ModuleList.h>
#include <certmgr/Object.h>
#include <certmgr/PKCS11Module.h>
#include <certmgr/Reader.h>
#include <certmgr/extensions/starcos/TarnelModule.h>
#include <crypt2/X509Certificate.h>

#include <algorithm>

namespace QelPKI2Lib {
namespace {

using QelCertMgrc::AttributeBase;
using Template = qelstd::QelVector<const AttributeBase*>;

// PKCS#11 pads the serial number with blanks to a fixed width, hence the trim.
std::wstring TokenSerialText(const QelCertMgrc::TokenInfo& token)
{
    return Utils::Trim(Utils::MultiByte2WideChar(token.serialNumber, "UTF-8"));
}

} // namespace

ProviderPkcs11::ModuleGuard::~ModuleGuard()
{
    // The pointer is null when LoadModule threw in the provider's constructor: nothing was loaded,
    // so nothing is unloaded.
    if (modules == nullptr)
        return;
    try {
        modules->UnloadModule(modules->FindModule(path));
    } catch (...) {
        // The module is gone already.
    }
}

ProviderPkcs11::ProviderPkcs11(QelCertMgrc::ModuleList& modules, const WString& modulePath) : IProvider(Pkcs11)
{
    // The guard is filled in only after the load succeeded. If a later line of this constructor
    // throws, ~ProviderPkcs11 does not run, but the guard is a finished member and its destructor
    // still unloads the module.
    modules.LoadModule(modulePath);
    m_moduleGuard.modules = &modules;
    m_moduleGuard.path = modulePath;
    m_module = modules.GetModules().at(modules.FindModule(modulePath));
    // The path comes from the loaded library, not from the argument. OwnsCardIdentifier compares a
    // card's module path with this text.
    m_modulePath = m_module->GetLibrary().GetFileName();
    // IsTarnel and IsGemalto compare this description letter by letter, so it steers behaviour and
    // is more than a display name.
    m_providerName = m_module->GetInfo().description;
    m_module->GetReaders(true, false);
    m_pin = std::make_unique<Pkcs11Pin>();
    m_pinPad = std::make_unique<Pkcs11PinPad>();
    // The extension pointer is null for modules without it. Where it exists it gets a raw pointer
    // to m_pinPad, which the destructor has to take back.
    if (QelCertMgrc::Extensions::Starcos::TarnelModule* tarnel = m_module->GetTarnelModuleExtension())
        tarnel->SetPINPadDialog(m_pinPad.get());
}

ProviderPkcs11::~ProviderPkcs11()
{
    // The session goes first, while the module is still loaded. InvalidateAll then expires the
    // tracked objects, so that CheckObjectSession refuses them from here on.
    m_card = QelCertMgrc::Card();
    m_tracker.InvalidateAll();
    // The base's keys hold objects of this module: they go before it.
    EraseKeyCache();
    // The module must not keep a pointer to m_pinPad, which is destroyed with the members right
    // after this body.
    if (QelCertMgrc::Extensions::Starcos::TarnelModule* tarnel = m_module->GetTarnelModuleExtension())
        tarnel->SetPINPadDialog(nullptr);
}

// Identity ------------------------------------------------------------------

IProvider::WString ProviderPkcs11::GetVersion()
{
    const QelCertMgrc::ModuleInfo& info = m_module->GetInfo();
    // The numbers are joined without padding: major 2 and minor 5 give "2.5".
    m_version = std::to_wstring(info.libraryVersionMajor) + L"." + std::to_wstring(info.libraryVersionMinor);
    return m_version;
}

bool ProviderPkcs11::IsTarnel()
{
    // This tests the module, not the card in the reader. It decides whether a signed container is
    // imported, who chooses a new pair's CKA_ID and whether a key proof is read.
    return m_providerName == L"Qel Tarnel PKCS#11 Library";
}

bool ProviderPkcs11::IsGemalto()
{
    return m_providerName == L"Gemalto PKCS11";
}

bool ProviderPkcs11::IsEOPCardAndProvider()
{
    return IProvider::IsEOPCardAndProvider();
}

bool ProviderPkcs11::IsEsignKey(const WString&, uint32_t flags)
{
    // The key name plays no part; the flags alone decide.
    return IProvider::IsEsignKey(flags);
}

void ProviderPkcs11::ReloadData()
{
    m_module->GetReaders(true, false);
}

std::unique_ptr<Pkcs11PinPadArmGuard> ProviderPkcs11::SetPinPadDlgArm(bool)
{
    // There is no guard to give here, whatever the argument, so callers have to cope with a null
    // pointer.
    return nullptr;
}

// Cards ---------------------------------------------------------------------

std::vector<std::unique_ptr<CardIdentifier>> ProviderPkcs11::GetCards(const WString& readerName)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GetCards", Log::LevelDebug);
    const qelstd::QelVector<QelCertMgrc::Reader*> readers = m_module->GetReaders(false, false);
    Log::Debug() << "Found " << readers.size() << " readers.";
    std::vector<std::unique_ptr<CardIdentifier>> cards;
    for (QelCertMgrc::Reader* reader : readers) {
        // The try block sits inside the loop so that one card the module cannot handle costs only
        // its own entry and not the whole list.
        try {
            const QelCertMgrc::SlotInfo slot = reader->GetSlotInfo();
            if (!slot.IsTokenPresent())
                continue;
            if (!readerName.empty() && slot.description != readerName)
                continue;
            QelCertMgrc::Card card(reader, false);
            cards.push_back(std::make_unique<Pkcs11CardIdentifier>(m_providerName, card));
        } catch (const qelstd::QelException& e) {
            Log::Warning() << "Found unsupported card for this module. Skipping this card. Exception: "
                           << e.GetDescription();
            continue;
        }
        // This is reached only after a card was added, since the other paths continue. A search by
        // reader name therefore returns at most one card, while an empty name goes through all
        // readers.
        if (!readerName.empty())
            break;
    }
    return cards;
}

bool ProviderPkcs11::OwnsCardIdentifier(const CardIdentifier* card) const
{
    // The cast of a null card gives null, so a null card is simply not owned and no caller has to
    // test for it.
    const auto* own = dynamic_cast<const Pkcs11CardIdentifier*>(card);
    return own != nullptr && own->GetModulePath() == m_modulePath;
}

void ProviderPkcs11::PrintCardIdentifier(const CardIdentifier* card, std::ostream& out)
{
    const auto* own = dynamic_cast<const Pkcs11CardIdentifier*>(card);
    if (own == nullptr)
        QelPKI2Exception::Throw(102, L"CardIdentifier for a different provider");
    out << Utils::WideChar2String(own->GetProviderName().c_str(), "UTF-8") << ":"
        << Utils::WideChar2String(own->GetModulePath().c_str(), "UTF-8") << ":" << own->GetSlotId() << "\n";
}

void ProviderPkcs11::UseCard(CardIdentifier* card)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::UseCard", Log::LevelDebug);
    if (card == nullptr)
        QelPKI2Exception::Throw(102, L"Card is not set!");
    if (!OwnsCardIdentifier(card))
        QelPKI2Exception::Throw(102, L"CardIdentifier for a different provider");
    // The static cast relies on OwnsCardIdentifier, which has just checked the type with a dynamic
    // cast.
    const unsigned long slotId = static_cast<Pkcs11CardIdentifier*>(card)->GetSlotId();
    const qelstd::QelVector<QelCertMgrc::Reader*>& readers = m_module->GetReaders(false, false);
    auto reader = std::find_if(readers.begin(), readers.end(),
                               [slotId](const QelCertMgrc::Reader* r) { return r->GetSlotId() == slotId; });
    if (reader == readers.end())
        QelPKI2Exception::Throw(102, L"Pkcs11::UseCard: Given card cannot be found");
    // Choosing the card of the reader already in use keeps the open session. A needless
    // SetCurrentCard would expire the objects and keys callers still hold.
    if (!IsCardSet() || m_card.GetReader() != *reader)
        SetCurrentCard(QelCertMgrc::Card(*reader, true));
    // This comes last, so a card that was refused or not found leaves the earlier one recorded.
    m_usedCard = card;
}

void ProviderPkcs11::RemoveCard()
{
    IProvider::RemoveCard();
}

bool ProviderPkcs11::IsCardSet()
{
    // Zero is never a valid session handle in PKCS#11, so it stands for "no card". Another value
    // shows that a session was opened, not that the token is still in the reader.
    return m_card.GetSession().GetHandle() != 0;
}

void ProviderPkcs11::SetCurrentCard(QelCertMgrc::Card&& card)
{
    // GetCardFromReader passes m_card itself when the reader is unchanged. Moving it onto itself
    // could lose the session, so only the steps below are done then.
    if (&card != &m_card)
        m_card = std::move(card);
    m_card.SetPINDialog(m_pin.get());
    m_card.SetPINPadDialog(m_pinPad.get());
    m_tracker.InvalidateAll();
    // The cached keys were found in the sessions just closed, perhaps on
    // another token: the next lookup reads the keys again.
    EraseKeyCache();
}

bool ProviderPkcs11::GetCardFromReader()
{
    const WString readerName = GetReaderName();
    // The current card is kept if its reader has the wanted name, yet it still goes through
    // SetCurrentCard, so tracked objects and cached keys expire in this case too.
    if (IsCardSet() && m_card.GetReader()->GetSlotInfo().description == readerName) {
        SetCurrentCard(std::move(m_card));
        return true;
    }
    for (QelCertMgrc::Reader* reader : m_module->GetReaders(false, false)) {
        // The reader of the current card was compared above and did not match.
        if (IsCardSet() && reader == m_card.GetReader())
            continue;
        if (!reader->IsCardPresent())
            continue;
        QelCertMgrc::Card card(reader, true);
        if (reader->GetSlotInfo().description == readerName) {
            SetCurrentCard(std::move(card));
            return true;
        }
    }
    return false;
}

void ProviderPkcs11::CheckCardValid()
{
    // A card that is already set is accepted without comparing its reader with the reader name.
    // Only when none is set does the name lead to a search, and only when that fails does the call
    // throw.
    if (IsCardSet())
        return;
    if (!GetReaderName().empty() && GetCardFromReader())
        return;
    QelPKI2Exception::ThrowAndLog(205, L"PKCS11 provider has no card set");
}

void ProviderPkcs11::CheckObjectSession(const Pkcs11Object* object)
{
    // An object dies when SetCurrentCard invalidates the tracker. Its handle belongs to the old
    // session and could mean another object, or none, in the new one.
    if (object == nullptr || !object->IsAlive())
        QelPKI2Exception::ThrowAndLog(102, L"Session in which Pkcs11 object handle was acquired has expired");
}

IProvider::WString ProviderPkcs11::GetCardNumberImpl(const WString&)
{
    // This is a plain query: without a card it answers with an empty string and neither searches
    // the readers nor throws as CheckCardValid would.
    if (!IsCardSet())
        return WString();
    return TokenSerialText(m_card.GetTokenInfo());
}

// Algorithms ----------------------------------------------------------------

std::vector<AlgInfo> ProviderPkcs11::GetSupportedKeys()
{
    return GetSupportedAlgs(m_module->GetReaders(false, false), Pkcs11KeyTable(), 2);
}

std::vector<AlgInfo> ProviderPkcs11::GetSupportedHashAlgorithms()
{
    return GetSupportedAlgs(m_module->GetReaders(false, false), Pkcs11HashTable(), 0);
}

std::vector<AlgInfo> ProviderPkcs11::GetSupportedSignAlgorithms()
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GetSupportedSignAlgorithms",
                                    Log::LevelDebug);
    Log::Debug() << "Provider: " << m_providerName;
    std::vector<AlgInfo> algorithms =
        GetSupportedAlgs(m_module->GetReaders(false, false), Pkcs11SignatureTable(), 1);
    // This extends the list the readers gave, so it runs before the fixed entries are added. The
    // curves and RSA-PSS below are appended without asking the readers.
    AddSignaturesOverRawRsa(algorithms);
    for (const AlgInfo& curve : Pkcs11CurveTable())
        algorithms.push_back(curve);
    algorithms.push_back(RsaPssAlgInfo());
    return algorithms;
}

// Objects -------------------------------------------------------------------

std::unique_ptr<QelCertMgrc::Object> ProviderPkcs11::CreateObject(const QelCertMgrc::Object& objectTemplate)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::CreateObject", Log::LevelDebug);
    CheckCardValid();
    QelCertMgrc::Object* created = nullptr;
    // The caller becomes the owner of the object that comes back. No login happens here; callers
    // that create private objects or roots log in beforehand.
    m_card.CreateObject(objectTemplate, &created);
    return std::unique_ptr<QelCertMgrc::Object>(created);
}

void ProviderPkcs11::DeleteObject(const QelCertMgrc::Object* object)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::DeleteObject", Log::LevelDebug);
    CheckCardValid();
    m_card.Login(CKU_USER);
    Pkcs11Logout logout(m_card);
    // A public key takes its private half with it. The login above is needed for the search,
    // because a token hides private objects from a session that is not logged in. The private half
    // goes first: if its removal throws, the public key is still listed and the deletion can be
    // repeated.
    if (object->Class.GetValue() == QelCertMgrc::ObjectClass::Class::PublicKey) {
        std::unique_ptr<QelCertMgrc::PrivateKey> privateKey =
            GetCorrespondingPrivateKey(static_cast<const QelCertMgrc::KeyObject*>(object));
        if (privateKey)
            m_card.DestroyObject(privateKey.get());
    }
    m_card.DestroyObject(object);
}

void ProviderPkcs11::DeleteObject(const Pkcs11Object* object)
{
    CheckObjectSession(object);
    DeleteObject(object->GetObject());
}

// Certificates --------------------------------------------------------------

ProviderPkcs11::CertList ProviderPkcs11::GetAllCerts(int selector)
{
    CheckCardValid();
    QelCertMgrc::EnumAttribute<QelCertMgrc::ObjectClass::Class> certificateClass(
        CKA_CLASS, QelCertMgrc::ObjectClass::Class::Certificate);
    Pkcs11FoundObjects found;
    found.objects = m_card.FindObjects(Template{&certificateClass});
    CertList certificates;
    for (size_t i = 0; i < found.objects.size(); ++i) {
        auto* object = dynamic_cast<QelCertMgrc::Certificate*>(found.objects[i]);
        if (object == nullptr)
            throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
        // The category is read before Take hands the object over to the wrapper.
        const bool authority =
            object->CertificateCategory.GetValue() == QelCertMgrc::CertificateCategory::Category::Authority;
        auto certificate = std::make_unique<CertificatePkcs11>(found.Take(i), this);
        bool keep = false;
        // Selector 0 keeps all certificates, 1 the non-authority ones, 2 the authorities and 3 the
        // non-authority ones without a key on the card. Another value gives an empty list.
        switch (selector) {
        case 0:
            keep = true;
            break;
        case 1:
            keep = !authority;
            break;
        case 2:
            keep = authority;
            break;
        case 3:
            // The lookup goes by the public key with the same CKA_ID and needs no login. A
            // certificate without an identifier finds no key and so counts as a partner's.
            keep = !authority && !GetCorrespondingPrivateKey(certificate.get());
            break;
        default:
            break;
        }
        if (keep)
            certificates.push_back(std::move(certificate));
    }
    return certificates;
}

std::unique_ptr<ICertificate> ProviderPkcs11::GetCorrespondingCert(const PrivateKeyPkcs11* key)
{
    auto scope =
        Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GetCorrespondingCert", Log::LevelDebug);
    CheckObjectSession(key);
    CheckCardValid();
    const QelCertMgrc::PublicKey* publicKey = key->GetPublicKeyObject();
    // Without an identifier there is nothing that ties a certificate to this key, so no search is
    // made.
    if (!publicKey->Id.HasValue() || publicKey->Id.GetValue().empty())
        return nullptr;
    QelCertMgrc::EnumAttribute<QelCertMgrc::ObjectClass::Class> certificateClass(
        CKA_CLASS, QelCertMgrc::ObjectClass::Class::Certificate);
    Pkcs11FoundObjects found;
    found.objects = m_card.FindObjects(Template{&certificateClass, &publicKey->Id});
    if (found.objects.empty())
        return nullptr;
    // If several certificates share the identifier, the first one found is returned.
    return std::make_unique<CertificatePkcs11>(found.Take(0), this);
}

std::unique_ptr<ICertStore> ProviderPkcs11::GetUserCertStoreImpl()
{
    return std::make_unique<CertStorePkcs11>(this, false);
}

std::unique_ptr<ICertStore> ProviderPkcs11::GetRootCertStoreImpl()
{
    return std::make_unique<CertStorePkcs11>(this, true);
}

std::vector<std::unique_ptr<ICertificate>> ProviderPkcs11::GetPartnerCertificatesImpl()
{
    CertList partners = GetAllCerts(3);
    return std::vector<std::unique_ptr<ICertificate>>(std::make_move_iterator(partners.begin()),
                                                      std::make_move_iterator(partners.end()));
}

void ProviderPkcs11::ImportRootCertificate(const RootCertificate& root)
{
    auto scope =
        Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::ImportRootCertificate", Log::LevelDebug);
    CheckCardValid();
    const QelCrypt2Lib::X509Certificate parsed(root.pem.c_str());
    QelCertMgrc::X509Certificate object;
    object.Token.SetValue(true);
    // Our module takes an authority only with its signature (or when the
    // card knows its hash): it gets the signed container the host gave,
    // checks it and stores the certificate inside.
    if (IsTarnel() && !root.cmf.empty())
        object.Value.SetValue(root.cmf);
    else if (IsTarnel() && !root.oxb.empty())
        object.Value.SetValue(root.oxb);
    else
        object.Value.SetValue(parsed.Export());
    // GetAllCerts and DeleteRootCertificateImpl recognise a root by this category.
    object.CertificateCategory.SetValue(QelCertMgrc::CertificateCategory::Category::Authority);
    // The subject always comes from the PEM certificate, even when the value above is a signed
    // container.
    object.Subject.SetValue(parsed.GetSubjectRawData());
    try {
        // The logout guard lives inside the try block, so the session is logged out before the
        // handler below turns a full card into error 229. Other exceptions pass through unchanged.
        m_card.Login(CKU_USER);
        Pkcs11Logout logout(m_card);
        CreateObject(object);
    } catch (const QelCertMgrc::Exceptions::CardOutOfMemory& e) {
        QelPKI2Exception::ThrowAndLog(229, e.GetDescription());
    }
    Log::Debug() << "Certificate imported successfuly!";
}

void ProviderPkcs11::ImportPartnerCertificateImpl(const Text& certificate)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::ImportPartnerCertificateImpl",
                                    Log::LevelDebug);
    CheckCardValid();
    const Bytes der = CertificatesTools::PemToDer(certificate);
    QelCertMgrc::X509Certificate object;
    object.Token.SetValue(true);
    object.Value.SetValue(der);
    // This category keeps the certificate out of the roots. No CKA_ID is set, so unless the token
    // adds one, GetAllCerts(3) lists it as a partner certificate.
    object.CertificateCategory.SetValue(QelCertMgrc::CertificateCategory::Category::OtherEntity);
    // A token refuses an X.509 certificate object without its subject.
    object.Subject.SetValue(
        QelCrypt2Lib::X509Certificate(der.data(), static_cast<int>(der.size())).GetSubjectRawData());
    CreateObject(object);
}

void ProviderPkcs11::DeleteRootCertificateImpl(const Text& certificate)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::DeleteRootCertificateImpl",
                                    Log::LevelDebug);
    CheckCardValid();
    QelCertMgrc::BoolAttribute token(CKA_TOKEN);
    token.SetValue(true);
    QelCertMgrc::ByteArrayAttribute value(CKA_VALUE);
    // The search compares the whole DER encoding, so a certificate that differs in a single byte
    // is not found.
    value.SetValue(CertificatesTools::ConvertRootCertificate(certificate).der);
    QelCertMgrc::EnumAttribute<QelCertMgrc::CertificateCategory::Category> category(
        CKA_CERTIFICATE_CATEGORY, QelCertMgrc::CertificateCategory::Category::Authority);
    Pkcs11FoundObjects found;
    found.objects = m_card.FindObjects(Template{&token, &value, &category});
    if (found.objects.empty())
        QelPKI2Exception::ThrowAndLog(102, L"given root cert not found");
    // The first match is deleted from the card, and DeleteObject does the login for it. The object
    // in memory stays with found, which is why it is not taken out.
    DeleteObject(found.objects[0]);
}

void ProviderPkcs11::DeletePartnerCertificateImpl(const Text& certificate)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::DeletePartnerCertificateImpl",
                                    Log::LevelDebug);
    CheckCardValid();
    QelCertMgrc::BoolAttribute token(CKA_TOKEN);
    token.SetValue(true);
    QelCertMgrc::ByteArrayAttribute value(CKA_VALUE);
    value.SetValue(CertificatesTools::PemToDer(certificate));
    Pkcs11FoundObjects found;
    found.objects = m_card.FindObjects(Template{&token, &value});
    if (found.objects.empty())
        QelPKI2Exception::ThrowAndLog(102, L"given root cert not found");
    DeleteObject(found.objects[0]);
}

} // namespace QelPKI2Lib
