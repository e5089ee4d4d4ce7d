// A certificate context as CryptoAPI hands it out: the DER encoding, the
// parts callers compare (names, serial number, public key), its SHA-1
// thumbprint, and the key-provider property that links it to its private
// key. Copies share the parsed certificate; the property belongs to each
// copy until a store keeps it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace qelwin {

using CertBytes = std::vector<uint8_t>;

constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
constexpr DWORD CERT_SHA1_HASH_PROP_ID = 3;
constexpr DWORD CERT_FRIENDLY_NAME_PROP_ID = 11;
constexpr DWORD AT_KEYEXCHANGE = 1;
constexpr DWORD AT_SIGNATURE = 2;

// CRYPT_KEY_PROV_INFO without provider parameters.
struct CertKeyProvInfo {
    std::wstring containerName;
    std::wstring providerName;
    DWORD providerType = 0;
    DWORD flags = 0;
    DWORD keySpec = 0;
    bool operator==(const CertKeyProvInfo& other) const;
    bool operator!=(const CertKeyProvInfo& other) const { return !(*this == other); }
};

class CertContext {
public:
    // CertCreateCertificateContext: exactly one DER certificate, else
    // nullopt with the last error CRYPT_E_ASN1_BADTAG.
    static std::optional<CertContext> FromDer(const CertBytes& der);

    const CertBytes& Encoded() const;
    // SHA-1 of the encoding, and its upper-case hexadecimal text.
    const CertBytes& Sha1Hash() const;
    std::string Thumbprint() const;
    // DER of the subject and issuer names, of the public-key information
    // (SubjectPublicKeyInfo), and the serial number's INTEGER content bytes.
    const CertBytes& SubjectName() const;
    const CertBytes& IssuerName() const;
    const CertBytes& PublicKeyInfo() const;
    const CertBytes& SerialNumber() const;

    // CERT_KEY_PROV_INFO_PROP_ID.
    const std::optional<CertKeyProvInfo>& KeyProvInfo() const { return m_keyProvInfo; }
    void SetKeyProvInfo(std::optional<CertKeyProvInfo> info) { m_keyProvInfo = std::move(info); }

private:
    struct Parsed;
    explicit CertContext(std::shared_ptr<const Parsed> parsed);

    std::shared_ptr<const Parsed> m_parsed;
    std::optional<CertKeyProvInfo> m_keyProvInfo;
};

// CertCompareCertificateName: the encoded names are equal byte for byte.
bool CertCompareCertificateName(const CertBytes& first, const CertBytes& second);
// CertCompareCertificate: same issuer name and same serial number.
bool CertCompareCertificate(const CertContext& first, const CertContext& second);

} // namespace qelwin
