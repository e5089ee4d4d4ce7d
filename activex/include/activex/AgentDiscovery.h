// Where the agent lives and how it is started: the native-messaging
// manifest registered for "cz.qel.qelpkiservice.host", the agent path in
// it, the agent's command line, and the browser-process checks that come
// before any start.
#pragma once

#include <string>
#include <vector>

namespace qelax {

extern const char kHostRegistryKey[];

// Registry roots by number: 0 HKEY_CURRENT_USER, 1 HKEY_LOCAL_MACHINE.
// The bytes of the value up to its first zero, whatever its type.
bool getStringValue(std::string& value, int root, unsigned extraAccess, const std::string& key,
                    const std::string& valueName);

// The manifest's path: HKEY_CURRENT_USER's key wins (even without a
// readable value), then HKEY_LOCAL_MACHINE's.
bool GetManifestFilePath(std::string& manifestPath);

// The manifest's "path": absolute when it begins with "/" (or holds ":\"),
// else joined to the manifest's folder.
bool GetHostFilePath(std::string& hostPath, const std::string& manifestPath);

// The agent's arguments: the path, "--parent-window=0" and
// "chrome-extension://<identifier>/".
std::vector<std::string> AgentArguments(const std::string& hostPath, const std::string& identifier);
// The command line a browser would show for them, and its limit.
std::string AgentCommandLine(const std::string& hostPath, const std::string& identifier);
constexpr size_t kMaxCommandLineChars = 499;

// The browser process's Protected Mode, asked once and remembered when the
// answer was a success or "not implemented".
bool IsProtectedModeProcess();
// Low integrity, or a level that cannot be read.
bool IsIEProcessIntegrityLevelLow();

} // namespace qelax
