// Time-stamp tokens of the test PKI's TSA, made with `openssl ts`.
#pragma once

#include <cstdint>
#include <string>

namespace Crypt2Test {

// The DER token over `data`; `digest` is an openssl digest name.
std::string MakeTimeStampToken(const std::string& data, const std::string& digest = "sha256");
// The same TSA's token over `data` with the generation time `genTime`
// (seconds since 1970), made in process with OpenSSL's responder.
std::string MakeTimeStampTokenAt(const std::string& data, int64_t genTime, const std::string& digest = "sha256");

} // namespace Crypt2Test
