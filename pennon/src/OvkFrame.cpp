// The frame of the C interface: start and stop, logging, version, error
// texts and buffer release.
#include "ErrorMessages.h"
#include "LibraryState.h"
#include "OutputBuffers.h"
#include "OvkStatus.h"

#include <pades/PadesLogging.h>

#include <library/CryptLibrary.h>
#include <pdfcore/Logger.h>
#include <pdfcore/PDFCoreLibrary.h>

#include <common/Logger.h>

#include <cstddef>
#include <type_traits>

// The host's table is the library's own: the same twelve entries in order.
static_assert(sizeof(OvkLogCallbacks) == sizeof(QelCrypt2Lib::LogCallbacks), "log table size");
static_assert(offsetof(OvkLogCallbacks, Debug) == offsetof(QelCrypt2Lib::LogCallbacks, WriteDebug),
              "log table layout");
static_assert(std::is_standard_layout<QelCrypt2Lib::LogCallbacks>::value, "log table layout");

namespace {

const wchar_t kVersionText[] = L"QelPennon Version 2.7.0.0";

} // namespace

extern "C" {

int32_t OvkInitializeLogging(const OvkLogCallbacks* callbacks)
{
    try {
        const auto* table = reinterpret_cast<const QelCrypt2Lib::LogCallbacks*>(callbacks);
        QelPDFCoreLib::PDFCoreInitializeLogging(table, nullptr);
        if (!QelCrypt2Lib::StartLogging(table, true))
            return OVK_E_INIT_FAILED;
        QelPades2Lib::SetLoggingCallbacks(table);
        QelPades2Lib::VersionLogger().Write();
        return 0;
    } catch (...) {
        return OVK_E_INIT_FAILED;
    }
}

int32_t OvkInitializeLibrary(const char16_t* homePath)
{
    using QelPennon::LibraryState;
    try {
        QelPDFCoreLib::PDFCoreInitialize();
        const bool started = QelCrypt2Lib::InitializeLibrary(1);
        LibraryState::Instance().SetHomePath(homePath);
        LibraryState::Instance().SetStarted(started);
        return started ? 0 : OVK_E_INIT_FAILED;
    } catch (...) {
        LibraryState::Instance().SetStarted(false);
        return OVK_E_INIT_FAILED;
    }
}

int32_t OvkFinalizeLibrary(void)
{
    QelPennon::LibraryState::Instance().SetStarted(false);
    try {
        QelPDFCoreLib::PDFCoreFinalize();
        return QelCrypt2Lib::FinalizeLibrary() ? 0 : OVK_E_FINALIZE_FAILED;
    } catch (...) {
        return OVK_E_FINALIZE_FAILED;
    }
}

int32_t OvkGetVersionLibrary(char16_t** out)
{
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    return QelPennon::CopyWideText(kVersionText, out);
}

int32_t OvkGetErrorMessage(int32_t code, int32_t, char16_t** out)
{
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        const std::wstring text = QelPennon::ErrorMessageText(code);
        if (text.empty()) {
            *out = nullptr;
            return OVK_NTE_NOT_FOUND;
        }
        return QelPennon::CopyWideText(text, out);
    } catch (...) {
        return OVK_NTE_NO_MEMORY;
    }
}

int32_t OvkFreeBuffer(void* buffer)
{
    QelPennon::FreeOutputBuffer(buffer);
    return 0;
}

} // extern "C"
