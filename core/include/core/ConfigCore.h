// The [Core] section of Tarnel.ini: card connection, PIN pad, reader
// recognition and PIN length settings.
#pragma once

#include <cstdint>
#include <string>

#include "core/ConfigBase.h"

namespace Tarnel {
namespace Core {

class ConfigCore : public ConfigBase {
public:
    static constexpr const char* kDefaultTransportCode = "70590362";

    void Load(ModuleHandle module) override;

    int GetConnectTimeout() const { return m_connectTimeout; }
    bool GetSpeEnable() const { return m_speEnable; }
    int GetCacheTimeout() const { return m_cacheTimeout; }
    const char* GetOperatorReader() const { return m_operatorReader.c_str(); }
    bool GetIDBridgeCT710() const { return m_idBridgeCT710; }
    bool GetGemaltoUsbT0() const { return m_gemaltoUsbT0; }
    bool GetProprietaryAuthAPDUEnabled() const { return m_proprietaryAuthApduEnabled; }
    int GetProprietaryApduTimeoutMs() const { return m_proprietaryApduTimeoutMs; }
    int GetProprietaryApduSleepTimeoutMs() const { return m_proprietaryApduSleepTimeoutMs; }
    unsigned int GetMinPinLength() const { return m_minPinLength; }
    // The 8 ASCII digits that every reference of a fresh card carries
    // ([Core] "TransportCode"); empty before Load.
    const char* GetTransportCode() const { return m_transportCode.c_str(); }

    // True for exactly 8 ASCII digits.
    static bool IsValidTransportCode(const std::string& code);

private:
    int32_t m_connectTimeout = 0;
    bool m_speEnable = false;
    int32_t m_cacheTimeout = 0;
    std::string m_operatorReader;
    bool m_idBridgeCT710 = false;
    bool m_gemaltoUsbT0 = false;
    bool m_proprietaryAuthApduEnabled = false;
    int32_t m_proprietaryApduTimeoutMs = 0;
    int32_t m_proprietaryApduSleepTimeoutMs = 0;
    uint32_t m_minPinLength = 0;
    std::string m_transportCode;
};

// The process-wide [Core] settings.
ConfigCore& GetConfigCore();

} // namespace Core
} // namespace Tarnel
