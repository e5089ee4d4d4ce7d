#include "agent/Security.h"
#include "agent/AgentText.h"
#include "agent/HostException.h"
#include "agent/WinRegistry.h"

#include <openssl/evp.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace QelREVOduroruVodu {
namespace {

const char kDefaultCommandInterpreter[] = "/bin/sh";

std::string ReadLink(const std::string& path)
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink(path.c_str(), buffer, PATH_MAX);
    if (n <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

// The access mode of a descriptor of another process, -1 when unreadable.
int AccessMode(pid_t pid, const std::string& fd)
{
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
    std::string key;
    while (info >> key) {
        if (key == "flags:") {
            std::string octal;
            info >> octal;
            return static_cast<int>(std::strtol(octal.c_str(), nullptr, 8) & O_ACCMODE);
        }
        std::string rest;
        std::getline(info, rest);
    }
    return -1;
}

pid_t ParentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    return static_cast<pid_t>(parent);
}

std::string Sha256OfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        return std::string();
    }
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0)
            EVP_DigestUpdate(ctx, buffer, static_cast<size_t>(in.gcount()));
    }
    unsigned char digest[32];
    unsigned int size = 0;
    const bool ok = in.eof() && EVP_DigestFinal_ex(ctx, digest, &size) == 1 && size == 32;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        return std::string();
    return HexOf32Bytes(digest);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

Security::Security(int argc, char** argv) : m_log(L"Security")
{
    if (argc != 2 && argc != 3) {
        m_log.Error(L"Security: wrong argument count.");
        return;
    }
    m_argv1 = argv[1];
    m_log.InfoF(L"Security: argv[1]='%ls'", W(m_argv1).c_str());
    if (argc == 3) {
        m_argv2 = argv[2];
        m_log.InfoF(L"Security: argv[2]='%ls'", W(m_argv2).c_str());
    }
}

std::string Security::GetCallerExtensionId() const
{
    static const std::string scheme = "chrome-extension://";
    // The origin comes first from Chrome, second from the ActiveX bridge
    // (after "--parent-window=0").
    for (const std::string* argument : {&m_argv1, &m_argv2}) {
        if (argument->compare(0, scheme.size(), scheme) == 0) {
            const std::string rest = argument->substr(scheme.size());
            return rest.substr(0, rest.find('/'));
        }
    }
    return m_argv2;
}

std::vector<pid_t> Security::FarEndHolders(int fd)
{
    std::vector<pid_t> holders;
    const std::string self = ReadLink("/proc/self/fd/" + std::to_string(fd));
    if (self.compare(0, 5, "pipe:") != 0)
        return holders;
    const int ourMode = fcntl(fd, F_GETFL);
    if (ourMode < 0)
        return holders;
    const int farMode = (ourMode & O_ACCMODE) == O_RDONLY ? O_WRONLY : O_RDONLY;
    const pid_t me = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return holders;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid == me)
            continue;
        const std::string fdDir = "/proc/" + std::string(entry->d_name) + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (fds == nullptr)
            continue;
        bool holds = false;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            if (ReadLink(fdDir + "/" + f->d_name) == self &&
                AccessMode(static_cast<pid_t>(pid), f->d_name) == farMode) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (holds)
            holders.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return holders;
}

void Security::GetBrowserAndCmdPID(std::string& browserPath, std::string& clientPath)
{
    const std::vector<pid_t> out = FarEndHolders(STDOUT_FILENO);
    const std::vector<pid_t> in = FarEndHolders(STDIN_FILENO);
    m_log.DebugF(L"GetBrowserAndCmdPID: server PIDs from STDOUT handle: %lu", out.size());
    m_log.DebugF(L"GetBrowserAndCmdPID: server PIDs from STDIN handle: %lu", in.size());
    if (out.empty() || in.empty())
        throw HostException(10072, "Failed to open browser process.");
    std::set<pid_t> servers(out.begin(), out.end());
    servers.insert(in.begin(), in.end());
    if (servers.size() != 1)
        throw HostException(10072, "inServerPID != outServerPID");
    m_serverPid = *servers.begin();
    m_clientPid = ::getppid();
    m_log.DebugF(L"GetBrowserAndCmdPID: server PID: %lu, client PID: %lu", static_cast<unsigned long>(m_serverPid),
                 static_cast<unsigned long>(m_clientPid));

    browserPath = ReadLink("/proc/" + std::to_string(m_serverPid) + "/exe");
    if (browserPath.empty())
        throw HostException(10072, "Failed to open browser process.");
    m_log.DebugF(L"GetBrowserAndCmdPID: browser filepath is: %ls", W(browserPath).c_str());
    clientPath = ReadLink("/proc/" + std::to_string(m_clientPid) + "/exe");
    if (clientPath.empty())
        throw HostException(10072, "Failed to open cmd.exe process.");
    m_log.DebugF(L"GetBrowserAndCmdPID: cmd filepath is: %ls", W(clientPath).c_str());
    if (m_clientPid == m_serverPid)
        m_browserPid = static_cast<uint32_t>(m_serverPid);
}

