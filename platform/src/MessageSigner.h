// A further signer and a further certificate of a decoded signed message
// (CryptMsgControl), over OpenSSL's CMS: the DER message is read, changed
// and encoded anew.
#pragma once

#include <openssl/x509.h>

#include <string>
#include <vector>

#include "platform/CryptoApiMsg.h"

namespace qelwin {

// An OpenSSL attribute of a CryptoAPI one whose values are universal DER
// elements; null when they are not.
X509_ATTRIBUTE* X509AttributeOf(const CRYPT_ATTRIBUTE& attribute);

BOOL AddMessageSigner(std::vector<uint8_t>& der, const std::vector<uint8_t>* detachedContent,
                      const CMSG_SIGNER_ENCODE_INFO& signer);
// A signed message being encoded: its one signer, certificates, stream and
// the content so far.
struct EncodeState {
    bool detached = false;
    std::vector<uint8_t> issuer;
    std::vector<uint8_t> serial;
    HCRYPTPROV provider = 0;
    DWORD keySpec = 0;
    std::string hashOid;
    std::vector<std::vector<uint8_t>> certificates;
    CMSG_STREAM_INFO stream{};
    std::vector<uint8_t> content;
    bool done = false;
};
// False (E_INVALIDARG) for what CryptMsgOpenToEncode does not offer.
bool StartEncoding(EncodeState& state, DWORD flags, const CMSG_SIGNED_ENCODE_INFO& info,
                   const CMSG_STREAM_INFO& stream);
BOOL UpdateEncoding(EncodeState& state, const BYTE* data, DWORD length, BOOL final);

BOOL AddMessageCertificate(std::vector<uint8_t>& der, const CRYPTOAPI_BLOB& certificate);

} // namespace qelwin
