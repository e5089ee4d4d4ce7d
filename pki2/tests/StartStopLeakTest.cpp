// The library's start and stop, through the C functions and through the
// JSON methods, in a process of each test's own on a private X server:
// whatever a start allocates is released by its stop, or, when the host
// never stops it, when the process ends; the leak checker of a sanitizer
// build finds nothing then.
#include "JsonHost.h"

#include "pki2/Dialogs.h"

#include <testsupport/Xvfb.h>

#include <gtest/gtest.h>

namespace {

// The dialogs' toolkit lets its display go before the X server does.
class Dialogs : public ::testing::Environment {
public:
    void TearDown() override { QelPKI2Lib::StopDialogs(); }
};
::testing::Environment* const g_xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const g_dialogs = ::testing::AddGlobalTestEnvironment(new Dialogs);

TEST(LibraryStartAndStop, TheCFunctionsLeaveNothingBehind)
{
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(QelPKI2_Initialize(0, 0), 0);
        ASSERT_EQ(QelPKI2_Uninitialize(), 0);
    }
}

TEST(LibraryStartAndStop, TheJsonMethodsLeaveNothingBehind)
{
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(CallJson("Initialize", Json::Value()).result, 0);
        ASSERT_EQ(CallJson("Uninitialize", Json::Value()).result, 0);
    }
}

// A host that starts the library and ends without stopping it.
TEST(LibraryStartAndStop, AStartNeverStoppedEndsWithTheProcess)
{
    ASSERT_EQ(CallJson("Initialize", Json::Value()).result, 0);
}

} // namespace
