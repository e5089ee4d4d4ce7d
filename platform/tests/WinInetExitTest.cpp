// A worker its owner gave up on may still open, use and close handles while
// the process exits: the handle tables outlive every exit handler, also one
// registered before the tables were first used.
#include "platform/WinInet.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qelwin;

namespace {

bool OpenUseAndClose()
{
    HINTERNET internet = InternetOpen(L"exit", 0, L"");
    HINTERNET connection = internet ? InternetConnect(internet, L"127.0.0.1", 9) : nullptr;
    HINTERNET request = connection ? HttpOpenRequest(connection, L"POST", L"/", L"HTTP/1.1", 0) : nullptr;
    std::wstring user, password;
    const bool used = request && InternetSetCredentials(connection, false, L"user", L"secret") &&
                      InternetQueryCredentials(connection, false, user, password) && user == L"user";
    const bool closed = request && InternetCloseHandle(request) && InternetCloseHandle(connection) &&
                        InternetCloseHandle(internet);
    return used && closed;
}

void LateWorker()
{
    if (!OpenUseAndClose())
        std::_Exit(3);
}

TEST(WinInetExit, HandlesStillWorkWhileTheProcessExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(LateWorker);
            // Left open, as by the worker that still runs.
            if (!OpenUseAndClose() || !InternetOpen(L"left open", 0, L""))
                std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
