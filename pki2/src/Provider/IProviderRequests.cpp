#include "pki2/IProvider.h"

#include "pki2/CertificatesTools.h"
#include "pki2/Log.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"

namespace QelPKI2Lib {

namespace {

[[noreturn]] void NotSupported(const wchar_t* what, const IProvider::WString& provider)
{
    QelPKI2Exception::Throw(210, std::wstring(what) + provider + L"'!");
}

} // namespace

QelMinidriver* IProvider::GetMinidriverPtr()
{
    if (!m_minidriver)
        m_minidriver = std::make_unique<QelMinidriver>(this);
    return m_minidriver.get();
}

void IProvider::ImportRequest(const Text& requestPem, const WString& containerName)
{
    QELPKI2_FUNC_SCOPE();
    if (!IsMinidriver())
        NotSupported(L"Can not import Request for provider '", m_providerName);
    const Text bytes = CertificatesTools::RequestPemStringToBytes(requestPem);
    GetMinidriverPtr()->ImportRequest(Bytes(bytes.begin(), bytes.end()), containerName);
}

std::string IProvider::ExportRequest(const WString& containerName)
{
    QELPKI2_FUNC_SCOPE();
    if (!IsMinidriver())
        NotSupported(L"Can not export Request for provider '", m_providerName);
    return GetMinidriverPtr()->ExportRequest(containerName);
}

void IProvider::DeleteRequest(const WString& containerName)
{
    QELPKI2_FUNC_SCOPE();
    if (!IsMinidriver())
        NotSupported(L"Delete request is not supported for provider '", m_providerName);
    GetMinidriverPtr()->DeleteRequest(containerName);
}

IProvider::Bytes IProvider::GetAttributeSmartCardInfo(const WString& containerName)
{
    QELPKI2_FUNC_SCOPE();
    if (!IsMinidriver())
        NotSupported(L"GetAttributeSmartCardInfo is not supported for provider '", m_providerName);
    return GetMinidriverPtr()->GetAttributeSmartCardInfo(containerName);
}

} // namespace QelPKI2Lib
