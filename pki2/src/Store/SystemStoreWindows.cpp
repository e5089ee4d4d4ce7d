#include "pki2/SystemStoreWindows.h"

#include "Store/PropertyBuffer.h"

#include "pki2/CertificatesTools.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

#include <common/HexString.h>
#include <platform/CertStore.h>
#include <platform/LastError.h>
#include <platform/TextConv.h>

#include <vector>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

// The stores an issued certificate's key is looked for in, in order.
const wchar_t* const kKeyStores[] = {L"MY", L"REQUEST"};

HCERTSTORE OpenSystemStore(const std::wstring& name, bool readOnly)
{
    std::u16string wide = WideToUtf16(name).value_or(std::u16string());
    DWORD flags = CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG;
    if (readOnly)
        flags |= CERT_STORE_READONLY_FLAG;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, flags, wide.c_str());
    if (store == nullptr)
        QelPKI2Exception::ThrowAndLog(217, L"Store " + name + L" can not be opened", static_cast<int>(GetLastError()));
    return store;
}

void SetKeyProvInfo(PCCERT_CONTEXT context, const CRYPT_KEY_PROV_INFO& info)
{
    if (!CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info))
        QelPKI2Exception::ThrowAndLog(217, L"CertSetCertificateContextProperty failed!",
                                      static_cast<int>(GetLastError()));
}

// A wide text as the UTF-16 the key-provider property holds.
std::u16string Utf16(const std::wstring& text)
{
    return WideToUtf16(text).value_or(std::u16string());
}

} // namespace

SystemStoreWindows::SystemStoreWindows(const WString& name, bool readOnly)
    : CertStoreWindows(nullptr, nullptr), m_name(name), m_readOnly(readOnly)
{
    QELPKI2_FUNC_SCOPE();
    // The opened handle is this object's own; it is closed with it.
    m_store = OpenSystemStore(name, readOnly);
}

SystemStoreWindows::SystemStoreWindows(HCERTSTORE store, IProvider* provider) : CertStoreWindows(store, provider) {}

SystemStoreWindows::~SystemStoreWindows()
{
    m_name.clear();
}

