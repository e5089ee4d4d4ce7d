#include <platform/OpenWithoutLinks.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OpenWithoutLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the folders are root's and another user's";
        char pattern[] = "/tmp/qel-links-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!base.empty())
            std::filesystem::remove_all(base, ignored);
    }
    void Folder(const std::string& relative, mode_t mode, uid_t owner = 0)
    {
        const std::string path = base + "/" + relative;
        ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(::chown(path.c_str(), owner, 0), 0);
    }

    std::string base;
};

TEST_F(OpenWithoutLinksTest, NoLinkOnTheWayAndNothingOutside)
{
    Folder("a", 0755);
    Folder("a/b", 0755);
    ASSERT_EQ(::symlink("a", (base + "/link").c_str()), 0);
    const int top = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    const struct {
        int folder;
        std::string path;
        bool beneath;
        int error;
    } cases[] = {
        {top, "a/b", true, 0},
        {AT_FDCWD, base + "/a/b", false, 0},
        {top, "link/b", true, ELOOP},
        {AT_FDCWD, base + "/link/b", false, ELOOP},
        {top, "../" + base.substr(base.rfind('/') + 1) + "/a", true, EXDEV},
        {top, base + "/a", true, EXDEV},
        {top, "a/missing", true, ENOENT},
    };
    for (const auto& c : cases) {
        const int fd = qelwin::OpenWithoutLinks(c.folder, c.path, O_PATH | O_DIRECTORY, c.beneath);
        EXPECT_EQ(fd >= 0 ? 0 : errno, c.error) << c.path;
        if (fd >= 0) {
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.path;
            ::close(fd);
        }
    }
    ::close(top);
}

TEST_F(OpenWithoutLinksTest, RootsAllTheWay)
{
    Folder("root", 0755);
    Folder("user", 0755, 65534);
    Folder("user/root", 0755);
    Folder("group", 0775);
    Folder("group/root", 0755);
    Folder("sticky", 01777);
    Folder("sticky/root", 0755);
    Folder("open", 0757);
    ASSERT_EQ(::symlink("root", (base + "/link").c_str()), 0);
    const struct {
        std::string path;
        bool roots;
    } cases[] = {
        {base + "/root", true},
        {base + "/root/", true},
        {base + "//root", true},
        {base + "/sticky/root", true},
        {base + "/link", false},
        {base + "/user", false},
        {base + "/user/root", false},
        {base + "/group/root", false},
        {base + "/sticky", false},
        {base + "/open", false},
        {base + "/root/../root", false},
        {base + "/root/.", false},
        {base + "/missing", false},
        {"root", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qelwin::IsRootsAllTheWay(c.path), c.roots) << c.path;
}

} // namespace
