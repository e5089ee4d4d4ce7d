#include "pki2/CertificateWindows.h"
#include "pki2/QelPKI2_GUI.h"

#include "Store/PropertyBuffer.h"

#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/CryptoApiString.h>
#include <platform/LastError.h>
#include <platform/TextConv.h>
#include <platform/WinErrorStorage.h>

#include <vector>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

bool IsNotFound(uint32_t error)
{
    return error == static_cast<uint32_t>(CRYPT_E_NOT_FOUND);
}

// A UTF-16 text of a key-provider property.
std::wstring Wide(const WCHAR* text)
{
    return Utf16ToWide(std::u16string(text)).value_or(std::wstring());
}

} // namespace

CertificateWindows::CertificateWindows(const qelstd::QelArray<unsigned char>& der, IProvider* provider)
{
    if (provider != nullptr)
        m_owner.Set(provider);
    Import(der);
}

CertificateWindows::CertificateWindows(PCCERT_CONTEXT context, IProvider* provider)
    : m_context(CertDuplicateCertificateContext(context))
{
    if (provider != nullptr)
        m_owner.Set(provider);
    if (context != nullptr)
        m_certificate.Import(context->pbCertEncoded, static_cast<int>(context->cbCertEncoded));
}

CertificateWindows::~CertificateWindows() = default;

KeyInfo CertificateWindows::GetPrivateKeyInfo()
{
    QELPKI2_FUNC_SCOPE();
    if (!m_context)
        QelPKI2Exception::Throw(219, L"CertificateWindows::GetPrivateKey():: certificate context not created!",
                                static_cast<int>(GetLastError()));
    KeyInfo info;
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(m_context.get(), CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
        const uint32_t error = GetLastError();
        if (IsNotFound(error))
            return info;
        QelPKI2Exception::Throw(219, L"CertGetCertificateContextProperty failed!", static_cast<int>(error));
    }
    std::vector<uint64_t> buffer = PropertyBuffer(size);
    if (!CertGetCertificateContextProperty(m_context.get(), CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) {
        const uint32_t error = GetLastError();
        if (IsNotFound(error))
            return info;
        QelPKI2Exception::Throw(219, L"CertGetCertificateContextProperty failed!", static_cast<int>(error));
    }
    const auto* property = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    info.hasKey = true;
    if (property->pwszContainerName != nullptr)
        info.keyName = Wide(property->pwszContainerName);
    info.keySpec = ProviderManagerImplWin::ConvertKeySpecToKeyFlags(property->dwKeySpec);
    if (property->pwszProvName != nullptr)
        info.providerName = Wide(property->pwszProvName);
    info.providerType = ProviderManagerImplWin::ConvertProvTypeWinToPki(property->dwProvType);
    return info;
}

CertificateWindows::CallProvider CertificateWindows::ProviderOf(const KeyInfo& info) const
{
    CallProvider provider{m_owner.Live(), nullptr};
    if (!provider.held && info.hasKey)
        provider.shared = ProviderManager::GetInstance().GetProvider(info.providerName);
    return provider;
}

std::unique_ptr<IPrivateKey> CertificateWindows::GetPrivateKey()
{
    QELPKI2_FUNC_SCOPE();
    const KeyInfo info = GetPrivateKeyInfo();
    const CallProvider call = ProviderOf(info);
    IProvider* provider = call.get();
    if (provider == nullptr)
        return nullptr;
    if (info.hasKey) {
        if (std::shared_ptr<IPrivateKey> key = provider->GetKey(info.keyName, info.keySpec))
            return key->Clone();
    }
    if (std::shared_ptr<IPrivateKey> key = provider->GetKeyByCert(Export()))
        return key->Clone();
    return nullptr;
}

qelstd::QelBasicString<wchar_t> CertificateWindows::GetProviderName()
{
    const OwningProvider::Held provider = m_owner.Live();
    return provider ? provider->GetProviderName() : qelstd::QelBasicString<wchar_t>();
}

void CertificateWindows::DeleteCertificate()
{
    QELPKI2_FUNC_SCOPE();
    const CallProvider call = ProviderOf(GetPrivateKeyInfo());
    IProvider* provider = call.get();
    if (GetParsedCertificate().IsCA()) {
        if (provider)
            provider->DeleteRootCertificate(ExportPEM());
        return;
    }
    if (std::unique_ptr<IPrivateKey> key = GetPrivateKey())
        key->DeleteCorrespondingCert();
    else if (provider)
        provider->DeletePartnerCertificate(ExportPEM());
}

void CertificateWindows::Import(const qelstd::QelArray<unsigned char>& der)
{
    CSPApi::CertHandle context = CSPApi::CreateCertContext(der);
    QelCrypt2Lib::X509Certificate parsed(der.data(), static_cast<int>(der.size()));
    m_context = std::move(context);
    m_certificate.Swap(parsed);
}

void CertificateWindows::ImportPEM(const char* pem)
{
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem, 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        QelPKI2Exception::Throw(106, L"CryptStringToBinaryA failed!", static_cast<int>(GetLastError()));
    qelstd::QelArray<unsigned char> der(size);
    if (CryptStringToBinaryA(pem, 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
        der.resize(size);
        Import(der);
    }
}

void CertificateWindows::ShowCertificateDetailsDialog()
{
    QelPKI2_GUI::GetInstance().ShowCertSysDialog(m_context.get());
}

} // namespace QelPKI2Lib
