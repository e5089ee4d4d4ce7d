// Helpers of the time-stamp library's calls: sized outputs, text fields and
// the decoding of replies and tokens.
#pragma once

#include <common/QelTsResp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace QelTti {

struct RespFree {
    void operator()(QEL_TS_RESP* p) const { QEL_TS_RESP_free(p); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
using RespPtr = std::unique_ptr<QEL_TS_RESP, RespFree>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

// The size protocol of the library's outputs: `size` receives the count;
// without `out` only the size is reported (TTI_OK), with a smaller buffer
// TTI_BUFFER_TOO_SMALL, else the bytes are copied.
int PutBytes(const unsigned char* data, size_t count, unsigned char* out, uint32_t* size);

// `text` into a zero-terminated field of `capacity` bytes, cut before a
// UTF-8 sequence that would not fit whole.
void PutText(char* field, size_t capacity, const std::string& text);

// The length of a zero-terminated text within its field, or -1 when the
// field holds no terminator.
long FieldTextLength(const char* field, size_t capacity);

// One TimeStampResp at the start of the bytes; `consumed` receives its
// length. Null when the bytes hold none.
RespPtr DecodeReply(const unsigned char* reply, uint32_t length, long* consumed = nullptr);

// A token (CMS ContentInfo) taking all of the bytes, or null.
CmsPtr DecodeToken(const unsigned char* token, uint32_t length);

// The DER of a structure through its i2d function; empty on failure.
template <typename T, typename Encode> std::string Der(const T* value, Encode encode)
{
    const int length = value ? encode(value, nullptr) : 0;
    if (length <= 0)
        return {};
    std::string der(static_cast<size_t>(length), '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(&der[0]);
    if (encode(value, &p) != length)
        return {};
    return der;
}

} // namespace QelTti
