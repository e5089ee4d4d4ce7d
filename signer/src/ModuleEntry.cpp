// The entry points of libQelSigner.so: the four COM exports, and the load
// and unload of the module.
#include "carddialogs/ToolkitPrompts.h"
#include "platform/CryptUI.h"
#include "platform/ModulePath.h"
#include "platform/Prompts.h"
#include "signer/SignerModule.h"
#include "signer/dialogs/ToolkitDialogHost.h"

#include <cstdlib>

#include <openssl/crypto.h>

using namespace qelcom;

namespace {
// Message boxes, file dialogs and the certificate chooser as windows of the
// card dialogs' GUI thread.
QelCardDialogs::ToolkitPrompts* g_prompts = nullptr;
// The module's own dialogs, there too.
ToolkitDialogHost* g_dialogs = nullptr;
} // namespace

// The dialogs' GUI thread ends before the toolkit's own static objects go
// and before OpenSSL's clean-up (which would leave the thread's OpenSSL
// state behind): at exit the handlers registered after those libraries
// started run before their own, whereas the module's destructor runs after
// all of them.
static void StopDialogs() {
    qelwin::SetPromptHandler(nullptr);
    qelwin::SetCertificateDialogHandler(nullptr);
    SetDialogHost(nullptr);
    if (g_dialogs != nullptr) {
        g_dialogs->Stop();
        delete g_dialogs;
        g_dialogs = nullptr;
    }
    if (g_prompts != nullptr) {
        g_prompts->Stop();
        delete g_prompts;
        g_prompts = nullptr;
    }
}

__attribute__((constructor)) static void SignerLoad() {
    SignerModule::Attach();
    g_prompts = new QelCardDialogs::ToolkitPrompts();
    qelwin::SetPromptHandler(g_prompts);
    qelwin::SetCertificateDialogHandler(g_prompts);
    g_dialogs = new ToolkitDialogHost();
    SetDialogHost(g_dialogs);
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    std::atexit(StopDialogs);
}

__attribute__((destructor)) static void SignerUnload() {
    StopDialogs();
    SignerModule::Detach();
}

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
