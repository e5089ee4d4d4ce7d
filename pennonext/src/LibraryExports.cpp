// The lifecycle and service exports: start and stop, version, error texts,
// buffers and the log file.
#include "CertificateUserStore.h"
#include "ExportFrame.h"
#include "ExtFiles.h"
#include "ExtText.h"
#include "OutBuffer.h"
#include "PreviewFiles.h"
#include "PropertyStore.h"
#include "QelPennonDll.h"

#include <pennonext/QelPennonExt.h>

#include <common/QelOpenSslThreads.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace QelPennonExt {
namespace {

constexpr const wchar_t* kAbout = L"QelPennonExt v1.7.0.0";

// One entry per successful start on a thread; the second word is always 0.
std::vector<std::pair<std::thread::id, uint32_t>>& InitialisedThreads()
{
    // Allocated once and never destroyed, so the list can still be used while static objects are
    // torn down.
    static auto* threads = new std::vector<std::pair<std::thread::id, uint32_t>>();
    return *threads;
}

bool ThreadListed(std::thread::id thread)
{
    const auto& threads = InitialisedThreads();
    return std::any_of(threads.begin(), threads.end(), [&](const auto& entry) { return entry.first == thread; });
}

void CleanPreviews()
{
    try {
        // StartedWorkFolder throws when there was no start yet. Cleaning is best effort: whatever
        // is thrown ends here and cannot change the status of a start or stop.
        CleanPreviewFiles(StartedWorkFolder());
    } catch (...) {
    }
}

// Starts in a fixed order: log and folders, client library, its logging, properties, preview
// cleanup, thread entry. A failing step sets the status and skips the later library steps, but the
// cleanup still runs and the error is logged before returning.
int32_t Initialize(const char* homePath)
{
    const std::thread::id thread = std::this_thread::get_id();
    // A thread that started the library before needs nothing more while it
    // stays bound; after any stop, it starts it again.
    if (ThreadListed(thread) && QelPennonDll::Instance().IsLoaded())
        return 0;
    QEL_OpenSSL_SSL_Startup();
    const wchar_t* name = L"OvkxInitializeLibrary";
    if (homePath == nullptr) {
        ExtensionLogger().ErrorF(L"%ls: err=0x%08X", name, static_cast<unsigned>(kInvalidArgument));
        return kInvalidArgument;
    }
    const std::string home = homePath;
    int32_t status = 0;
    try {
        // Must come first: it sets the folders that the properties and the preview cleanup read,
        // and the logger fetched below is the one it creates.
        InitExtensionLog(home);
        const NamedLogger& logger = ExtensionLogger();
        logger.Debug(name);
        if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls initializing... (homePath=%ls)", kAbout, ToWide(home, "UTF-8").c_str());
        QelPennonDll& dll = QelPennonDll::Instance();
        // Each step runs only if the one before answered 0, so the first failure is the status
        // returned.
        status = dll.Load(home);
        if (status == 0)
            status = dll.Initialize(home);
        if (status == 0 && logger.IsInfoEnabled()) {
            std::wstring version;
            dll.GetVersionLibrary(version);
            logger.InfoF(L"init %ls done", version.c_str());
        }
        // Hands over the same callback table that the extension's own domain uses, so both write
        // to the same log file.
        if (status == 0)
            dll.InitializeLogging(&ExtensionLogCallbacks());
    } catch (const OvkxException& error) {
        // The exception carries a small code that is mapped to an export status: a home path
        // without an absolute form raises 108, which becomes 0x87820018.
        LogOvkxException(error);
        status = error.GetErrorCode();
    } catch (...) {
        status = static_cast<int32_t>(0x87820001);
    }
    // Properties are optional: if they cannot be loaded, the start still succeeds. The path used
    // is the absolute home folder from the log setup, not the raw argument.
    if (status == 0) {
        try {
            PropertyStore& properties = PropertyStore::Instance();
            properties.SetCfgPath(CurrentWorkFolders().homeFolder);
            properties.Load();
        } catch (...) {
        }
    }
    CleanPreviews();
    if (status != 0) {
        ExtensionLogger().ErrorF(L"%ls: err=0x%08X", name, static_cast<unsigned>(status));
        return status;
    }
    // A thread that starts again after a stop elsewhere is still listed, and this check keeps it
    // from being added twice.
    if (!ThreadListed(thread))
        InitialisedThreads().emplace_back(thread, 0);
    ExtensionLogger().Info(L"initialized successfully");
    return 0;
}

// Stops the library for all threads, whichever one calls. If finalizing or unloading fails, the
// status is returned at once and the thread's entry stays.
int32_t Finalize()
{
    QEL_OpenSSL_Crypto_Cleanup();
    CleanPreviews();
    QelPennonDll& dll = QelPennonDll::Instance();
    int32_t status = dll.Finalize();
    if (status != 0)
        return status;
    status = dll.Unload();
    if (status != 0)
        return status;
    auto& threads = InitialisedThreads();
    const std::thread::id thread = std::this_thread::get_id();
    // Entries of other threads remain; the IsLoaded test in Initialize makes those threads start
    // the library anew.
    auto it = std::find_if(threads.begin(), threads.end(), [&](const auto& entry) { return entry.first == thread; });
    if (it != threads.end())
        threads.erase(it);
    return 0;
}

} // namespace
} // namespace QelPennonExt

