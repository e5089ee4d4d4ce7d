/*
 * Fills a fixed-size request structure field by field and encodes it into a byte vector through
 * EncodeTSQ_Ex. The setters check sizes before they copy. One refused value marks the whole
 * object, so Encode fails from then on, even if a later setter succeeds.
 */
#include "signer/services/TTimeStampQuery.h"

#include <cstring>

TTimeStampQuery::TTimeStampQuery() {
    request_.size = sizeof request_;
    request_.certReq = 1;
}

bool TTimeStampQuery::Refuse() {
    refused_ = true;
    lastError_ = TTI_INVALID_PARAMETER;
    return false;
}

bool TTimeStampQuery::SetPolicy(const std::string& policy) {
    // Equality is refused too, because the zeroed array must keep one byte for the terminator.
    if (policy.size() >= sizeof request_.policy)
        return Refuse();
    std::memset(request_.policy, 0, sizeof request_.policy);
    std::memcpy(request_.policy, policy.data(), policy.size());
    return true;
}

bool TTimeStampQuery::SetMessageImprint(const std::vector<uint8_t>& hash, const std::string& hashAlgorithm) {
    // The hash may fill its array completely, since hashLength carries its length; the algorithm
    // name must leave room for a terminator.
    if (hashAlgorithm.size() >= sizeof request_.hashAlgorithm || hash.size() > sizeof request_.hash)
        return Refuse();
    std::memset(request_.hashAlgorithm, 0, sizeof request_.hashAlgorithm);
    std::memcpy(request_.hashAlgorithm, hashAlgorithm.data(), hashAlgorithm.size());
    std::memset(request_.hash, 0, sizeof request_.hash);
    if (!hash.empty())
        std::memcpy(request_.hash, hash.data(), hash.size());
    request_.hashLength = static_cast<uint32_t>(hash.size());
    return true;
}

bool TTimeStampQuery::Encode(std::vector<uint8_t>& out) {
    if (refused_)
        return false;
    uint32_t size = 0;
    // Called without a buffer to learn the size, then again to fill a buffer of that size.
    int result = EncodeTSQ_Ex(&request_, nullptr, &size, flags_);
    if (result == TTI_OK || result == TTI_BUFFER_TOO_SMALL) {
        out.assign(size, 0);
        result = EncodeTSQ_Ex(&request_, out.data(), &size, flags_);
        if (result == TTI_OK && size > out.size())
            result = TTI_SIZE_MISMATCH; // the library wrote past what it asked for
        if (result == TTI_OK)
            out.resize(size);
    }
    lastError_ = result;
    return result == TTI_OK;
}
