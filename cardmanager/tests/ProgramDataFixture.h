// A temporary ProgramData folder ($QEL_PROGRAMDATA) with the folder
// "Qel Tarnel" in it, and helpers for its Tarnel.ini.
#pragma once

#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Points QEL_PROGRAMDATA at a folder of the test's own, since GoogleTest makes a new fixture
// object for each test. A derived fixture that overrides SetUp or TearDown has to call these too.
class ProgramDataFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QEL_PROGRAMDATA", dir_.Path().c_str(), 1);
        folder_ = dir_.Path() + "/Qel Tarnel";
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { ::unsetenv("QEL_PROGRAMDATA"); }

    std::string IniPath() const { return folder_ + "/Tarnel.ini"; }
    std::string Folder() const { return folder_; }

    void WriteIni(const std::string& text) const { WriteFile(IniPath(), text); }
    std::string ReadIni() const { return ReadFile(IniPath()); }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        // Binary mode keeps line ends as given, so a test decides between "\n" and "\r\n" itself.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string ReadFile(const std::string& path)
    {
        // A file that can't be opened reads as an empty string, just like an empty file.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestSupport::TempDir dir_;
    std::string folder_;
};
