#include "platform/Folders.h"
#include "platform/ModulePath.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace qelwin;

TEST(Folders, ProgramDataFollowsEnvironment)
{
    unsetenv("QEL_PROGRAMDATA");
    EXPECT_EQ(ProgramDataFolder(), "/var/lib");
    setenv("QEL_PROGRAMDATA", "/tmp/pd/", 1);
    EXPECT_EQ(ProgramDataFolder(), "/tmp/pd");
    EXPECT_EQ(ProductDataFolder("Qel Tarnel"), "/tmp/pd/Qel Tarnel");
    unsetenv("QEL_PROGRAMDATA");
}

TEST(Folders, XdgFolders)
{
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(UserConfigFolder(), "/tmp/cfg");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(UserConfigFolder(), "/home/someone/.config");
    EXPECT_EQ(UserDataFolder().substr(0, 13), "/home/someone");
}

TEST(ModulePath, FindsThisProgram)
{
    std::string path = ModulePathOf(reinterpret_cast<const void*>(&ModulePathOf));
    EXPECT_NE(path.find("platform_tests"), std::string::npos) << path;
    EXPECT_EQ(ModuleDirectoryOf(reinterpret_cast<const void*>(&ModulePathOf)) + "/platform_tests", path);
    EXPECT_EQ(ModulePathOf(nullptr), "");
}
