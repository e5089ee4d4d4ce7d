// The algorithm texts of cipher sessions ("AES/CBC/PKCS5PADDING" and its
// kin) and the client signing library's cipher numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QelPennonExt {

struct CipherAlgorithm {
    int32_t mode = 0;      // 1 ECB, 2 CBC
    int32_t noPadding = 1; // 0 with "PKCS5PADDING"
};

// "AES", then "ECB" or "CBC", then optionally "PKCS5PADDING", separated by
// "/" (empty pieces skipped, pieces after the third ignored), in exactly
// these cases; false for anything else.
bool ParseCipherAlgorithm(const std::string& text, CipherAlgorithm& algorithm);

// 2, 3 or 4 for AES with 128, 192 or 256 bits; 0 otherwise.
int32_t CipherNumber(const std::string& cipherName, long long bits);

} // namespace QelPennonExt
