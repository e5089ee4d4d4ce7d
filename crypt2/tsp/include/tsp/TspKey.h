// Private key views of the time-stamp library (TspException codes: 102 bad
// parameter, 104 no reader, 130 not PKCS#12, 131 password not ASCII, 132
// wrong password, 115 no key or one of another type, 133 PKCS#12 parse
// failure).
#pragma once

#include <common/ClientKeyView.h>

#include <openssl/evp.h>

namespace QelTsp2Lib {

class TspKey : public qelstd::ClientKeyView {
public:
    TspKey();
    TspKey(const TspKey&) = delete;
    TspKey& operator=(const TspKey&) = delete;

    virtual void ImportPem(const char* pem, const wchar_t* password);
    virtual void ImportPfx(const unsigned char* data, long size, const wchar_t* password);
    virtual int GetKeyParts() const = 0;
    virtual void Free() { Reset(); }
    // The key with one more reference, or null.
    static EVP_PKEY* UpRef(EVP_PKEY* key);
    // A new RSA or EC view holding a reference to the key; null otherwise.
    static TspKey* FromEvpPkey(EVP_PKEY* key);

protected:
    [[noreturn]] void Fail(int code, const std::wstring& message) const override;
    // The key's type this view accepts; 0 for RSA and EC.
    virtual int AcceptedType() const { return 0; }

private:
    void CheckType();
};

class TspKeyRSA : public TspKey {
public:
    explicit TspKeyRSA(EVP_PKEY* key = nullptr);
    int GetKeyParts() const override;

protected:
    int AcceptedType() const override { return EVP_PKEY_RSA; }
};

class TspKeyEC : public TspKey {
public:
    explicit TspKeyEC(EVP_PKEY* key = nullptr);
    int GetKeyParts() const override;

protected:
    int AcceptedType() const override { return EVP_PKEY_EC; }
};

} // namespace QelTsp2Lib
