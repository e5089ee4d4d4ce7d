// A user's own file system daemon, as any user of a desktop may mount one
// through the setuid fusermount3: it shows the folder it is given (read
// only) to its own user and answers every request of that user's, and
// holds every request of root's (a FLUSH too) for as long as it runs.
//
//   qel-users-fuse-daemon <source folder> <mount point>
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
    char program[] = "qel-users-fuse-daemon", foreground[] = "-f", option[] = "-o", options[] = "fsname=users";
    char* arguments[] = {program, foreground, option, options, argv[2], nullptr};
    return fuse_main(5, arguments, &operations, nullptr);
}
