// Files the root worker reads for its caller: opened by a process that has
// become the caller, so that root reads nothing the caller could not, and
// copied within the bounds the worker sets, while the worker's other
// threads keep root's identity.
#include "maintenance/CallerFile.h"
#include "TempTree.h"

#include <platform/RegularFile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace QelMaintenance;

namespace {

constexpr uid_t kNobody = 65534;

std::string StatusLine(const std::string& field)
{
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return line.substr(field.size() + 1);
    return "";
}

class CallerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the caller is another user";
        ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
        open = tree.Write("data/open", "anyone's\n");
        secret = tree.Write("data/secret", "root's own\n");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    }
    TempTree tree;
    std::string open, secret;
};

TEST_F(CallerFiles, OnlyWhatTheCallerMayOpenIsOpened)
{
    ASSERT_EQ(::symlink(secret.c_str(), (tree.Path() + "/data/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((tree.Path() + "/data/fifo").c_str(), 0666), 0);
    const struct {
        std::string path;
        uid_t uid;
        int result;
    } cases[] = {
        {open, kNobody, 0},
        {secret, kNobody, EACCES},
        {secret, 0, 0},
        {tree.Path() + "/data/link", kNobody, ELOOP},
        {tree.Path() + "/data/fifo", kNobody, qelwin::kNotRegularFile},
        {tree.Path() + "/data/missing", kNobody, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " as " + std::to_string(c.uid));
        CallerFile file;
        EXPECT_EQ(file.Open(c.path, c.uid, 1 << 20), c.result);
        EXPECT_EQ(file.Descriptor() >= 0, c.result == 0);
    }

    // Below the caller's folder: never out of it, never through a link.
    CallerFolder folder;
    ASSERT_EQ(CallerFile::OpenFolder(tree.Path() + "/data/", kNobody, folder), 0);
    // Of a user's folder root holds no descriptor.
    EXPECT_EQ(folder.Get(), -1);
    CallerFile file;
    EXPECT_EQ(file.OpenBelow(folder, "open", kNobody, 1 << 20), 0);
    EXPECT_EQ(file.Size(), 9U);
    EXPECT_EQ(file.OpenBelow(folder, "secret", kNobody, 1 << 20), EACCES);
    EXPECT_NE(file.OpenBelow(folder, "../data/open", kNobody, 1 << 20), 0);
    EXPECT_NE(file.OpenBelow(folder, "link", kNobody, 1 << 20), 0);
    EXPECT_EQ(file.Open(open, kNobody, 4), EFBIG);
    // Another folder put at its path is not read.
    ASSERT_EQ(::rename((tree.Path() + "/data").c_str(), (tree.Path() + "/moved").c_str()), 0);
    tree.Write("data/open", "another's\n");
    EXPECT_EQ(file.OpenBelow(folder, "open", kNobody, 1 << 20), ESTALE);
}

// Many files at once, in batches of what one process hands over: each with
// the result its own open would have.
TEST_F(CallerFiles, ManyFilesBelowTheFolderAreOpenedInBatches)
{
    ASSERT_EQ(::symlink(secret.c_str(), (tree.Path() + "/data/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((tree.Path() + "/data/fifo").c_str(), 0666), 0);
    std::vector<std::string> relatives = {"open", "secret", "link", "missing", "fifo", "../data/open"};
    std::vector<int> expected = {0, EACCES, ELOOP, ENOENT, qelwin::kNotRegularFile, EXDEV};
    for (size_t i = relatives.size(); i < CallerFile::kFilesAtOnce + 6; ++i) {
        relatives.push_back("many/" + std::to_string(i));
        tree.Write("data/" + relatives.back(), std::string(i, 'x'));
        expected.push_back(i % 2 == 0 ? 0 : EFBIG);
    }
    std::vector<uint64_t> limits(relatives.size(), 1 << 20);
    for (size_t i = 6; i < relatives.size(); ++i)
        limits[i] = i % 2 == 0 ? i : i - 1;
    CallerFolder folder;
    ASSERT_EQ(CallerFile::OpenFolder(tree.Path() + "/data", kNobody, folder), 0);
    std::vector<int> results;
    std::vector<CallerFile> files;
    CallerFile::OpenAllBelow(folder, relatives, kNobody, limits, results, files);
    EXPECT_EQ(results, expected);
    ASSERT_EQ(files.size(), relatives.size());
    EXPECT_EQ(files[0].Size(), 9U);
    EXPECT_EQ(files[relatives.size() - 2].Size(), relatives.size() - 2);
    EXPECT_EQ(files[1].Descriptor(), -1);
}

// While the worker acts for its caller on one thread, another thread's
// groups and user stay root's throughout.
TEST_F(CallerFiles, TheWorkersOtherThreadsKeepRootsIdentity)
{
    const std::string groups = StatusLine("Groups");
    std::atomic<bool> done{false};
    std::atomic<int> others{0};
    std::atomic<int> reads{0};
    std::thread watcher([&] {
        while (!done) {
            if (StatusLine("Groups") != groups || StatusLine("Uid") != "\t0\t0\t0\t0")
                ++others;
            ++reads;
        }
    });
    for (int i = 0; i < 30; ++i) {
        CallerFile file;
        ASSERT_EQ(file.Open(open, kNobody, 1 << 20), 0);
        ASSERT_EQ(file.Open(secret, kNobody, 1 << 20), EACCES);
    }
    done = true;
    watcher.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(others, 0);
}

// What is copied is the bytes the caller's process read, whatever the file
// holds afterwards, and only up to what the worker may still take.
TEST_F(CallerFiles, ACopyIsOfTheBytesReadWithinTheBoundItIsGiven)
{
    CallerFile file;
    ASSERT_EQ(file.Open(open, kNobody, 1 << 20), 0);
    ASSERT_EQ(file.Size(), 9U);
    std::ofstream(open, std::ios::app) << std::string(4000, 'x');
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint64_t copied = 1;
    EXPECT_EQ(file.CopyTo(tree.Path() + "/bounded", deadline, 8, &copied), EFBIG);
    EXPECT_EQ(copied, 0U);
    struct stat info {};
    EXPECT_NE(::lstat((tree.Path() + "/bounded").c_str(), &info), 0);
    EXPECT_EQ(file.CopyTo(tree.Path() + "/whole", deadline, 9, &copied), 0);
    EXPECT_EQ(copied, 9U);
    EXPECT_EQ(tree.Read("whole"), "anyone's\n");
    // Root's own copy: no file of the caller's.
    char target[64] = {};
    ASSERT_GT(::readlink(("/proc/self/fd/" + std::to_string(file.Descriptor())).c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).rfind("/memfd:", 0), 0U) << target;
}

} // namespace
