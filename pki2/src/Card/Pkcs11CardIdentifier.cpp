#include "pki2/Pkcs11CardIdentifier.h"

#include "pki2/Utils.h"

#include <certmgr/Card.h>
#include <certmgr/PKCS11Module.h>
#include <certmgr/Reader.h>

#include <locale>

namespace QelPKI2Lib {
namespace {

const wchar_t kCzechEidModule[] = L"Czech eID v2.1 PKCS#11 library";
const wchar_t kEopMark[] = L"eOP2v1 CZE";

// The card name: the token label for the Czech eID module, whose model
// text does not tell its cards apart.
CardIdentifier::WString CardNameOf(const CardIdentifier::WString& providerName, const QelCertMgrc::TokenInfo& token)
{
    return CardIdentifier::WString(providerName == kCzechEidModule ? token.label : token.model);
}

} // namespace

Pkcs11CardIdentifier::Pkcs11CardIdentifier(const WString& providerName, const QelCertMgrc::Card& card)
    : Pkcs11CardIdentifier(providerName, card.GetReader()->GetSlotInfo(), card.GetTokenInfo(), card)
{
}

Pkcs11CardIdentifier::Pkcs11CardIdentifier(const WString& providerName, const QelCertMgrc::SlotInfo& slot,
                                           const QelCertMgrc::TokenInfo& token, const QelCertMgrc::Card& card)
    : CardIdentifier(providerName, CardNameOf(providerName, token), WString(slot.description)),
      m_modulePath(card.GetReader()->GetModule()->GetLibrary().GetFileName()), m_tokenLabel(token.label),
      m_slotId(card.GetReader()->GetSlotId())
{
    SetCardNumber(WString(Utils::Trim(Utils::MultiByte2WideChar(token.serialNumber, "UTF-8"))));
}

bool Pkcs11CardIdentifier::IsEOP()
{
    return CardIdentifier::IsEOP() || Utils::FindSubstr(m_tokenLabel, WString(kEopMark), std::locale()) != -1;
}

} // namespace QelPKI2Lib
