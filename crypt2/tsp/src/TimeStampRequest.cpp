/*
 * Collects the fields of a time-stamp request and turns them into DER. A caller sets the hash
 * number and the imprint, may call GenerateNonce, and then encodes; the same object is later given
 * to TimeStampToken::Verify, so its fields must not change in between.
 */
#include "tsp/TimeStampRequest.h"

#include "tsp/TspException.h"

#include <common/QelTsRequest.h>

#include <openssl/rand.h>

#include <cstring>

namespace QelTsp2Lib {

TimeStampRequest::TimeStampRequest()
{
    Reset();
}

void TimeStampRequest::Reset()
{
    HashAlg = 0;
    MessageImprint.clear();
    std::memset(Nonce, 0, sizeof Nonce);
    NonceLength = 0;
    PolicyId.clear();
    CertReq = true;
}

void TimeStampRequest::GenerateNonce()
{
    for (int draw = 0; draw < kNonceDraws; ++draw) {
        if (RAND_bytes(Nonce, 8) == 1) {
            // The token's nonce is read back as a number without leading zero bytes. A nonce 00 12
            // and six more bytes would return with length 7 instead of 8, and Verify would refuse
            // it with 109.
            if (Nonce[0] == 0)
                Nonce[0] = 1;
            NonceLength = 8;
            return;
        }
    }
    ThrowTspException(113, L"RAND_bytes");
}

std::vector<unsigned char> TimeStampRequest::Encode() const
{
    if (MessageImprint.empty() || HashAlg == 0)
        ThrowTspException(102);
    const std::string name = TspHash::GetName(HashAlg);
    BIGNUM* nonce = nullptr;
    // With length 0 the pointer stays null and the request carries no nonce.
    if (NonceLength != 0) {
        nonce = BN_bin2bn(Nonce, static_cast<int>(NonceLength), nullptr);
        if (!nonce)
            ThrowTspException(113);
    }
    TS_REQ* request = QEL_TS_CreateRequestFromHash(MessageImprint.data(), static_cast<int>(MessageImprint.size()),
                                                   name.c_str(), PolicyId.empty() ? nullptr : PolicyId.c_str(),
                                                   nonce, CertReq ? 1 : 0);
    BN_free(nonce);
    if (!request)
        ThrowTspException(113);
    const int length = i2d_TS_REQ(request, nullptr);
    std::vector<unsigned char> der(length > 0 ? static_cast<size_t>(length) : 0);
    // i2d moves the pointer it is given, so it gets a copy and the vector's start stays intact.
    unsigned char* p = der.data();
    const int written = length > 0 ? i2d_TS_REQ(request, &p) : -1;
    TS_REQ_free(request);
    if (written != length || length <= 0)
        ThrowTspException(113);
    return der;
}

} // namespace QelTsp2Lib
