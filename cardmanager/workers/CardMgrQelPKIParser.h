// The card manager's certificate parser: the certificate manager library's
// parse, with the subject public key as DER, the number X509_check_ca
// gives, and the card manager's own exception. Value types that travel by
// copy through queued signals.
#pragma once

#include "cardmanager/PKIParserException.h"
#include "common/QelContainers.h"

#include <QMetaType>

#include <cstdint>
#include <string>

namespace CardMgrQelPKIParser {

class RDNAttr {
public:
    virtual ~RDNAttr() = default;
    // Only the dotted identifier is filled.
    std::string Oid;
    int Type = 0;
    int Value = 0;
};

class CertInfo {
public:
    virtual ~CertInfo() = default;
    void Clear() { *this = CertInfo(); }

    std::wstring Subject;
    std::wstring Issuer;
    qelstd::QelArray<unsigned char> IssuerDer;
    qelstd::QelArray<unsigned char> SubjectDer;
    std::string SerialNumber; // upper-case hexadecimal
    int Version = 0;
    int64_t NotBefore = 0; // seconds since 1970-01-01 UTC
    int64_t NotAfter = 0;
    qelstd::QelArray<unsigned char> AuthorityKeyId;
    qelstd::QelArray<unsigned char> SubjectKeyId;
    qelstd::QelArray<unsigned char> PublicKey; // DER SubjectPublicKeyInfo
    qelstd::QelVector<RDNAttr> ExtendedKeyUsage; // reverse certificate order
    qelstd::QelArray<unsigned char> Der;
    int PublicKeyAlgorithm = 0; // OpenSSL NID
    int PublicKeyBits = 0;
    std::string BrelId;
    int IsCA = 0; // X509_check_ca
    uint16_t KeyUsage = 0;
    bool HasQcStatements = false;
    std::string DuoraId;
};

class Certificate {
public:
    enum KeyAlgorithm { RsaKey = 0, DsaKey = 1, DhKey = 2, EcKey = 3, OtherKey = 4 };

    Certificate() = default;
    // std::out_of_range for empty bytes; PKIParserException 107 for bytes
    // that do not decode.
    explicit Certificate(const qelstd::QelArray<unsigned char>& der);
    Certificate(const Certificate&) = default;
    Certificate& operator=(const Certificate&) = default;
    virtual ~Certificate();

    // The first certificate of a PEM text, in place of the current one:
    // 108 for empty text, 107 for text that holds none. The record is kept
    // when the text fails.
    bool ParsePEM(const std::string& pem);

    const CertInfo& GetInfo() const { return info_; }
    qelstd::QelArray<unsigned char> GetDer() const { return info_.Der; }
    // Empty for an empty record; 101 when the conversion fails.
    std::string GetPEM() const;
    std::wstring GetSubject() const { return info_.Subject; }
    std::wstring GetIssuer() const { return info_.Issuer; }
    qelstd::QelArray<unsigned char> GetSubjectDer() const { return info_.SubjectDer; }
    qelstd::QelArray<unsigned char> GetAuthorityKeyId() const { return info_.AuthorityKeyId; }
    qelstd::QelArray<unsigned char> GetSubjectKeyId() const { return info_.SubjectKeyId; }
    qelstd::QelArray<unsigned char> GetPublicKey() const { return info_.PublicKey; }
    std::string GetSerialNumberHex() const { return info_.SerialNumber; }
    // Base 10, without leading zeros.
    std::string GetSerialNumberDec() const;
    int64_t GetNotBefore() const { return info_.NotBefore; }
    int64_t GetNotAfter() const { return info_.NotAfter; }
    int GetKeyAlgorithm() const;
    int GetPublicKeyBits() const { return info_.PublicKeyBits; }
    uint16_t GetKeyUsage() const { return info_.KeyUsage; }
    int GetIsCA() const { return info_.IsCA; }
    bool IsQualified() const { return info_.HasQcStatements; }
    std::string GetBrelId() const { return info_.BrelId; }
    std::string GetDuoraId() const { return info_.DuoraId; }

private:
    static CertInfo Parse(const qelstd::QelArray<unsigned char>& der);
    CertInfo info_;
};

} // namespace CardMgrQelPKIParser

Q_DECLARE_METATYPE(CardMgrQelPKIParser::Certificate)
