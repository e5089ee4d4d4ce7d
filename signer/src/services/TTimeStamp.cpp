/*
 * Wraps a C library for time-stamp replies and tokens in methods that return a bool and record the
 * details through SetError. A reply is unpacked, its status checked and its token taken out; the
 * token then yields its information, its signature check and the authority's certificate. Results
 * of unknown size go through one helper that asks for the size first. A separate parser turns the
 * token's time text into a Windows file time.
 */
#include "signer/services/TTimeStamp.h"

#include "platform/FileTime.h"
#include "platform/PkiStatusNames.h"

#include <cstdio>
#include <cstring>

namespace {

// A library call that writes bytes: asked for the size first, then given a
// buffer of that size.
template <typename Call> int ReadSized(std::vector<uint8_t>& out, Call call) {
    uint32_t size = 0;
    int result = call(nullptr, &size);
    // Depending on the function, the size query may end as a success or as "buffer too small";
    // both deliver the size.
    if (result == TTI_OK || result == TTI_BUFFER_TOO_SMALL) {
        out.assign(size, 0);
        result = call(out.data(), &size);
        if (result == TTI_OK && size > out.size())
            result = TTI_SIZE_MISMATCH; // the library wrote past what it asked for
        if (result == TTI_OK)
            out.resize(size);
    }
    return result;
}

} // namespace

// The library takes 32-bit lengths. A longer buffer is refused here, so the casts in the callers
// cannot cut its size.
bool TTimeStamp::FitsLength(const std::vector<uint8_t>& bytes) {
    if (bytes.size() <= UINT32_MAX)
        return true;
    SetError(TTI_INVALID_PARAMETER, std::string());
    return false;
}

// Works in place: the library rewrites the buffer and reports the new length, to which the reply
// is then shortened.
bool TTimeStamp::Unpack(std::vector<uint8_t>& reply, uint32_t flags) {
    if (!FitsLength(reply))
        return false;
    uint32_t length = static_cast<uint32_t>(reply.size());
    int32_t responseCode = 0;
    const int result = UnpackTSR(reply.data(), &length, &responseCode, flags);
    std::string text;
    if (result != TTI_OK)
        text = "respcode:" + std::to_string(responseCode);
    else if (length < reply.size())
        reply.resize(length);
    SetError(result, text);
    return result == TTI_OK;
}

bool TTimeStamp::CheckStatus(const std::vector<uint8_t>& reply) {
    if (!FitsLength(reply))
        return false;
    TtiStatusInfo status{};
    int result = GetTSR_Status(&status, reply.data(), static_cast<uint32_t>(reply.size()));
    std::string text;
    if (result != TTI_OK) {
        text.assign(reply.begin(), reply.end());
    } else if (status.status != 0 && status.status != 1) {
        result = TTI_BAD_STATUS;
        // The text is a fixed array that may be filled to its last byte, so the search for its end
        // is bounded.
        const std::string replyText(status.text, strnlen(status.text, sizeof status.text));
        text = std::to_string(status.status) + ":" + StatusName(status.status) + ", " +
               std::to_string(status.failureInfo) + ": " + FailureInfoName(status.failureInfo) + ", " + replyText;
    }
    SetError(result, text);
    return result == TTI_OK;
}

bool TTimeStamp::GetEncodedToken(const std::vector<uint8_t>& reply, std::vector<uint8_t>& token) {
    if (!FitsLength(reply))
        return false;
    const uint32_t length = static_cast<uint32_t>(reply.size());
    const int result = ReadSized(token, [&](unsigned char* out, uint32_t* size) {
        return GetTSR_EncodedToken(out, size, reply.data(), length);
    });
    SetError(result, std::string());
    return result == TTI_OK;
}

bool TTimeStamp::GetTSTInfo(const std::vector<uint8_t>& token, TtiTstInfo& info) {
    // Cleared before the length check, so the caller gets zeros and no leftovers if the token is
    // refused. The size has to be set before the library call.
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
    if (!FitsLength(token))
        return false;
    const int result = GetTST_TSTInfoEx(&info, token.data(), static_cast<uint32_t>(token.size()));
    SetError(result, std::string());
    return result == TTI_OK;
}

bool TTimeStamp::VerifySignature(const std::vector<uint8_t>& token) {
    if (!FitsLength(token))
        return false;
    const int result = VerifyTST_Signature(token.data(), static_cast<uint32_t>(token.size()), nullptr, 0);
    SetError(result, std::string());
    return result == TTI_OK;
}

bool TTimeStamp::GetTSACertificate(const std::vector<uint8_t>& token, std::vector<uint8_t>& certificate) {
    if (!FitsLength(token))
        return false;
    const uint32_t length = static_cast<uint32_t>(token.size());
    const int result = ReadSized(certificate, [&](unsigned char* out, uint32_t* size) {
        return GetTST_TSACert(out, size, token.data(), length);
    });
    SetError(result, std::string());
    return result == TTI_OK;
}

std::string TTimeStamp::StatusName(long status) { return qelwin::PkiStatusName(status); }

std::string TTimeStamp::FailureInfoName(long bit) { return qelwin::PkiFailureInfoName(bit); }

// Reads YYYYMMDDhhmmss with an optional fraction and returns 100-nanosecond units since 1601, or 0
// if the time cannot be converted.
uint64_t TTimeStamp::ParseGeneralizedTime(const std::string& text) {
    short fields[7] = {};
    std::sscanf(text.c_str(), "%4hd%2hd%2hd%2hd%2hd%2hd.%3hd", &fields[0], &fields[1], &fields[2], &fields[3],
                &fields[4], &fields[5], &fields[6]);
    int milliseconds = fields[6];
    // The fraction was read as a whole number, so the place of the Z tells its scale. In
    // "20240131120000.5Z" it is at index 16 and 5 becomes 500; in "20240131120000.25Z" it is at 17
    // and 25 becomes 250. Three digits already are milliseconds, and further ones are not read.
    if (text.size() > 17 && text[17] == 'Z')
        milliseconds *= 10;
    else if (text.size() > 16 && text[16] == 'Z')
        milliseconds *= 100;
    else if (text.size() > 14 && text[14] == 'Z')
        milliseconds = 0;
    for (int i = 0; i < 6; ++i) {
        // The scan accepts a minus sign, and a negative field would turn into a large number in
        // the unsigned casts below.
        if (fields[i] < 0)
            return 0;
    }
    if (milliseconds < 0 || milliseconds > 999)
        return 0;
    qelwin::SystemTime time{};
    time.year = static_cast<uint16_t>(fields[0]);
    time.month = static_cast<uint16_t>(fields[1]);
    time.day = static_cast<uint16_t>(fields[2]);
    time.hour = static_cast<uint16_t>(fields[3]);
    time.minute = static_cast<uint16_t>(fields[4]);
    time.second = static_cast<uint16_t>(fields[5]);
    time.milliseconds = static_cast<uint16_t>(milliseconds);
    uint64_t fileTime = 0;
    return qelwin::SystemTimeToFileTime(time, fileTime) ? fileTime : 0;
}
