// The certificate exports: values of a PEM certificate, the user key store
// loaded with flags, serial numbers or a JSON filter, its certificates, and
// the signer kept in the properties.
#include "Certificate.h"
#include "CertificateFilter.h"
#include "CertificateUserStore.h"
#include "ExportFrame.h"
#include "ExtText.h"
#include "OutBuffer.h"
#include "PropertyStore.h"
#include "QelPennonDll.h"

#include <pennonext/QelPennonExt.h>

namespace QelPennonExt {
namespace {

const wchar_t* TrueOrFalse(bool value)
{
    return value ? L"true" : L"false";
}

// The value of a type, wide; false for an unknown type.
bool ValueOf(const Certificate& certificate, unsigned type, std::wstring& value)
{
    switch (type) {
    case 1:
        value = ToWide(certificate.GetSerialNumberDec(), "char");
        return true;
    case 2:
        value = ToWide(certificate.GetSerialNumberHex(), "char");
        return true;
    case 3:
        value = certificate.GetCommonName();
        return true;
    case 4:
        value = certificate.GetSubject();
        return true;
    case 5:
        value = certificate.GetIssuer();
        return true;
    case 6:
        value = TrueOrFalse(QelPennonDll::Instance().VerifyCertificateTimeValidity(certificate.Handle()) == 0);
        return true;
    case 7:
        value = ToWide(certificate.GetTimeToExpiration(), "char");
        return true;
    case 8:
        value = certificate.GetNotBefore();
        return true;
    case 9:
        value = certificate.GetNotAfter();
        return true;
    case 10:
        value = ToWide(certificate.GetThumbprint(), "char");
        return true;
    case 11:
        value = TrueOrFalse(certificate.IsQualified() != 0);
        return true;
    case 12:
        value = TrueOrFalse(certificate.IsQualifiedOnQscd() != 0);
        return true;
    default:
        return false;
    }
}

// "<name>: SN:<decimal> IssuerDN:<issuer>".
void LogCertificate(const wchar_t* name, const Certificate& certificate)
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsInfoEnabled())
        logger.InfoF(L"%ls: SN:%ls IssuerDN:%ls", name, ToWide(certificate.GetSerialNumberDec(), "char").c_str(),
                     certificate.GetIssuer().c_str());
}

int32_t CopyPem(const Certificate& certificate, char** out)
{
    const int32_t status = CopyOut(certificate.Pem(), out);
    if (status != 0)
        ExtensionLogger().Error(L"copy string error");
    return status;
}

int32_t LoadStore(const wchar_t* name, bool cardStore, int32_t flags, const CertificateFilter* filter,
                  int32_t* count)
{
    return RunExport(name, [&]() {
        const size_t kept = CertificateUserStore::Instance().Load(cardStore, flags, filter);
        *count = static_cast<int32_t>(kept);
        const NamedLogger& logger = ExtensionLogger();
        if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %d", name, *count);
        return 0;
    });
}

} // namespace
} // namespace QelPennonExt

using namespace QelPennonExt;

extern "C" {

OVKX_API int32_t OvkxCertificateGetValue(const char* certificate, uint32_t type, char** value)
{
    const wchar_t* name = L"OvkxCertificateGetValue";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: type=%i", name, static_cast<int>(type));
    if (value == nullptr)
        return RefuseArgument(name, L"value is null");
    return RunExport(name, [&]() -> int32_t {
        Certificate loaded;
        loaded.LoadPem(certificate);
        std::wstring text;
        if (!ValueOf(loaded, type, text))
            return kInvalidArgument;
        if (text.empty())
            return 0;
        const std::string utf8 = ToUtf8(text);
        if (utf8.empty()) {
            logger.Error(L"utf8 encode error");
            return kUnexpected;
        }
        const int32_t status = CopyOut(utf8, value);
        if (status != 0)
            logger.Error(L"copy string error");
        else if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %ls", name, text.c_str());
        return status;
    });
}

OVKX_API int32_t OvkxCertificateEnumerateStore(int32_t index, char** certificate)
{
    const wchar_t* name = L"OvkxCertificateEnumerateStore";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: index=%d", name, index);
    if (certificate == nullptr)
        return RefuseArgument(name, L"certificate is null");
    return RunExport(name, [&]() {
        if (index < 0)
            throw static_cast<int32_t>(0x87820014);
        const Certificate& found = CertificateUserStore::Instance().At(static_cast<size_t>(index));
        const int32_t status = CopyPem(found, certificate);
        if (status == 0)
            LogCertificate(name, found);
        return status;
    });
}

OVKX_API int32_t OvkxCertificateLoadUserKeyStore(int32_t cardStore, int32_t* count, int32_t flags)
{
    const wchar_t* name = L"OvkxCertificateLoadUserKeyStore";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: cardStore=%ls flags=%d", name, TrueOrFalse(cardStore != 0), flags);
    if (count == nullptr)
        return RefuseArgument(name, L"count is null");
    return LoadStore(name, cardStore != 0, flags, nullptr, count);
}

OVKX_API int32_t OvkxCertificateLoadUserKeyStoreSN(int32_t cardStore, const char* serialNums, int32_t hexadecimal,
                                                   int32_t* count)
{
    const wchar_t* name = L"OvkxCertificateLoadUserKeyStoreSN";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: cardStore=%ls serialNums=%ls hexadecimal=%ls", name, TrueOrFalse(cardStore != 0),
                      ArgumentText(serialNums).c_str(), TrueOrFalse(hexadecimal != 0));
    if (count == nullptr || serialNums == nullptr)
        return RefuseArgument(name, L"count or serialNums is null");
    return RunExport(name, [&]() {
        const CertificateFilter filter = SerialNumberFilter(serialNums, hexadecimal != 0);
        return LoadStore(name, cardStore != 0, 0, &filter, count);
    });
}

OVKX_API int32_t OvkxCertificateLoadUserKeyStoreJSON(int32_t cardStore, const char* jsonFilter, int32_t* count,
                                                     int32_t flags)
{
    const wchar_t* name = L"OvkxCertificateLoadUserKeyStoreJSON";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: cardStore=%ls jsonFilter=%ls flags=%d", name, TrueOrFalse(cardStore != 0),
                      ArgumentText(jsonFilter).c_str(), flags);
    if (count == nullptr || jsonFilter == nullptr)
        return RefuseArgument(name, L"count or jsonFilter is null");
    return RunExport(name, [&]() {
        const CertificateFilter filter = ParseCertificateFilter(jsonFilter);
        return LoadStore(name, cardStore != 0, flags, &filter, count);
    });
}

OVKX_API int32_t OvkxSignerGetCertificate(char** certificate)
{
    const wchar_t* name = L"OvkxSignerGetCertificate";
    ExtensionLogger().Debug(name);
    if (certificate == nullptr)
        return RefuseArgument(name, L"certificate is null");
    return RunExport(name, [&]() {
        const Certificate& signer = PropertyStore::Instance().GetSignerCertificate();
        const int32_t status = CopyPem(signer, certificate);
        if (status == 0)
            LogCertificate(name, signer);
        return status;
    });
}

OVKX_API int32_t OvkxSignerSetCertificate(const char* certificate)
{
    const wchar_t* name = L"OvkxSignerSetCertificate";
    ExtensionLogger().Debug(name);
    return RunExport(name, [&]() {
        Certificate loaded;
        loaded.LoadPem(certificate);
        PropertyStore::Instance().SetSignerCertificate(loaded);
        LogCertificate(name, loaded);
        return 0;
    });
}

} // extern "C"
