// Start and stop of the card core, called by the hosting driver's entry
// point at process attach and detach.
#pragma once

#include "core/ConfigBase.h"

namespace Tarnel {
namespace Core {

// Loads [Global] and [Core] for the module, then starts the OpenSSL add-on.
void LoadConfig(ModuleHandle module);

// Stops the reader watcher, then the bounded-call pool, then releases
// OpenSSL's tables. Called last at detach.
void ShutdownCore();

} // namespace Core
} // namespace Tarnel
