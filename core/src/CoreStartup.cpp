/*
 * Loads the global configuration, then the core one, for the same module; shutdown does nothing.
 */
#include "core/CoreStartup.h"

#include "core/ConfigCore.h"
#include "core/ConfigGlobal.h"

namespace Tarnel {
namespace Core {

void LoadConfig(ModuleHandle module)
{
    GetConfigGlobal().Load(module);
    GetConfigCore().Load(module);
}

void ShutdownCore()
{
}

} // namespace Core
} // namespace Tarnel
