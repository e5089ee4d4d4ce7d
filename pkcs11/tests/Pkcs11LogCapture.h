// Test fixture: the module's log channels write into a file of the test's
// own at level 3, read back as text.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "logging/Pkcs11Log.h"

class Pkcs11LogCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-pkcs11-log-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        file_ = pattern;
        Tarnel::Pkcs11::SetUpLogChannels(file_.c_str(), 3, 0);
    }
    void TearDown() override { std::remove(file_.c_str()); }

    std::string Log() const
    {
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string file_;
};
