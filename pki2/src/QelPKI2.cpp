// The twelve C functions of the library, its default file logger and its
// version text.
#include "pki2/QelPKI2.h"

#include "JsonApi/JsonApi.h"
#include "pki2/GlobalOpts.h"
#include "pki2/Log.h"
#include "pki2/LoggerImplQelInterface.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <common/LogFileWriter.h>
#include <common/Logger.h>
#include <common/QelException.h>
#include <library/CryptLibrary.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

// The build's revision text, build date and time (generated source).
extern const char* const kQelPKI2Revision;
extern const char* const kQelPKI2BuildDate;
extern const char* const kQelPKI2BuildTime;

namespace {

using namespace QelPKI2Lib;

std::unique_ptr<QelCrypt2Lib::Logger>& FileLogLogger()
{
    static auto* logger = new std::unique_ptr<QelCrypt2Lib::Logger>(); // outlives static destruction
    return *logger;
}

// False when the file logger was meant to be on and could not be attached.
bool InitializeDefaultLogger()
{
    bool attached = false;
    try {
        int level = 5;
        if (!Utils::IsDefaultLoggerOn(level))
            return true;
        const std::string folder = Utils::GetUserTempPath();
        QelCrypt2Lib::SetLogFile(folder + "QelPKI2Default.log");
        QelCrypt2Lib::SetLogFileThreshold(level);
        QelCrypt2Lib::LogFileOptions options;
        options.lineEnd = "\n";
        options.ownFileOnly = true; // the temporary folder is everybody's
        QelCrypt2Lib::SetLogFileOptions(options);
        QelPKI2_InitializeLogging(&QelCrypt2Lib::LogFileCallbacks());
        attached = true;
        Log::Debug() << "Default log file in: " << folder;
        Log::Debug() << "DLL path: " << Utils::GetDllPath();
        return true;
    } catch (const qelstd::QelException& e) {
        Log::Error() << e.ToString();
    } catch (...) {
        Log::Error() << "Unspecified error in InitializeDefaultLogger!";
    }
    return attached;
}

// One caller at a time: hosts (the browser agent, the ActiveX bridge) call
// from several threads, and the providers, keys, cards and settings behind
// these functions are for one. Recursive, as the start attaches its logger
// through its own entry point; never destroyed, as a host may still call
// while the process ends.
std::recursive_mutex& EntryLock()
{
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

using EntryGuard = std::lock_guard<std::recursive_mutex>;

// Whether a start is not yet matched by its stop.
bool& Started()
{
    static bool started = false;
    return started;
}

// A start the host never stops is stopped when the library goes (the
// process ends or the host unloads the library): the crypto library's
// engines are released before OpenSSL's own clean-up, registered earlier,
// runs. A call of another thread still under way (one that waits in a PIN
// window) keeps what it uses: the end does not wait for it.
void StopAtExit()
{
    std::unique_lock<std::recursive_mutex> serialised(EntryLock(), std::try_to_lock);
    if (!serialised.owns_lock() || !Started())
        return;
    Started() = false;
    try {
        QelCrypt2Lib::FinalizeLibrary();
    } catch (...) {
    }
}

void MarkStarted()
{
    static const bool registered = std::atexit(StopAtExit) == 0;
    (void)registered;
    Started() = true;
}

char* Copy(const std::string& text)
{
    return strdup(text.c_str());
}

} // namespace

extern "C" {

int QelPKI2_Initialize(unsigned guiOptions, int flags)
{
    EntryGuard serialised(EntryLock());
    try {
        if (InitializeDefaultLogger())
            Log::Debug() << "Initializing QelPKI2 library...";
        GlobalOpts& options = GlobalOpts::GetInstance();
        options.LoadGuiTexts(Utils::GetDllPath());
        QelPKI2_GUI& gui = QelPKI2_GUI::Initialize();
        Log::Debug() << "GUI is " << (gui.IsInitialized() ? "initialized." : "NOT initialized.");
        options.m_guiFlags = guiOptions;
        // Bit 0 asked for OpenSSL's locking callbacks; OpenSSL 3 locks by itself.
        if (!QelCrypt2Lib::InitializeLibrary(static_cast<unsigned>(flags))) {
            Log::Error() << "QelCrypt2 lib can NOT be initialized!";
            return 1;
        }
        MarkStarted();
        Log::Debug() << "QelCrypt2 lib is initialized!";
        Log::Debug() << "QelPKI2 initialized successfully!";
        return 0;
    } catch (const qelstd::QelException& e) {
        Log::Error() << e.ToString();
    } catch (...) {
        Log::Error() << "Unspecified error in QelPKI2_Initialize!";
    }
    return 1;
}

int QelPKI2_Uninitialize(void)
{
    EntryGuard serialised(EntryLock());
    try {
        ProviderManager::GetInstance().EraseKeyCache();
        Started() = false;
        return QelCrypt2Lib::FinalizeLibrary() ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int QelPKI2_ProcessJSON(const char* request, char** reply)
{
    EntryGuard serialised(EntryLock());
    try {
        return JsonApi::ProcessJSON(request, reply) ? 0 : 1;
    } catch (const qelstd::QelException& e) {
        Log::Error() << e.ToString();
    } catch (...) {
        Log::Error() << "Unspecified error in QelPKI2_ProcessJSON!";
    }
    return 1;
}

int QelPKI2_Free(const void* buffer)
{
    std::free(const_cast<void*>(buffer));
    return 0;
}

int QelPKI2_GetError(char** out)
{
    EntryGuard serialised(EntryLock());
    if (out == nullptr)
        return 1;
    try {
        JsonApi::GetLastError(out);
    } catch (...) {
        *out = nullptr;
    }
    return 0;
}

int QelPKI2_GetVersionString(char** out)
{
    if (out == nullptr)
        return 1;
    try {
        const std::string text = std::string("Product: QelPKI2\nVersion: v1.5.3.0\nRevision: ") + kQelPKI2Revision +
                                 "\nBuild date: " + kQelPKI2BuildDate + "\nBuild time: " + kQelPKI2BuildTime;
        *out = Copy(text);
        return *out != nullptr && **out != '\0' ? 0 : 1;
    } catch (...) {
        *out = nullptr;
        return 1;
    }
}

int QelPKI2_SetLanguage(const char* language)
{
    EntryGuard serialised(EntryLock());
    if (language == nullptr)
        return 1;
    try {
        return GlobalOpts::GetInstance().m_dictionary.SetLanguage(language) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int QelPKI2_SetCodePage(const char* codePage)
{
    EntryGuard serialised(EntryLock());
    if (codePage == nullptr)
        return 1;
    try {
        GlobalOpts::GetInstance().m_codePage = codePage;
    } catch (...) {
        return 1;
    }
    return 0;
}

int QelPKI2_SetProfile(int profile)
{
    EntryGuard serialised(EntryLock());
    GlobalOpts::GetInstance().m_profile = profile;
    return 0;
}

int QelPKI2_SetSilent(int silent)
{
    EntryGuard serialised(EntryLock());
    GlobalOpts::GetInstance().m_silent = (silent & 0xFF) != 0;
    return 0;
}

int QelPKI2_InitializeLogging(const void* callbacks)
{
    EntryGuard serialised(EntryLock());
    if (callbacks == nullptr)
        return 1;
    try {
        const auto* table = static_cast<const QelCrypt2Lib::LogCallbacks*>(callbacks);
        QelCrypt2Lib::LogDomain& domain = PKI2LogDomain();
        domain.SetLogCallbacks(table);
        domain.SetLogRootName(L"QelPKI2");
        FileLogLogger().reset();
        FileLogLogger().reset(new QelCrypt2Lib::Logger(domain, L"QelPKI2_FLOG"));
        Log::SetLevel(5);
        Log::InstallLogger(new LoggerImplQelInterface(table));
        char* version = nullptr;
        if (QelPKI2_GetVersionString(&version) == 0)
            Log::Debug() << version;
        QelPKI2_Free(version);
    } catch (...) {
        return 1;
    }
    return 0;
}

int QelPKI2_UnInitializeLogging(void)
{
    EntryGuard serialised(EntryLock());
    try {
        FileLogLogger().reset();
        Log::InstallLogger(nullptr);
    } catch (...) {
        return 1;
    }
    return 0;
}

} // extern "C"
