/*
 * Holds the shared lower layer of the library's calls: handing out sized results, filling and
 * measuring fixed text fields, and decoding replies and tokens. The decoders return owning
 * pointers, null on failure, and leave OpenSSL's error queue for the caller to read or clear.
 */
#include "TtiBuffers.h"

#include "tti/Tti.h"

#include <openssl/err.h>

#include <cstring>

namespace QelTti {

int PutBytes(const unsigned char* data, size_t count, unsigned char* out, uint32_t* size)
{
    if (size == nullptr)
        return TTI_INVALID_PARAMETER;
    if (count > UINT32_MAX)
        return TTI_INTERNAL_BUFFER_ERROR;
    // The capacity must be read before the needed count overwrites it: 300 bytes for a buffer of
    // 100 leave 300 in *size and answer TTI_BUFFER_TOO_SMALL.
    const uint32_t available = *size;
    *size = static_cast<uint32_t>(count);
    if (out == nullptr)
        return TTI_OK;
    if (available < count)
        return TTI_BUFFER_TOO_SMALL;
    if (count != 0)
        std::memcpy(out, data, count);
    return TTI_OK;
}

void PutText(char* field, size_t capacity, const std::string& text)
{
    std::memset(field, 0, capacity);
    // One byte stays free for the terminator. With capacity 4, "abé" takes 4 bytes, so the length
    // starts at 3, backs off the second byte of é to 2, and "ab" is stored.
    size_t length = text.size() < capacity ? text.size() : capacity - 1;
    if (length < text.size()) {
        // Back over continuation bytes to the start of the cut sequence.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, text.data(), length);
}

long FieldTextLength(const char* field, size_t capacity)
{
    const void* end = std::memchr(field, 0, capacity);
    return end ? static_cast<const char*>(end) - field : -1;
}

RespPtr DecodeReply(const unsigned char* reply, uint32_t length, long* consumed)
{
    if (reply == nullptr || length == 0)
        return nullptr;
    const unsigned char* p = reply;
    RespPtr resp(d2i_QEL_TS_RESP(nullptr, &p, static_cast<long>(length)));
    // d2i has moved p past the structure, so the difference is its encoded length; bytes after it
    // are accepted here.
    if (resp && consumed)
        *consumed = p - reply;
    return resp;
}

CmsPtr DecodeToken(const unsigned char* token, uint32_t length)
{
    if (token == nullptr || length == 0)
        return nullptr;
    const unsigned char* p = token;
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(length)));
    // Bytes left over after the structure make the whole input invalid, unlike in DecodeReply.
    if (cms && p != token + length)
        cms.reset();
    return cms;
}

} // namespace QelTti
