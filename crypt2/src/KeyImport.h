// Reading keys out of PEM text and PKCS#12 files.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace QelCrypt2Lib {

// The private key of PEM text; throws 132 for a wrong password, 107 else.
EVP_PKEY* ReadPemPrivateKey(const void* data, int size, const char* password);
// The private key of a PKCS#12 file; throws 112, 132, 133 or 107.
EVP_PKEY* ReadPfxPrivateKey(const void* data, int size, const char* password);
// Decodes and parses a PKCS#12 file (data and size already checked): 112
// when it is no PKCS#12, 132 for a wrong password, 133 when it cannot be
// parsed. The outputs are the caller's.
void ParsePkcs12(const void* data, int size, const char* password, EVP_PKEY** key, X509** cert,
                 STACK_OF(X509)** ca);
// A wide password as ASCII text for OpenSSL, wiped when the object goes;
// throws 131 when the password has other characters.
class NarrowPassword {
public:
    explicit NarrowPassword(const wchar_t* password);
    ~NarrowPassword();
    NarrowPassword(const NarrowPassword&) = delete;
    NarrowPassword& operator=(const NarrowPassword&) = delete;
    // Null when no password was given.
    const char* Get() const { return m_given ? m_text.c_str() : nullptr; }

private:
    std::string m_text;
    bool m_given = false;
};

} // namespace QelCrypt2Lib
