#include "pki2/IProvider.h"

#include "pki2/IPrivateKey.h"
#include "pki2/QelPKI2Exception.h"

namespace QelPKI2Lib {

// Complete here, so that the owners can delete it.
class QelMinidriver {
};

IProvider::IProvider() = default;

IProvider::IProvider(IProvider&& other) noexcept : IProvider()
{
    Swap(other);
}

IProvider::~IProvider() = default;

void IProvider::Swap(IProvider& other) noexcept
{
    m_providerName.swap(other.m_providerName);
    std::swap(m_providerType, other.m_providerType);
    m_card.swap(other.m_card);
    m_keyCache.swap(other.m_keyCache);
    m_minidriver.swap(other.m_minidriver);
}

IProvider::WString IProvider::GetCardNumber(const WString& readerName)
{
    if (readerName.empty() && m_card)
        return GetCardNumberImpl(m_card->GetReaderName());
    return GetCardNumberImpl(readerName);
}

bool IProvider::IsAlgorithmSupported(std::vector<AlgInfo> algorithms, const qelstd::QelBasicString<char>& oid)
{
    for (const AlgInfo& record : algorithms)
        if (record.oid == oid)
            return true;
    return false;
}

bool IProvider::IsAlgorithmSupported(const qelstd::QelBasicString<char>& oid)
{
    return IsAlgorithmSupported(GetSupportedKeys(), oid) || IsAlgorithmSupported(GetSupportedHashAlgorithms(), oid) ||
           IsAlgorithmSupported(GetSupportedSignAlgorithms(), oid);
}

std::shared_ptr<IPrivateKey> IProvider::GenerateKeyRSA(int, int, const WString&, unsigned, void*)
{
    QelPKI2Exception::Throw(101, L"Calling wrong of GenerateKeyRSA.");
}

std::shared_ptr<IPrivateKey> IProvider::GenerateKeyECC(int, const qelstd::QelBasicString<char>&, const WString&,
                                                       unsigned, void*)
{
    QelPKI2Exception::Throw(101, L"Calling wrong of GenerateKeyECC.");
}

} // namespace QelPKI2Lib
