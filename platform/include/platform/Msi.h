// Windows Installer's package signature check in our platform layer: a
// package is signed by a detached DER CMS SignedData "<package>.p7s" over
// the package's bytes (openssl cms -sign -binary -outform DER), checked
// with the CryptoAPI stand-in's message verification. The chain of the
// signer is not looked at here: the caller builds it (CryptoApiChain.h).
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"
#include "platform/WinTypes.h"

namespace qelwin {

constexpr DWORD MSI_INVALID_HASH_IS_FATAL = 0x1;
// The largest signature file read: a signature and its certificates take a
// few KiB.
constexpr uint64_t kMsiSignatureLimit = 1u << 20;
constexpr int32_t TRUST_E_NOSIGNATURE = static_cast<int32_t>(0x800B0100);
constexpr int32_t TRUST_E_BAD_DIGEST = static_cast<int32_t>(0x80096010);

// S_OK and the signer's certificate (the caller frees it). The package
// cannot be read: the HRESULT of its errno; no signature file, one larger
// than kMsiSignatureLimit, or one that
// is no signed message with a signer certificate: TRUST_E_NOSIGNATURE; the
// signature does not match the package's bytes: TRUST_E_BAD_DIGEST, always
// fatal here (no certificate, as with MSI_INVALID_HASH_IS_FATAL). The hash
// out-parameters are not offered (E_INVALIDARG when asked for).
HRESULT MsiGetFileSignatureInformationW(const WCHAR* package, DWORD flags, PCCERT_CONTEXT* certificate, BYTE* hash,
                                        DWORD* hashLength);
// The same for a package and its signature file that are open already
// (read from where they stand, the package to its end); -1 for a missing
// signature file.
HRESULT MsiGetDescriptorSignatureInformation(int package, int signature, PCCERT_CONTEXT* certificate);

} // namespace qelwin
