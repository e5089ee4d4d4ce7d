// Fuzz target of the Tarnel.ini reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/IniFile.h"

// The same input goes through Parse and ParseProfileInt. The explicit size keeps zero bytes inside
// the string, where a plain char pointer would end at the first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tarnel::Core::IniFile ini;
    ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
    (void)ini.GetInt("Core", "ConnectTimeout", 15000);
    (void)ini.GetString("Global", "LogFile", "");
    (void)Tarnel::Core::IniFile::ParseProfileInt(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
