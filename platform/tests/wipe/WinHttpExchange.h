// The rest of one request through the WinHTTP stand-in, for the freed-memory
// programs: sent without a body, answered, its body read, and the request's
// handles closed.
#pragma once

#include "platform/WinHttp.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace WipeTest {

inline void Exchange(qelwin::HINTERNET request, std::initializer_list<qelwin::HINTERNET> handles,
                     qelwin::DWORD& status, std::string& body)
{
    EXPECT_TRUE(qelwin::WinHttpSendRequest(request, nullptr, 0, 0, 0));
    EXPECT_TRUE(qelwin::WinHttpReceiveResponse(request));
    EXPECT_TRUE(qelwin::WinHttpQueryStatusCode(request, status));
    char buffer[64];
    qelwin::DWORD read = 0;
    while (qelwin::WinHttpReadData(request, buffer, sizeof buffer, read) && read > 0)
        body.append(buffer, read);
    for (qelwin::HINTERNET handle : handles)
        qelwin::WinHttpCloseHandle(handle);
}

} // namespace WipeTest
