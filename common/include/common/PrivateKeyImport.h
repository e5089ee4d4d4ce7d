// Private keys read from PEM text and PKCS#12 files for the client
// libraries' key views, which map each outcome to their own error codes.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <string>

namespace qelstd {

enum class KeyImportResult {
    Ok,
    NoReader,      // no memory reader could be made
    NotPkcs12,     // the bytes are no PKCS#12
    WrongPassword, // a decryption failed (PEM) or the MAC did not verify (PKCS#12)
    NoKey,         // no key in the data
    ParseFailure,  // another PKCS#12 failure
    TooCostly,     // the key derivation asks for more than the bound, or is of unknown cost
};

// The password as ASCII in `storage`; null for a null password. False when
// it has characters outside ASCII.
bool AsciiPassword(const wchar_t* password, std::string& storage, const char*& ascii);

// Whether PEM text holds an encrypted private key (PKCS#8 or the older
// "Proc-Type: 4,ENCRYPTED" form). A failed read of such text means a wrong
// password even when the wrong key happened to leave valid padding and the
// failure came from the parser.
bool PemIsEncrypted(const char* pem, size_t size);

// The key on success (the caller owns it); OpenSSL's error queue is emptied.
// PEM text is read with the password as given (a null password is none) and
// never asks for one on a terminal; a failure of an encrypted key is a wrong
// password. The first block holding a private key is read; an encrypted
// PKCS#8 key is weighed against kMaxKeyDerivationWork before it is derived,
// and derived once, as a PKCS#12 file is (ReadPkcs12).
KeyImportResult ReadPemPrivateKey(const char* pem, const char* password, EVP_PKEY** key);
// The same over `size` bytes that need not end with a NUL.
KeyImportResult ReadPemPrivateKey(const char* pem, size_t size, const char* password, EVP_PKEY** key);
KeyImportResult ReadPfxPrivateKey(const unsigned char* data, long size, const char* password, EVP_PKEY** key);

} // namespace qelstd
