// A test's own ProgramData and user data folders below a scratch tree,
// with the program's log started on the worker's log file.
#pragma once

#include "maintenance/Directory.h"
#include "maintenance/Logger.h"
#include "maintenance/Sha1Hash.h"
#include "TempTree.h"

#include <platform/TextConv.h>

#include <gtest/gtest.h>

#include <common/QelException.h>

#include <cstdlib>
#include <functional>
#include <string>

// The error number a call raises; 0 when it raises none.
inline int ErrorNumberOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const qelstd::QelException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

// Lower-case hexadecimal of bytes.
inline std::string HexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

class MaintenanceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QEL_PROGRAMDATA", tree.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", (tree.Path() + "/home-data").c_str(), 1);
        QelMaintenance::StartLogging(L"worker");
        QelMaintenance::Sha1Hash::Initialize();
    }
    void TearDown() override
    {
        QelMaintenance::Sha1Hash::UnInitialize();
        QelMaintenance::SetUpLogging(nullptr);
        unsetenv("QEL_PROGRAMDATA");
        unsetenv("XDG_DATA_HOME");
    }
    std::string Log() const { return tree.Read("Qel Maintenance2/QelMaintenance2-worker.log"); }
    QelMaintenance::Directory Dir(const std::string& relative) const
    {
        QelMaintenance::Directory d;
        d.SetFromPath(qelwin::Utf8ToWideLossy(tree.Path() + "/" + relative));
        return d;
    }

    TempTree tree;
};
