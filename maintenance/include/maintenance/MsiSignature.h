// The check of an installer package's signature: the signer must be the
// deployment's authorised one (common name and country of the machine
// settings) and its chain must end in a trusted root without any error.
#pragma once

#include <platform/CryptoApiCertContext.h>

#include <cstdint>
#include <string>

namespace QelMaintenance {

// True only when the signer matches and the chain is valid; false also
// when no signer is configured.
bool VerifyMsiAuthenticodeSignature(const std::wstring& package);
// The same for the package named `package` and its signature as they are
// open (-1: no signature file).
bool VerifyMsiAuthenticodeSignature(const std::wstring& package, int packageFd, int signatureFd);
// The first subject attribute of that OID ("2.5.4.3"); empty when none.
std::wstring GetCertNameAttribute(qelwin::PCCERT_CONTEXT certificate, const char* oid);
// Each character as lower-case hexadecimal, at least two digits.
std::wstring HexDump(const std::wstring& text);
// The text of a chain's error or information status when it is exactly
// one known value; nothing otherwise.
void LogChainErrorStatus(uint32_t status);
void LogChainInfoStatus(uint32_t status);

} // namespace QelMaintenance
