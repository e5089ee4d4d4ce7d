#include "pki2/CardIdentifierWin.h"

namespace QelPKI2Lib {

CardIdentifierWin::CardIdentifierWin(WString providerName, WString cardName, WString readerName,
                                     qelstd::QelArray<unsigned char> atr, bool cardPresent)
    : CardIdentifier(std::move(providerName), std::move(cardName), std::move(readerName)), m_atr(std::move(atr)),
      m_cardPresent(cardPresent)
{
    m_atr.resize(kAtrSize, 0);
}

CardIdentifierWin::~CardIdentifierWin() = default;

} // namespace QelPKI2Lib
