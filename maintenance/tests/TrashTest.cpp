// The trash of the running user: reached through no link and only when its
// folders are the user's own; what a recycle bin cannot take is removed.
#include "maintenance/Trash.h"
#include "MaintenanceFiles.h"

#include <platform/FileLock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QelMaintenance;

namespace {

class Trash : public MaintenanceFiles {
protected:
    bool Exists(const std::string& relative) const
    {
        struct stat info {};
        return ::lstat((tree.Path() + "/" + relative).c_str(), &info) == 0;
    }
    std::string Listing(const std::string& relative) const
    {
        return Shell("cd '" + tree.Path() + "/" + relative + "' && find . -printf '%p %m %u %s\\n' | sort");
    }
};

// A trash, or one of its folders, that is a link or another user's takes
// nothing, and nothing lands where the link leads.
TEST_F(Trash, AForeignOrLinkedTrashTakesNothing)
{
    const struct {
        const char* name;
        const char* setUp;
        bool givesAway; // a folder to another user: root's run alone can
    } cases[] = {
        {"trash linked", "ln -s ../elsewhere home-data/Trash", false},
        {"files linked", "mkdir -p home-data/Trash && ln -s ../../elsewhere home-data/Trash/files", false},
        {"info linked", "mkdir -p home-data/Trash/files && ln -s ../../elsewhere home-data/Trash/info", false},
        {"trash another user's", "mkdir -p home-data/Trash && chown 65534 home-data/Trash", true},
        {"files another user's", "mkdir -p home-data/Trash/files && chown 65534 home-data/Trash/files", true},
    };
    for (const auto& c : cases) {
        if (c.givesAway && ::geteuid() != 0)
            continue;
        Shell("cd '" + tree.Path() + "' && rm -rf home-data elsewhere && mkdir -p home-data elsewhere && " + c.setUp);
        tree.Write("item/x", "x\n");
        const std::string before = Listing("elsewhere");
        EXPECT_NE(MoveToTrash(tree.Path() + "/item"), 0) << c.name;
        EXPECT_EQ(tree.Read("item/x"), "x\n") << c.name;
        EXPECT_EQ(Listing("elsewhere"), before) << c.name;
    }
    Shell("cd '" + tree.Path() + "' && rm -rf home-data");
    EXPECT_EQ(MoveToTrash(tree.Path() + "/item"), 0);
    EXPECT_EQ(tree.Read("home-data/Trash/files/item/x"), "x\n");
}

// An item below an open folder goes into the trash on the same file
// system; on another one (here /dev/shm), FIFO and links included, it is
// removed for good and nothing of it lands in the trash.
TEST_F(Trash, DiscardBelowTrashesOrRemoves)
{
    const TempTree other("/dev/shm");
    const std::string& shm = other.Path();
    tree.Write("kept/target", "target\n");
    for (const std::string& folder : {tree.Path() + "/data", shm}) {
        Shell("mkdir -p '" + folder + "/update/sub' && echo a > '" + folder + "/update/sub/a' && mkfifo '" + folder +
              "/update/fifo' && ln -s '" + tree.Path() + "/kept' '" + folder + "/update/link' && ln -s '" + tree.Path() +
              "/kept/target' '" + folder + "/update/sub/file-link'");
        const qelwin::FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(fd.Get(), 0);
        EXPECT_EQ(DiscardBelow(fd.Get(), "update", tree.Path() + "/home-data", folder + "/update"), 0) << folder;
        struct stat info {};
        EXPECT_NE(::fstatat(fd.Get(), "update", &info, AT_SYMLINK_NOFOLLOW), 0) << folder;
        EXPECT_EQ(DiscardBelow(fd.Get(), "update", tree.Path() + "/home-data", folder + "/update"), ENOENT);
    }
    EXPECT_EQ(tree.Read("kept/target"), "target\n");
    EXPECT_EQ(tree.Read("home-data/Trash/files/update/sub/a"), "a\n");
    EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/home-data/Trash/files'"), "update\n");
    EXPECT_EQ(tree.Read("home-data/Trash/info/update.trashinfo").find("[Trash Info]\nPath=" + tree.Path() +
                                                                      "/data/update\n"),
              0u);
}

// A tree 60,000 folders deep (far more than the descriptors a process may
// hold), a file and a link at its bottom and a sibling beside every 1000th
// level, is removed whole, holding few folders open, and the link's target
// stays.
TEST_F(Trash, ADeepTreeIsRemovedWithFewFoldersOpen)
{
    tree.Write("kept/target", "target\n");
    const qelwin::FileDescriptor data(::open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(data.Get(), 0);
    ASSERT_EQ(::mkdirat(data.Get(), "deep", 0700), 0);
    qelwin::FileDescriptor level(::openat(data.Get(), "deep", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; depth < 60000 && level.Get() >= 0; ++depth) {
        ASSERT_EQ(::mkdirat(level.Get(), "d", 0700), 0) << depth;
        if (depth % 1000 == 0) {
            ASSERT_EQ(::mkdirat(level.Get(), "sibling", 0700), 0) << depth;
        }
        level.Reset(::openat(level.Get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_GE(level.Get(), 0);
    const qelwin::FileDescriptor file(::openat(level.Get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(file.Get(), 0);
    ASSERT_EQ(::symlinkat((tree.Path() + "/kept/target").c_str(), level.Get(), "link"), 0);
    level.Reset(-1);
    // Far fewer descriptors than levels.
    rlimit limits {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    const rlimit lowered {std::min<rlim_t>(limits.rlim_cur, 1024), limits.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int removed = RemoveTreeBelow(data.Get(), "deep");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(Exists("deep"));
    EXPECT_EQ(tree.Read("kept/target"), "target\n");
    if (Exists("deep")) {
        Shell("rm -rf '" + tree.Path() + "/deep'");
    }
}

} // namespace
