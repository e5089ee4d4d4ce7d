// The entry points of libQelSigner.so: the four COM exports, and the load
// and unload of the module.
#include "platform/ModulePath.h"
#include "signer/SignerModule.h"

using namespace qelcom;

__attribute__((constructor)) static void SignerLoad() { SignerModule::Attach(); }

__attribute__((destructor)) static void SignerUnload() { SignerModule::Detach(); }

#define SIGNER_EXPORT __attribute__((visibility("default")))

extern "C" {

SIGNER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return SignerModule::GetClassObject(clsid, iid, object);
}

SIGNER_EXPORT HRESULT DllCanUnloadNow() { return SignerModule::CanUnloadNow(); }

SIGNER_EXPORT HRESULT DllRegisterServer() {
    return SignerModule::RegisterServer(qelwin::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

SIGNER_EXPORT HRESULT DllUnregisterServer() { return SignerModule::UnregisterServer(); }
}