void SystemStoreWindows::AddCert(PCCERT_CONTEXT context)
{
    QELPKI2_FUNC_SCOPE();
    if (!CertAddCertificateContextToStore(m_store, context, CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        QelPKI2Exception::Throw(217, L"CertAddCertificateContextToStore failed!", static_cast<int>(GetLastError()));
}

void SystemStoreWindows::AddCert(const qelstd::QelArray<unsigned char>& der)
{
    CSPApi::CertHandle context = CSPApi::CreateCertContext(der);
    AddCert(context.get());
}

CSPApi::CertHandle SystemStoreWindows::FindCertContextByPublicKey(const qelstd::QelArray<unsigned char>& hash)
{
    QELPKI2_FUNC_SCOPE();
    PCCERT_CONTEXT context = nullptr;
    while (m_store != nullptr && (context = CertEnumCertificatesInStore(m_store, context)) != nullptr) {
        if (CertificatesTools::GetPublicKeyHash(context) == hash) {
            Log::Debug() << "Found cert with pubkey hash: 0x"
                         << QelCrypt2Lib::ToHexString(hash.data(), hash.size(), 0, nullptr) << " in store '"
                         << m_name << "'";
            return CSPApi::CertHandle(context);
        }
    }
    return CSPApi::CertHandle();
}

void SystemStoreWindows::InsertKeyInfoToCertContext(CSPApi::CertHandle& target, PCCERT_CONTEXT source)
{
    QELPKI2_FUNC_SCOPE();
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(source, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
        return;
    std::vector<uint64_t> buffer = PropertyBuffer(size);
    if (!CertGetCertificateContextProperty(source, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
        return;
    SetKeyProvInfo(target.get(), *reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data()));
}

void SystemStoreWindows::ImportCertificate(const char* pem, const TextList& issuers, bool)
{
    QELPKI2_FUNC_SCOPE();
    const CertificatesTools::Bytes der = CertificatesTools::PemToDer(pem);
    CSPApi::CertHandle context = CSPApi::CreateCertContext(der);
    const CertificatesTools::Bytes hash = CertificatesTools::GetPublicKeyHash(der);
    CSPApi::CertHandle found;
    for (const wchar_t* name : kKeyStores) {
        SystemStoreWindows store(name, true);
        found = store.FindCertContextByPublicKey(hash);
        if (found)
            break;
    }
    if (!found)
        QelPKI2Exception::Throw(217, L"Can not find public key to this cert!", static_cast<int>(GetLastError()));
    InsertKeyInfoToCertContext(context, found.get());
    found.reset();
    AddWithIssuers(context.get(), issuers);
}

void SystemStoreWindows::ImportCertificate(const char* pem, const TextList& issuers, IPrivateKey* key)
{
    QELPKI2_FUNC_SCOPE();
    CSPApi::CertHandle context = CSPApi::CreateCertContext(CertificatesTools::PemToDer(pem));
    std::u16string container = Utf16(key->GetName());
    std::u16string provider = Utf16(key->GetProviderName());
    CRYPT_KEY_PROV_INFO info{};
    info.pwszContainerName = container.data();
    info.pwszProvName = provider.data();
    info.dwProvType = ProviderManagerImplWin::ConvertProvTypePkiToWin(static_cast<uint32_t>(key->GetProviderType()));
    info.dwKeySpec =
        static_cast<DWORD>(ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(key->GetKeySpec()));
    SetKeyProvInfo(context.get(), info);
    AddWithIssuers(context.get(), issuers);
}

void SystemStoreWindows::AddWithIssuers(PCCERT_CONTEXT context, const TextList& issuers)
{
    AddCert(context);
    if (issuers.empty())
        return;
    Log::Debug() << "Array of root certificates is not empty, importing root certificates!";
    const CertificatesTools::Bytes der(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
    const RootCertificate issuer = CertificatesTools::GetIssuerCertificate(der, issuers);
    try {
        ImportRootCertificate(issuer);
    } catch (const QelPKI2Exception& e) {
        // No issuer among the texts: nothing to install.
        if (e.GetErrorNumber() != 218)
            throw;
    }
}

void SystemStoreWindows::ImportPartnerCertificate(const char* pem)
{
    QELPKI2_FUNC_SCOPE();
    if (m_name != L"AddressBook") {
        SystemStoreWindows addressBook(L"AddressBook", false);
        addressBook.ImportPartnerCertificate(pem);
        return;
    }
    CSPApi::CertHandle context = CSPApi::CreateCertContext(qelstd::QelBasicString<char>(pem));
    AddCert(context.get());
}

void SystemStoreWindows::ImportRootCertificate(const RootCertificate& root)
{
    QELPKI2_FUNC_SCOPE();
    if (root.pem.empty())
        QelPKI2Exception::ThrowAndLog(218, L"Importing root cert is empty!", 0);
    CSPApi::CertHandle context = CSPApi::CreateCertContext(root.der);
    SystemStoreWindows target(CSPApi::IsRootSimple(context.get()) ? L"Root" : L"CA", false);
    target.ImportRootCert(context.get());
}

void SystemStoreWindows::ImportRootCert(PCCERT_CONTEXT context)
{
    QELPKI2_FUNC_SCOPE();
    if (m_name != L"Root" && m_name != L"CA")
        QelPKI2Exception::ThrowAndLog(217, L"Can not import root cert to '" + m_name + L"' store!");
    if (!CertAddCertificateContextToStore(m_store, context, CERT_STORE_ADD_USE_EXISTING, nullptr))
        QelPKI2Exception::ThrowAndLog(217, L"CertAddCertificateContextToStore failed!",
                                      static_cast<int>(GetLastError()));
}

} // namespace QelPKI2Lib
