/*
 * Loads the settings for the signed CA-certificate lists: the names and public keys of the two
 * signers and the path of the signing key file. The base Load comes first, since the long keys are
 * then read directly from the file GetIniPath() names.
 */
#include "core/ConfigCACertificates.h"

#include "platform/Folders.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr const char* kSection = "CACertificates";

// Base64 keys are longer than a profile string buffer: read them whole.
std::string LongValue(const std::string& iniPath, const char* key)
{
    IniFile ini;
    // A file that cannot be loaded gives the same empty string as an absent key, so callers cannot
    // tell the two apart.
    if (!ini.LoadFile(iniPath))
        return std::string();
    return ini.GetLongString(kSection, key, "");
}

} // namespace

void ConfigCACertificates::Load(ModuleHandle module)
{
    ConfigBase::Load(module);
    m_authorityName = ReadString(kSection, "AuthoritySignerName", "CA QEL 2019");
    m_userName = ReadString(kSection, "UserSignerName", "CACertStorage");
    m_keyFile = ReadString(kSection, "UserSigningKeyFile", qelwin::ProductDataFolder("Qel Tarnel") + "/CACertStorage.key");
    m_authorityKey = LongValue(GetIniPath(), "AuthorityPublicKey");
    m_userKey = LongValue(GetIniPath(), "UserPublicKey");
}

} // namespace Core
} // namespace Tarnel
