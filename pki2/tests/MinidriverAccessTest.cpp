// The minidriver line without the minidriver in the process: it is found,
// never loaded; the key-type conversions and the guard's unarmed paths.
#include "TestProvider.h"

#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/LoadedModules.h>

#include <gtest/gtest.h>

using namespace QelPKI2Lib;

namespace {

// Checks QelMinidriver in a process that has no such module: building one must fail with 204 and
// must not load the module, which the list of loaded modules shows before and after. The
// conversions are static and need no instance, so they are tried in both directions and with a
// value they refuse.
bool MinidriverLoaded()
{
    for (const std::string& path : qelwin::LoadedModulePaths())
        if (path.find("QelTarnelMinidriver") != std::string::npos)
            return true;
    return false;
}

TEST(MinidriverAccess, AbsentMinidriverIsNotLoaded)
{
    // A precondition: with the module already loaded, the checks below would prove nothing, so the
    // test stops here.
    ASSERT_FALSE(MinidriverLoaded());
    StubProvider provider;
    try {
        QelMinidriver minidriver(&provider);
        ADD_FAILURE() << "no exception";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 204);
        EXPECT_EQ(e.GetErrorMessage(), L"Minidriver not found in the current process");
    }
    EXPECT_FALSE(MinidriverLoaded());
    try {
        QelMinidriver minidriver(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 204);
        EXPECT_EQ(e.GetErrorMessage(), L"Provider pointer in minidriver is NULL");
    }
}

TEST(MinidriverAccess, KeyTypeConversions)
{
    // The two directions undo each other: 1 becomes 6 and back, 0 becomes 10 and back.
    EXPECT_EQ(QelMinidriver::ConvertDefaultSignatureKeyTypeMinidriverToWin(1), 6);
    EXPECT_EQ(QelMinidriver::ConvertDefaultSignatureKeyTypeMinidriverToWin(0), 10);
    EXPECT_EQ(QelMinidriver::ConvertDefaultSignatureKeyTypeWinToMinidriver(6), 1);
    EXPECT_EQ(QelMinidriver::ConvertDefaultSignatureKeyTypeWinToMinidriver(10), 0);
    try {
        QelMinidriver::ConvertDefaultSignatureKeyTypeMinidriverToWin(2);
        ADD_FAILURE() << "no exception";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 204);
        EXPECT_EQ(e.GetErrorMessage(),
                  L"ConvertDefaultSignatureKeyTypeMinidriverToWin wrong keyType (2), known keyTypes are: 0 or 1");
    }
    try {
        QelMinidriver::ConvertDefaultSignatureKeyTypeWinToMinidriver(2);
        ADD_FAILURE() << "no exception";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  L"ConvertDefaultSignatureKeyTypeWinToMinidriver wrong keySpec (2), known keySpecs are : 10 or 6");
    }
    // 0 and 1 are key types of the minidriver, not key specs, so they are refused here although
    // one conversion accepts them.
    for (int keySpec : {0, 1, 2, 3, 7})
        EXPECT_FALSE(QelMinidriver::IsOneOfSignatureKeyTypes(keySpec)) << keySpec;
    EXPECT_TRUE(QelMinidriver::IsOneOfSignatureKeyTypes(6));
    EXPECT_TRUE(QelMinidriver::IsOneOfSignatureKeyTypes(10));

    // Without a minidriver, or for an ordinary key spec, the guard changes nothing.
    DefaultSignatureKeyTypeGuard none(6, nullptr);
    // With a null minidriver the guard hands back the key spec it was given, even for 6, which is
    // a signature key type.
    EXPECT_EQ(none.GetKeySpecToUse(), 6);
}

} // namespace
