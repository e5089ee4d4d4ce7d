// The test program's entry: a process of it started to act for a user
// (platform/UserProcess.h) runs that task only.
#include <platform/UserProcess.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (int code = 0; qelwin::ServeUserTask(argc, argv, code))
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
