// The DER of the parts of one signer and of its SignedData, each encoded
// anew from the decoded message: what archive time stamps are computed
// over. Kept apart from OpenSSL's CMS header, whose names the message's own
// ASN.1 items share.
#pragma once

#include "crypt2/CryptTypes.h"

namespace QelCrypt2Lib {

struct SignerDerParts {
    ByteArray encapContentInfo;   // EncapsulatedContentInfo
    ByteArray contentType;        // eContentType (OBJECT IDENTIFIER)
    bool detached = true;         // no eContent
    ByteArray content;            // eContent octets
    ByteArray certificates;       // [0] IMPLICIT SET OF; empty when absent
    ByteArray crls;               // [1] IMPLICIT SET OF; empty when absent
    ByteArray version;            // the signer's INTEGER
    ByteArray sid;
    ByteArray digestAlgorithm;
    ByteArray signedAttrs;        // [0] IMPLICIT SET OF; empty when absent
    ByteArray signatureAlgorithm;
    ByteArray signature;          // OCTET STRING
};

// The parts of the signer of the message `der` whose signature value is
// `signature`; false when the message does not decode, has no such signer
// or a part cannot be encoded.
bool ReadSignerDerParts(const ByteArray& der, const ByteArray& signature, SignerDerParts& out);

} // namespace QelCrypt2Lib