bool BrowserImageAllowed(const std::string& imagePath, const std::string& runningImage,
                         const std::vector<std::string>& allowed)
{
    std::string digest;
    for (const std::string& entry : allowed) {
        std::string path = entry;
        std::string expected;
        const size_t bar = entry.rfind('|');
        if (bar != std::string::npos) {
            path = entry.substr(0, bar);
            expected = Lower(entry.substr(bar + 1));
        }
        if (path.empty() || path[0] != '/' || path != imagePath)
            continue;
        if (expected.empty())
            return true;
        if (digest.empty())
            digest = Sha256OfFile(runningImage);
        if (!digest.empty() && digest == expected)
            return true;
    }
    return false;
}

bool Security::VerifyEmbeddedSignature(const std::string& path)
{
    const std::vector<std::string> allowed = WinRegistry::getSecurityMultiString("AllowedBrowsers");
    const std::string running = "/proc/" + std::to_string(m_serverPid) + "/exe";
    if (BrowserImageAllowed(path, running, allowed)) {
        m_log.DebugF(L"VerifyEmbeddedSignature: The file '%ls' is signed and the signature was verified.",
                     W(path).c_str());
        return true;
    }
    m_log.WarnF(L"VerifyEmbeddedSignature: The file '%ls' is not signed.", W(path).c_str());
    return false;
}

bool Security::CheckCmdPath(const std::string& path)
{
    std::string interpreter = WinRegistry::getSecurityString("CommandInterpreter");
    if (interpreter.empty())
        interpreter = kDefaultCommandInterpreter;
    char resolved[PATH_MAX];
    if (interpreter[0] != '/' || ::realpath(interpreter.c_str(), resolved) == nullptr) {
        m_log.WarnF(L"CheckCmdPath: unable to resolve command interpreter '%ls'", W(interpreter).c_str());
        return false;
    }
    m_log.DebugF(L"CheckCmdPath: projected cmd filepath: %ls", W(resolved).c_str());
    if (path != resolved)
        return false;
    return ParentOf(m_clientPid) == m_serverPid;
}

void Security::GetBrowser(const std::string& browserPath)
{
    struct Kind {
        const char* text;
        int kind;
        const wchar_t* name;
    };
    static const Kind kinds[] = {
        {"chrome", 0, L"Chrome"},   {"chromium", 0, L"Chrome"},           {"opera", 1, L"Opera"},
        {"firefox", 3, L"Firefox"}, {"msedge", 5, L"Microsoft Edge Chromium"},
    };
    const std::string file = browserPath.substr(browserPath.rfind('/') + 1);
    m_browserKind = 6;
    const wchar_t* name = L"unknown";
    for (const Kind& k : kinds) {
        if (file.find(k.text) != std::string::npos) {
            m_browserKind = k.kind;
            name = k.name;
            break;
        }
    }
    m_log.InfoF(L"GetBrowser: detected browser: %ls", name);
}

void Security::SecurityCheck()
{
    std::string browserPath;
    std::string clientPath;
    GetBrowserAndCmdPID(browserPath, clientPath);
    if (!VerifyEmbeddedSignature(browserPath))
        throw HostException(10072, "Invalid browser process signature.");
    m_log.Info(L"SecurityCheck: browser process signature verified.");
    if (m_clientPid != m_serverPid) {
        if (!CheckCmdPath(clientPath))
            throw HostException(10072, "invalid cmd.exe path.");
        m_log.Info(L"SecurityCheck: cmd.exe path verified.");
    } else {
        m_log.Info(L"SecurityCheck: client process path is the same as browser.");
    }
    GetBrowser(browserPath);
}

} // namespace QelREVOduroruVodu
