// A card in a reader as Windows knows it: the reader, the card type the
// smart-card database names for its ATR, one provider registered for that
// type, the ATR padded to 36 bytes and whether a card was present.
#pragma once

#include "pki2/CardIdentifier.h"
#include "pki2/Export.h"

#include <common/QelContainers.h>

namespace QelPKI2Lib {

class QELPKI2_EXPORT CardIdentifierWin : public CardIdentifier {
public:
    static constexpr size_t kAtrSize = 36;

    CardIdentifierWin(WString providerName, WString cardName, WString readerName,
                      qelstd::QelArray<unsigned char> atr, bool cardPresent);
    ~CardIdentifierWin() override;

    const qelstd::QelArray<unsigned char>& GetAtr() const { return m_atr; }
    bool IsCardPresent() const { return m_cardPresent; }

private:
    qelstd::QelArray<unsigned char> m_atr;
    bool m_cardPresent = false;
};

} // namespace QelPKI2Lib
