// CMS and CAdES signing functions: a new signature (enveloping or
// detached), one more signer for an existing signature, and the upgrade of
// a CAdES signature to the level with a signature time stamp. Messages and
// content cross the interface as Base64 text; the key comes from a
// certificate store handle, the time-stamp client from the library's
// settings.
#include "Base64Texts.h"
#include "ExceptionStatus.h"
#include "HandleRegistry.h"
#include "OvkStatus.h"
#include "StoreOperations.h"
#include "TimeStampSettings.h"

#include <pennon/QelPennon.h>

#include <cms/SignedCades.h>
#include <cms/SignedCms.h>
#include <crypt2/SignerCms.h>
#include <crypt2/VerifierCms.h>
#include <tsp/TspClient.h>

#include <climits>
#include <memory>

namespace {

using QelCrypt2Lib::ByteArray;

// The profile the CMS functions pass: a CMS signature, not CAdES.
constexpr int32_t kCms = INT32_MAX;
// CAdES profile 2: with a signature time stamp (the crypto library's level
// 3); any other profile is CAdES-BES (level 1).
constexpr int32_t kCadesTimeStamped = 2;
constexpr int kCmsType = 1;

int CadesLevel(int32_t profile)
{
    return profile == kCadesTimeStamped ? 3 : 1;
}

// The signer settings over the certificate with the store's key attached.
template <typename Settings>
Settings SettingsFor(QelPennon::CertStoreRecord& store, const char* certificate, int32_t profile)
{
    QelCrypt2Lib::X509Certificate signer(certificate);
    QelPennon::FindCertificateWithKey(store, signer);
    Settings settings(signer);
    settings.SetCertificateOption(1);
    settings.SetAttributeProperties(1);
    if (profile == kCadesTimeStamped)
        settings.SetTspClient(QelPennon::TimeStampSettings::Instance().GetClient());
    return settings;
}

// Every signer's signature of a message made here checks out before it is
// handed out (the certificates are the host's business).
void CheckSignatures(QelCrypt2Lib::SignedCms& message)
{
    QelCrypt2Lib::VerifierCades verifier;
    verifier.SetVerifyOption(0);
    message.Verify(verifier, kCmsType);
}

// Decodes the encoding again (over the detached content) and checks it.
ByteArray Checked(const ByteArray& der, const ByteArray& detachedContent, bool cades)
{
    std::unique_ptr<QelCrypt2Lib::SignedCms> message;
    if (cades)
        message = std::make_unique<QelCrypt2Lib::SignedCades>(detachedContent);
    else
        message = std::make_unique<QelCrypt2Lib::SignedCms>(detachedContent);
    message->Decode(der);
    CheckSignatures(*message);
    return der;
}

// A new signature over the content.
ByteArray SignContent(int32_t profile, QelPennon::CertStoreRecord& store, const char* certificate,
                      const ByteArray& content, bool detached)
{
    if (profile == kCms) {
        const auto settings = SettingsFor<QelCrypt2Lib::SignerCms>(store, certificate, profile);
        QelCrypt2Lib::SignedCms message(content);
        message.Sign(settings, kCmsType, detached);
        return message.Encode();
    }
    const auto settings = SettingsFor<QelCrypt2Lib::SignerCades>(store, certificate, profile);
    QelCrypt2Lib::SignedCades message(content);
    message.Sign(settings, CadesLevel(profile), detached);
    return message.Encode();
}

// One more signer on the decoded signature; checked before it is handed out.
ByteArray CoSignMessage(int32_t profile, QelPennon::CertStoreRecord& store, const char* certificate,
                        const ByteArray& signature, const ByteArray& content)
{
    if (profile == kCms) {
        const auto settings = SettingsFor<QelCrypt2Lib::SignerCms>(store, certificate, profile);
        QelCrypt2Lib::SignedCms message(content);
        message.Decode(signature);
        message.CoSign(settings, kCmsType);
        return Checked(message.Encode(), content, false);
    }
    const auto settings = SettingsFor<QelCrypt2Lib::SignerCades>(store, certificate, profile);
    QelCrypt2Lib::SignedCades message(content);
    message.Decode(signature);
    message.CoSign(settings, CadesLevel(profile));
    return Checked(message.Encode(), content, true);
}

// Validation, the work, Base64 of its result into *out; the store is
// released after signing whatever happened.
template <typename Work>
int32_t Signing(CertStoreHandle* store, bool inputsGiven, char** out, Work work)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    QelPennon::CertStoreRecord* record = QelPennon::ValidateCertStoreHandle(store);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (!inputsGiven || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        ByteArray result;
        {
            const QelPennon::SigningScope signing(*record);
            result = work(*record);
        }
        return QelPennon::CopyBase64Out(result, out);
    } catch (...) {
        return QelPennon::CurrentExceptionStatus(OVK_NTE_FAIL);
    }
}

