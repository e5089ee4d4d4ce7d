// The card CSPs of our CryptoAPI stand-in ("TarnelCSP", "Qel Kelvra CSP
// v1.0", "Microsoft Base Smart Card Crypto Provider") over the PKCS#11
// module of the card key storage (CardKeyStorage.h). A container is a token
// key by its label; "\\.\<reader>\<container>" opens it only in the token of
// that reader (its token label or slot description). A key with CKA_ENCRYPT
// is the container's exchange key, one that only verifies its signature
// key, and one that does both is its signature key as well while it has no
// other (TokenContainerKey). CRYPT_NEWKEYSET, CryptGenKey and
// CRYPT_DELETEKEYSET make and remove containers as the card key storage
// makes keys (CryptoApiCardKeyset.h): on
// a card the authority's minidriver serves in this process its containers
// are the CSP's as well. KP_CERTIFICATE reads, writes and clears the certificate of the key's
// CKA_ID; provider parameter 0x10000005 writes a CA certificate. The PIN
// comes from PP_KEYEXCHANGE_PIN or PP_SIGNATURE_PIN, else from the provider's
// PIN window (CardPinAsk.h). A PIN set on a context logs the user in at once
// (a wrong one is refused then; CardUserPin.h), and the token stays logged
// in for the process while that context lives: contexts of other callers on
// the token then need no PIN.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CryptoApiObjects.h"

namespace qelwin {

// The card CSPs, after the software ones in the listing, when the module is
// set; none otherwise.
std::vector<SoftwareProvider> InstalledCardProviders();
// The card CSP of that name and type, when the module is set; null otherwise.
const SoftwareProvider* FindCardProvider(const std::string& name, DWORD type);
BOOL AcquireCardContext(const SoftwareProvider* provider, const std::string& container, DWORD flags,
                        HCRYPTPROV* handle);
BOOL GetCardProvParam(ProviderContext& context, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
BOOL SetCardProvParam(ProviderContext& context, DWORD param, const BYTE* data);
// The public key of the container's key of that spec; null with the last
// error set when there is none.
EVP_PKEY* CardUserPublicKey(const ProviderContext& context, DWORD keySpec);
BOOL GetCardUserKey(const ProviderContext& context, DWORD keySpec, HCRYPTKEY* key);
BOOL GetCardKeyParam(const KeyObject& key, DWORD param, BYTE* data, DWORD* dataLength);
BOOL SetCardKeyParam(const KeyObject& key, DWORD param, const BYTE* data);
// CryptSignHash with a card context's container key of that spec: the
// PKCS#1 v1.5 signature of the finished hash by the digest, made on the card.
BOOL SignCardHash(const ProviderContext& context, DWORD keySpec, const EVP_MD* md, const std::vector<uint8_t>& hash,
                  BYTE* signature, DWORD* signatureLength);
// CryptGenKey of a card context's container (CRYPT_NEWKEYSET made it, or it
// holds the key of the other spec).
BOOL GenerateCardKey(const ProviderContext& context, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key);

// The spec of a card key: AT_SIGNATURE or AT_KEYEXCHANGE.
DWORD CardKeySpec(const KeyObject& key);

// A private operation of the container's key of that spec on its token,
// PKCS#1 v1.5 (`data` a DigestInfo for signing); 0 or the error code. The
// user logs in with the context's PIN, else with the PIN window's (none given:
// SCARD_W_CANCELLED_BY_USER; a silent context: NTE_SILENT_CONTEXT).
enum class CardOperation { Decipher, Sign };
uint32_t CardPrivateOperation(CardToken& token, const std::string& container, DWORD keySpec,
                              CardOperation operation, const uint8_t* data, size_t size, std::vector<uint8_t>& out);
// The key as an EVP_PKEY whose private operations go to the token
// (CryptoApiCardKey.cpp); null when it cannot be made.
EVP_PKEY* CardPrivateKey(const KeyObject& key);
// The code of the last private operation the token refused for such a key
// (a PIN cancelled or wrong, the card gone), 0 when none was refused.
// OpenSSL's CMS hides a key transport that fails and goes on with a random
// content key: a decryption must ask the key itself whether it was used.
uint32_t CardKeyFailure(const EVP_PKEY* key);

} // namespace qelwin
