// Load and exit of the module: the attach lines, the levels of the log
// channels, and the detach line of the process's exit. Each load runs in a
// child process of its own (the module loads once per process). No card is
// needed: loading never fails, also without a smart-card service.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "testsupport/OpenSslCli.h"
#include "support/CspHarness.h"

using namespace MinidriverTest;

namespace {

std::string Ini(const TestSupport::TempDir& folder, int level)
{
    return "[Global]\nLogFile=" + (folder / "minidriver.log") +
           "\nVersion=7.2\nCustomerCode=14913\n[Minidriver]\nLogLevel=" + std::to_string(level) + "\n";
}

std::string SelfPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
}

// Loads the module in a child process, runs `work` there and ends the
// child with exit(); the child's exit status.
int InChild(const TestSupport::TempDir& folder, const std::string& ini, const std::function<void(Module&)>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        Module module(folder.Path(), ini);
        if (!module.Loaded())
            std::exit(3);
        work(module);
        std::exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(MinidriverModule, AttachesAtLoadAndDetachesAtExit)
{
    TestSupport::TempDir folder;
    // The process's libcrypto keeps pointers into the module, so an unload
    // request leaves it loaded: it detaches when the process ends.
    ASSERT_EQ(InChild(folder, Ini(folder, 3), [](Module& module) { module.Unload(); }), 0);
    const std::string log = ReadText(folder / "minidriver.log");
    for (const std::string& line :
         {std::string("| Minidriver     | "), std::string("--------------------------------------------------"),
          std::string("Version: 0.1 ("), std::string(", x64)"), std::string("Tarnel: 7.2 (14913)"),
          "Process: " + SelfPath() + ", reason for call: Attach Process",
          "Detaching from process" + SelfPath() + " due to process exit"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("minidriver unload"), std::string::npos);
}

TEST(MinidriverModule, ChannelLevelsFollowTheConfiguration)
{
    struct Row {
        int level;
        bool information;
        bool errors;
    };
    for (const Row& row : {Row{0, false, false}, Row{2, false, true}, Row{3, true, true}}) {
        SCOPED_TRACE(row.level);
        TestSupport::TempDir folder;
        // A refused deletion without a table: the raise line and the boundary line.
        ASSERT_EQ(InChild(folder, Ini(folder, row.level),
                          [](Module& module) { std::exit(module.deleteContext(nullptr) == 0x80100004 ? 0 : 4); }),
                  0);
        const std::string text = ReadText(folder / "minidriver.log");
        EXPECT_EQ(text.find("reason for call: Attach Process") != std::string::npos, row.information);
        EXPECT_EQ(text.find("Result of function is 0x80100004") != std::string::npos, row.errors);
        EXPECT_EQ(text.find("Throwing exception. Cause: 108, errnum: 2148532228") != std::string::npos, row.errors);
    }
    TestSupport::TempDir folder;
    ASSERT_EQ(InChild(folder, "[Global]\nLogFile=\n[Minidriver]\nLogLevel=4\nLogLevelCore=3\n",
                      [](Module& module) { module.deleteContext(nullptr); }),
              0);
    EXPECT_TRUE(ReadText(folder / "minidriver.log").empty());
}