int32_t Upgrading(int32_t profile, const char* signature, const char* content, bool inputsGiven, char** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (!inputsGiven || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        const ByteArray detached = content != nullptr ? QelPennon::DecodeBase64(content) : ByteArray();
        QelCrypt2Lib::SignedCades message(detached);
        message.Decode(QelPennon::DecodeBase64(signature));
        QelTsp2Lib::TspClient* tsp =
            profile == kCadesTimeStamped ? QelPennon::TimeStampSettings::Instance().GetClient() : nullptr;
        message.Upgrade(CadesLevel(profile), tsp, nullptr);
        return QelPennon::CopyBase64Out(message.Encode(), out);
    } catch (...) {
        return QelPennon::CurrentExceptionStatus(OVK_NTE_FAIL);
    }
}

} // namespace

extern "C" {

int32_t OvkSignCms(CertStoreHandle* store, const char* certificate, const char* content, char** out)
{
    return Signing(store, certificate != nullptr && content != nullptr, out, [&](QelPennon::CertStoreRecord& record) {
        return SignContent(kCms, record, certificate, QelPennon::DecodeBase64(content), false);
    });
}

int32_t OvkSignCmsDetached(CertStoreHandle* store, const char* certificate, const char* content, char** out)
{
    return Signing(store, certificate != nullptr && content != nullptr, out, [&](QelPennon::CertStoreRecord& record) {
        return SignContent(kCms, record, certificate, QelPennon::DecodeBase64(content), true);
    });
}

int32_t OvkSignCades(int32_t profile, CertStoreHandle* store, const char* certificate, const char* content,
                     char** out)
{
    return Signing(store, certificate != nullptr && content != nullptr, out, [&](QelPennon::CertStoreRecord& record) {
        return SignContent(profile, record, certificate, QelPennon::DecodeBase64(content), false);
    });
}

int32_t OvkSignCadesDetached(int32_t profile, CertStoreHandle* store, const char* certificate, const char* content,
                             char** out)
{
    return Signing(store, certificate != nullptr && content != nullptr, out, [&](QelPennon::CertStoreRecord& record) {
        return SignContent(profile, record, certificate, QelPennon::DecodeBase64(content), true);
    });
}

int32_t OvkCoSignCms(CertStoreHandle* store, const char* certificate, const char* signature, char** out)
{
    return Signing(store, certificate != nullptr && signature != nullptr, out,
                   [&](QelPennon::CertStoreRecord& record) {
                       return CoSignMessage(kCms, record, certificate, QelPennon::DecodeBase64(signature), ByteArray());
                   });
}

int32_t OvkCoSignCmsDetached(CertStoreHandle* store, const char* certificate, const char* signature,
                             const char* content, char** out)
{
    return Signing(store, certificate != nullptr && signature != nullptr && content != nullptr, out,
                   [&](QelPennon::CertStoreRecord& record) {
                       return CoSignMessage(kCms, record, certificate, QelPennon::DecodeBase64(signature),
                                            QelPennon::DecodeBase64(content));
                   });
}

int32_t OvkCoSignCades(int32_t profile, CertStoreHandle* store, const char* certificate, const char* signature,
                       char** out)
{
    return Signing(store, certificate != nullptr && signature != nullptr, out,
                   [&](QelPennon::CertStoreRecord& record) {
                       return CoSignMessage(profile, record, certificate, QelPennon::DecodeBase64(signature),
                                            ByteArray());
                   });
}

int32_t OvkCoSignCadesDetached(int32_t profile, CertStoreHandle* store, const char* certificate,
                               const char* signature, const char* content, char** out)
{
    return Signing(store, certificate != nullptr && signature != nullptr && content != nullptr, out,
                   [&](QelPennon::CertStoreRecord& record) {
                       return CoSignMessage(profile, record, certificate, QelPennon::DecodeBase64(signature),
                                            QelPennon::DecodeBase64(content));
                   });
}

int32_t OvkUpgradeCades(int32_t profile, const char* signature, char** out)
{
    return Upgrading(profile, signature, nullptr, signature != nullptr, out);
}

int32_t OvkUpgradeCadesDetached(int32_t profile, const char* signature, const char* content, char** out)
{
    return Upgrading(profile, signature, content, signature != nullptr && content != nullptr, out);
}

} // extern "C"
