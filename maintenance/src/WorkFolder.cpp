#include "maintenance/WorkFolder.h"
#include "maintenance/IMException.h"
#include "maintenance/Logger.h"
#include "maintenance/MachineSettings.h"

#include <platform/FileLock.h>
#include <platform/Folders.h>
#include <platform/TextConv.h>
#include <platform/UserProcess.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

const Logger& WorkLog()
{
    static const Logger log(L"WorkFolder");
    return log;
}

// A folder of the worker's alone, made when missing and `create` is set.
// False when it is missing; 153 when it is there but not the worker's.
bool OwnFolder(const std::string& path, bool create)
{
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        WorkLog().Error(L"WorkFolder: Folder not created. (path: %hs, errno: %d)", path.c_str(), errno);
        ThrowIMException(134);
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT && !create)
        return false;
    if (!WorkFolder::IsOwnAlone(path, true)) {
        WorkLog().Error(L"WorkFolder: Folder is not the worker's alone. Hack attempt? (path: %hs)", path.c_str());
        ThrowIMException(153);
    }
    return true;
}

} // namespace

std::string WorkFolder::NameOf(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

bool WorkFolder::IsOwnAlone(const std::string& path, bool folder)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string WorkFolder::Root()
{
    const std::string parent = qelwin::ProgramDataFolder();
    // Whoever may write the parent could put another folder in its place.
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022) != 0) {
        WorkLog().Error(L"WorkFolder: Data folder may be written by others. Hack attempt? (path: %hs)",
                        parent.c_str());
        ThrowIMException(153);
    }
    const std::string root = parent + "/qel-maintenance";
    OwnFolder(root, true);
    return root;
}

std::string WorkFolder::ProductFolder(const std::wstring& programFolder, bool create)
{
    const std::string products = Root() + "/products";
    if (!OwnFolder(products, create))
        return std::string();
    const std::string folder = products + "/" + NameOf(qelwin::WideToUtf8Lossy(programFolder));
    return OwnFolder(folder, create) ? folder : std::string();
}

