// A private key view of the HTTP and OCSP libraries: RSA or EC keys read
// from PEM text or PKCS#12, each failure thrown with the library's own
// exception through Fail.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace qelstd {

class ClientKeyView {
public:
    // Codes of the failures, in the library's table.
    struct Codes {
        int badParameter;  // null or empty text, null data, size <= 0
        int noReader;      // no memory reader
        int notPkcs12;     // bytes that are no PKCS#12
        int badPassword;   // password that does not convert
        int wrongPassword; // wrong password
        int noKey;         // no key, or a key that is neither RSA nor EC
        int parseFailure;  // other PKCS#12 failures
    };

    ClientKeyView(const wchar_t* className, const Codes& codes);
    ClientKeyView(const ClientKeyView& other);
    ClientKeyView& operator=(const ClientKeyView& other);
    virtual ~ClientKeyView();

    void Reset();
    void ImportPem(const char* pem, const wchar_t* password);
    void ImportPfx(const unsigned char* data, long size, const wchar_t* password);
    // RSA: 0 none, 1 public, 2 private only, 3 both; EC: 0, 4, 5, 6.
    int GetKeyParts() const;
    EVP_PKEY* GetKey() const { return m_pKey; }
    // Takes a reference to an RSA or EC key; others leave the view empty.
    void SetKey(EVP_PKEY* key);

protected:
    [[noreturn]] virtual void Fail(int code, const std::wstring& message) const = 0;

private:
    void Take(int result, EVP_PKEY* key);
    // The password as ASCII (null for null); badPassword when it is not.
    const char* Password(const wchar_t* password, std::string& storage) const;

    std::wstring m_className;
    Codes m_codes;
    EVP_PKEY* m_pKey = nullptr;
};

} // namespace qelstd
