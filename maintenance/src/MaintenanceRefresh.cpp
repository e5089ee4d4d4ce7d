// The browser agent's registration for one user: the machine's
// native-messaging keys copied into the user's hive, the manifests they name
// copied into the user's own Chromium and Firefox folders, and the trusted
// sites of the user's zone map.
#include "maintenance/IMException.h"
#include "maintenance/MachineSettings.h"
#include "maintenance/Maintenance.h"
#include "maintenance/Permissions.h"
#include "maintenance/WinRegistryKey.h"

#include <platform/ReplacingFile.h>
#include <platform/TextConv.h>
#include <platform/UserProcess.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace QelMaintenance {
namespace {

const wchar_t kChromeKey[] = L"Software\\Google\\Chrome\\NativeMessagingHosts\\cz.qel.qelpkiservice.host";
const wchar_t kFirefoxKey[] = L"Software\\Mozilla\\NativeMessagingHosts\\cz.qel.qelpkiservice.host";
const wchar_t kDomainsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Domains\\";
const wchar_t kZoneKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2";
const char kManifestName[] = "cz.qel.qelpkiservice.host.json";
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kTrustedZone = 2;
constexpr uint32_t kZoneFlags = 67;

struct TrustedSite {
    std::wstring pattern;
    bool http;
};

// The deployment's sites, in the order they are written: the REG_SZ
// machine setting "TrustedSites", entries separated by ";", an entry
// "<pattern> http" trusting plain http besides https. No setting, no sites.
// An entry that would name another key (a backslash) is left out.
std::vector<TrustedSite> ConfiguredTrustedSites()
{
    std::vector<TrustedSite> sites;
    const std::wstring text = qelwin::Utf8ToWideLossy(MachineSetting("TrustedSites"));
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring entry = text.substr(start, end - start);
        start = end + 1;
        bool http = false;
        const std::wstring httpMark = L" http";
        if (entry.size() > httpMark.size() && entry.compare(entry.size() - httpMark.size(), httpMark.size(), httpMark) == 0) {
            http = true;
            entry.resize(entry.size() - httpMark.size());
        }
        if (entry.empty() || entry.find_first_of(L"\\ ") != std::wstring::npos)
            continue;
        sites.push_back({entry, http});
    }
    return sites;
}

std::wstring ReadMachineDefault(const wchar_t* subkey)
{
    WinRegistryKey key;
    key.Open(subkey, false);
    return key.GetStringValue(L"");
}

// The whole file a machine key names: a regular file of at most 1 MiB,
// opened without waiting for a writer; 131 otherwise.
std::string ReadManifest(const std::wstring& path, const Logger& log)
{
    constexpr off_t kMostBytes = 1 << 20;
    std::string bytes;
    const int file = ::open(qelwin::WideToUtf8Lossy(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    bool read = file >= 0 && ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMostBytes;
    if (read) {
        bytes.resize(static_cast<size_t>(info.st_size) + 1);
        const ssize_t n = ::read(file, bytes.data(), bytes.size());
        read = n >= 0 && n <= info.st_size;
        bytes.resize(read ? static_cast<size_t>(n) : 0);
    }
    if (file >= 0)
        ::close(file);
    if (!read) {
        log.Error(L"RefreshQelPKIServiceRegistryKeys: Manifest not read. (path: %ls)", path.c_str());
        ThrowIMException(131);
    }
    return bytes;
}

// Below the open folder `dir`, the folders of `folders` (made when missing)
// and the file `name` with `bytes`, no link followed.
bool WriteBelow(int dir, const char* const* folders, const char* name, const std::string& bytes)
{
    for (; *folders; ++folders) {
        if (::mkdirat(dir, *folders, 0700) != 0 && errno != EEXIST)
            return false;
        const int next = ::openat(dir, *folders, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0)
            return false;
        dir = next;
    }
    // A link or a FIFO the user left under the name is refused, never
    // followed or opened; a file is written whole beside it in the folder
    // held open, then renamed over it.
    struct stat info {};
    const bool refused = ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode);
    const std::string path = "/proc/self/fd/" + std::to_string(dir) + "/" + name;
    const bool written =
        !refused && qelwin::ReplaceFileContent(path, bytes.data(), bytes.size(), qelwin::ReplaceOptions());
    ::close(dir);
    return written;
}

// The request of the user's part: the user's SID and home, the machine's
// Chromium and Firefox values, their manifests, then the trusted sites, a
// pattern and "http" or "" each.
enum Argument : size_t { kSid, kHome, kChrome, kFirefox, kChromeManifest, kFirefoxManifest, kSites };

// The DACL of the user's agent keys.
bool MakeUserKeysPermissions(Permissions& userKeys)
{
    return userKeys.AddAllowedAce(Sid::Administrators(), kKeyAllAccess) &&
           userKeys.AddAllowedAce(Sid::Users(), kKeyRead);
}

void WriteUsersKeys(const std::vector<std::string>& arguments)
{
    Permissions userKeys;
    if (!MakeUserKeysPermissions(userKeys))
        ThrowIMException(129);
    const std::wstring sid = qelwin::Utf8ToWideLossy(arguments[kSid]);
    const std::wstring chrome = qelwin::Utf8ToWideLossy(arguments[kChrome]);
    const std::wstring firefox = qelwin::Utf8ToWideLossy(arguments[kFirefox]);
    for (const auto& [subkey, value] : {std::make_pair(kChromeKey, &chrome), std::make_pair(kFirefoxKey, &firefox)}) {
        WinRegistryKey key;
        if (key.KeyExists(sid, subkey))
            key.DeleteKey(sid, subkey);
        key.CreateKey(sid, subkey, &userKeys);
        key.SetStringValue(L"", *value);
    }

    // The user's own files, made by the user: a link the user placed leads
    // nowhere the user could not write anyway, and none is followed.
    static const char* const kChromeFolders[] = {".config", "chromium", "NativeMessagingHosts", nullptr};
    static const char* const kFirefoxFolders[] = {".mozilla", "native-messaging-hosts", nullptr};
    for (const auto& [folders, bytes] : {std::make_pair(kChromeFolders, &arguments[kChromeManifest]),
                                         std::make_pair(kFirefoxFolders, &arguments[kFirefoxManifest])}) {
        const int home = ::open(arguments[kHome].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home < 0 || !WriteBelow(home, folders, kManifestName, *bytes))
            ThrowIMException(131);
    }

    const uint32_t trusted = kTrustedZone;
    const auto* trustedBytes = reinterpret_cast<const uint8_t*>(&trusted);
    for (size_t site = kSites; site + 1 < arguments.size(); site += 2) {
        const std::wstring subkey = std::wstring(kDomainsKey) + qelwin::Utf8ToWideLossy(arguments[site]);
        WinRegistryKey key;
        if (key.KeyExists(sid, subkey))
            key.Open(sid, subkey);
        else
            key.CreateKey(sid, subkey, nullptr);
        if (arguments[site + 1] == "http")
            key.SetValue(L"http", kRegDword, trustedBytes, sizeof trusted);
        key.SetValue(L"https", kRegDword, trustedBytes, sizeof trusted);
    }
    // A Linux user's hive has no zone keys of its own: the key is made.
    WinRegistryKey zone;
    if (zone.KeyExists(sid, kZoneKey))
        zone.Open(sid, kZoneKey);
    else
        zone.CreateKey(sid, kZoneKey, nullptr);
    const uint32_t flags = kZoneFlags;
    zone.SetValue(L"Flags", kRegDword, reinterpret_cast<const uint8_t*>(&flags), sizeof flags);
}

// Run by the process that has become the user: the error number of the
// failure, 0 on success.
int RefreshAsTheUser(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply&)
{
    if (request.arguments.size() < kSites || (request.arguments.size() - kSites) % 2 != 0)
        return 137;
    try {
        WriteUsersKeys(request.arguments);
    } catch (const IMException& e) {
        return e.GetErrorNumber() != 0 ? static_cast<int>(e.GetErrorNumber()) : 131;
    } catch (...) {
        return 131;
    }
    return 0;
}

const char kRefreshTask[] = "refresh-user-keys";
[[maybe_unused]] const bool g_refreshTaskKnown = (qelwin::RegisterUserTask(kRefreshTask, &RefreshAsTheUser), true);

} // namespace

