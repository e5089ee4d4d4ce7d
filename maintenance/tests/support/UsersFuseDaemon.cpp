// A user's own file system daemon, as any user of a desktop may mount one
// through the setuid fusermount3 (which opens /dev/fuse, mounts with the
// user's user_id and group_id, no allow_other, and hands the device over):
// it shows the folder it is given (read only) to its own user and answers
// every request of that user's, and holds every request of root's (a FLUSH
// too) for as long as it runs.
//
//   qel-users-fuse-daemon <source folder> <mount point>
#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string g_source;

std::string SourceOf(const char* path)
{
    return g_source + path;
}

// Root's requests wait for good.
void HoldRoot()
{
    if (fuse_get_context()->uid != 0)
        return;
    while (true)
        ::pause();
}

int GetAttributes(const char* path, struct stat* info, fuse_file_info*)
{
    HoldRoot();
    return ::lstat(SourceOf(path).c_str(), info) == 0 ? 0 : -errno;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    HoldRoot();
    DIR* folder = ::opendir(SourceOf(path).c_str());
    if (!folder)
        return -errno;
    while (const dirent* entry = ::readdir(folder))
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    ::closedir(folder);
    return 0;
}

int Open(const char* path, fuse_file_info* file)
{
    HoldRoot();
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open(SourceOf(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    HoldRoot();
    const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int Flush(const char*, fuse_file_info*)
{
    HoldRoot();
    return 0;
}

int Release(const char*, fuse_file_info* file)
{
    ::close(static_cast<int>(file->fh));
    return 0;
}

// The device fusermount3 opened and mounted at `point`, or -1.
int MountThroughFusermount(const char* point)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return -1;
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::close(pair[0]);
        const std::string channel = "_FUSE_COMMFD=" + std::to_string(pair[1]);
        char* environment[] = {const_cast<char*>(channel.c_str()), nullptr};
        ::execle("/usr/bin/fusermount3", "fusermount3", "-o", "fsname=users,subtype=users", "--", point,
                 static_cast<char*>(nullptr), environment);
        ::_exit(127);
    }
    ::close(pair[1]);
    char byte = 0;
    iovec part {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    int device = -1;
    if (::recvmsg(pair[0], &message, 0) > 0 && CMSG_FIRSTHDR(&message) != nullptr)
        std::memcpy(&device, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof device);
    ::close(pair[0]);
    ::waitpid(helper, nullptr, 0);
    return device;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    g_source = argv[1];
    fuse_operations operations {};
    operations.getattr = &GetAttributes;
    operations.readdir = &ReadFolder;
    operations.open = &Open;
    operations.read = &Read;
    operations.flush = &Flush;
    operations.release = &Release;
    const int device = MountThroughFusermount(argv[2]);
    if (device < 0)
        return 3;
    char program[] = "qel-users-fuse-daemon";
    char* arguments[] = {program, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, arguments);
    fuse* system = fuse_new(&args, &operations, sizeof operations, nullptr);
    const std::string mounted = "/dev/fd/" + std::to_string(device);
    if (system == nullptr || fuse_mount(system, mounted.c_str()) != 0)
        return 4;
    fuse_loop_config* config = fuse_loop_cfg_create();
    return fuse_loop_mt(system, config);
}
