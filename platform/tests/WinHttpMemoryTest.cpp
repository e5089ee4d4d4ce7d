// A body larger than the memory the process may have, with no bound of the
// caller's: the request fails with ERROR_NOT_ENOUGH_MEMORY, and nothing is
// thrown through libcurl. In a child process under an address-space limit.
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WinHttp.h"
#include "tsa/PeerProcess.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

using namespace qelwin;

namespace {

// The address space the process has mapped now, in bytes.
uint64_t MappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// 0 when the request failed with ERROR_NOT_ENOUGH_MEMORY, else a code of
// what happened instead.
int FetchUnbounded(int port)
{
    HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, L"");
    WinHttpSetTimeouts(session, 20000, 20000, 20000, 20000);
    HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(port));
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/stream/4294967296", 0);
    if (!request || !WinHttpSetMaxResponseBytes(request, SIZE_MAX))
        return 10;
    if (!WinHttpSendRequest(request, nullptr, 0, 0, 0))
        return 11;
    // Room for what is mapped already and some hundred MiB more.
    const rlimit limit{MappedBytes() + (uint64_t{512} << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 12;
    if (WinHttpReceiveResponse(request))
        return 13;
    return GetLastError() == static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY) ? 0 : 14;
}

TEST(WinHttpMemory, BodyBeyondTheAddressSpaceFailsTheRequest)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
    const std::string dir = QelTesting::TsaPkiDirectory();
    QelTesting::PeerProcess server({"python3", QelTesting::TsaServerScript(), dir}, dir);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 20; // an exception came through libcurl
        try {
            code = FetchUnbounded(server.Port());
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
