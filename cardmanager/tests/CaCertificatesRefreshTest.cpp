/*
 * Tests the refresh of the CA certificate list against a real HTTP server running as a child
 * process on the loopback interface. The fixture writes a list into a served folder, starts the
 * server on it and points the URL setting there before each refresh. Outcomes are judged by the
 * log lines, the stored list, the saved Last-Modified value and the server's own request log. The
 * refresh is asynchronous, so Refresh runs the event loop until something is logged.
 */
#include "LogLines.h"
#include "ProgramDataFixture.h"

#include "cardmanager/CaCertificatesRefresh.h"
#include "cardmanager/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The CA-list server of ca_server.py, serving one folder.
class CaServer {
public:
    // Starts the script and blocks until it has printed its port. The port stays 0 if the pipe
    // cannot be made or no number arrives, which SetUp checks.
    explicit CaServer(const std::string& folder)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        // The child's standard output becomes the pipe, so the first line the script prints
        // reaches the parent. _exit leaves without running the exit handlers inherited from the
        // test process.
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            const std::string script = std::string(QEL_TEST_DIR) + "/ca_server.py";
            ::execlp("python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buffer[16] = {};
        ssize_t n = 0;
        size_t got = 0;
        // Reads single bytes up to the line end, at most 15, leaving room for the terminator. The
        // parent has closed its write end, so a child that dies early gives end of file here
        // instead of a hang.
        while (got < sizeof buffer - 1 && (n = ::read(fds[0], buffer + got, 1)) == 1 && buffer[got] != '\n')
            ++got;
        ::close(fds[0]);
        port_ = std::atoi(buffer);
    }
    // Waiting after the signal reaps the child, so no zombie remains between tests.
    ~CaServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Qt allows one application object per process, so the tests share it. It keeps references to argc
// and argv, which therefore have to be static.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "cardmanager_ca_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class CaRefreshTest : public ProgramDataFixture {
protected:
    void SetUp() override
    {
        ProgramDataFixture::SetUp();
        App();
        served_ = dir_.Path() + "/served";
        std::filesystem::create_directories(served_);
        // The explicit length of 20 keeps the NUL inside the literal, which would otherwise end
        // the string after 7 characters. The list is 3020 bytes long.
        WriteFile(served_ + "/list.oxb", std::string("QELSIG1\0signed list ", 20) + std::string(3000, 'c'));
        server_ = std::make_unique<CaServer>(served_);
        ASSERT_GT(server_->Port(), 0);
    }

