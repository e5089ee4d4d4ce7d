// With the "cng" engine itself, the only file that calls OpenSSL's engine
// interface, deprecated in OpenSSL 3 and without a replacement for keys held
// by engines.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "library/CryptEngines.h"

#include "library/CngEngine.h"

#include <platform/TextConv.h>

#include <dlfcn.h>

#include <openssl/engine.h>
#include <openssl/err.h>

#include <optional>
#include <string>
#include <vector>

namespace QelCrypt2Lib {
namespace {

// Command numbers of the key-store engines' control tables.
enum : int {
    kCngStoreFlags = 201,
    kCngKeyType = 202,
    kCngLookupMethod = 203,
    kCngProviderName = 204,
    kCapiKeyType = 204,
    kCapiCspName = 207,
    kCapiCspType = 208,
    kCapiLookupMethod = 211,
    kCapiStoreFlags = 213,
};
constexpr long kLookupByContainerName = 3;

const char* const kKeyStoreEngines[] = {"capi", "cng"};

std::mutex& KeyLoadingMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The key engine SetKeyProvider selected.
const char* g_keyEngineId = "capi";

// Functional references SetupEngines took, released by ReleaseEngines.
std::mutex g_setupMutex;
std::vector<ENGINE*> g_setupEngines;
// Whether the "cng" engine in the list is the one SetupEngines added.
bool g_cngAdded = false;

// Whether the library holds its functional reference to the "pkcs11"
// engine: the engine serves the module it was given last.
std::mutex g_pkcs11Mutex;
bool g_pkcs11Started = false;

// The registered engine of that id with a structural reference, or null;
// unlike ENGINE_by_id it never tries to load an engine library.
ENGINE* FindRegistered(const char* id)
{
    if (id == nullptr)
        return nullptr;
    for (ENGINE* engine = ENGINE_get_first(); engine != nullptr; engine = ENGINE_get_next(engine)) {
        const char* engineId = ENGINE_get_id(engine);
        if (engineId != nullptr && std::string(engineId) == id)
            return engine; // the iteration's reference goes to the caller
    }
    return nullptr;
}

std::optional<std::string> Narrow(const wchar_t* text)
{
    if (text == nullptr)
        return std::nullopt;
    return qelwin::WideToUtf8(text);
}

// Keeps an engine library mapped for the rest of the process. Engine
// libraries keep the method tables they make in their own statics and never
// free them; unloaded with their engine and loaded again, they would make
// them anew each time.
void KeepLoaded(const char* libraryPath)
{
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library != nullptr)
        dlclose(library);
}

struct Command {
    int number;
    long value;
    const char* text;
};

bool SendCommands(ENGINE* engine, const std::vector<Command>& commands)
{
    for (const Command& command : commands) {
        if (ENGINE_ctrl(engine, command.number, command.value, const_cast<char*>(command.text), nullptr) <= 0)
            return false;
    }
    return true;
}

} // namespace

KeyLoadingLock::KeyLoadingLock() : m_lock(KeyLoadingMutex()) {}

KeyLoadingLock::~KeyLoadingLock() = default;

bool IsEngineRegistered(const char* id)
{
    ENGINE* engine = FindRegistered(id);
    ENGINE_free(engine);
    return engine != nullptr;
}

bool LoadDynamicEngineSupport()
{
    ENGINE_load_dynamic();
    return IsEngineRegistered("dynamic");
}

bool SetupEngines()
{
    std::lock_guard<std::mutex> lock(g_setupMutex);
    if (!IsEngineRegistered("cng")) {
        if (!LoadCngEngine())
            return false;
        g_cngAdded = true;
    }
    for (const char* id : kKeyStoreEngines) {
        ENGINE* engine = FindRegistered(id);
        if (engine == nullptr)
            continue; // not part of this system
        bool taken = false;
        for (ENGINE* held : g_setupEngines)
            taken = taken || held == engine;
        if (taken) {
            ENGINE_free(engine);
            continue;
        }
        if (!ENGINE_init(engine)) {
            ENGINE_free(engine);
            return false;
        }
        g_setupEngines.push_back(engine); // functional and structural reference
    }
    return true;
}

bool ReleaseEngines()
{
    std::lock_guard<std::mutex> lock(g_setupMutex);
    for (ENGINE* engine : g_setupEngines) {
        ENGINE_finish(engine);
        ENGINE_free(engine);
    }
    g_setupEngines.clear();
    return true;
}

void CleanupEngines()
{
    // OpenSSL 3 empties its engine list only when the process ends; the
    // engine the library added leaves it here, as an engine clean-up did.
    std::lock_guard<std::mutex> lock(g_setupMutex);
    if (g_cngAdded) {
        if (ENGINE* engine = FindRegistered("cng")) {
            ENGINE_remove(engine);
            ENGINE_free(engine);
        }
        g_cngAdded = false;
    }
    ENGINE_cleanup();
}

bool InitEngine(const char* id)
{
    ENGINE* engine = FindRegistered(id);
    if (engine == nullptr)
        return false;
    const bool initialised = ENGINE_init(engine) != 0;
    ENGINE_free(engine);
    return initialised;
}

void ReleaseEngine(ENGINE* engine)
{
    ENGINE_free(engine);
}

