// The algorithms that the tokens of a module's slots offer, from one of
// the mechanism tables.
#pragma once

#include "pki2/AlgInfo.h"

#include <common/QelContainers.h>

#include <vector>

namespace QelCertMgrc {
class Reader;
}

namespace QelPKI2Lib {

// One record per mechanism of a slot with a token that has a table row,
// slot by slot, in the token's order: neither sorted nor without repeats.
// A slot that fails is logged and skipped; what it gave before stays.
std::vector<AlgInfo> GetSupportedAlgs(const qelstd::QelVector<QelCertMgrc::Reader*>& readers,
                                      const std::vector<Pkcs11MechanismRow>& table, int algType);

// The library hashes itself and signs the DigestInfo with CKM_RSA_PKCS: a
// token that signs with it signs every RSA hash-and-sign algorithm the
// library hashes for, with its key sizes, whether or not the token offers
// the combined mechanisms too.
void AddSignaturesOverRawRsa(std::vector<AlgInfo>& algorithms);

} // namespace QelPKI2Lib