    // Runs one refresh to its last log line.
    void Refresh(const std::string& path)
    {
        // The temporary Settings saves the URL to the file at the end of this statement, before
        // the refresh starts.
        Settings().setValue(QStringLiteral("CACertificates/URL"), QString::fromStdString(server_->Url(path)));
        // Any new log line ends the wait. After 30 seconds without one the loop gives up, and the
        // caller's expectations report the failure.
        const size_t before = log_.Lines().size();
        refreshCaCertificates();
        QElapsedTimer guard;
        guard.start();
        while (log_.Lines().size() == before && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Deferred deletion of the manager.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string Target() const { return Folder() + "/CA_Certificates.oxb"; }
    std::string Requests() const { return ReadFile(served_ + "/requests.log"); }

    LogLines log_;
    std::string served_;
    std::unique_ptr<CaServer> server_;
};

TEST_F(CaRefreshTest, FirstStartStoresTheListThenTheSecondIsNotModified)
{
    Refresh("/list.oxb");
    EXPECT_TRUE(log_.Contains(4, "CA certificates file successfully downloaded")) << log_.Dump();
    EXPECT_EQ(ReadFile(served_ + "/list.oxb"), ReadFile(Target()));
    const QString lastModified = Settings().value(QStringLiteral("CACertificates/Last-Modified")).toString();
    EXPECT_TRUE(lastModified.endsWith(QStringLiteral("GMT"))) << lastModified.toStdString();

    Refresh("/list.oxb");
    EXPECT_TRUE(log_.Contains(4, "CACertificates file was not modified")) << log_.Dump();
    // The request log is expected to hold one line per request: "-" for the first, sent without a
    // date, then the date stored from the first answer.
    EXPECT_EQ("-\n" + lastModified.toStdString() + "\n", Requests());
}

TEST_F(CaRefreshTest, AnAnswerWithoutLastModifiedMakesTheNextRequestUnconditional)
{
    Refresh("/list.oxb");
    ASSERT_FALSE(Settings().value(QStringLiteral("CACertificates/Last-Modified")).toString().isEmpty());
    Refresh("/plain");
    EXPECT_EQ("QELSIG1 list without a date", ReadFile(Target()));
    // A list stored without a date must also clear the old date, or the next request would be
    // conditional on a list no longer held.
    EXPECT_TRUE(Settings().value(QStringLiteral("CACertificates/Last-Modified")).toString().isEmpty());
    Refresh("/list.oxb");
    EXPECT_EQ(ReadFile(served_ + "/list.oxb"), ReadFile(Target()));
    const std::string requests = Requests();
    EXPECT_EQ(3, std::count(requests.begin(), requests.end(), '\n'));
    // The last line is "-", so the third request carried no date although the first answer had
    // supplied one.
    EXPECT_EQ("\n-\n", requests.substr(requests.size() - 3)) << requests;
}

TEST_F(CaRefreshTest, FailuresKeepTheOldList)
{
    WriteFile(Target(), "old list");
    Refresh("/missing.oxb");
    EXPECT_TRUE(log_.Contains(2, "HTTP GET failed: ")) << log_.Dump();
    // A 204 is a successful HTTP status, yet it brings no list and has to count as a failure here.
    Refresh("/empty");
    EXPECT_TRUE(log_.Contains(2, "CACertificates HTTP status code 204")) << log_.Dump();
    EXPECT_EQ("old list", ReadFile(Target()));

    Settings().setValue(QStringLiteral("CACertificates/URL"), QString());
    const size_t before = log_.Lines().size();
    refreshCaCertificates();
    // No event loop runs after the call, so the missing URL has to be reported by the call itself,
    // in exactly one line.
    ASSERT_EQ(before + 1, log_.Lines().size());
    EXPECT_TRUE(log_.Contains(2, "Couldn't get CACertificates file download URL in the config file"));
}

TEST_F(CaRefreshTest, AListPastItsReadersBoundIsNotTransferredAndKeepsTheOldList)
{
    WriteFile(Target(), "old list");
    Refresh("/large");
    // 16777216 bytes is 16 MiB.
    EXPECT_TRUE(log_.Contains(2, "The CA certificates list is larger than 16777216 bytes")) << log_.Dump();
    EXPECT_FALSE(log_.Contains(4, "successfully downloaded")) << log_.Dump();
    // Comparing inside EXPECT_TRUE makes a failure print the size, not megabytes of content.
    EXPECT_TRUE(ReadFile(Target()) == "old list") << ReadFile(Target()).size() << " bytes stored";
}

TEST_F(CaRefreshTest, AWriteCutShortKeepsTheOldListAndLastModified)
{
    WriteFile(Target(), "old list");
    Settings().setValue(QStringLiteral("CACertificates/URL"), QString::fromStdString(server_->Url("/list.oxb")));
    // Files of this process may not grow past 1000 bytes: the 3 kB list
    // cannot be written.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards without privileges.
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // process.
    small.rlim_cur = 1000;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    Refresh("/list.oxb");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(log_.Contains(2, "Failed to write CA certificates file")) << log_.Dump();
    EXPECT_EQ("old list", ReadFile(Target()));
    // Had the date been saved despite the failed write, the next request could be answered as not
    // modified and the new list would never arrive.
    EXPECT_TRUE(Settings().value(QStringLiteral("CACertificates/Last-Modified")).toString().isEmpty());
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        leftovers += entry.path().filename().string().find("CA_Certificates") != std::string::npos;
    // The one match is the old list itself; a second would be a partly written file left behind.
    EXPECT_EQ(1, leftovers);
}

} // namespace
