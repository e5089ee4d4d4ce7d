/*
 * Checks Spawn and WaitExitStatus with small shell commands: which results come back as an exit
 * status and which as -1, and that redirections and a folder change reach the child but not the
 * test process.
 */
#include "testsupport/Spawn.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace TestSupport;

TEST(Spawn, ExitStatusOrMinusOne)
{
    EXPECT_EQ(WaitExitStatus(Spawn({"sh", "-c", "exit 3"})), 3);
    EXPECT_EQ(WaitExitStatus(Spawn({"/bin/sh", "-c", "exit 0"})), 0) << "a path is run as it is";
    EXPECT_EQ(Spawn({"qel-no-such-program"}), -1);
    EXPECT_EQ(Spawn({}), -1);
    EXPECT_EQ(WaitExitStatus(-1), -1);
    // The shell replaces $$ with its own PID, so it ends itself by SIGTERM.
    EXPECT_EQ(WaitExitStatus(Spawn({"sh", "-c", "kill -TERM $$"})), -1) << "a signal is no exit status";
}

TEST(Spawn, ActionsApplyInTheChildOnly)
{
    std::string folder = (std::filesystem::temp_directory_path() / "qelspawn-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string before = std::filesystem::current_path().string();
    SpawnActions actions;
    // Dup follows Open so that standard error shares the opened file.
    actions.Open(1, folder + "/out", O_WRONLY | O_CREAT | O_TRUNC, 0600).Dup(1, 2).ChangeFolder(folder);
    EXPECT_EQ(WaitExitStatus(Spawn({"sh", "-c", "pwd; echo to-stderr >&2"}, actions)), 0);
    std::ifstream in(folder + "/out");
    const std::string out(std::istreambuf_iterator<char>(in), {});
    // Canonical, as pwd prints the resolved path even where the temporary folder is a link.
    EXPECT_EQ(out, std::filesystem::canonical(folder).string() + "\nto-stderr\n");
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    std::filesystem::remove_all(folder);
}
