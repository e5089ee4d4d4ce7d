// Finishes the one new signer of a partial CMS message over OpenSSL's public
// interface: the content digest, the signed attributes (content type,
// message digest and the chosen signing time) and the signature over their
// DER set. The other signers of the message are never touched.
#pragma once

#include "crypt2/CryptTypes.h"

#include <openssl/cms.h>

namespace QelCrypt2Lib {

// 1 on success, 0 on failure (OpenSSL's error queue tells why). `digest` is
// the content digest by the signer's algorithm; without signed attributes
// it is signed directly.
int FinalizeDigestSigner(CMS_ContentInfo* cms, CMS_SignerInfo* signer, const unsigned char* digest,
                         int digestLength, CryptTime signingTime, unsigned flags);

// The signing-time attribute value: UTCTime up to 2049, GeneralizedTime
// from 2050; 0 means now.
ASN1_TIME* MakeSigningTime(CryptTime signingTime);

} // namespace QelCrypt2Lib
