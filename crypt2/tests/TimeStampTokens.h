// Time-stamp tokens of the test PKI's TSA, made with `openssl ts`.
#pragma once

#include <string>

namespace Crypt2Test {

// The DER token over `data`; `digest` is an openssl digest name.
std::string MakeTimeStampToken(const std::string& data, const std::string& digest = "sha256");

} // namespace Crypt2Test
