#pragma once

// CryptStringToBinaryA of the stand-in: base64 with or without the PEM
// armour ("-----BEGIN ...-----" up to "-----END ...-----"). Line breaks,
// spaces and tabs between the characters are allowed; anything else outside
// the alphabet, a missing armour where one is asked for, or a length that is
// not a whole number of groups fails with ERROR_INVALID_DATA. The usual size
// query: null output gives the size; a short buffer ERROR_MORE_DATA.

#include "platform/CryptoApiTypes.h"

namespace qelwin {

constexpr DWORD CRYPT_STRING_BASE64HEADER = 0x0;
constexpr DWORD CRYPT_STRING_BASE64 = 0x1;
// With the armour when the text has one, else plain base64.
constexpr DWORD CRYPT_STRING_BASE64_ANY = 0x6;

// `length` 0 means a NUL-terminated text. `skip` receives the characters
// before the armour, `usedFlags` the format found.
BOOL CryptStringToBinaryA(LPCSTR text, DWORD length, DWORD flags, BYTE* binary, DWORD* binaryLength, DWORD* skip,
                          DWORD* usedFlags);

} // namespace qelwin
