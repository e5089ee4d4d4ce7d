// The library's own OpenSSL engine "cng" ("NCrypt ENGINE"): RSA keys of a
// CNG key storage provider as OpenSSL keys, found by container name or
// through a certificate of a system store; signing and decryption run in
// the provider.
#pragma once

namespace QelCrypt2Lib {

// Creates the engine and adds it to OpenSSL's engine list (the list keeps
// the reference); false when it cannot be bound or added.
bool LoadCngEngine();

} // namespace QelCrypt2Lib
