#include "pki2/IProvider.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

namespace QelPKI2Lib {

namespace {

[[noreturn]] void NotSupported(const wchar_t* what, const IProvider::WString& provider)
{
    QelPKI2Exception::Throw(210, std::wstring(what) + provider + L"'!");
}

} // namespace

void IProvider::ImportRequest(const Text&, const WString&)
{
    QELPKI2_FUNC_SCOPE();
    NotSupported(L"Can not import Request for provider '", m_providerName);
}

std::string IProvider::ExportRequest(const WString&)
{
    QELPKI2_FUNC_SCOPE();
    NotSupported(L"Can not export Request for provider '", m_providerName);
}

void IProvider::DeleteRequest(const WString&)
{
    QELPKI2_FUNC_SCOPE();
    NotSupported(L"Delete request is not supported for provider '", m_providerName);
}

IProvider::Bytes IProvider::GetAttributeSmartCardInfo(const WString&)
{
    QELPKI2_FUNC_SCOPE();
    NotSupported(L"GetAttributeSmartCardInfo is not supported for provider '", m_providerName);
}

} // namespace QelPKI2Lib