bool SetKeyProvider(const KeyLoadingLock&, const wchar_t* providerName, uint32_t providerType,
                    uint32_t keySpecification)
{
    const std::optional<std::string> name = Narrow(providerName);
    if (!name || name->empty())
        return false;
    const char* id = providerType != 0 ? "capi" : "cng";
    ENGINE* engine = FindRegistered(id);
    if (engine == nullptr)
        return false;
    g_keyEngineId = id;
    const std::vector<Command> commands =
        providerType != 0 ? std::vector<Command>{{kCapiCspType, static_cast<long>(providerType), nullptr},
                                                 {kCapiCspName, 0, name->c_str()},
                                                 {kCapiKeyType, static_cast<long>(keySpecification), nullptr},
                                                 {kCapiLookupMethod, kLookupByContainerName, nullptr},
                                                 {kCapiStoreFlags, 0, nullptr}}
                          : std::vector<Command>{{kCngProviderName, 0, name->c_str()},
                                                 {kCngKeyType, static_cast<long>(keySpecification), nullptr},
                                                 {kCngLookupMethod, kLookupByContainerName, nullptr},
                                                 {kCngStoreFlags, 0, nullptr}};
    const bool sent = SendCommands(engine, commands);
    ENGINE_free(engine);
    return sent;
}

ENGINE* GetKeyEngine(const KeyLoadingLock&)
{
    return FindRegistered(g_keyEngineId);
}

EVP_PKEY* LoadEnginePrivateKey(const KeyLoadingLock&, ENGINE* engine, const char* keyId)
{
    if (engine == nullptr || keyId == nullptr)
        return nullptr;
    return ENGINE_load_private_key(engine, keyId, nullptr, nullptr);
}

bool AttachKeyEngine(EVP_PKEY* key, ENGINE* engine)
{
    return key != nullptr && engine != nullptr && EVP_PKEY_set1_engine(key, engine) == 1;
}

ENGINE* GetPkcs11Engine()
{
    return FindRegistered("pkcs11");
}

bool RegisterPkcs11Engine(const wchar_t* enginePath, const wchar_t* modulePath)
{
    const std::optional<std::string> module = Narrow(modulePath);
    std::lock_guard<std::mutex> lock(g_pkcs11Mutex);
    if (ENGINE* engine = FindRegistered("pkcs11")) {
        // Loaded once, the engine stays for the rest of the process (Debian's
        // cannot be loaded through "dynamic" again once it served a key): a
        // stopped one is given the new module; a running one keeps its own.
        if (!g_pkcs11Started && module)
            g_pkcs11Started = ENGINE_ctrl_cmd_string(engine, "MODULE_PATH", module->c_str(), 0) == 1 &&
                              ENGINE_init(engine) == 1;
        ENGINE_free(engine);
        return g_pkcs11Started;
    }
    const std::optional<std::string> engine = Narrow(enginePath);
    if (!engine || !module)
        return false;
    g_pkcs11Started = LoadDynamicEngine("pkcs11", engine->c_str(), module->c_str());
    return g_pkcs11Started;
}

bool ReleasePkcs11Engine()
{
    std::lock_guard<std::mutex> lock(g_pkcs11Mutex);
    if (!g_pkcs11Started)
        return true;
    ENGINE* engine = FindRegistered("pkcs11");
    if (engine == nullptr)
        return false;
    // The engine lets go of its module and of the keys it keeps loaded
    // (each of which holds a functional reference, so that the count would
    // never come down to its finish otherwise).
    if (ENGINE_GEN_INT_FUNC_PTR finish = ENGINE_get_finish_function(engine))
        finish(engine);
    ENGINE_finish(engine);
    ENGINE_free(engine);
    g_pkcs11Started = false;
    return true;
}

bool LoadDynamicEngine(const char* id, const char* libraryPath, const char* modulePath)
{
    if (id == nullptr || libraryPath == nullptr || modulePath == nullptr)
        return false;
    if (IsEngineRegistered(id))
        return true;
    // The "dynamic" engine hands out a fresh copy per lookup, which becomes
    // the loaded engine; the list's own entry must stay as it is.
    if (!IsEngineRegistered("dynamic"))
        return false;
    ENGINE* dynamic = ENGINE_by_id("dynamic");
    if (dynamic == nullptr)
        return false;
    KeepLoaded(libraryPath);
    const bool loaded = ENGINE_ctrl_cmd_string(dynamic, "SO_PATH", libraryPath, 0) &&
                        ENGINE_ctrl_cmd_string(dynamic, "ID", id, 0) &&
                        ENGINE_ctrl_cmd_string(dynamic, "LIST_ADD", "1", 0) &&
                        ENGINE_ctrl_cmd_string(dynamic, "LOAD", nullptr, 0) &&
                        ENGINE_ctrl_cmd_string(dynamic, "MODULE_PATH", modulePath, 0);
    ENGINE_free(dynamic);
    return loaded && InitEngine(id);
}

bool UnregisterPkcs11Engine()
{
    std::lock_guard<std::mutex> lock(g_pkcs11Mutex);
    ENGINE* engine = FindRegistered("pkcs11");
    if (engine == nullptr)
        return false;
    ENGINE_remove(engine);
    if (g_pkcs11Started)
        ENGINE_finish(engine);
    g_pkcs11Started = false;
    ENGINE_free(engine);
    return true;
}

} // namespace QelCrypt2Lib
