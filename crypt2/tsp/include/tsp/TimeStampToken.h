// A parsed RFC 3161 time-stamp token.
#pragma once

#include "tsp/TspCertificate.h"
#include "tsp/TspHash.h"

#include <common/Logger.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QelTsp2Lib {

class TimeStampRequest;

class TimeStampToken {
public:
    static constexpr size_t kMaxIntegerBytes = 512;

    TimeStampToken();
    TimeStampToken(const TimeStampToken& other);
    TimeStampToken& operator=(const TimeStampToken& other);
    virtual ~TimeStampToken();
    TimeStampToken* Clone() const;

    void Clear();
    void Decode(const unsigned char* data, size_t size);
    void Decode(const std::vector<unsigned char>& data);
    // The DER as held, or without attribute certificates.
    std::vector<unsigned char> Export(bool withoutAttributeCertificates) const;

    // Checks of a fresh token against its request and the system clock.
    void Verify(const TimeStampRequest& request) const;
    // The signature, with the TSA chain when CA certificates are given, else
    // with the signer certificate the token carries.
    void VerifySignature(const std::vector<TspCertificate>* caCertificates) const;

    bool IsEmpty() const { return m_aDer.empty(); }
    const std::vector<unsigned char>& GetDer() const { return m_aDer; }
    long GetVersion() const { return m_nVersion; }
    const unsigned char* GetSerialNumber() const { return m_serial; }
    size_t GetSerialNumberLength() const { return m_nSerialLength; }
    const unsigned char* GetNonce() const { return m_nonce; }
    size_t GetNonceLength() const { return m_nNonceLength; }
    const std::string& GetPolicy() const { return m_szPolicy; }
    int64_t GetGenTime() const { return m_tGenTime; }
    const std::string& GetGenTimeString() const { return m_szGenTime; }
    const std::pair<TspHashAlg, std::vector<unsigned char>>& GetMessageImprint() const { return m_imprint; }
    const TspCertificate& GetTsaCertificate() const { return m_tsaCertificate; }

private:
    [[noreturn]] void Fail(const std::wstring& line, int code, const wchar_t* message = L"") const;

    QelCrypt2Lib::Logger m_logger;
    std::vector<unsigned char> m_aDer;
    long m_nVersion = 0;
    unsigned char m_serial[kMaxIntegerBytes] = {};
    size_t m_nSerialLength = 0;
    unsigned char m_nonce[kMaxIntegerBytes] = {};
    size_t m_nNonceLength = 0;
    std::string m_szPolicy;
    int64_t m_tGenTime = 0;
    std::string m_szGenTime;
    std::pair<TspHashAlg, std::vector<unsigned char>> m_imprint{0, {}};
    TspCertificate m_tsaCertificate;
};

} // namespace QelTsp2Lib
