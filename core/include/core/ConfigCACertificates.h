// The [CACertificates] settings of the CA-certificate store: who signs the
// two lists and where the store's own signing key lives. None of these are
// built in; a deployment supplies the keys.
#pragma once

#include <string>

#include "core/ConfigBase.h"

namespace Tarnel {
namespace Core {

class ConfigCACertificates : public ConfigBase {
public:
    void Load(ModuleHandle module) override;

    // "AuthoritySignerName" (default "CA QEL 2019") and "AuthorityPublicKey"
    // (base64 PKCS#1 RSAPublicKey DER, no default).
    const std::string& AuthoritySignerName() const { return m_authorityName; }
    const std::string& AuthorityPublicKey() const { return m_authorityKey; }
    // "UserSignerName" (default "CACertStorage") and "UserPublicKey".
    const std::string& UserSignerName() const { return m_userName; }
    const std::string& UserPublicKey() const { return m_userKey; }
    // "UserSigningKeyFile": base64 PKCS#1 RSAPrivateKey DER, readable by its
    // owner only (default "<ProgramData>/Qel Tarnel/CACertStorage.key").
    const std::string& UserSigningKeyFile() const { return m_keyFile; }

private:
    std::string m_authorityName;
    std::string m_authorityKey;
    std::string m_userName;
    std::string m_userKey;
    std::string m_keyFile;
};

} // namespace Core
} // namespace Tarnel
