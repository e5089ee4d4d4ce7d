#include "pki2/IPrivateKey.h"

#include "pki2/KeyFlags.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

namespace QelPKI2Lib {

IPrivateKey::IPrivateKey() = default;

IPrivateKey::IPrivateKey(WString fullContainerName)
{
    WString container;
    Utils::SplitFullContainerName(fullContainerName, m_readerName, container);
    m_keyName = container;
}

IPrivateKey& IPrivateKey::operator=(const IPrivateKey& other)
{
    if (this != &other) {
        m_keyFlags = other.m_keyFlags;
        m_keySize = other.m_keySize;
        m_keyName = other.m_keyName;
        m_providerName = other.m_providerName;
        m_providerType = other.m_providerType;
        m_algorithm = other.m_algorithm;
        m_hasCert = other.m_hasCert;
        m_cert = other.m_cert;
        m_readerName = other.m_readerName;
    }
    return *this;
}

IPrivateKey::~IPrivateKey() = default;

std::string IPrivateKey::ExportRequest()
{
    QelPKI2Exception::Throw(210, L"This function is not supported by this provider.");
}

void IPrivateKey::DeleteRequest()
{
    QelPKI2Exception::Throw(210, L"This function is not supported by this provider.");
}

void IPrivateKey::SetAsDefaultContainer()
{
    QelPKI2Exception::Throw(210, L"This function is not supported by this provider.");
}

void IPrivateKey::SetKeySpec(uint32_t flags)
{
    if ((flags & SignEsign) != 0)
        flags = (flags & ~static_cast<uint32_t>(SignEsign)) | Sign;
    m_keyFlags = flags;
}

} // namespace QelPKI2Lib
