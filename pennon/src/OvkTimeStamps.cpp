// The time-stamp settings of the library and the time-stamp handle: an RFC
// 3161 token loaded from DER (or taken from a signature), its authority's
// certificate and the fields of its TSTInfo.
#include "ExceptionStatus.h"
#include "HandleRegistry.h"
#include "OutputBuffers.h"
#include "OvkStatus.h"
#include "TimeStampSettings.h"

#include <pennon/QelPennon.h>

#include <tsp/TspException.h>
#include <tsp/TspTimeStamp.h>

#include <functional>
#include <memory>

namespace {

using QelPennon::CurrentExceptionStatus;
using QelTsp2Lib::TspTimeStamp;

// Validates the handle and the output, then runs `read` on the token.
template <typename Out>
int32_t Read(TimeStampHandle* handle, Out* out, const std::function<int32_t(const TspTimeStamp&)>& read)
{
    // The order of these checks decides which status wins: library not started, then a bad handle,
    // then a null output. A bad handle together with a null `out` therefore answers
    // OVK_NTE_INVALID_HANDLE. Once past them, `read` may use the token and `*out` without testing
    // either again.
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    QelPennon::TimeStampRecord* record = QelPennon::ValidateTimeStampHandle(handle);
    if (record == nullptr || !record->timeStamp)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    // No exception may cross the C interface, so whatever `read` raises, including the 120 of
    // TsaCertificate, is turned into a status here.
    try {
        return read(*record->timeStamp);
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_FAIL);
    }
}

// The authority's certificate carried in the token; 120 without one.
const QelTsp2Lib::TspCertificate& TsaCertificate(const TspTimeStamp& token)
{
    const QelTsp2Lib::TspCertificate* certificate = token.GetTsaCertificate();
    if (certificate == nullptr)
        QelTsp2Lib::ThrowTspException(120);
    return *certificate;
}

} // namespace

extern "C" {

int32_t OvkSetTimeStampOptions(const TimeStampOptions* options)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (options == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        return QelPennon::TimeStampSettings::Instance().Set(*options);
    } catch (...) {
        // Set may have thrown halfway, with a client built but its address or credentials still
        // unset. Discarding leaves no client at all, so later calls cannot run on half-filled
        // settings.
        QelPennon::TimeStampSettings::Instance().Discard();
        return CurrentExceptionStatus(OVK_NTE_FAIL);
    }
}

int32_t OvkLoadTimeStampDer(const unsigned char* der, int32_t length, TimeStampHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    // A negative length has to be refused before the cast to size_t below, where -1 would become a
    // huge count. A length of 0 passes and is left to Decode.
    if (der == nullptr || out == nullptr || length < 0)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        // The token is decoded before a record is created, so DER that makes Decode throw leaves
        // no entry behind in the registry. `*out` is written last and stays untouched on every
        // failure.
        auto token = std::make_shared<TspTimeStamp>();
        token->Decode(der, static_cast<size_t>(length));
        QelPennon::TimeStampRecord* record = QelPennon::HandleRegistry::Instance().Create<QelPennon::TimeStampRecord>();
        record->timeStamp = std::move(token);
        *out = reinterpret_cast<TimeStampHandle*>(record);
        return 0;
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_NO_MEMORY);
    }
}

int32_t OvkFreeTimeStamp(TimeStampHandle* handle)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    // Destroy tells whether it removed a record of this type; a false answer is reported as an
    // invalid handle.
    return QelPennon::HandleRegistry::Instance().Destroy<QelPennon::TimeStampRecord>(handle)
               ? 0
               : OVK_NTE_INVALID_HANDLE;
}

int32_t OvkGetTimeStampCertificateDer(TimeStampHandle* handle, unsigned char** out, int32_t* outLength)
{
    // Read tests only one output pointer, so the second is tested here. The start and the handle
    // are part of the condition so that a null `outLength` does not hide their statuses: with a
    // bad handle this test is skipped and Read answers OVK_NTE_INVALID_HANDLE.
    if (outLength == nullptr && QelPennon::IsLibraryStarted() && QelPennon::ValidateTimeStampHandle(handle))
        return OVK_NTE_INVALID_PARAMETER;
    return Read(handle, out, [&](const TspTimeStamp& token) {
        return QelPennon::CopyBytes(TsaCertificate(token).Export(), out, outLength);
    });
}

int32_t OvkGetTimeStampCertificatePem(TimeStampHandle* handle, char** out)
{
    return Read(handle, out, [&](const TspTimeStamp& token) {
        return QelPennon::CopyNarrowText(TsaCertificate(token).ExportPEM(), out);
    });
}

int32_t OvkGetTimeStampCertificate(TimeStampHandle* handle, CertificateHandle** out)
{
    // Tested up front because Read below only sees the address of the local `der`, which is never
    // null. As in the DER function, an unstarted library or a bad handle still takes precedence.
    if (out == nullptr && QelPennon::IsLibraryStarted() && QelPennon::ValidateTimeStampHandle(handle))
        return OVK_NTE_INVALID_PARAMETER;
    unsigned char* der = nullptr;
    int32_t length = 0;
    // The certificate goes through DER: the token's copy is exported to a temporary buffer and
    // loaded again as an ordinary certificate handle, which the caller then holds separately from
    // the time-stamp handle.
    int32_t status = OvkGetTimeStampCertificateDer(handle, &der, &length);
    if (status == 0 && der != nullptr && length > 0)
        status = OvkLoadCertificateDer(der, length, out);
    // Reached on success and failure alike, so the temporary buffer is released even when loading
    // the certificate fails; `status` keeps the earlier result.
    QelPennon::FreeOutputBuffer(der);
    return status;
}

int32_t OvkGetTimeStampGeneralizedTime(TimeStampHandle* handle, char** out)
{
    return Read(handle, out,
                [&](const TspTimeStamp& token) { return QelPennon::CopyNarrowText(token.GetGenTimeString(), out); });
}

int32_t OvkGetTimeStampNonceHex(TimeStampHandle* handle, char** out)
{
    return Read(handle, out,
                [&](const TspTimeStamp& token) { return QelPennon::CopyNarrowText(token.GetNonceHex(), out); });
}

int32_t OvkGetTimeStampPolicyOid(TimeStampHandle* handle, char** out)
{
    return Read(handle, out,
                [&](const TspTimeStamp& token) { return QelPennon::CopyNarrowText(token.GetPolicyOid(), out); });
}

int32_t OvkGetTimeStampSerialNumHex(TimeStampHandle* handle, char** out)
{
    return Read(handle, out, [&](const TspTimeStamp& token) {
        return QelPennon::CopyNarrowText(token.GetSerialNumberHex(), out);
    });
}

int32_t OvkGetTimeStampTime(TimeStampHandle* handle, int64_t* out)
{
    // Read has already refused a null `out`, so the lambda can store straight into it. If
    // GetGenTime throws, the assignment does not happen and the caller's value is unchanged.
    return Read(handle, out, [&](const TspTimeStamp& token) {
        *out = token.GetGenTime();
        return 0;
    });
}

int32_t OvkGetTimeStampVersion(TimeStampHandle* handle, int32_t* out)
{
    return Read(handle, out, [&](const TspTimeStamp& token) {
        *out = static_cast<int32_t>(token.GetVersion());
        return 0;
    });
}

} // extern "C"
