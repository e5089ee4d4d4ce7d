#include "signer/services/TTimeStampService.h"

#include "signer/services/TTSAConnection.h"
#include "signer/services/TTimeStamp.h"
#include "signer/services/TTimeStampQuery.h"

#include "platform/CryptoApiCertChecks.h"
#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiChain.h"
#include "platform/CryptoApiStore.h"

#include "common/LoggedUrl.h"
#include "common/TimeStampSigner.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstring>

namespace {

constexpr uint32_t kNamedProxy = 3;

uint32_t LibraryError(int result) { return TTimeStampService::kLibraryErrorBase - static_cast<uint32_t>(result); }

// The token stamps what was asked: the same imprint, and the policy when one
// was requested.
bool TokenMatches(const TtiTstInfo& info, const TtiRequest& request) {
    return info.hashLength == request.hashLength && std::memcmp(info.hash, request.hash, info.hashLength) == 0 &&
           std::strncmp(info.hashAlgorithm, request.hashAlgorithm, sizeof info.hashAlgorithm) == 0 &&
           (request.policy[0] == '\0' || std::strncmp(info.policy, request.policy, sizeof info.policy) == 0);
}

uint64_t FileTimeOf(const qelwin::FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A certificate for time stamping alone, as RFC 3161 asks of a TSA's.
bool TimeStampingOnly(const std::vector<uint8_t>& der) {
    const unsigned char* in = der.data();
    X509* certificate = d2i_X509(nullptr, &in, static_cast<long>(der.size()));
    const bool only = certificate != nullptr && qelstd::HasTimeStampingUsageOnly(certificate);
    X509_free(certificate);
    return only;
}

// The token's signing-certificate attributes name the signer and, after it,
// only certificates of the chain: 0, else TTI_ESSCERTID_FAILED.
int ChainNamed(const std::vector<uint8_t>& token, const qelwin::CERT_SIMPLE_CHAIN& chain) {
    const unsigned char* in = token.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(token.size()));
    STACK_OF(X509)* path = sk_X509_new_null();
    for (qelwin::DWORD i = 0; cms != nullptr && path != nullptr && i < chain.cElement; ++i) {
        const qelwin::CERT_CONTEXT* element = chain.rgpElement[i]->pCertContext;
        const unsigned char* encoded = element->pbCertEncoded;
        X509* x509 = d2i_X509(nullptr, &encoded, static_cast<long>(element->cbCertEncoded));
        if (x509 == nullptr || !sk_X509_push(path, x509)) {
            X509_free(x509);
            sk_X509_pop_free(path, X509_free);
            path = nullptr;
        }
    }
    const bool named = cms != nullptr && path != nullptr && sk_X509_num(path) > 0 &&
                       qelstd::CheckTimeStampSigner(cms, sk_X509_value(path, 0), path) ==
                           qelstd::TimeStampSignerFault::None;
    sk_X509_pop_free(path, X509_free);
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return named ? 0 : TTI_ESSCERTID_FAILED;
}

// The TSA's certificate vouches for the token: it is one for time stamping
// alone, it was valid when the token was made, and its chain, built at that
// time with the certificates the token carries, ends in a trusted root. A certificate whose issuer name is
// its own but whose signature is another key's has no such chain, and
// neither has one of an authority outside the trusted roots. The further
// certificates the token names must be of that chain. 0, else the TTI error.
int SignerCertificateAccepted(const std::vector<uint8_t>& der, const std::vector<uint8_t>& token,
                              const char* genTime) {
    using namespace qelwin;
    if (!TimeStampingOnly(der))
        return TTI_SIGNATURE_ERROR;
    PCCERT_CONTEXT certificate = CertCreateCertificateContext(kSignerEncoding, der.data(), static_cast<DWORD>(der.size()));
    if (certificate == nullptr)
        return TTI_SIGNATURE_ERROR;
    const CERT_INFO& info = *certificate->pCertInfo;
    const uint64_t made = TTimeStamp::ParseGeneralizedTime(genTime);
    bool accepted = made != 0 && FileTimeOf(info.NotBefore) <= made && made <= FileTimeOf(info.NotAfter);
    int result = 0;
    if (accepted) {
        const FILETIME at{static_cast<DWORD>(made & 0xFFFFFFFFu), static_cast<DWORD>(made >> 32)};
        HCERTSTORE carried =
            CryptGetMessageCertificates(kSignerEncoding, 0, 0, token.data(), static_cast<DWORD>(token.size()));
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof(para);
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        accepted = CertGetCertificateChain(nullptr, certificate, &at, carried, &para, 0, nullptr, &chain) != 0;
        // No revocation data is asked for here; every other fault refuses.
        constexpr DWORD kNotAsked = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
        accepted = accepted && chain->cChain > 0 && (chain->TrustStatus.dwErrorStatus & ~kNotAsked) == 0 &&
                   (chain->rgpChain[0]->TrustStatus.dwErrorStatus & ~kNotAsked) == 0;
        if (accepted)
            result = ChainNamed(token, *chain->rgpChain[0]);
        if (chain != nullptr)
            CertFreeCertificateChain(chain);
        if (carried != nullptr)
            CertCloseStore(carried, 0);
    }
    CertFreeCertificateContext(certificate);
    return accepted ? result : TTI_SIGNATURE_ERROR;
}

} // namespace

uint32_t TTimeStampService::Obtain(const std::vector<uint8_t>& hash, const std::string& hashAlgorithm,
                                   const TTimeStampServer& server, std::vector<uint8_t>& token, std::string& argument) {
    argument.clear();
    TTimeStampQuery query;
    std::vector<uint8_t> request;
    if (!query.SetPolicy(server.policy) || !query.SetMessageImprint(hash, hashAlgorithm) || !query.Encode(request))
        return LibraryError(query.GetLastError());

    TTSAConnection connection;
    connection.clientCertificate = server.clientCertificate;
    connection.SetURL(server.url);
    connection.accessType = server.accessType;
    if (server.accessType == kNamedProxy) {
        connection.SetProxy(server.proxy);
        connection.SetProxyUserName(server.proxyUserName);
        connection.SetProxyPassword(server.proxyPassword);
    }
    std::vector<uint8_t> reply;
    int result = connection.Connect();
    if (result == TInetTransfer::kOk)
        result = connection.SendRequest(request, &reply);
    if (result != TInetTransfer::kOk) {
        argument = connection.GetErrorText(result);
        return kErrorTransfer;
    }
    connection.Close();

    TTimeStamp stamp;
    std::vector<uint8_t> received;
    if (!stamp.Unpack(reply, query.GetFlags()) || !stamp.CheckStatus(reply) || !stamp.GetEncodedToken(reply, received)) {
        argument = stamp.GetLastErrorText();
        return LibraryError(stamp.GetLastError());
    }
    TtiTstInfo info;
    if (!stamp.GetTSTInfo(received, info))
        return LibraryError(stamp.GetLastError());
    if (!TokenMatches(info, query.Request())) {
        argument = qelstd::LoggedUrl(server.url);
        return LibraryError(TTI_UNEXPECTED_RESPONSE);
    }
    std::vector<uint8_t> certificate;
    if (!stamp.VerifySignature(received) || !stamp.GetTSACertificate(received, certificate))
        return LibraryError(stamp.GetLastError());
    if (const int refused = SignerCertificateAccepted(certificate, received, info.genTime))
        return LibraryError(refused);
    token.swap(received);
    return 0;
}
