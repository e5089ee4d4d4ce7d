#pragma once
// Test support: a private X server (Xvfb) for the test program, on a display
// number that the server picks itself, so that tests can run in parallel.

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace QelCardDialogsTest {

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    static const std::string& Display();

private:
    pid_t server = -1;
};

// Saves the whole screen as a PNG file (xwd piped into ImageMagick); true
// when the file was written.
bool SaveScreenshot(const std::string& pngPath);

// Width and height of a PNG file, {0, 0} when unreadable.
std::pair<int, int> ImageSize(const std::string& pngPath);

// Mean brightness (0..1) of a rectangle of a PNG file; -1 on failure.
double MeanBrightness(const std::string& pngPath, int x, int y, int width, int height);

} // namespace QelCardDialogsTest
