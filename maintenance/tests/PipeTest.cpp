// The GUI pipe: its frames byte for byte, and both ends against a peer of
// their own (a python3 SEQPACKET socket) with the checks of who is at the
// other end.
#include "maintenance/Maintenance.h"
#include "maintenance/PipeClient.h"
#include "maintenance/PipeServer.h"
#include "MaintenanceFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace QelMaintenance;

namespace {

const char kPipePeer[] = QEL_PIPE_PEER;

TEST(PipeFrames, LayoutAndMalformedFrames)
{
    EXPECT_EQ(HexOf(EncodePipeMessage({2, L""})), "0200000000000000");
    EXPECT_EQ(HexOf(EncodePipeMessage({0, L"abc"})), "0000000003000000616263");
    EXPECT_EQ(HexOf(EncodePipeMessage({-1, std::wstring(L"ab\0cd", 5)})), "ffffffff020000006162"); // cut at the NUL
    const std::string czech = EncodePipeMessage({0, L"Čtečka"});
    const auto decoded = DecodePipeMessage(reinterpret_cast<const uint8_t*>(czech.data()), czech.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->msg, L"Čtečka");
    const uint8_t threeBytes[] = {0, 0, 0};
    const uint8_t longerThanSent[] = {0, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c'};
    const uint8_t empty[] = {1, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t noUtf8[] = {0, 0, 0, 0, 2, 0, 0, 0, 0xC4, 'x'};
    EXPECT_FALSE(DecodePipeMessage(noUtf8, sizeof noUtf8));
    EXPECT_FALSE(DecodePipeMessage(threeBytes, sizeof threeBytes));
    EXPECT_FALSE(DecodePipeMessage(longerThanSent, 6));
    EXPECT_FALSE(DecodePipeMessage(longerThanSent, sizeof longerThanSent));
    ASSERT_TRUE(DecodePipeMessage(empty, sizeof empty));
    EXPECT_EQ(DecodePipeMessage(empty, sizeof empty)->id, 1);
}

class PipePeer : public MaintenanceFiles {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the pipes' folder is root's";
        MaintenanceFiles::SetUp();
        ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
    }
    void TearDown() override
    {
        if (::geteuid() == 0)
            MaintenanceFiles::TearDown();
    }
    std::string Socket(const std::string& name) const { return tree.Path() + "/qel-pipes/" + name; }
    // Runs the peer in the background, as `uid` when not root.
    void Peer(const std::string& words, uid_t uid = 0)
    {
        const std::string as =
            uid == 0 ? "" : "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) + " --clear-groups ";
        ASSERT_EQ(std::system((as + "/usr/bin/python3 '" + kPipePeer + "' " + words + " >/dev/null 2>&1 &").c_str()), 0);
    }
    std::string WaitForFile(const std::string& relative)
    {
        std::string content;
        for (int i = 0; i < 500 && content.empty(); ++i) {
            content = tree.Read(relative);
            if (content.empty())
                ::usleep(20000);
        }
        return content;
    }
};

TEST_F(PipePeer, ServerQueuesWholeFramesOnly)
{
    PipeServer server;
    server.Create(L"\\\\.\\pipe\\frames", Pipe::ReadMode, 0);
    struct stat info {};
    ASSERT_EQ(::stat(Socket("frames").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat((tree.Path() + "/qel-pipes").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01733u);
    EXPECT_EQ(info.st_uid, 0u);

    const std::string czech = HexOf(EncodePipeMessage({4, L"Čtečka"}));
    Peer("client '" + Socket("frames") + "' 000000 0000000009000000616263 " + czech + " 0200000000000000");
    server.Bind(10000);
    // The name is free once the one client came.
    EXPECT_NE(::stat(Socket("frames").c_str(), &info), 0);
    std::vector<PipeMessage> received;
    for (int i = 0; i < 500 && received.size() < 2; ++i) {
        PipeMessage message;
        if (server.Read(message))
            received.push_back(message);
        else
            ::usleep(20000);
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].id, 4);
    EXPECT_EQ(received[0].msg, L"Čtečka");
    EXPECT_EQ(received[1].id, 2);
    EXPECT_EQ(received[1].msg, L"");
    PipeMessage none;
    EXPECT_FALSE(server.Read(none));
    EXPECT_FALSE(server.IsClosed());
    server.Close();
    server.Close();
    EXPECT_TRUE(server.IsClosed());
    EXPECT_FALSE(server.Read(none));
}

// What the other end sent before it left is still read once the pipe has
// seen it go.
TEST_F(PipePeer, MessagesBeforeTheClientLeftAreRead)
{
    PipeServer server;
    server.Create(L"\\\\.\\pipe\\left", Pipe::ReadMode, 0);
    Peer("leave '" + Socket("left") + "' " + HexOf(EncodePipeMessage({0, L"last text"})) + " 0100000000000000");
    server.Bind(10000);
    for (int i = 0; i < 500 && !server.IsClosed(); ++i)
        ::usleep(20000);
    ASSERT_TRUE(server.IsClosed());
    PipeMessage first, second, none;
    ASSERT_TRUE(server.Read(first));
    EXPECT_EQ(first.msg, L"last text");
    ASSERT_TRUE(server.Read(second));
    EXPECT_EQ(second.id, 1);
    EXPECT_FALSE(server.Read(none));
    server.Close();
}

TEST_F(PipePeer, ClientWritesOneFramePerMessage)
{
    Peer("server '" + Socket("written") + "' '" + tree.Path() + "/frames' 3");
    PipeClient client;
    client.Connect(L"\\\\.\\pipe\\written", Pipe::WriteMode, 0);
    client.WriteSynch({2, L""});
    client.WriteSynch({0, L"abc"});
    client.WriteSynch({0, L"Čtečka"});
    EXPECT_EQ(WaitForFile("frames"), "0200000000000000\n0000000003000000616263\n" +
                                         HexOf(EncodePipeMessage({0, L"Čtečka"})) + "\n");
    // The reader has gone: a write still counts as done.
    client.WaitForWorkers();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ErrorNumberOf([&] { client.WriteSynch({0, L"late"}); }), 0);
    client.Close();
}

TEST_F(PipePeer, PeersOfAnotherUserAreRefused)
{
    // A client of another user than the one named is turned away (here
    // root, which the socket's mode lets in); the server goes on waiting and
    // gives up at its limit.
    PipeServer server;
    server.Create(L"\\\\.\\pipe\\refused", Pipe::ReadMode, 65534);
    Peer("client '" + Socket("refused") + "' 0000000000000000");
    EXPECT_EQ(ErrorNumberOf([&] { server.Bind(1500); }), 148);
    EXPECT_NE(Log().find("Create: ConnectNamedPipe failed."), std::string::npos);

    // A server of another user is not the loader's pipe.
    Peer("server '" + Socket("foreign") + "' '" + tree.Path() + "/unused' 1", 65534);
    struct stat info {};
    for (int i = 0; i < 250 && ::stat(Socket("foreign").c_str(), &info) != 0; ++i)
        ::usleep(20000);
    PipeClient client;
    EXPECT_EQ(ErrorNumberOf([&] { client.Connect(L"\\\\.\\pipe\\foreign", Pipe::WriteMode, 0); }), 149);
    EXPECT_EQ(ErrorNumberOf([&] { client.Connect(L"", Pipe::WriteMode, 0); }), 100);
    EXPECT_EQ(ErrorNumberOf([&] { server.Create(L"", Pipe::ReadMode, 0); }), 100);
    // A name that is no one file name.
    EXPECT_EQ(ErrorNumberOf([&] { server.Create(L"\\\\.\\pipe\\../x", Pipe::ReadMode, 0); }), 147);
}

TEST_F(PipePeer, ClientBeforeServerTriesFiveTimes)
{
    PipeClient client;
    EXPECT_EQ(ErrorNumberOf([&] { client.Connect(L"\\\\.\\pipe\\nobody", Pipe::WriteMode, 0); }), 149);
    EXPECT_NE(Log().find("ERROR QelMaintenance.PipeClient - Connect: Could not opet pipe. (lastError: 2)"),
              std::string::npos);
}

// The loader does not wait for a worker without end.
TEST_F(PipePeer, ListenerGivesUpWhenNoWorkerComes)
{
    unsetenv("DISPLAY");
    Arguments options;
    options[L"-op"] = L"update";
    Maintenance maintenance(options);
    maintenance.InitDialogThread();
    maintenance.WaitForDialogShown();
    maintenance.MakeGuiPipeName();
    EXPECT_EQ(ErrorNumberOf([&] { maintenance.ListenOnGuiPipe(300); }), 148);
    maintenance.FinishDialog();
    EXPECT_NE(Log().find("Dialog ended. (result: 1002)"), std::string::npos);
}

} // namespace
