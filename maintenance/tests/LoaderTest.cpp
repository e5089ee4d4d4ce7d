// The loader as its callers start it: the progress dialog (recorded without
// a display), the start of the service with the GUI pipe's name, and the
// worker's messages relayed into the dialog. A python3 peer plays the worker.
#include "maintenance/PipeMessage.h"
#include "maintenance/Service.h"
#include "ServiceManagerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace QelMaintenance;

namespace {

const char kLoaderProgram[] = QEL_MAINTENANCE_PROGRAM;
const char kWorkerPeer[] = QEL_PIPE_PEER;

class Loader : public MaintenanceService {
protected:
    void SetUp() override
    {
        MaintenanceService::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        unsetenv("DISPLAY");
        Service service;
        service.Install(L"Qel Maintenance Service2", qelwin::Utf8ToWideLossy(kTestService),
                        L"-name Qel Maintenance Service2");
        tree.Write("pp/run.sh", "#!/bin/sh\necho ran > " + tree.Path() + "/ran\n");
        ASSERT_EQ(::chmod((tree.Path() + "/pp/run.sh").c_str(), 0755), 0);
        tree.Write("dp/keep", "");
    }
    // Starts the loader for an update; returns its pid.
    pid_t StartLoader()
    {
        const std::string pp = tree.Path() + "/pp", dp = tree.Path() + "/dp";
        const char* argv[] = {kLoaderProgram, "-mode", "loader", "-op", "update", "-lang", "2", "-pp", pp.c_str(),
                              "-dp", dp.c_str(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, kLoaderProgram, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        return pid;
    }
    // The -guiPipe value the service was started with.
    std::string PipeOfServiceStart()
    {
        const std::string words = Words();
        const size_t at = words.find("-guiPipe\n");
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + 9;
        return words.substr(start, words.find('\n', start) - start);
    }
    void Worker(const std::string& pipe, const std::vector<std::string>& frames)
    {
        std::string command = "/usr/bin/python3 '" + std::string(kWorkerPeer) + "' client '" + tree.Path() + "/qel-pipes/" +
                              pipe + "'";
        for (const std::string& frame : frames)
            command += " " + frame;
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1 &").c_str()), 0);
    }
    // The loader's exit status; -1 when it still runs after 20 s.
    static int WaitFor(pid_t pid)
    {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    std::string LoaderLog() const { return tree.Read("Qel Maintenance2/QelMaintenance2-loader.log"); }
    static std::string Frame(int32_t id, const std::string& text)
    {
        return HexOf(EncodePipeMessage({id, qelwin::Utf8ToWideLossy(text)}));
    }
};

TEST_F(Loader, RelaysTheWorkersMessagesIntoTheDialog)
{
    const pid_t loader = StartLoader();
    const std::string pipe = PipeOfServiceStart();
    ASSERT_EQ(pipe.compare(0, 15, "QelMaintenance_"), 0) << pipe << LoaderLog();
    Worker(pipe, {Frame(0, "Krok"), Frame(4, "chyba"), Frame(7, "x"), Frame(3, "/bin/true"),
                  Frame(3, tree.Path() + "/pp/../run.sh"), Frame(3, tree.Path() + "/pp/run.sh"), Frame(1, "")});
    EXPECT_EQ(WaitFor(loader), 0);
    const std::string log = LoaderLog();
    for (const std::string& line : std::vector<std::string>{std::string("INFO  QelMaintenance.Dialog - Dialog title: Update"),
          std::string("Dialog control 1003: Application update"),
          std::string("ListenOnGuiPipe: Message received. (Id: 0, Msg: Krok)"),
          std::string("Dialog control 1004: Krok"), std::string("Dialog control 1005: Error detail: chyba"),
          std::string("ListenOnGuiPipe: Unknown message ignored. (Id: 7)"),
          "ListenOnGuiPipe: Program outside the program folder not started. (path: /bin/true)",
          "ListenOnGuiPipe: Program outside the program folder not started. (path: " + tree.Path() + "/pp/../run.sh)",
          std::string("Dialog ended. (result: 5)"), std::string("wWinMain exit (returnCode: 0)")})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Message 4 is only shown, message 1 closed the dialog before OK.
    EXPECT_EQ(log.find("Dialog control 1002 enabled"), log.rfind("Dialog control 1002 enabled"));
    for (int i = 0; i < 250 && tree.Read("ran").empty(); ++i)
        ::usleep(20000);
    EXPECT_EQ(tree.Read("ran"), "ran\n");
}

TEST_F(Loader, FailureOrRollbackLeavesTheDialogForOk)
{
    const pid_t loader = StartLoader();
    const std::string pipe = PipeOfServiceStart();
    ASSERT_FALSE(pipe.empty());
    Worker(pipe, {Frame(0, "Aktualizace se nezdařila"), Frame(2, "")});
    EXPECT_EQ(WaitFor(loader), 0);
    const std::string log = LoaderLog();
    EXPECT_NE(log.find("Dialog control 1004: Aktualizace se nezdařila"), std::string::npos);
    EXPECT_NE(log.find("Dialog control 1002 enabled"), std::string::npos);
    EXPECT_NE(log.find("Dialog ended. (result: 1002)"), std::string::npos);
}

} // namespace
