// The facts the library needs of an X.509 certificate, parsed from DER.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "common/QelContainers.h"

namespace QelPKIParser {

class RDNAttr {
public:
    virtual ~RDNAttr() = default;

    std::string Oid; // dotted
    int Type = 0;
    std::wstring Value;
    int Flags = 0;
};

class CertInfo {
public:
    virtual ~CertInfo() = default;
    // Every text, byte array and list empty, every number and flag 0.
    void Clear();

    std::wstring Subject;
    std::wstring Issuer;
    qelstd::QelArray<unsigned char> IssuerDer;
    qelstd::QelArray<unsigned char> SubjectDer;
    std::string SerialNumber; // upper-case hexadecimal
    int Version = 0;          // as stored: 0 for version 1, 2 for version 3
    int64_t NotBefore = 0;    // seconds since 1970-01-01 UTC
    int64_t NotAfter = 0;
    qelstd::QelArray<unsigned char> AuthorityKeyId;
    qelstd::QelArray<unsigned char> SubjectKeyId;
    qelstd::QelVector<RDNAttr> ExtendedKeyUsage; // reverse certificate order
    qelstd::QelArray<unsigned char> Der;
    int PublicKeyAlgorithm = 0; // OpenSSL NID
    int PublicKeyBits = 0;
    std::string BrelId;
    bool IsCA = false;
    uint16_t KeyUsage = 0; // first bit-string byte low, second high
    bool HasQcStatements = false;
    std::string DuoraId;
    std::string CertInterconnection;
    int64_t NotBeforeFileTime = 0; // 100 ns since 1601-01-01 UTC
    int64_t NotAfterFileTime = 0;
};

// Every parsing failure: error number 107, with the thread's last
// error when it was raised.
class PKIParserException : public std::exception {
public:
    PKIParserException(int errorNumber, const std::wstring& description);

    int GetErrorNumber() const { return errorNumber_; }
    const std::wstring& GetDescription() const { return description_; }
    uint32_t GetSystemError() const { return systemError_; }

private:
    int errorNumber_;
    std::wstring description_;
    uint32_t systemError_;
};

class Certificate {
public:
    // std::out_of_range for empty input, PKIParserException 107 for
    // anything that does not parse.
    explicit Certificate(const qelstd::QelArray<unsigned char>& der);
    Certificate(const Certificate& other) = default;
    virtual ~Certificate();

    const CertInfo& GetInfo() const { return info_; }
    std::string GetDuoraId() const { return info_.DuoraId; }
    std::string GetCertInterconnection() const { return info_.CertInterconnection; }

private:
    void Parse(const qelstd::QelArray<unsigned char>& der);
    CertInfo info_;
};

// The conversions the parser uses.
[[noreturn]] void RaiseParserError(int code);
// GeneralizedTime "YYYYMMDDhhmmss[.f]Z" as seconds since 1970 (negative
// before); the fraction is ignored. 107 for a text that does not read as a
// time.
int64_t GeneralizedTimeToUnixTime(const char* text);
// The same as a FILETIME, milliseconds from the fraction. 107 likewise.
int64_t GeneralizedTimeToFileTime(const char* text);
bool IsLeapYear(int year);
// Narrow text in a character set as wide text; empty for null or text that
// does not convert.
std::wstring ToWideString(const char* text, const char* charset);

} // namespace QelPKIParser
