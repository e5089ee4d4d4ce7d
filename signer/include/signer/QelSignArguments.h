// The byte arguments of the C interface that are DER or text: a
// certificate, an issuer certificate, and the serial field of a signer
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QelSignArguments {

// At least 3 bytes beginning with a SEQUENCE of a two-byte length.
bool IsDer(const uint8_t* data, size_t length);
// A certificate for the engine as text: DER as base64 with LF line ends,
// anything else the bytes as they are, up to a zero byte. 0, or 4 when the
// encoding fails.
uint32_t CertificateText(const uint8_t* data, size_t length, std::string& text);
// An optional issuer certificate as bytes: none for a null pointer or a
// length of 0 or less, DER as it is, else decoded from base64 or PEM. 0,
// or 5 when nothing decodes.
uint32_t IssuerCertificate(const uint8_t* data, int32_t length, std::vector<uint8_t>& der);
// The last eight hexadecimal digits of a serial text (back to its start or
// an "x") as a number.
int32_t SerialField(const std::string& hex);

} // namespace QelSignArguments
