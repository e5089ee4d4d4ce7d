#include "platform/CommandLine.h"
#include "platform/NamedPipe.h"
#include "platform/ServiceControl.h"
#include "ServiceRecord.h"

#include "platform/WinError.h"
#include "platform/WinErrorStorage.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qelwin {
namespace {

volatile sig_atomic_t g_stop = 0;

void OnStop(int)
{
    g_stop = 1;
}

// A started service: its process and the socket its controls go to.
struct Running {
    pid_t pid = 0;
    int controls = -1;
};

// Starts the service's command line as root with its name and parameters
// on an inherited socket, which stays open for its controls; 0 or a
// Windows error.
uint32_t StartService(const ServiceRecord& record, const std::vector<std::string>& parameters, uid_t caller,
                      Running& started)
{
    pid_t& pid = started.pid;
    std::vector<std::string> argv = SplitCommandLine(record.commandLine);
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        return ERROR_FILE_NOT_FOUND;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return ERROR_GEN_FAILURE;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's end under a fixed number, without close-on-exec.
    constexpr int kServiceFd = 3;
    posix_spawn_file_actions_adddup2(&actions, pair[1], kServiceFd);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "QEL_SERVICE_FD=", 15) != 0 && std::strncmp(*entry, "QEL_SERVICE_CALLER=", 19) != 0)
            environment.emplace_back(*entry);
    environment.push_back("QEL_SERVICE_FD=" + std::to_string(kServiceFd));
    environment.push_back("QEL_SERVICE_CALLER=" + std::to_string(caller));
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(&arg[0]);
    args.push_back(nullptr);
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        return ERROR_FILE_NOT_FOUND;
    }
    std::vector<std::string> handed{record.name};
    handed.insert(handed.end(), parameters.begin(), parameters.end());
    SendWords(pair[0], handed);
    started.controls = pair[0];
    return 0;
}

uint32_t Serve(int client, std::map<std::string, Running>& running)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    std::vector<std::string> words;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || !ReceiveWords(client, words) ||
        words.size() < 2 || words[0] != "start")
        return ERROR_INVALID_PARAMETER;
    ServiceRecord record;
    const uint32_t loaded = LoadServiceRecord(words[1], record);
    if (loaded != 0)
        return loaded;
    if ((GrantedServiceAccess(record, peer.uid) & SERVICE_START) == 0)
        return ERROR_ACCESS_DENIED;
    if (running.count(record.name) != 0)
        return ERROR_SERVICE_ALREADY_RUNNING;
    Running service;
    const uint32_t started =
        StartService(record, std::vector<std::string>(words.begin() + 2, words.end()), peer.uid, service);
    if (started == 0)
        running[record.name] = service;
    return started;
}

} // namespace

int RunServiceManager()
{
    if (::geteuid() != 0)
        return 1;
    const std::string folder = ServiceRecordFolder();
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return 1;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 || (info.st_mode & 022))
        return 1;
    // The folder of the services' pipes, which their unprivileged callers
    // create before a service connects.
    PreparePipeFolder();
    const std::string path = ServiceSocketPath();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return 1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0666) != 0 || ::listen(listener, 16) != 0)
        return 1;

    struct sigaction stop {};
    stop.sa_handler = OnStop;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    std::map<std::string, Running> running;
    while (!g_stop) {
        pid_t ended;
        int status = 0;
        while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0)
            for (auto it = running.begin(); it != running.end(); ++it)
                if (it->second.pid == ended) {
                    ::close(it->second.controls);
                    running.erase(it);
                    break;
                }
        pollfd p {listener, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        timeval limit {5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SendWords(client, {std::to_string(Serve(client, running))});
        ::close(client);
    }
    // The machine goes down: the services still running are told so.
    for (auto& service : running) {
        SendControl(service.second.controls, SERVICE_CONTROL_SHUTDOWN);
        ::close(service.second.controls);
    }
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}

} // namespace qelwin
