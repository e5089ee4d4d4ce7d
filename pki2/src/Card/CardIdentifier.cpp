#include "pki2/CardIdentifier.h"

#include "pki2/IProvider.h"
#include "pki2/Utils.h"

#include <locale>

namespace QelPKI2Lib {

namespace {

bool Contains(const std::wstring& text, const wchar_t* pattern)
{
    return Utils::FindSubstr(qelstd::QelBasicString<wchar_t>(text), qelstd::QelBasicString<wchar_t>(pattern),
                             std::locale()) != -1;
}

} // namespace

CardIdentifier::CardIdentifier() = default;

CardIdentifier::CardIdentifier(WString providerName, WString cardName, WString readerName)
    : m_providerName(std::move(providerName)), m_cardName(std::move(cardName)), m_readerName(std::move(readerName))
{
}

CardIdentifier& CardIdentifier::operator=(const CardIdentifier& other)
{
    if (this != &other) {
        m_provider = other.m_provider;
        m_providerName = other.m_providerName;
        m_cardNumber = other.m_cardNumber;
        m_cardName = other.m_cardName;
        m_readerName = other.m_readerName;
        m_valid = other.m_valid;
    }
    return *this;
}

CardIdentifier::~CardIdentifier() = default;

const std::vector<std::wstring>& CardIdentifier::MinidriverCardNames()
{
    static const std::vector<std::wstring> names = {L"Qel Starcos 3 eSign", L"Qel Starcos 3", L"G&D Starcos 3.0",
                                                    L"Qel Starcos 3.7 eSign"};
    return names;
}

const CardIdentifier::WString& CardIdentifier::GetCardNumber()
{
    if (m_cardNumber.empty() && m_provider != nullptr)
        m_cardNumber = m_provider->GetCardNumber(m_readerName);
    return m_cardNumber;
}

bool CardIdentifier::Equals(WString readerName, WString cardName, WString providerName) const
{
    return m_readerName == readerName && m_cardName == cardName && m_providerName == providerName;
}

bool CardIdentifier::IsQelMinidriver()
{
    for (const std::wstring& name : MinidriverCardNames())
        if (m_cardName == name)
            return true;
    return false;
}

// "eS" is matched with its case: compared without it, every name holding
// "es" would count as an eSign card.
bool CardIdentifier::IsESign()
{
    return IsEsignByCardNum() || m_cardName.find(L"eS") != std::wstring::npos || Contains(m_cardName, L"eSign");
}

bool CardIdentifier::IsEsignByCardNum()
{
    const WString& number = GetCardNumber();
    return number.size() >= 8 && number[5] == L'5' && number[7] == L'1';
}

bool CardIdentifier::IsStarcos37()
{
    return Contains(m_cardName, L"Starcos 3.7 eSign");
}

bool CardIdentifier::IsEOP()
{
    return Contains(m_cardName, L"eOP2v1 CZE");
}

int CardIdentifier::GetRSA_ESignCapacity(unsigned keyBits)
{
    if (!IsESign())
        return -1;
    return IsStarcos37() && keyBits < 4096 ? 4 : 2;
}

int CardIdentifier::GetECC_ESignCapacity()
{
    if (!IsESign())
        return -1;
    return IsStarcos37() ? 4 : -1;
}

} // namespace QelPKI2Lib
