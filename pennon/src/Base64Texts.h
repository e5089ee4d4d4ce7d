// Binary data crossing the interface as Base64 text: decoding a host's text
// and handing out bytes as one line of Base64.
#pragma once

#include <crypt2/CryptTypes.h>

#include <cstdint>

namespace QelPennon {

// The decoded bytes of the text (CryptException on bad text).
QelCrypt2Lib::ByteArray DecodeBase64(const char* text);
// The bytes as one line of Base64 into *out; no bytes give a null output.
int32_t CopyBase64Out(const QelCrypt2Lib::ByteArray& bytes, char** out);

} // namespace QelPennon
