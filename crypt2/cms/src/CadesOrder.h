// Rewrites a SignedData's DER with each signer's unsigned attributes in a
// given order; kept apart from OpenSSL's CMS header, whose names the
// message's own ASN.1 items share.
#pragma once

#include "crypt2/CryptTypes.h"

#include <openssl/x509.h>

#include <vector>

namespace QelCrypt2Lib {

struct SignerAttributeOrder {
    ByteArray signature;                     // identifies the signer
    std::vector<X509_ATTRIBUTE*> attributes; // not owned, in order
};

// The message re-encoded with the message's own items; signers found by
// their signature value get the attributes of their entry. Empty when the
// DER does not decode or encode.
ByteArray EncodeInAttributeOrder(const ByteArray& der, const std::vector<SignerAttributeOrder>& order);

} // namespace QelCrypt2Lib