void Maintenance::RefreshQelPKIServiceRegistryKeys()
{
    Permissions userKeys;
    if (!MakeUserKeysPermissions(userKeys)) {
        m_log.Error(L"AddAllowedAce: AddAllowedAce failed. (lastError: %d)", 87);
        ThrowIMException(129);
    }
    if (!m_userSid.IsValid()) {
        m_log.Error(L"RefreshQelPKIServiceRegistryKeys: User SID is not valid.");
        ThrowIMException(100);
    }
    const std::wstring sid = m_userSid.ToString();
    const std::wstring chrome = ReadMachineDefault(kChromeKey);
    const std::wstring firefox = ReadMachineDefault(kFirefoxKey);
    // Both manifests are read before anything of the user's changes.
    const std::string chromeManifest = ReadManifest(chrome, m_log);
    const std::string firefoxManifest = ReadManifest(firefox, m_log);

    const Sid::Kind kind = m_userSid.GetKind();
    const uid_t uid = kind == Sid::Kind::User ? static_cast<uid_t>(m_userSid.GetId()) : 0;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if ((kind != Sid::Kind::User && kind != Sid::Kind::Administrators) ||
        ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/') {
        m_log.Error(L"RefreshQelPKIServiceRegistryKeys: User's home folder not found. (userSid: %ls)", sid.c_str());
        ThrowIMException(138);
    }

    // Everything in the user's hive and home is written by a process that
    // has become the user: root's rights never meet the user's links.
    qelwin::UserTaskRequest request;
    request.arguments = {qelwin::WideToUtf8Lossy(sid), found->pw_dir, qelwin::WideToUtf8Lossy(chrome),
                         qelwin::WideToUtf8Lossy(firefox), chromeManifest, firefoxManifest};
    for (const TrustedSite& site : ConfiguredTrustedSites()) {
        request.arguments.push_back(qelwin::WideToUtf8Lossy(site.pattern));
        request.arguments.push_back(site.http ? "http" : "");
    }
    qelwin::UserTaskReply reply;
    const int started = qelwin::RunAsUser(uid, kRefreshTask, request, reply);
    if (started != 0) {
        m_log.Error(L"RefreshQelPKIServiceRegistryKeys: Process of the user not run. (userSid: %ls, errno: %d)",
                    sid.c_str(), started);
        ThrowIMException(111);
    }
    if (reply.status != 0) {
        m_log.Error(L"RefreshQelPKIServiceRegistryKeys: User's keys not written. (userSid: %ls, exCode: %d)",
                    sid.c_str(), reply.status);
        ThrowIMException(reply.status);
    }
}

} // namespace QelMaintenance
