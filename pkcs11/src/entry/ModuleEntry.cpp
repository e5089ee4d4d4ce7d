// Load and unload of the module: the card core's configuration, the
// [Pkcs11] section, the log channels and the card profiles at load; the
// slots and the card core at unload. The dialog library is started by
// C_Initialize, not here.
#include <cstdlib>

#include "core/ConfigGlobal.h"
#include "core/CoreStartup.h"
#include "core/StarcosCard.h"
#include "entry/Pkcs11Provider.h"
#include "logging/Pkcs11Log.h"
#include "pkcs11/ConfigPkcs11.h"

namespace {

bool g_processExiting = false;

void MarkProcessExiting()
{
    g_processExiting = true;
}

__attribute__((constructor)) void OnModuleLoad()
{
    using namespace Tarnel;
    const Core::ModuleHandle self = reinterpret_cast<const void*>(&OnModuleLoad);
    Pkcs11::GetProvider();
    Core::LoadConfig(self);
    Pkcs11::ConfigPkcs11& config = Pkcs11::GetConfigPkcs11();
    config.Load(self);
    Pkcs11::SetUpLogChannels(Core::GetConfigGlobal().GetLogFile(), config.GetLogLevelPkcs11(),
                             config.GetLogLevelCore());
    Core::StarcosCard::InstallCardFactory();
    // Runs at exit() after the core's own statics have gone; at dlclose it
    // runs only after OnModuleUnload.
    std::atexit(MarkProcessExiting);
}

__attribute__((destructor)) void OnModuleUnload()
{
    // At process exit the core's statics have already shut themselves down;
    // only an unload while the process goes on has work to do.
    if (g_processExiting)
        return;
    Tarnel::Pkcs11::GetProvider().Unload();
    Tarnel::Core::ShutdownCore();
}

} // namespace
