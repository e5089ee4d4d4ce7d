#include "certmgr/extensions/starcos/WindowsCertificateStore.h"

#include <optional>
#include <vector>

#include "certmgr/Object.h"
#include "certmgr/SelfSignature.h"
#include "certmgr/TextConversions.h"
#include "certmgr/extensions/starcos/CheckCoreResult.h"
#include "certmgr/extensions/starcos/CoreObjectAttribute.h"
#include "certmgr/extensions/starcos/TarnelBase.h"
#include "core/CardRecords.h"
#include "core/CoreObject.h"
#include "core/ReaderCardPair.h"
#include "platform/CertStore.h"
#include "platform/Registry.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

constexpr uint32_t kSignatureKey = 0x10;
constexpr const char* kCardKey = "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Qel Starcos 3 eSign";

// A text value of the card's entry in the smart-card database.
std::optional<std::wstring> CardDatabaseText(const char* name)
{
    qelwin::HKEY key = nullptr;
    if (qelwin::RegOpenKeyExA(qelwin::HKEY_LOCAL_MACHINE, kCardKey, 0, qelwin::KEY_READ, &key) != 0)
        return std::nullopt;
    std::optional<std::wstring> text;
    qelwin::DWORD type = 0;
    qelwin::DWORD size = 0;
    if (qelwin::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == 0 && type == qelwin::REG_SZ) {
        std::vector<char> value(size + 1, '\0');
        if (qelwin::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<qelwin::BYTE*>(value.data()),
                                     &size) == 0 &&
            type == qelwin::REG_SZ)
            text = MultiByte2WideChar(value.data(), "UTF-8");
    }
    qelwin::RegCloseKey(key);
    return text;
}

// The provider that reaches the card's keys: the key storage provider the
// card's entry names, else its cryptographic provider, else ours.
void SetProvider(qelwin::CertKeyProvInfo& info)
{
    if (auto name = CardDatabaseText("Smart Card Key Storage Provider")) {
        info.providerName = *name;
        info.providerType = 0;
    } else if (auto legacy = CardDatabaseText("Crypto Provider")) {
        info.providerName = *legacy;
        info.providerType = 1;
    } else {
        info.providerName = L"TarnelCSP";
        info.providerType = 1;
    }
}

} // namespace

WindowsCertificateStore::WindowsCertificateStore(Card* card) : Extension<Card>(card)
{
    if (!TarnelBase::Of(card))
        throw Exceptions::InvalidArgument(0, L"Card is not Starcos", 0, L"card");
}

WindowsCertificateStore::~WindowsCertificateStore() = default;

void WindowsCertificateStore::AddCertificate(const X509Certificate* certificate, int type)
{
    if (!certificate)
        throw Exceptions::InvalidArgument(0, L"cert is nullptr", 0, L"cert");
    if (type < Personal || type > Authority)
        throw Exceptions::InvalidArgument(
            0, L"value is not member of the WindowsCertificateStore::CertificateType enumeration", 0, L"type");
    const auto& der = certificate->Value.GetValue();
    std::optional<qelwin::CertContext> context = qelwin::CertContext::FromDer(qelwin::CertBytes(der.begin(), der.end()));
    if (!context)
        throw Exceptions::InternalError(0, L"Failed to create a certificate context");

    std::wstring storeName;
    if (type == Personal) {
        Tarnel::Core::CoreObject* core = GetCoreObject(GetTarget(), *certificate);
        if (core->GetKind() != Tarnel::Core::CoreObject::KindCertificate)
            throw Exceptions::InternalError(0, L"CoreObject is of incorrect type");
        LockedPair pair = TarnelBase::PairOf(GetTarget());
        auto* list = pair->GetCertificateList(false);
        if (!list)
            ThrowIfCardMissing(pair.get()); // never a certificate without its key's link
        Tarnel::Core::CardCertificateRecord* record = nullptr;
        uint32_t id = 0;
        for (auto* candidate = list ? list->GetFirst(&id) : nullptr; candidate && !record;
             candidate = list->GetNext(&id)) {
            if (candidate->recordNumber != 0 && candidate->GetObjectId() == core->GetCardObjectId())
                record = candidate;
        }
        Tarnel::Core::CardContainerRecord* container = record ? pair->FindContainerOfCertificate(record) : nullptr;
        Tarnel::Core::CardPublicKeyRecord* publicKey = record ? pair->FindPublicKeyOfCertificate(record) : nullptr;
        Tarnel::Core::CardPrivateKeyRecord* privateKey =
            publicKey ? pair->FindPrivateKeyOfPublicKey(publicKey) : nullptr;
        // Without its private key on the card, no link to a key.
        if (container && privateKey) {
            qelwin::CertKeyProvInfo info;
            info.containerName = container->GetLabel();
            info.keySpec = (privateKey->common.flags & kSignatureKey) ? qelwin::AT_SIGNATURE : qelwin::AT_KEYEXCHANGE;
            info.flags = 1;
            SetProvider(info);
            context->SetKeyProvInfo(info);
        }
        storeName = L"MY";
    } else if (type == OtherPeople) {
        storeName = L"AddressBook";
    } else {
        // A root only when its own key verifies it: equal names alone let
        // any certificate claim to be one.
        storeName = IsSelfSigned(der) ? L"Root" : L"CA";
    }

    std::unique_ptr<qelwin::CertStore> store =
        qelwin::CertStore::OpenSystem(storeName, qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
    if (!store)
        throw Exceptions::InternalError(0, L"Failed to open system certificate store");
    if (!store->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING))
        throw Exceptions::InternalError(0, L"Failed to add a certificate to a certificate store");
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
