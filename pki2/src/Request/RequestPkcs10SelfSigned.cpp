// The placeholder of a pending request in the user's "REQUEST" store: a
// certificate body of the request's subject and public key under the
// request's own signature, bound to the key's container, so that the issued
// certificate finds its key later.
#include "pki2/RequestPkcs10.h"

#include "pki2/CSPApi.h"
#include "pki2/IPrivateKey.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/SystemStoreWindows.h"
#include "pki2/Utils.h"

#include <platform/CryptoApiCertContext.h>
#include <platform/CryptoApiDecode.h>
#include <platform/CryptoApiEncode.h>
#include <platform/FileTime.h>
#include <platform/LastError.h>
#include <platform/TextConv.h>

#include <string>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr DWORD kVersion3 = 2;
// How long the placeholder lasts.
constexpr unsigned kPlaceholderDays = 40;

FILETIME PlaceholderStart()
{
    const uint64_t now = static_cast<uint64_t>(FileTimeNowUtc());
    return FILETIME{static_cast<DWORD>(now), static_cast<DWORD>(now >> 32)};
}

std::u16string RequestUtf16(const std::wstring& text)
{
    return WideToUtf16(text).value_or(std::u16string());
}

} // namespace

void RequestPkcs10::CreateSelfSignedCert(IPrivateKey& key, const Bytes& request)
{
    QELPKI2_FUNC_SCOPE();
    const Bytes signedBytes =
        CSPApi::DecodeObject(kEncoding, X509_CERT, request.data(), static_cast<DWORD>(request.size()));
    const auto* signedInfo = reinterpret_cast<const CERT_SIGNED_CONTENT_INFO*>(signedBytes.data());
    const Bytes requestBytes = CSPApi::DecodeObject(kEncoding, X509_CERT_REQUEST_TO_BE_SIGNED,
                                                    signedInfo->ToBeSigned.pbData, signedInfo->ToBeSigned.cbData);
    const auto* requestInfo = reinterpret_cast<const CERT_REQUEST_INFO*>(requestBytes.data());

    // Serial number 0x0201, least significant byte first.
    BYTE serial[] = {0x01, 0x02};
    CERT_INFO body{};
    body.dwVersion = kVersion3;
    body.SerialNumber = {sizeof serial, serial};
    body.SignatureAlgorithm.pszObjId = signedInfo->SignatureAlgorithm.pszObjId;
    body.Issuer = requestInfo->Subject;
    body.Subject = requestInfo->Subject;
    body.NotBefore = PlaceholderStart();
    Utils::AddDays2Filetime(body.NotBefore, body.NotAfter, kPlaceholderDays);
    body.SubjectPublicKeyInfo = requestInfo->SubjectPublicKeyInfo;
    Bytes encodedBody = CSPApi::EncodeObject(kEncoding, X509_CERT_TO_BE_SIGNED, &body);

    // The request's signature stays: the placeholder does not verify.
    CERT_SIGNED_CONTENT_INFO placeholder = *signedInfo;
    placeholder.ToBeSigned = {static_cast<DWORD>(encodedBody.size()), encodedBody.data()};
    const Bytes encoded = CSPApi::EncodeObject(kEncoding, X509_CERT, &placeholder);

    SystemStoreWindows store(L"REQUEST", false);
    CSPApi::CertHandle context = CSPApi::CreateCertContext(encoded);
    std::u16string container = RequestUtf16(key.GetName());
    std::u16string provider = RequestUtf16(key.GetProviderName());
    CRYPT_KEY_PROV_INFO info{};
    info.pwszContainerName = container.data();
    info.pwszProvName = provider.data();
    info.dwProvType = ProviderManagerImplWin::ConvertProvTypePkiToWin(static_cast<uint32_t>(key.GetProviderType()));
    info.dwKeySpec = key.IsRSA() ? static_cast<DWORD>(ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(
                                       key.GetKeySpec()))
                                 : 0;
    if (!CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info))
        QelPKI2Exception::ThrowAndLog(217, L"CertSetCertificateContextProperty failed!",
                                      static_cast<int>(GetLastError()));
    store.AddCert(context.get());
}

} // namespace QelPKI2Lib