using namespace QelPennonExt;

extern "C" {

OVKX_API int32_t OvkxInitializeLibrary(const char* homePath)
{
    try {
        // Exceptions must not leave a C function. Initialize handles those of the library steps
        // itself; this outer handler covers what is thrown outside its try blocks, such as a
        // failed allocation.
        return Initialize(homePath);
    } catch (...) {
        return static_cast<int32_t>(0x87820001);
    }
}

OVKX_API int32_t OvkxFinalizeLibrary(void)
{
    try {
        return Finalize();
    } catch (...) {
        return kUnexpected;
    }
}

OVKX_API int32_t OvkxGetAbout(char** version)
{
    const wchar_t* name = L"OvkxGetAbout";
    const NamedLogger& logger = ExtensionLogger();
    logger.Debug(name);
    if (version == nullptr) {
        logger.Error(L"version is null");
        return kInvalidArgument;
    }
    return RunExport(name, [&]() {
        // The host receives a new buffer and releases it with OvkxFreeBuffer.
        const int32_t status = CopyOutUtf8(kAbout, version);
        if (status != 0)
            logger.Error(L"copy string error");
        else if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %ls", name, kAbout);
        return status;
    });
}

OVKX_API int32_t OvkxGetErrorMessage(int32_t code, int32_t lang, char** msg)
{
    const wchar_t* name = L"OvkxGetErrorMessage";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: code=0x%08X, lang=%i", name, static_cast<unsigned>(code), lang);
    if (msg == nullptr) {
        logger.Error(L"msg is null");
        return kInvalidArgument;
    }
    int32_t status = 0;
    // This export catches and logs for itself instead of going through RunExport, so the status
    // and error line are produced below.
    try {
        std::wstring text;
        status = QelPennonDll::Instance().GetErrorMessage(code, lang, text);
        if (status == 0) {
            const std::string utf8 = ToUtf8(text);
            // ToUtf8 reports failure just by an empty result, so an empty output for a non-empty
            // text is the sign of an encoding error. A message that is empty to begin with is
            // copied out as an empty string.
            if (utf8.empty() && !text.empty()) {
                logger.Error(L"utf8 encode error");
                status = kUnexpected;
            } else {
                status = CopyOut(utf8, msg);
                if (status != 0)
                    logger.Error(L"copy string error");
                else if (logger.IsInfoEnabled())
                    logger.InfoF(L"%ls: response %ls", name, text.c_str());
            }
        }
    } catch (...) {
        status = kUnexpected;
    }
    if (status != 0 && logger.IsErrorEnabled())
        logger.ErrorF(L"%ls: err=0x%08X", name, static_cast<unsigned>(status));
    return status;
}

OVKX_API int32_t OvkxFreeBuffer(void* buffer)
{
    ExtensionLogger().Debug(L"OvkxFreeBuffer");
    // A null pointer counts as released. An unknown address is logged and left alone, and the host
    // still gets 0.
    if (!FreeOutBuffer(buffer))
        ExtensionLogger().Error(L"OvkxFreeBuffer: not a buffer of this library");
    return 0;
}

OVKX_API int32_t OvkxLogClear(void)
{
    // The path is empty before the first start, and then there is nothing to remove. A file that
    // does not exist is no error either.
    const std::string path = CurrentWorkFolders().logFile;
    if (!path.empty())
        std::remove(path.c_str());
    return 0;
}

OVKX_API int32_t OvkxLogGetContent(char** content)
{
    if (content == nullptr)
        return kInvalidArgument;
    try {
        std::vector<uint8_t> bytes;
        // When the log cannot be read the answer is still 0 and the output pointer is not written,
        // so the host should set it to null beforehand.
        if (!ReadFileBytes(CurrentWorkFolders().logFile, bytes))
            return 0;
        // The result is a C string, so the content is cut at the first zero byte: "ab", zero, "cd"
        // gives "ab".
        const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t(0));
        return CopyOut(std::string(bytes.begin(), zero), content);
    } catch (...) {
        return kUnexpected;
    }
}

} // extern "C"