namespace {

// The environment variable that hands the caller's slot to the worker.
const char kCallerSlotVariable[] = "QEL_MAINTENANCE_CALLER_SLOT";
// The worker's caller slot until its turn comes, and its turn, held until
// the process ends.
int g_callerSlot = -1;
int g_runTurn = -1;
std::chrono::steady_clock::time_point g_runDeadline = std::chrono::steady_clock::time_point::max();

constexpr useconds_t kQueuePoll = 100000;

// A lock file of the worker's own folders (the one way of the tree: never
// reached through a link, a regular file with one link), the worker's alone;
// -1 otherwise.
int OpenOwnLockFile(int folder, const std::string& name, bool onlyNew)
{
    qelwin::FileDescriptor lock;
    if (const int rc = qelwin::OpenLockFileAt(folder, name, 0600, lock, {}, onlyNew); rc != 0) {
        errno = rc;
        return -1;
    }
    struct stat info {};
    if (::fstat(lock.Get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        errno = EPERM;
        return -1;
    }
    return lock.Release();
}

int OpenOwnFolder(const std::string& path)
{
    OwnFolder(path, true);
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int Flock(int fd, int operation)
{
    int rc;
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return rc;
}

// The queue's folder, locked while a run takes a ticket or looks at the
// others; each hold is short and never waits for anything else.
class QueueHold {
public:
    explicit QueueHold(int queue) : m_queue(queue) { Flock(m_queue, LOCK_EX); }
    ~QueueHold() { Flock(m_queue, LOCK_UN); }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;

private:
    int m_queue;
};

// Ticket names are 20 decimal digits: their order is that of the numbers.
// Root's runs take numbers below kUsersTickets, users' runs from it on, so
// that every run of root's that waits comes before every user's.
constexpr unsigned long long kUsersTickets = 10000000000000000000ull;

std::string TicketName(unsigned long long number)
{
    char name[24];
    std::snprintf(name, sizeof name, "%020llu", number);
    return name;
}

bool IsTicketName(const std::string& name)
{
    return name.size() == 20 && name.find_first_not_of("0123456789") == std::string::npos;
}

// The tickets whose runs still wait, in their order; those whose run has
// gone (its lock is free) are removed. Under the queue's hold.
std::vector<std::string> LiveTickets(int queue)
{
    std::vector<std::string> live;
    const int listing = ::fcntl(queue, F_DUPFD_CLOEXEC, 0);
    DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (folder == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return live;
    }
    ::rewinddir(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!IsTicketName(name))
            continue;
        const int ticket = ::openat(queue, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (ticket < 0)
            continue;
        if (::flock(ticket, LOCK_SH | LOCK_NB) == 0)
            ::unlinkat(queue, name.c_str(), 0);
        else
            live.push_back(name);
        ::close(ticket);
    }
    ::closedir(folder);
    std::sort(live.begin(), live.end());
    return live;
}

} // namespace

std::chrono::seconds WorkFolder::UserRunTime()
{
    const std::string text = MachineSetting("UserRunSeconds");
    char* end = nullptr;
    const unsigned long long seconds =
        !text.empty() && text[0] >= '0' && text[0] <= '9' ? std::strtoull(text.c_str(), &end, 10) : 0;
    if (seconds == 0 || *end != '\0' || seconds >= static_cast<unsigned long long>(kUserRunTime.count()))
        return kUserRunTime;
    return std::chrono::seconds(seconds);
}

std::chrono::steady_clock::time_point WorkFolder::RunDeadline()
{
    return g_runDeadline;
}

void WorkFolder::TakeRunTurn(const wchar_t* operation, bool rootsRun)
{
    const std::chrono::seconds userRunTime = UserRunTime();
    const std::string root = Root();
    const qelwin::FileDescriptor queue(OpenOwnFolder(root + "/queue"));
    qelwin::FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const qelwin::FileDescriptor run(folder.Get() < 0 ? -1 : OpenOwnLockFile(folder.Get(), "lock", false));
    if (queue.Get() < 0 || run.Get() < 0) {
        WorkLog().Error(L"%ls: The run's lock is not the worker's alone; this run is refused.", operation);
        ThrowIMException(100);
    }
    // A ticket one past the last run of its kind waiting: its place in the
    // queue.
    std::string mine;
    qelwin::FileDescriptor ticket;
    {
        const QueueHold hold(queue.Get());
        unsigned long long last = rootsRun ? 0 : kUsersTickets;
        for (const std::string& name : LiveTickets(queue.Get())) {
            const unsigned long long number = std::stoull(name);
            if ((number < kUsersTickets) == rootsRun)
                last = std::max(last, number);
        }
        mine = TicketName(last + 1);
        ticket.Reset(OpenOwnLockFile(queue.Get(), mine, true));
        if (ticket.Get() < 0 || Flock(ticket.Get(), LOCK_EX | LOCK_NB) != 0) {
            WorkLog().Error(L"%ls: No place in the queue of maintenance runs; this one is refused.", operation);
            ThrowIMException(100);
        }
    }
    // The first run of the queue takes the lock once the run before it has
    // ended; the others wait behind it. Root's own run outwaits any user's
    // that holds the turn.
    const auto deadline = std::chrono::steady_clock::now() + (rootsRun ? kWait + userRunTime : kWait);
    bool logged = false;
    for (;;) {
        bool first;
        {
            const QueueHold hold(queue.Get());
            const std::vector<std::string> live = LiveTickets(queue.Get());
            first = !live.empty() && live.front() == mine;
        }
        if (first && Flock(run.Get(), LOCK_EX | LOCK_NB) == 0)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            const QueueHold hold(queue.Get());
            ::unlinkat(queue.Get(), mine.c_str(), 0);
            WorkLog().Error(L"%ls: Another maintenance run is in progress; this one is refused.", operation);
            ThrowIMException(100);
        }
        if (!logged)
            WorkLog().Info(L"%ls: Another maintenance run is in progress; this one waits for it.", operation);
        logged = true;
        ::usleep(kQueuePoll);
    }
    {
        const QueueHold hold(queue.Get());
        ::unlinkat(queue.Get(), mine.c_str(), 0);
    }
    g_runTurn = ::fcntl(run.Get(), F_DUPFD_CLOEXEC, 0);
    // What users' processes do for this run ends by then.
    g_runDeadline = std::chrono::steady_clock::now() + userRunTime;
    qelwin::SetUserTasksDeadline(g_runDeadline);
    // The caller may ask again: its run no longer waits.
    if (g_callerSlot >= 0)
        ::close(g_callerSlot);
    g_callerSlot = -1;
}

bool WorkFolder::TakeCallerSlot(uid_t uid, qelwin::FileDescriptor& slot)
{
    const qelwin::FileDescriptor callers(OpenOwnFolder(Root() + "/callers"));
    slot.Reset(callers.Get() < 0 ? -1 : OpenOwnLockFile(callers.Get(), std::to_string(uid), false));
    if (slot.Get() < 0) {
        WorkLog().Error(L"WorkFolder: Caller's slot not opened. (uid: %u, errno: %d)", static_cast<unsigned>(uid),
                        errno);
        return false;
    }
    if (Flock(slot.Get(), LOCK_EX | LOCK_NB) != 0) {
        slot.Reset(-1);
        return false;
    }
    return true;
}

void WorkFolder::StartWithCallerSlot(qelwin::FileDescriptor& slot, const std::function<void()>& start)
{
    // Only the program started here inherits it.
    const bool handed = slot.Get() >= 0 && ::fcntl(slot.Get(), F_SETFD, 0) == 0;
    if (handed)
        ::setenv(kCallerSlotVariable, std::to_string(slot.Get()).c_str(), 1);
    try {
        start();
    } catch (...) {
        ::unsetenv(kCallerSlotVariable);
        slot.Reset(-1);
        throw;
    }
    ::unsetenv(kCallerSlotVariable);
    slot.Reset(-1);
}

void WorkFolder::AdoptCallerSlot()
{
    const char* text = std::getenv(kCallerSlotVariable);
    if (text == nullptr)
        return;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    const bool number = *text != '\0' && *end == '\0' && fd > 2 && fd < 65536;
    ::unsetenv(kCallerSlotVariable);
    // Only a descriptor of a lock file of the worker's own is taken.
    struct stat info {};
    if (!number || ::fstat(static_cast<int>(fd), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return;
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    g_callerSlot = static_cast<int>(fd);
}

} // namespace QelMaintenance
