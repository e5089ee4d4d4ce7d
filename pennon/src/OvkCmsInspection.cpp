// CMS and CAdES handles: a signature opened from Base64 text, its signers,
// their certificates and (for CAdES) their signature time stamps.
#include "Base64Texts.h"
#include "ExceptionStatus.h"
#include "HandleRegistry.h"
#include "OutputBuffers.h"
#include "OvkStatus.h"

#include <pennon/QelPennon.h>

#include <cms/SignedCades.h>
#include <cms/SignedCms.h>
#include <crypt2/CryptException.h>

#include <functional>
#include <memory>

namespace {

using QelCrypt2Lib::SignedCades;
using QelCrypt2Lib::SignedCms;

// A status as the exit of a getter.
struct StatusResult {
    int32_t status;
};

// The signer at the index: 138 without signers, NTE_INVALID_PARAMETER past
// the end (raised as a status).
const SignedCms::SignerInfo& SignerAt(const SignedCms& message, int32_t index)
{
    if (message.GetSignerCount() == 0)
        QelCrypt2Lib::ThrowCryptException(138, L"No signer was present.");
    if (index < 0 || static_cast<unsigned>(index) >= message.GetSignerCount())
        throw StatusResult{OVK_NTE_INVALID_PARAMETER};
    return *message.GetSigner(static_cast<unsigned>(index));
}

const SignedCades::SignerInfo& CadesSignerAt(const SignedCades& message, int32_t index)
{
    return static_cast<const SignedCades::SignerInfo&>(SignerAt(message, index));
}

// The signer's certificate: 139 when it carries none.
const QelCrypt2Lib::X509Certificate& CertificateOf(const SignedCms::SignerInfo& signer)
{
    if (signer.GetSignerCertificate().IsEmpty())
        QelCrypt2Lib::ThrowCryptException(139, L"Signer's certificate not found.");
    return signer.GetSignerCertificate();
}

// Validation of the handle and the output, then the read of the message.
template <typename Record, typename Out>
int32_t Read(Record* record, Out* out, const std::function<int32_t()>& read)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        return read();
    } catch (const StatusResult& result) {
        return result.status;
    } catch (...) {
        return QelPennon::CurrentExceptionStatus(OVK_NTE_FAIL);
    }
}

QelPennon::CmsRecord* CmsOf(CmsHandle* handle)
{
    QelPennon::CmsRecord* record = QelPennon::ValidateCmsHandle(handle);
    return record != nullptr && record->cms ? record : nullptr;
}

QelPennon::CadesRecord* CadesOf(CadesHandle* handle)
{
    QelPennon::CadesRecord* record = QelPennon::ValidateCadesHandle(handle);
    return record != nullptr && record->cades ? record : nullptr;
}

std::vector<unsigned char> Vector(const QelCrypt2Lib::ByteArray& bytes)
{
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The composite getters: the DER getter, then the load of its bytes.
template <typename Handle>
int32_t LoadFromDer(int32_t status, unsigned char* der, int32_t length, Handle** out,
                    int32_t (*load)(const unsigned char*, int32_t, Handle**))
{
    if (status == 0 && der != nullptr && length > 0)
        status = load(der, length, out);
    QelPennon::FreeOutputBuffer(der);
    return status;
}

} // namespace

extern "C" {

int32_t OvkOpenCms(const char* signature, CmsHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (signature == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        auto message = std::make_shared<SignedCms>();
        message->Decode(QelPennon::DecodeBase64(signature));
        QelPennon::CmsRecord* record = QelPennon::HandleRegistry::Instance().Create<QelPennon::CmsRecord>();
        record->signers = message->GetSignerCount() > 0 ? message->GetSigner(0) : nullptr;
        record->cms = std::move(message);
        *out = reinterpret_cast<CmsHandle*>(record);
        return 0;
    } catch (...) {
        return QelPennon::CurrentExceptionStatus(OVK_NTE_NO_MEMORY);
    }
}

int32_t OvkOpenCades(const char* signature, CadesHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (signature == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        auto message = std::make_shared<SignedCades>();
        message->Decode(QelPennon::DecodeBase64(signature));
        QelPennon::CadesRecord* record = QelPennon::HandleRegistry::Instance().Create<QelPennon::CadesRecord>();
        record->signatures = message->GetSignerCount() > 0 ? message->GetSigner(0) : nullptr;
        record->cades = std::move(message);
        *out = reinterpret_cast<CadesHandle*>(record);
        return 0;
    } catch (...) {
        return QelPennon::CurrentExceptionStatus(OVK_NTE_NO_MEMORY);
    }
}

int32_t OvkCloseCms(CmsHandle* handle)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    return QelPennon::HandleRegistry::Instance().Destroy<QelPennon::CmsRecord>(handle) ? 0 : OVK_NTE_INVALID_HANDLE;
}

int32_t OvkCloseCades(CadesHandle* handle)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    return QelPennon::HandleRegistry::Instance().Destroy<QelPennon::CadesRecord>(handle) ? 0
                                                                                         : OVK_NTE_INVALID_HANDLE;
}

