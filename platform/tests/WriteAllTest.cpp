/*
 * Pushes a long text through a pipe and then a socket pair while a thread empties the other end,
 * and compares what came out. A second test covers a descriptor that cannot be written, an empty
 * write and a closed peer.
 */
#include "platform/WriteAll.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

using namespace qelwin;

namespace {

// More than a pipe or socket buffer holds, so the writer has to wait for the reader.
std::string LargeText()
{
    // The running numbers "0,1,2," make a lost, doubled or swapped piece show in the comparison.
    std::string text;
    for (int i = 0; text.size() < 600000; ++i)
        text += std::to_string(i) + ',';
    return text;
}

std::string ReadToEnd(int fd)
{
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<size_t>(n));
    return all;
}

} // namespace

TEST(WriteAll, EveryByteArrivesThroughAPipeAndASocket)
{
    const std::string text = LargeText();
    for (bool socket : {false, true}) {
        int fds[2];
        ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : pipe(fds), 0);
        std::string received;
        // Has to run beside the write, which would otherwise block for good on a full buffer.
        std::thread reader([&] { received = ReadToEnd(fds[0]); });
        EXPECT_TRUE(socket ? SendAll(fds[1], text.data(), text.size()) : WriteAll(fds[1], text.data(), text.size()));
        // Gives the reader its end of file; without it ReadToEnd keeps waiting and join hangs.
        close(fds[1]);
        reader.join();
        close(fds[0]);
        EXPECT_EQ(received, text) << (socket ? "socket" : "pipe");
    }
}

TEST(WriteAll, FailuresAreReported)
{
    int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(WriteAll(readOnly, "x", 1));
    close(readOnly);
    EXPECT_TRUE(WriteAll(-1, "", 0)) << "nothing to write is done at once";

    // A peer that has gone: an error, and the process lives on.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    close(fds[0]);
    // A plain write here would raise SIGPIPE, whose default action ends the process.
    EXPECT_FALSE(SendAll(fds[1], "x", 1));
    close(fds[1]);
}
