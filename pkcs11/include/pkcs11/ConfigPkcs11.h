// The [Pkcs11] section of Tarnel.ini.
#pragma once

#include "core/ConfigBase.h"

#define QEL_PKCS11_EXPORT __attribute__((visibility("default")))

namespace Tarnel {
namespace Core {
// Which kind of signing key a key-pair generation makes when the template
// does not say: 0 ask the user, 2 application signature, 6 qualified eSign.
using SignatureKeyType = int;
} // namespace Core

namespace Pkcs11 {

class QEL_PKCS11_EXPORT ConfigPkcs11 : public Core::ConfigBase {
public:
    ConfigPkcs11() = default;
    ConfigPkcs11(const ConfigPkcs11&) = default;
    ConfigPkcs11(ConfigPkcs11&&) = default;
    ConfigPkcs11& operator=(const ConfigPkcs11&) = default;
    ConfigPkcs11& operator=(ConfigPkcs11&&) = default;
    ~ConfigPkcs11() override;

    void Load(Core::ModuleHandle module) override;

    int GetLogLevelPkcs11() const;
    int GetLogLevelCore() const;
    bool GetEzqMode() const;
    bool GetProtectAuthPath() const;
    Core::SignatureKeyType GetSignatureKeyType() const;
    bool GetEsignErrorDialog() const;
    bool GetEnableEsignPinCache() const;

private:
    int m_logLevelPkcs11 = 0;
    int m_logLevelCore = 0;
    bool m_ezqMode = false;
    bool m_protectAuthPath = true;
    Core::SignatureKeyType m_signatureKeyType = 0;
    bool m_esignErrorDialog = true;
    bool m_enableEsignPinCache = false;
};

// The module's single instance.
QEL_PKCS11_EXPORT ConfigPkcs11& GetConfigPkcs11();

} // namespace Pkcs11
} // namespace Tarnel
