// What content transfers read of a reply, and the base64 that moves
// content between binary bodies and base64 content records.
#pragma once

#include "qelhttp/HttpResponse.h"

#include <cstddef>
#include <string>
#include <vector>

namespace QelHttp {

// The upper-cased transfer encoding contains "BASE64".
bool IsBase64Transfer(const HttpResponse& reply);
// The Content-Disposition parameters "NAME", "FILENAME" and "FILENAME*"
// (the last as received, not decoded); empty when absent.
std::wstring DispositionName(const HttpResponse& reply);
std::wstring DispositionFileName(const HttpResponse& reply);
std::wstring DispositionFileNameStar(const HttpResponse& reply);

// Appends the bytes of base64 text in any form (armour lines and white
// space allowed) to `out`, decoded in place; their number. Null text:
// HttpException 102 "in = NULL"; text that is not base64: 125.
size_t Base64DecodeHttp(const char* text, std::vector<unsigned char>& out);
size_t Base64DecodeHttp(const char* text, size_t length, std::vector<unsigned char>& out);
// Appends standard base64 without line breaks to `out`; its length. Null
// bytes: 102 "in = NULL"; no bytes: 102 "len = 0"; failure: 124.
size_t Base64EncodeHttp(const unsigned char* bytes, size_t count, std::string& out);

} // namespace QelHttp
