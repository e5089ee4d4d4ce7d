// A COM server for the tests of its registration: DllRegisterServer adds a
// line to the file $QEL_TEST_COMSERVER_MARKER and fails (E_FAIL) when
// $QEL_TEST_COMSERVER_FAIL is set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer()
{
    const int32_t failed = static_cast<int32_t>(0x80004005);
    const char* marker = std::getenv("QEL_TEST_COMSERVER_MARKER");
    if (marker == nullptr)
        return failed;
    if (std::FILE* file = std::fopen(marker, "a")) {
        std::fputs("registered\n", file);
        std::fclose(file);
    }
    return std::getenv("QEL_TEST_COMSERVER_FAIL") != nullptr ? failed : 0;
}
