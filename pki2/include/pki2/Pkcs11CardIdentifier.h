// The identity of a token in one slot of a PKCS#11 module.
#pragma once

#include "pki2/CardIdentifier.h"
#include "pki2/Export.h"

namespace QelCertMgrc {
class Card;
struct SlotInfo;
struct TokenInfo;
} // namespace QelCertMgrc

namespace QelPKI2Lib {

class QELPKI2_EXPORT Pkcs11CardIdentifier : public CardIdentifier {
public:
    // Reads the slot and token of the card's reader.
    Pkcs11CardIdentifier(const WString& providerName, const QelCertMgrc::Card& card);

    // The card name or the token label names an eOP card.
    bool IsEOP() override;

    const WString& GetModulePath() const { return m_modulePath; }
    const WString& GetTokenLabel() const { return m_tokenLabel; }
    unsigned long GetSlotId() const { return m_slotId; }

private:
    Pkcs11CardIdentifier(const WString& providerName, const QelCertMgrc::SlotInfo& slot,
                         const QelCertMgrc::TokenInfo& token, const QelCertMgrc::Card& card);

    WString m_modulePath;
    WString m_tokenLabel;
    unsigned long m_slotId = 0;
};

} // namespace QelPKI2Lib
