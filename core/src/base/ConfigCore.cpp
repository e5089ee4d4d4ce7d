/*
 * Reads the "Core" section into the members of one shared object, replacing absent entries with
 * the defaults given here. Values are stored as read, except the transport code, which is checked
 * first. GetConfigCore hands out the object; until Load has run on it, these settings have not
 * been read.
 */
#include "core/ConfigCore.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr const char* kSection = "Core";

} // namespace

bool ConfigCore::IsValidTransportCode(const std::string& code)
{
    // With the length fixed first, the loop needs to check just the characters; an empty string
    // already fails here.
    if (code.size() != 8)
        return false;
    for (char c : code)
        if (c < '0' || c > '9')
            return false;
    return true;
}

void ConfigCore::Load(ModuleHandle module)
{
    ConfigBase::Load(module);

    m_connectTimeout = ReadInt(kSection, "ConnectTimeout", 15000);
    m_speEnable = ReadBool(kSection, "SpeEnable", true);
    m_cacheTimeout = ReadInt(kSection, "CacheTimeout", 60000);
    m_operatorReader = ReadString(kSection, "OperatorReader", "ORGA - MCT");
    m_idBridgeCT710 = ReadBool(kSection, "IDBridgeCT710", true);
    m_gemaltoUsbT0 = ReadBool(kSection, "GEMALTO_USB_T0", true);
    m_proprietaryAuthApduEnabled = ReadBool(kSection, "ProprietaryAuthAPDUEnabled", true);
    m_proprietaryApduTimeoutMs = ReadInt(kSection, "ProprietaryApduTimeoutMs", 60000);
    m_proprietaryApduSleepTimeoutMs = ReadInt(kSection, "ProprietaryApduSleepTimeoutMs", 1000);
    m_minPinLength = static_cast<uint32_t>(ReadInt(kSection, "MinPinLength", 4));

    // A value that is not 8 digits could never match a fresh card; keep the
    // designed code then.
    const std::string code = ReadString(kSection, "TransportCode", kDefaultTransportCode);
    // For example, "1234567" has seven characters and "1234567A" a letter, so both give way to the
    // default, while "00000000" is accepted.
    m_transportCode = IsValidTransportCode(code) ? code : std::string(kDefaultTransportCode);
}

ConfigCore& GetConfigCore()
{
    static ConfigCore instance;
    return instance;
}

} // namespace Core
} // namespace Tarnel
