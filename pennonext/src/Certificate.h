// One X.509 certificate: its PEM text, a handle of the client signing
// library through which every value is read, and its SHA-1 thumbprint.
// A failed call of the library throws its status as a bare int32_t.
#pragma once

#include <pennon/QelPennon.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QelPennonExt {

struct SubjectNames {
    std::wstring givenName;
    std::wstring surname;
    std::wstring email;
};

class Certificate {
public:
    Certificate() = default;
    // A copy of a loaded certificate has a handle of its own.
    Certificate(const Certificate& other);
    Certificate& operator=(const Certificate& other);
    // A moved certificate hands over its handle and is left empty.
    Certificate(Certificate&& other) noexcept;
    Certificate& operator=(Certificate&& other) noexcept;
    virtual ~Certificate();

    // Null text: 0x87820011. On failure the certificate stays empty.
    void LoadPem(const char* text);
    bool IsLoaded() const { return m_handle != nullptr && !m_pem.empty() && !m_thumbprint64.empty(); }

    CertificateHandle* Handle() const { return m_handle; }
    const std::string& Pem() const { return m_pem; }

    std::string GetSerialNumberDec() const;
    std::string GetSerialNumberHex() const;
    SubjectNames GetSubjectNames() const;
    std::wstring GetCommonName() const;
    // E-mail addresses (kind 1), then the kinds 2 and 4.
    std::vector<std::vector<std::wstring>> GetAltNames() const;
    std::wstring GetSubject() const;
    std::wstring GetIssuer() const;
    // "%d.%m.%Y" in UTC.
    std::wstring GetNotBefore() const;
    std::wstring GetNotAfter() const;
    // Whole days to expiry, negative once expired.
    std::string GetTimeToExpiration() const;
    // 40 upper-case hexadecimal digits.
    std::string GetThumbprint() const;
    int32_t IsQualified() const;
    int32_t IsQualifiedOnQscd() const;
    int32_t KeyUsage() const;
    // No key usage stated, or digital signature or non-repudiation.
    bool CanSign() const;

private:
    void Release();

    CertificateHandle* m_handle = nullptr;
    std::string m_pem;
    std::string m_thumbprint64;
};

} // namespace QelPennonExt
