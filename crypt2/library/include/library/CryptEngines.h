// The OpenSSL engines through which the library reaches keys it cannot read
// itself: the key-store engines ("capi" and "cng", when they exist in the
// process), and the "pkcs11" engine loaded through OpenSSL's "dynamic"
// engine. Engines are addressed by their id; every engine handle taken by id
// for an operation's own use is released before it returns, those handed to
// the caller are released with ReleaseEngine.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <mutex>

namespace QelCrypt2Lib {

// Held from SetKeyProvider through GetKeyEngine to the end of the key load
// that follows, so that no other thread selects another provider in between.
class KeyLoadingLock {
public:
    KeyLoadingLock();
    ~KeyLoadingLock();
    KeyLoadingLock(const KeyLoadingLock&) = delete;
    KeyLoadingLock& operator=(const KeyLoadingLock&) = delete;

private:
    std::unique_lock<std::mutex> m_lock;
};

// Whether OpenSSL's engine list holds an engine of that id (nothing is loaded
// to answer).
bool IsEngineRegistered(const char* id);
// Puts OpenSSL's built-in "dynamic" engine into the engine list.
bool LoadDynamicEngineSupport();

// Library start: creates the own "cng" engine unless it is registered,
// initialises those of "capi" and "cng" that are registered and keeps their
// functional references; true unless one refuses.
bool SetupEngines();
// Library end: drops every reference SetupEngines took; true.
bool ReleaseEngines();
// OpenSSL's engine clean-up.
void CleanupEngines();

// Looks the engine up and initialises it; the functional reference is kept.
bool InitEngine(const char* id);
// Drops a handle answered by GetKeyEngine or GetPkcs11Engine.
void ReleaseEngine(ENGINE* engine);

// Selects the key engine: provider type 0 "cng", any other "capi". Sends the
// provider name (not empty), the key specification, lookup by container name
// and store flags 0 as the engine's control commands; false when the engine
// is not registered or a command is refused.
bool SetKeyProvider(const KeyLoadingLock& lock, const wchar_t* providerName, uint32_t providerType,
                    uint32_t keySpecification);
// The selected key engine ("capi" until a provider is set), or null.
ENGINE* GetKeyEngine(const KeyLoadingLock& lock);
// The private key `keyId` names, through the engine; null when refused.
EVP_PKEY* LoadEnginePrivateKey(const KeyLoadingLock& lock, ENGINE* engine, const char* keyId);

// Has OpenSSL run the key's operations through the engine that loaded it
// (the key holds a functional reference until it is freed).
bool AttachKeyEngine(EVP_PKEY* key, ENGINE* engine);

// The "pkcs11" engine, or null.
ENGINE* GetPkcs11Engine();
// Loads the engine library as "pkcs11" for that PKCS#11 module. A "pkcs11"
// engine registered already is kept: stopped (ReleasePkcs11Engine), it is
// given this module and started again; running, it keeps its module.
bool RegisterPkcs11Engine(const wchar_t* enginePath, const wchar_t* modulePath);
// Drops the reference RegisterPkcs11Engine took and has the engine let go of
// its module and the keys it keeps (the engine's finish, which its own key
// cache would otherwise hold off for good); the engine stays registered for
// the next start. Keys loaded through it must be freed before: their token
// objects go. True also when it was not started; false when it was removed
// meanwhile.
bool ReleasePkcs11Engine();
// SO_PATH, ID, LIST_ADD 1, LOAD and MODULE_PATH to the "dynamic" engine, then
// initialises the new engine; true at once when the id is registered.
bool LoadDynamicEngine(const char* id, const char* libraryPath, const char* modulePath);
// Removes "pkcs11" from the engine list (its library cannot be loaded again
// in this process); false when it is not registered.
bool UnregisterPkcs11Engine();

} // namespace QelCrypt2Lib
