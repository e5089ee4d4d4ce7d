// How a provider key's signature is asked of a PKCS#11 token: the DigestInfo
// in front of a hash for PKCS#1 v1.5, and the RSA-PSS parameters of a hash.
#pragma once

#include <common/QelContainers.h>

#include <string>

namespace QelCertMgrc {
class MechanismParameterRsaPss;
}

namespace QelPKI2Lib {

// The hash (lower-case name: sha1, sha224, sha256, sha384, sha512, md4,
// md5) behind its DigestInfo prefix; 210 for any other name.
qelstd::QelArray<unsigned char> InsertDigestInfoToHashData(const std::string& hashName,
                                                           const qelstd::QelArray<unsigned char>& data);
// Hash mechanism and MGF1 of the hash; 102 for a padding other than 6, a
// null parameter or another name. The salt length is left to the caller.
void PrepareMechanismParametersRSAPSS(int padding, const std::string& hashName,
                                      QelCertMgrc::MechanismParameterRsaPss* parameter);

} // namespace QelPKI2Lib