int32_t OvkGetCmsCountSignatures(CmsHandle* handle, int32_t* out)
{
    QelPennon::CmsRecord* record = CmsOf(handle);
    return Read(record, out, [&] {
        *out = static_cast<int32_t>(record->cms->GetSignerCount());
        return 0;
    });
}

int32_t OvkGetCadesCountSignatures(CadesHandle* handle, int32_t* out)
{
    QelPennon::CadesRecord* record = CadesOf(handle);
    return Read(record, out, [&] {
        *out = static_cast<int32_t>(record->cades->GetSignerCount());
        return 0;
    });
}

int32_t OvkGetCmsSignatureCertificateDer(CmsHandle* handle, int32_t index, unsigned char** out, int32_t* outLength)
{
    QelPennon::CmsRecord* record = CmsOf(handle);
    return Read(record, outLength != nullptr ? out : nullptr, [&] {
        return QelPennon::CopyBytes(Vector(CertificateOf(SignerAt(*record->cms, index)).Export()), out, outLength);
    });
}

int32_t OvkGetCadesSignatureCertificateDer(CadesHandle* handle, int32_t index, unsigned char** out,
                                           int32_t* outLength)
{
    QelPennon::CadesRecord* record = CadesOf(handle);
    return Read(record, outLength != nullptr ? out : nullptr, [&] {
        return QelPennon::CopyBytes(Vector(CertificateOf(SignerAt(*record->cades, index)).Export()), out,
                                    outLength);
    });
}

int32_t OvkGetCmsSignatureCertificatePem(CmsHandle* handle, int32_t index, char** out)
{
    QelPennon::CmsRecord* record = CmsOf(handle);
    return Read(record, out, [&] {
        return QelPennon::CopyNarrowText(CertificateOf(SignerAt(*record->cms, index)).ExportPEM(), out);
    });
}

int32_t OvkGetCadesSignatureCertificatePem(CadesHandle* handle, int32_t index, char** out)
{
    QelPennon::CadesRecord* record = CadesOf(handle);
    return Read(record, out, [&] {
        return QelPennon::CopyNarrowText(CertificateOf(SignerAt(*record->cades, index)).ExportPEM(), out);
    });
}

int32_t OvkGetCmsSignatureCertificate(CmsHandle* handle, int32_t index, CertificateHandle** out)
{
    if (out == nullptr && QelPennon::IsLibraryStarted() && CmsOf(handle) != nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    unsigned char* der = nullptr;
    int32_t length = 0;
    const int32_t status = OvkGetCmsSignatureCertificateDer(handle, index, &der, &length);
    return LoadFromDer(status, der, length, out, &OvkLoadCertificateDer);
}

int32_t OvkGetCadesSignatureCertificate(CadesHandle* handle, int32_t index, CertificateHandle** out)
{
    if (out == nullptr && QelPennon::IsLibraryStarted() && CadesOf(handle) != nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    unsigned char* der = nullptr;
    int32_t length = 0;
    const int32_t status = OvkGetCadesSignatureCertificateDer(handle, index, &der, &length);
    return LoadFromDer(status, der, length, out, &OvkLoadCertificateDer);
}

int32_t OvkGetCadesSignatureProfile(CadesHandle* handle, int32_t index, int32_t* out)
{
    QelPennon::CadesRecord* record = CadesOf(handle);
    return Read(record, out, [&] {
        *out = CadesSignerAt(*record->cades, index).GetSignatureTimeStamps().empty() ? 1 : 2;
        return 0;
    });
}

int32_t OvkGetCadesSignatureCountTimeStamps(CadesHandle* handle, int32_t index, int32_t* out)
{
    QelPennon::CadesRecord* record = CadesOf(handle);
    return Read(record, out, [&] {
        *out = static_cast<int32_t>(CadesSignerAt(*record->cades, index).GetSignatureTimeStamps().size());
        return 0;
    });
}

int32_t OvkGetCadesSignatureTimeStampDer(CadesHandle* handle, int32_t index, int32_t timeStampIndex,
                                         unsigned char** out, int32_t* outLength)
{
    QelPennon::CadesRecord* record = CadesOf(handle);
    return Read(record, outLength != nullptr ? out : nullptr, [&] {
        const auto stamps = CadesSignerAt(*record->cades, index).GetSignatureTimeStamps();
        if (stamps.empty())
            return QelPennon::CopyBytes({}, out, outLength);
        if (timeStampIndex < 0 || static_cast<size_t>(timeStampIndex) >= stamps.size())
            return OVK_NTE_INVALID_PARAMETER;
        return QelPennon::CopyBytes(Vector(stamps[static_cast<size_t>(timeStampIndex)]->GetTokenDer()), out,
                                    outLength);
    });
}

int32_t OvkGetCadesSignatureTimeStamp(CadesHandle* handle, int32_t index, int32_t timeStampIndex,
                                      TimeStampHandle** out)
{
    if (out == nullptr && QelPennon::IsLibraryStarted() && CadesOf(handle) != nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    unsigned char* der = nullptr;
    int32_t length = 0;
    const int32_t status = OvkGetCadesSignatureTimeStampDer(handle, index, timeStampIndex, &der, &length);
    return LoadFromDer(status, der, length, out, &OvkLoadTimeStampDer);
}

} // extern "C"
