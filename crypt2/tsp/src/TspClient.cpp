/*
 * Obtains a timestamp for a hash that the caller has already computed. TimeStamp checks the input,
 * builds and encodes a request, hands it to GetResponse for transport, then parses the reply and
 * decodes its token into the caller's object. TspClientHttp supplies the transport by posting the
 * request through an HTTP client. The hash algorithm must be set before TimeStamp is called, and
 * for HTTP the client and server address as well.
 */
#include "tsp/TspClient.h"

#include "tsp/TimeStampRequest.h"
#include "tsp/TimeStampResponse.h"
#include "tsp/TspException.h"
#include "tsp/TspLibrary.h"
#include "tsp/TspText.h"

#include <common/HexString.h>

#include <http/HttpClient.h>

#include <openssl/evp.h>

#include <cstring>

namespace QelTsp2Lib {

TspClient::TspClient() : m_logger(TspLogDomain(), L"TspClient") {}

TspClient::~TspClient() = default;

void TspClient::Reset()
{
    PolicyId.clear();
    m_eHashAlg = 0;
    UseNonce = true;
    CaCertificates = nullptr;
}

// out is assigned only after the response status and, when verify is true, both token checks have
// passed, so a failure before that leaves the caller's object unchanged. The returned reference is
// out itself.
TspTimeStamp& TspClient::TimeStamp(TspTimeStamp& out, const unsigned char* pHashedData, size_t length, bool verify)
{
    if (m_logger.IsInfoEnabled())
        m_logger.InfoF(L"TimeStamp(verify:%ls)", verify ? L"true" : L"false");
    if (!pHashedData) {
        m_logger.Error(L"TimeStamp: Hashed data not set");
        ThrowTspException(102, L"pHashedData=NULL");
    }
    if (m_eHashAlg == 0) {
        m_logger.Error(L"TimeStamp: Hash algorithm not set");
        ThrowTspException(102, L"m_eHashAlg is none");
    }
    const EVP_MD* md = TspHash::GetDigest(m_eHashAlg);
    if (!md)
        ThrowTspException(112);
    // The input must have exactly the digest's size: SHA256 takes 32 bytes, and 31 would throw
    // 138.
    if (length != static_cast<size_t>(EVP_MD_get_size(md)))
        ThrowTspException(138);

    TimeStampRequest request;
    request.HashAlg = m_eHashAlg;
    request.MessageImprint.assign(pHashedData, pHashedData + length);
    request.PolicyId = PolicyId;
    request.CertReq = true;
    // A nonce set by the caller takes precedence; a random one is considered only when NonceLength
    // is 0.
    if (NonceLength != 0) {
        std::memcpy(request.Nonce, Nonce, NonceLength);
        request.NonceLength = NonceLength;
    } else if (UseNonce) {
        request.GenerateNonce();
    }
    if (m_logger.IsDebugEnabled()) {
        const std::string name = TspHash::GetName(m_eHashAlg);
        const std::string nonce =
            UseNonce ? QelCrypt2Lib::ToHexString(request.Nonce, request.NonceLength, 0, nullptr) : "None";
        m_logger.DebugF(L"Encode timestamp request (HashAlg:%ls CertReq:%d UseNonce:%d Nonce:%ls PolicyId:%ls)",
                        ToWide(name.empty() ? "None" : name).c_str(), 1, UseNonce ? 1 : 0, ToWide(nonce).c_str(),
                        ToWide(PolicyId.empty() ? "None" : PolicyId).c_str());
    }
    const std::vector<unsigned char> der = request.Encode();
    std::vector<unsigned char> reply;
    GetResponse(reply, der);

    TimeStampResponse response;
    response.Parse(reply);
    // Only 0 (granted) and 1 (granted with mods) go on; another status is logged and throws 118
    // before the token is read.
    if (response.GetStatus() != 0 && response.GetStatus() != 1) {
        m_logger.ErrorF(L"ResponseStatus: invalid (%ls)", ToWide(response.GetDescription()).c_str());
        ThrowTspException(118);
    }
    if (m_logger.IsInfoEnabled())
        m_logger.InfoF(L"ResponseStatus: %ls", response.GetStatus() == 0 ? L"granted" : L"granted with mods");
    const TimeStampToken token(response.GetToken());
    const std::vector<unsigned char> tokenDer = token.Export(false);
    // With verify false the token is still decoded below, but neither compared with the request
    // nor checked against CaCertificates.
    if (verify) {
        token.Verify(request);
        token.VerifySignature(CaCertificates);
    }
    out = TspTimeStamp();
    out.Decode(tokenDer);
    return out;
}

TspClientHttp::TspClientHttp() : m_logger(TspLogDomain(), L"TspClientHttp")
{
    TspClientHttp::Reset();
}

TspClientHttp::~TspClientHttp() = default;

void TspClientHttp::Reset()
{
    TspClient::Reset();
    m_pClient = nullptr;
    m_wszTsaAddress.clear();
}

// Both settings are tested before the post, so a missing one throws 102 without network traffic.
// Reset clears both, so they have to be set again after it.
void TspClientHttp::GetResponse(std::vector<unsigned char>& reply, const std::vector<unsigned char>& request)
{
    if (!m_pClient) {
        m_logger.Error(L"GetResponse: HTTP client not set");
        ThrowTspException(102, L"m_pClient=NULL");
    }
    if (m_wszTsaAddress.empty()) {
        m_logger.Error(L"GetResponse: TSA address not set");
        ThrowTspException(102, L"m_wszTsaAddress is empty");
    }
    m_pClient->QueryContentType = L"application/timestamp-query";
    m_pClient->ReplyContentType = L"application/timestamp-reply";
    m_pClient->Post(reply, m_wszTsaAddress, request);
}

} // namespace QelTsp2Lib
