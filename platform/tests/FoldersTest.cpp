/*
 * Checks how the data and configuration folders follow environment variables and how a code
 * address leads to its module's path. The tests change this process's environment, while the
 * set-user-ID case starts a separate probe program, because the rights of a process are fixed when
 * it is executed.
 */
#include "platform/Folders.h"
#include "platform/ModulePath.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace qelwin;

TEST(Folders, ProgramDataFollowsEnvironment)
{
    unsetenv("QEL_PROGRAMDATA");
    EXPECT_EQ(ProgramDataFolder(), "/var/lib");
    // The trailing slash must be dropped, or the product folder below would contain two.
    setenv("QEL_PROGRAMDATA", "/tmp/pd/", 1);
    EXPECT_EQ(ProgramDataFolder(), "/tmp/pd");
    EXPECT_EQ(ProductDataFolder("Qel Tarnel"), "/tmp/pd/Qel Tarnel");
    unsetenv("QEL_PROGRAMDATA");
}

namespace {

// Runs the probe with QEL_PROGRAMDATA set; its answer, or "" when it could
// not run.
std::string Probe(const std::string& program)
{
    const std::string command = "QEL_PROGRAMDATA=/tmp/chosen-by-the-caller '" + program + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    // One trailing newline is removed so the answer compares as a bare path.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace

// A program running with another user's rights (set-user-ID) does not take
// its data folder from the caller's environment.
TEST(Folders, SetUserIdProgramIgnoresTheEnvironment)
{
    // The ordinary probe must obey the variable; otherwise the later "/var/lib" would prove
    // nothing.
    EXPECT_EQ(Probe(QEL_FOLDERS_PROBE), "/tmp/chosen-by-the-caller");
    if (geteuid() != 0)
        GTEST_SKIP() << "making a set-user-ID copy needs root";
    char pattern[] = "/tmp/qel-setuid-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string copy = dir + "/probe";
    std::filesystem::copy_file(QEL_FOLDERS_PROBE, copy);
    chmod(dir.c_str(), 0755);
    ASSERT_EQ(chown(copy.c_str(), 65534, 65534), 0); // nobody
    // Set after chown, because a change of owner can clear the set-user-ID bit.
    ASSERT_EQ(chmod(copy.c_str(), 04755), 0);
    const std::string seen = Probe(copy);
    // Removed before the result is judged, so that a skip leaves no set-user-ID copy behind.
    std::filesystem::remove_all(dir);
    if (seen.empty())
        GTEST_SKIP() << "set-user-ID programs cannot run from /tmp here";
    EXPECT_EQ(seen, "/var/lib");
}

TEST(Folders, XdgFolders)
{
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(UserConfigFolder(), "/tmp/cfg");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(UserConfigFolder(), "/home/someone/.config");
    // Only the first 13 characters, the length of "/home/someone", are compared; the rest of the
    // path is left open.
    EXPECT_EQ(UserDataFolder().substr(0, 13), "/home/someone");
}

TEST(ModulePath, FindsThisProgram)
{
    std::string path = ModulePathOf(reinterpret_cast<const void*>(&ModulePathOf));
    EXPECT_NE(path.find("platform_tests"), std::string::npos) << path;
    EXPECT_EQ(ModuleDirectoryOf(reinterpret_cast<const void*>(&ModulePathOf)) + "/platform_tests", path);
    // A null address belongs to no module and gives an empty path.
    EXPECT_EQ(ModulePathOf(nullptr), "");
}
