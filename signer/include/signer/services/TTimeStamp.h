// A TSA reply read through the time-stamp library: unpacked, its status
// checked, its token taken; and the contents of a token.
#pragma once

#include "signer/services/TtiLib.h"

#include <cstdint>
#include <string>
#include <vector>

class TTimeStamp : public TtiLib {
public:
    // Cuts the reply to its TimeStampResp; on failure the error text is
    // "respcode:" and the library's response code.
    bool Unpack(std::vector<uint8_t>& reply, uint32_t flags);
    // Granted, with or without modifications; any other status fails with
    // -9 and "<status>:<name>, <bit>: <name>, <the reply's text>".
    bool CheckStatus(const std::vector<uint8_t>& reply);
    // The DER TimeStampToken replaces `token`.
    bool GetEncodedToken(const std::vector<uint8_t>& reply, std::vector<uint8_t>& token);
    bool GetTSTInfo(const std::vector<uint8_t>& token, TtiTstInfo& info);
    // The token's signature checked with the certificate it carries.
    bool VerifySignature(const std::vector<uint8_t>& token);
    // The DER certificate of the token's signer replaces `certificate`.
    bool GetTSACertificate(const std::vector<uint8_t>& token, std::vector<uint8_t>& certificate);

    int GetLastError() const { return lastError_; }
    std::string GetLastErrorText() const { return lastErrorText_; }
    void SetError(int result, const std::string& text) {
        lastError_ = result;
        lastErrorText_ = text;
    }

    static std::string StatusName(long status);
    static std::string FailureInfoName(long bit);
    // "YYYYMMDDhhmmss[.f[f[f]]]Z" as a UTC FILETIME: a one- or two-digit
    // fraction is scaled to milliseconds; 0 for a time that does not convert.
    static uint64_t ParseGeneralizedTime(const std::string& text);

private:
    // False with -1 stored for bytes the library's 32-bit lengths cannot carry.
    bool FitsLength(const std::vector<uint8_t>& bytes);

    int lastError_ = 0;
    std::string lastErrorText_;
};
