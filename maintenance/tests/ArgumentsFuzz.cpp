// Command lines as UTF-8 bytes: the parse never fails, and every map that
// ToCommandLine accepts parses back to itself.
#include "maintenance/Arguments.h"
#include "maintenance/IMException.h"

#include <platform/TextConv.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring line = qelwin::Utf8ToWideLossy(std::string(reinterpret_cast<const char*>(data), size));
    QelMaintenance::Arguments args;
    args.Parse(line.c_str());
    std::wstring rebuilt;
    try {
        rebuilt = args.ToCommandLine();
    } catch (const QelMaintenance::IMException&) {
        return 0;
    }
    QelMaintenance::Arguments back;
    back.Parse(rebuilt.c_str());
    if (back.GetAll() != args.GetAll())
        std::abort();
    return 0;
}
