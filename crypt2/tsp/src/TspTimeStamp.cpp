/*
 * Wraps one TimeStampToken in a copyable value: Decode fills it from encoded bytes, and the
 * getters forward to it or print its big integers as hex. The token object exists from
 * construction on, so the methods use m_pToken without a null check. References and the
 * certificate pointer handed out refer into that object and are valid no longer than it is.
 */
#include "tsp/TspTimeStamp.h"

#include "tsp/TspException.h"
#include "tsp/TspLibrary.h"
#include "tsp/TspText.h"

namespace QelTsp2Lib {

TspTimeStamp::TspTimeStamp() : m_logger(TspLogDomain(), L"TspTimeStamp"), m_pToken(new TimeStampToken) {}

// The token is cloned, so clearing or decoding one copy leaves the other as it was.
TspTimeStamp::TspTimeStamp(const TspTimeStamp& other)
    : m_logger(TspLogDomain(), L"TspTimeStamp"), m_pToken(other.m_pToken->Clone())
{
}

TspTimeStamp& TspTimeStamp::operator=(const TspTimeStamp& other)
{
    if (this != &other)
        m_pToken.reset(other.m_pToken->Clone());
    return *this;
}

TspTimeStamp::~TspTimeStamp() = default;

void TspTimeStamp::Decode(const std::vector<unsigned char>& token)
{
    // An empty vector is passed on as null, because data() of an empty vector may be non-null; it
    // then fails with 107 below.
    Decode(token.empty() ? nullptr : token.data(), token.size());
}

void TspTimeStamp::Decode(const unsigned char* token, size_t size)
{
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"Decode(token size:%d)", static_cast<int>(size));
    if (!token) {
        if (m_logger.IsErrorEnabled())
            m_logger.Error(L"Decode: Bad parameter - token is null");
        ThrowTspException(107);
    }
    // Cleared only after the null check: a null argument leaves the held token alone, while bytes
    // that fail to parse still cost the old content.
    m_pToken->Clear();
    m_pToken->Decode(token, size);
    if (m_logger.IsDebugEnabled()) {
        m_logger.DebugF(L"Decoded token SN:%ls Nonce:%ls GenTime:%ls",
                        ToWide(IntegerDecimal(m_pToken->GetSerialNumber(), m_pToken->GetSerialNumberLength())).c_str(),
                        ToWide(IntegerDecimal(m_pToken->GetNonce(), m_pToken->GetNonceLength())).c_str(),
                        ToWide(m_pToken->GetGenTimeString()).c_str());
        m_logger.DebugF(L"UTCTime from time_t:%ls", TimeText(m_pToken->GetGenTime()).c_str());
    }
}

std::vector<unsigned char> TspTimeStamp::Export(bool bNoAttributeCert) const
{
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"Export(bNoAttributeCert=%ls)", bNoAttributeCert ? L"true" : L"false");
    return m_pToken->Export(bNoAttributeCert);
}

void TspTimeStamp::Clear()
{
    m_pToken->Clear();
}

int64_t TspTimeStamp::GetGenTime() const
{
    return m_pToken->GetGenTime();
}

const std::string& TspTimeStamp::GetGenTimeString() const
{
    return m_pToken->GetGenTimeString();
}

std::string TspTimeStamp::GetSerialNumberHex() const
{
    return IntegerHex(m_pToken->GetSerialNumber(), m_pToken->GetSerialNumberLength());
}

std::string TspTimeStamp::GetNonceHex() const
{
    return IntegerHex(m_pToken->GetNonce(), m_pToken->GetNonceLength());
}

const std::string& TspTimeStamp::GetPolicyOid() const
{
    return m_pToken->GetPolicy();
}

long TspTimeStamp::GetVersion() const
{
    return m_pToken->GetVersion();
}

const std::pair<TspHashAlg, std::vector<unsigned char>>& TspTimeStamp::GetMessageImprint() const
{
    return m_pToken->GetMessageImprint();
}

const TspCertificate* TspTimeStamp::GetTsaCertificate() const
{
    const TspCertificate& cert = m_pToken->GetTsaCertificate();
    // Null unless a certificate is loaded and its subject prints as non-empty text, so callers
    // need only the one null test.
    return cert.GetX509() && !cert.GetSubjectStringX500(0x01010008).empty() ? &cert : nullptr;
}

} // namespace QelTsp2Lib
