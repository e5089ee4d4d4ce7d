// Any bytes as a signed file: reading never fails other than with a code,
// and without a configured signer nothing verifies.
#include "maintenance/SignedFile.h"

#include <platform/WinError.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No machine settings: a ProgramData folder that does not exist.
    static const int noSettings = ::setenv("QEL_PROGRAMDATA", "/nonexistent/qel-signedfile-fuzz", 1);
    (void)noSettings;
    const int fd = ::memfd_create("signed", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const std::wstring path = L"/proc/self/fd/" + std::to_wstring(fd);
    QelMaintenance::SignedFile file;
    if (file.LoadFile(path.c_str()) == 0) {
        if (size < 71 || file.GetPayloadLength() > size - 71)
            __builtin_trap();
        if (file.VerifySignature() != static_cast<uint32_t>(qelwin::NTE_BAD_KEY))
            __builtin_trap();
    }
    ::close(fd);
    return 0;
}
