/*
 * Checks that the last error belongs to the thread that set it, and that errno values turn into
 * Windows codes with their message texts. SetLastErrorFromErrno both returns the code and stores
 * it, and ErrorText turns the stored code into words.
 */
#include "platform/LastError.h"
#include "platform/WinErrorStorage.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <thread>

using namespace qelwin;

TEST(LastError, IsKeptPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // 99 is no expected result, so the 0 must come from the new thread's own, still unset, error.
    uint32_t seenByOther = 99;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
    });
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    // The other thread's ERROR_FILE_NOT_FOUND must not replace this thread's ERROR_ACCESS_DENIED,
    // which is 5.
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(LastError, ErrnoValuesMapToWindowsCodesWithTexts)
{
    // EACCES and EPERM share one code, and EXDEV gets the general failure.
    struct Case {
        int errnoValue;
        int32_t code;
        const char* text;
    } cases[] = {
        {0, ERROR_SUCCESS, "The operation completed successfully."},
        {ENOENT, ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {EACCES, ERROR_ACCESS_DENIED, "Access is denied."},
        {EPERM, ERROR_ACCESS_DENIED, "Access is denied."},
        {ENOTDIR, ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        {ENOSPC, ERROR_DISK_FULL, "There is not enough space on the disk."},
        {EROFS, ERROR_WRITE_PROTECT, "The media is write protected."},
        {EXDEV, ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetLastErrorFromErrno(c.errnoValue), static_cast<uint32_t>(c.code)) << c.errnoValue;
        EXPECT_EQ(GetLastError(), static_cast<uint32_t>(c.code));
        EXPECT_EQ(ErrorText(GetLastError()), c.text);
    }
    EXPECT_EQ(ErrorText(ERROR_BADDB), "The configuration registry database is corrupt.");
    EXPECT_EQ(ErrorText(static_cast<uint32_t>(CRYPT_E_NOT_FOUND)), "Cannot find object or property.");
    // A code without a known text gives an empty string.
    EXPECT_EQ(ErrorText(0xDEADBEEF), "");
}
