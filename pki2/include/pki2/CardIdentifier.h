// Identity of one smart card: provider, card name, reader and, on demand,
// the card number; with the card-kind tests.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <string>
#include <vector>

namespace QelPKI2Lib {

class IProvider;

class QELPKI2_EXPORT CardIdentifier {
public:
    using WString = qelstd::QelBasicString<wchar_t>;

    CardIdentifier();
    CardIdentifier(WString providerName, WString cardName, WString readerName);
    CardIdentifier& operator=(const CardIdentifier& other);
    virtual ~CardIdentifier();

    const WString& GetCardName() const { return m_cardName; }
    const WString& GetReaderName() const { return m_readerName; }
    const WString& GetProviderName() const { return m_providerName; }
    virtual const WString& GetCardNumber();

    void SetProvider(IProvider* provider) { m_provider = provider; }
    IProvider* GetProvider() const { return m_provider; }

    bool Equals(WString readerName, WString cardName, WString providerName) const;
    bool IsValid() const { return m_valid; }
    void Validate() { m_valid = true; }
    void Invalidate() { m_valid = false; }

    virtual bool IsESign();
    virtual bool IsQelMinidriver();
    virtual bool IsEOP();

    int GetRSA_ESignCapacity(unsigned keyBits);
    int GetECC_ESignCapacity();

    // The Windows card names of the cards that the maker's minidriver serves.
    static const std::vector<std::wstring>& MinidriverCardNames();

protected:
    CardIdentifier(const CardIdentifier& other) = default;
    // For an identifier that knows its card number from the start.
    void SetCardNumber(WString number) { m_cardNumber = std::move(number); }

private:
    virtual bool IsEsignByCardNum();
    virtual bool IsStarcos37();

    IProvider* m_provider = nullptr;
    WString m_providerName;
    WString m_cardNumber;
    WString m_cardName;
    WString m_readerName;
    bool m_valid = true;
};

} // namespace QelPKI2Lib
