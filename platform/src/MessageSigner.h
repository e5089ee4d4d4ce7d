// A further signer and a further certificate of a decoded signed message
// (CryptMsgControl), over OpenSSL's CMS: the DER message is read, changed
// and encoded anew.
#pragma once

#include <openssl/x509.h>

#include <vector>

#include "platform/CryptoApiMsg.h"

namespace qelwin {

// An OpenSSL attribute of a CryptoAPI one whose values are universal DER
// elements; null when they are not.
X509_ATTRIBUTE* X509AttributeOf(const CRYPT_ATTRIBUTE& attribute);

BOOL AddMessageSigner(std::vector<uint8_t>& der, const std::vector<uint8_t>* detachedContent,
                      const CMSG_SIGNER_ENCODE_INFO& signer);
BOOL AddMessageCertificate(std::vector<uint8_t>& der, const CRYPTOAPI_BLOB& certificate);

} // namespace qelwin
