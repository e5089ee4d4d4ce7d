/*
 * Reads the [Pkcs11] settings of the module once and keeps them for getters that only return the
 * stored values. Load runs the base class first, then reads each key with its own default; until
 * it has run, the getters have nothing read from the file to return.
 */
#include "pkcs11/ConfigPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {
constexpr const char* kSection = "Pkcs11";
}

ConfigPkcs11::~ConfigPkcs11() = default;

void ConfigPkcs11::Load(Core::ModuleHandle module)
{
    ConfigBase::Load(module);
    m_logLevelPkcs11 = ReadInt(kSection, "LogLevelPkcs11", 0);
    m_logLevelCore = ReadInt(kSection, "LogLevelCore", 0);
    m_ezqMode = ReadInt(kSection, "EzqMode", 0) == 1;
    m_protectAuthPath = ReadInt(kSection, "ProtectAuthPath", 1) == 1;
    const int keyType = ReadInt(kSection, "SignatureKeyType", 0);
    // Only 0, 2 and 6 are kept; a configured 3 falls back to 0.
    m_signatureKeyType = keyType == 0 || keyType == 2 || keyType == 6 ? keyType : 0;
    m_esignErrorDialog = ReadInt(kSection, "EsignErrorDialog", 1) == 1;
    // Here any nonzero number switches on, while the flags above need exactly 1.
    m_enableEsignPinCache = ReadInt(kSection, "EnableEsignPinCache", 0) != 0;
}

int ConfigPkcs11::GetLogLevelPkcs11() const
{
    return m_logLevelPkcs11;
}

int ConfigPkcs11::GetLogLevelCore() const
{
    return m_logLevelCore;
}

bool ConfigPkcs11::GetEzqMode() const
{
    return m_ezqMode;
}

bool ConfigPkcs11::GetProtectAuthPath() const
{
    return m_protectAuthPath;
}

Core::SignatureKeyType ConfigPkcs11::GetSignatureKeyType() const
{
    return m_signatureKeyType;
}

bool ConfigPkcs11::GetEsignErrorDialog() const
{
    return m_esignErrorDialog;
}

bool ConfigPkcs11::GetEnableEsignPinCache() const
{
    return m_enableEsignPinCache;
}

ConfigPkcs11& GetConfigPkcs11()
{
    static ConfigPkcs11 config;
    return config;
}

} // namespace Pkcs11
} // namespace Tarnel
