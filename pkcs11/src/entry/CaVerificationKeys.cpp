/*
 * Reads the verification keys from the ini file whose path the module's configuration holds. With
 * no path or an unreadable file, the result keeps its empty keys and its signer names.
 */
#include "entry/CaVerificationKeys.h"

#include "platform/IniFile.h"
#include "core/SignedPackages.h"
#include "pkcs11/ConfigPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

CaVerificationKeys CaVerificationKeys::Load()
{
    static const char* const section = "Pkcs11";
    CaVerificationKeys keys;
    Core::IniFile ini;
    const std::string& path = GetConfigPkcs11().GetIniPath();
    if (path.empty() || !ini.LoadFile(path))
        return keys;
    keys.cmfKeyPem = Core::PublicKeyPemFromBase64(ini.GetLongString(section, "QelCmfVerificationKey", ""));
    // The index must match the name order in the header: 0 is "klic CA Qox", 1 "klic CA Qel 2019".
    keys.signers[0].keyId = ini.GetString(section, "QelSig1QoxKeyId", "");
    keys.signers[0].keyPem = Core::PublicKeyPemFromBase64(ini.GetLongString(section, "QelSig1QoxKey", ""));
    keys.signers[1].keyId = ini.GetString(section, "QelSig1Qel2019KeyId", "");
    keys.signers[1].keyPem = Core::PublicKeyPemFromBase64(ini.GetLongString(section, "QelSig1Qel2019Key", ""));
    return keys;
}

} // namespace Pkcs11
} // namespace Tarnel
