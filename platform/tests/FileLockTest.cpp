// The lock files of the file-backed stand-ins, as root takes them in a
// folder another user may write: never through a link, never a FIFO, never
// a file with another name elsewhere, and only a file the call made is
// given to the user.
#include <platform/FileLock.h>
#include <platform/RegularFile.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class LockFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/lock-file-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
        victim = folder + "/victim";
        // The file that the link cases point at. Its mode 0600 differs from the 0640 that the lock
        // call asks for, so a change made through a link would show in OwnerAndMode.
        const int fd = ::open(victim.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "root's\n", 7), 7);
        ::close(fd);
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0); }
    std::string OwnerAndMode(const std::string& path) const
    {
        // lstat describes a link itself and not its target, so a planted link can be compared
        // before and after the call.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return "missing";
        // The mode is printed in decimal: 0640 becomes 416 and 0644 becomes 420, the numbers the
        // cases below expect.
        return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " +
               std::to_string(info.st_mode & 07777);
    }

    std::string folder, victim;
};

TEST_F(LockFile, OnlyARegularFileOfOneNameIsLockedAndOnlyAMadeOneIsGivenAway)
{
    // The first member is true only for root, as only root can give a file to user 65534. Without
    // root the made file is expected to stay with the caller.
    const qelwin::FileOwner user{::geteuid() == 0, 65534, 65534};
    const std::string self = std::to_string(::geteuid()) + ":" + std::to_string(::getegid());
    const std::string made = (::geteuid() == 0 ? "65534:65534" : self) + " 416";
    const std::string rootsOwn = OwnerAndMode(victim);
    const struct {
        const char* name;
        std::function<void(const std::string&)> plant;
        int result;
        // Empty where the lock is refused, since those cases compare with the state before the
        // call instead.
        std::string owner; // of the lock file afterwards
    } cases[] = {
        {"missing", [](const std::string&) {}, 0, made},
        {"existing", [](const std::string& lock) { ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0644)); }, 0,
         self + " 420"},
        {"link", [this](const std::string& lock) { ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0); }, ELOOP,
         ""},
        {"dangling link",
         [this](const std::string& lock) { ASSERT_EQ(::symlink((folder + "/made-through").c_str(), lock.c_str()), 0); },
         ELOOP, ""},
        {"hard link", [this](const std::string& lock) { ASSERT_EQ(::link(victim.c_str(), lock.c_str()), 0); },
         qelwin::kNotRegularFile, ""},
        {"fifo", [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0); }, qelwin::kNotRegularFile,
         ""},
        {"folder", [](const std::string& lock) { ASSERT_EQ(::mkdir(lock.c_str(), 0777), 0); }, EISDIR, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lock = folder + "/" + c.name + ".lock";
        c.plant(lock);
        // Taken after planting, so that a refused call must leave the planted object's owner and
        // mode as they were.
        const std::string before = OwnerAndMode(lock);
        qelwin::FileDescriptor held;
        // The existing file keeps 420 although 0640 is asked for here: mode and owner are applied
        // only to a file that this call creates.
        ASSERT_EQ(qelwin::LockExclusive(lock, 0640, held, user), c.result);
        EXPECT_EQ(held.Get() >= 0, c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(OwnerAndMode(lock), c.owner);
            EXPECT_EQ(::fcntl(held.Get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            // Held: another open file description does not get it.
            const qelwin::FileDescriptor other(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
            // flock locks belong to the open file description, so a second open conflicts even
            // within one process. LOCK_NB makes the conflict a failure instead of an endless wait.
            EXPECT_NE(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
        } else {
            EXPECT_EQ(OwnerAndMode(lock), before);
        }
        EXPECT_EQ(OwnerAndMode(victim), rootsOwn);
        // Opening the dangling link with O_CREAT and following it would have made this file.
        EXPECT_EQ(OwnerAndMode(folder + "/made-through"), "missing");
    }
}

} // namespace
