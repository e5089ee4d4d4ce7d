// The exports of libQelPKIServiceActiveX.so.
#include "activex/AxModule.h"
#include "platform/ModulePath.h"

using namespace qelcom;

__attribute__((constructor)) static void AxLoad() { qelax::AxModule::Attach(); }
__attribute__((destructor)) static void AxUnload() { qelax::AxModule::Detach(); }

#define AX_EXPORT __attribute__((visibility("default")))

extern "C" {

AX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return qelax::AxModule::GetClassObject(clsid, iid, object);
}

AX_EXPORT HRESULT DllCanUnloadNow() { return qelax::AxModule::CanUnloadNow(); }

AX_EXPORT HRESULT DllRegisterServer() {
    return qelax::AxModule::RegisterServer(qelwin::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

AX_EXPORT HRESULT DllUnregisterServer() { return qelax::AxModule::UnregisterServer(); }

// The command line has no effect: registration goes where the scripts say.
AX_EXPORT HRESULT DllInstall(int install, const char16_t* /*commandLine*/) {
    if (!install)
        return DllUnregisterServer();
    const HRESULT hr = DllRegisterServer();
    if (Failed(hr))
        DllUnregisterServer();
    return hr;
}
}
