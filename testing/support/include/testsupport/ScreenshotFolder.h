// Where a test keeps its screenshots for a look: the build's folder for them
// where this run may write it, else a folder in the test's own temporary
// folder (a user's run over root's build).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace TestSupport {

// `wanted`, made, where the run may write it; else "screenshots" in the
// test's temporary folder.
inline std::filesystem::path ScreenshotFolder(const std::filesystem::path& wanted)
{
    std::error_code error;
    std::filesystem::create_directories(wanted, error);
    if (!error && access(wanted.c_str(), W_OK | X_OK) == 0)
        return wanted;
    const std::filesystem::path own = std::filesystem::path(::testing::TempDir()) / "screenshots";
    std::filesystem::create_directories(own, error);
    return own;
}

} // namespace TestSupport
