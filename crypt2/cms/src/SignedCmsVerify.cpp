// Verification of a signed message and of its signers: the signature value
// over the content or a caller's digest, the content type, the signature
// time stamps and the signer's certificate, with the results kept.
#include "cms/SignedCms.h"

#include "KeepingChain.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptText.h"
#include "crypt2/InnerException.h"
#include "crypt2/OcspException.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/VerifierTimeStamp.h"
#include "crypt2/X509Chain.h"

#include <tsp/TspException.h>
#include <tsp/TspTimeStamp.h>

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace QelCrypt2Lib {

namespace {

CryptTime NowIfZero(CryptTime time)
{
    return time != 0 ? time : static_cast<CryptTime>(std::time(nullptr));
}

bool CarriesSignedAttributes(CMS_SignerInfo* signer)
{
    return CMS_signed_get_attr_count(signer) > 0;
}

// The code a failed content verification maps to, from the earliest error
// OpenSSL queued.
int ContentFailureCode()
{
    const unsigned long error = ERR_peek_error();
    const int library = ERR_GET_LIB(error);
    const int reason = ERR_GET_REASON(error);
    if (library == ERR_LIB_RSA && reason == RSA_R_BAD_SIGNATURE)
        return 122;
    if (library == ERR_LIB_RSA && (reason == RSA_R_DIGEST_TOO_BIG_FOR_RSA_KEY || reason == RSA_R_INVALID_DIGEST_LENGTH))
        return 136;
    if (library == ERR_LIB_CMS && reason == CMS_R_VERIFICATION_FAILURE)
        return 122;
    return 140;
}

// The signature over the signed attributes, when there are any: 140.
void VerifySignedAttributes(const Logger& logger, CMS_SignerInfo* signer)
{
    ERR_clear_error();
    if (CarriesSignedAttributes(signer) && CMS_SignerInfo_verify(signer) != 1) {
        logger.ErrorWithOpenSslErrors("VerifySignature: CMS_SignerInfo_verify failed.");
        ThrowCryptException(140, L"");
    }
}

} // namespace

void SignedCms::Verify(const VerifierCades& verifier, int type)
{
    if (GetLogger().IsInfoEnabled())
        GetLogger().InfoF(L"Verify(VerifyOption:%d)", verifier.GetVerifyOption());
    if (!m_pCms) {
        GetLogger().Error(L"Verify: CMS not present - m_pCms is null");
        ThrowCryptException(115, L"");
    }
    if (!m_pvSigners || m_pvSigners->empty()) {
        GetLogger().Error(L"Verify: Signer is not present.");
        ThrowCryptException(138, L"");
    }
    for (SignerInfo& signer : *m_pvSigners)
        signer.Verify(verifier, type);
}

void SignedCms::VerifySignerCertificate(const VerifierCades& verifier)
{
    if (GetLogger().IsInfoEnabled())
        GetLogger().InfoF(L"VerifySignerCertificate(VerifyOption:%d)", verifier.GetVerifyOption());
    if (!m_pCms) {
        GetLogger().Error(L"VerifySignerCertificate: CMS not present - m_pCms is null");
        ThrowCryptException(115, L"");
    }
    if (!m_pvSigners || m_pvSigners->empty()) {
        GetLogger().Error(L"VerifySignerCertificate: Signer is not present.");
        ThrowCryptException(138, L"");
    }
    for (SignerInfo& signer : *m_pvSigners)
        signer.VerifySignerCertificate(verifier);
}

void SignedCms::SignerInfo::FailVerify(const wchar_t* line, int code, const wchar_t* text) const
{
    m_pLogger->Error(line);
    ThrowCryptException(code, text);
}

void SignedCms::SignerInfo::RenewVerificationData(bool withTimeStamps)
{
    m_pVerificationData.reset(new VerificationData());
    m_pTimeStampVerificationData.reset(withTimeStamps ? new TimeStampVerificationData() : nullptr);
}

VerificationData& SignedCms::SignerInfo::GetOwnVerificationData()
{
    if (!m_pVerificationData)
        m_pVerificationData.reset(new VerificationData());
    return *m_pVerificationData;
}

X509* SignedCms::SignerInfo::ResolveSignerCertificate(const VerifierCades& verifier, const wchar_t* notFoundLine)
{
    X509* attached = nullptr;
    CMS_SignerInfo_get0_algs(m_pSigner, nullptr, &attached, nullptr, nullptr);
    if (attached)
        return attached;
    X509* found = FindSignerCertificate(m_pSigner, verifier.GetSignerCertificates());
    if (!found)
        FailVerify(notFoundLine, 139);
    CMS_SignerInfo_set1_signer_cert(m_pSigner, found);
    return found;
}

void SignedCms::SignerInfo::Verify(const VerifierCades& verifier, int type)
{
    if (m_pLogger->IsInfoEnabled())
        m_pLogger->InfoF(L"Verify(Signer:%ls VerifyOption:%d)",
                         m_SignerCertificate.GetSubjectString(kNamePrintFlags).c_str(), verifier.GetVerifyOption());
    m_nResult = 0;
    const CryptTime verifyTime = NowIfZero(verifier.GetVerifyTime());
    if (type == 0)
        type = m_nLevel;
    RenewVerificationData(type == 2 && !m_vTimeStamps.empty());
    if (!m_pSigner)
        FailVerify(L"Verify: Signer is not present.", 138);
    X509* certificate = ResolveSignerCertificate(verifier, L"Verify: Signer's certificate not found.");

    InnerExceptionHolder pending;
    try {
        if (m_pOwner->IsDetached() && m_pOwner->GetContent().empty())
            FailVerify(L"Verify: Signed content not set - m_aContent is empty", 121);
        VerifySignature(m_pSigner);
        m_nResult |= 0x1;
        if (CarriesSignedAttributes(m_pSigner)) {
            VerifyContentType(m_sContentType);
            m_nResult |= 0x4;
        }
        if (type == 2 && !m_vTimeStamps.empty()) {
            CryptTime time = verifyTime;
            VerifySignatureTimeStamps(m_vTimeStamps, verifier, &time);
            m_nResult |= 0x8;
        }
    } catch (...) {
        CaptureInnerException(pending);
    }
    const int option = verifier.GetVerifyOption();
    if (option == 1 || option == 2) {
        try {
            const CryptTime time = verifier.GetVerifyTime();
            VerifyCertificate(certificate, option, &time, verifier.GetChainPolicy());
            m_nResult |= 0x2;
        } catch (...) {
            RethrowInnerException(pending);
            throw;
        }
    }
    RethrowInnerException(pending);
}

void SignedCms::SignerInfo::VerifySignerCertificate(const VerifierCades& verifier)
{
    if (m_pLogger->IsInfoEnabled())
        m_pLogger->InfoF(L"VerifySignerCertificate(Signer:%ls VerifyOption:%d)",
                         m_SignerCertificate.GetSubjectString(kNamePrintFlags).c_str(), verifier.GetVerifyOption());
    m_pVerificationData.reset(new VerificationData());
    if (!m_pSigner)
        FailVerify(L"VerifySignerCertificate: Signer is not present.", 138);
    X509* certificate =
        ResolveSignerCertificate(verifier, L"VerifySignerCertificate: Signer's certificate not found.");
    const int option = verifier.GetVerifyOption();
    if (option == 1 || option == 2) {
        const CryptTime time = verifier.GetVerifyTime();
        VerifyCertificate(certificate, option, &time, verifier.GetChainPolicy());
    }
}

void SignedCms::SignerInfo::VerifyCertificate(X509* certificate, int option, const CryptTime* time,
                                              X509ChainPolicy* policy)
{
    const X509Certificate copy(certificate, X509Duplicate);
    VerificationData& data = GetOwnVerificationData();
    const CryptTime at = NowIfZero(time ? *time : 0);
    data.SetVerificationTime(&at);
    KeepingChain(data, [&](X509Chain** chain) { copy.Verify(option == 2 ? 2 : 1, at, nullptr, policy, chain); });
}

void SignedCms::SignerInfo::VerifySignature(CMS_SignerInfo* signer)
{
    m_pLogger->Debug(L"VerifySignature()");
    if (!signer)
        FailVerify(L"VerifySignature: pSigner is null", 101, L"SignedCms::SignerInfo - pSigner = NULL");
    VerifySignedAttributes(*m_pLogger, signer);
    VerifyContent(signer);
}

void SignedCms::SignerInfo::VerifySignature(CMS_SignerInfo* signer, const unsigned char* digest, unsigned length)
{
    m_pLogger->Debug(L"VerifySignature()");
    if (!signer)
        FailVerify(L"VerifySignature: pSigner is null", 101, L"SignedCms::SignerInfo - pSigner = NULL");
    if (!digest)
        FailVerify(L"VerifySignature: pContentDigest is null", 101, L"SignedCms::SignerInfo - pContentDigest = NULL");
    VerifySignedAttributes(*m_pLogger, signer);
    VerifyContent(signer, digest, length);
}

void SignedCms::SignerInfo::VerifyContent(CMS_SignerInfo* signer)
{
    m_pLogger->Debug(L"VerifyContent()");
    if (!signer)
        FailVerify(L"VerifyContent: pSigner is null", 101, L"SignedCms::SignerInfo - pSigner = NULL");
    CMS_ContentInfo* cms = m_pOwner->GetCms();
    BIO* content = nullptr;
    if (m_pOwner->IsDetached()) {
        const ByteArray& bytes = m_pOwner->GetContent();
        const int length = m_pOwner->RequireIntSize(bytes, L"VerifyContent: Bad parameter - m_aContent is too large");
        static const unsigned char kNothing = 0;
        content = BIO_new_mem_buf(bytes.empty() ? &kNothing : bytes.data(), length);
        if (!content)
            FailVerify(L"VerifyContent: pBioContent=NULL", 104);
    } else {
        ASN1_OCTET_STRING** embedded = CMS_get0_content(cms);
        if (!embedded || !*embedded)
            FailVerify(L"VerifyContent: CMS_get0_content() is null or empty", 121);
    }
    BIO* chain = CMS_dataInit(cms, content);
    if (!chain) {
        BIO_free(content);
        FailVerify(L"VerifyContent: CMS_dataInit() failed.", 101);
    }
    const auto freeChain = [&] {
        if (!content) {
            BIO_free_all(chain);
            return;
        }
        while (chain && chain != content) {
            BIO* next = BIO_pop(chain);
            BIO_free(chain);
            chain = next;
        }
        BIO_free(content);
    };
    unsigned char block[16 * 1024];
    int read = 0;
    while ((read = BIO_read(chain, block, sizeof block)) > 0) {
    }
    if (read < 0 && !BIO_eof(chain)) {
        freeChain();
        FailVerify(L"VerifyContent: CmsCopyContent() failed.", 101);
    }
    if (CMS_SignerInfo_verify_content(signer, chain) != 1) {
        const int code = ContentFailureCode();
        m_pLogger->ErrorWithOpenSslErrors("VerifyContent: CMS_SignerInfo_verify_content() failed.");
        freeChain();
        ThrowCryptException(code, L"");
    }
    freeChain();
}

void SignedCms::SignerInfo::VerifyContent(CMS_SignerInfo* signer, const unsigned char* digest, unsigned length)
{
    m_pLogger->Debug(L"VerifyContent()");
    if (!signer)
        FailVerify(L"VerifyContent: pSigner is null", 101, L"SignedCms::SignerInfo - pSigner = NULL");
    if (!digest)
        FailVerify(L"VerifyContent: pContentDigest is null", 101, L"SignedCms::SignerInfo - pContentDigest = NULL");
    if (CarriesSignedAttributes(signer)) {
        const ASN1_OCTET_STRING* attribute = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
            signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
        if (!attribute)
            FailVerify(L"VerifyContent: Error reading message digest attribute.", 114);
        if (static_cast<unsigned>(ASN1_STRING_length(attribute)) != length)
            FailVerify(L"VerifyContent: Message digest attribute wrong length.", 136);
        if (std::memcmp(ASN1_STRING_get0_data(attribute), digest, length) != 0)
            FailVerify(L"VerifyContent: Message digest compare failed.", 136);
        return;
    }
    EVP_PKEY* key = nullptr;
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, &key, nullptr, &digestAlgorithm, nullptr);
    if (!digestAlgorithm)
        FailVerify(L"VerifyContent: Digest algorithm is null.", 114);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, digestAlgorithm);
    const EVP_MD* md = EVP_get_digestbyname(OBJ_nid2sn(OBJ_obj2nid(object)));
    if (!md)
        FailVerify(L"VerifyContent: Unknown digest algorithm.", 113);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr, EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_verify_init(context.get()) <= 0)
        FailVerify(L"VerifyContent: EVP_PKEY_verify_init failed.", 101);
    if (EVP_PKEY_CTX_set_signature_md(context.get(), md) <= 0)
        FailVerify(L"VerifyContent: EVP_PKEY_CTX_set_signature_md() failed.", 101);
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signer);
    if (!signature ||
        EVP_PKEY_verify(context.get(), ASN1_STRING_get0_data(signature), static_cast<size_t>(ASN1_STRING_length(signature)),
                        digest, length) != 1) {
        m_pLogger->ErrorWithOpenSslErrors("VerifyContent: EVP_PKEY_verify() failed.");
        ThrowCryptException(122, L"");
    }
}

void SignedCms::SignerInfo::VerifyContentType(const std::string& contentType)
{
    if (m_pLogger->IsDebugEnabled())
        m_pLogger->DebugF(L"VerifyContentType(OID:%s)", contentType.c_str());
    if (contentType.empty())
        FailVerify(L"VerifyContentType: SignerInfo.contentType is empty", 141);
    if (contentType != m_pOwner->GetContentType())
        FailVerify(L"VerifyContentType: SignerInfo.contentType not equals CMS contentType", 143);
}

void SignedCms::SignerInfo::VerifySignatureTimeStamps(const std::vector<TimeStampAttribute>& timeStamps,
                                                      const VerifierCades& verifier, CryptTime* time)
{
    m_pLogger->Debug(L"VerifySignatureTimeStamps()");
    if (timeStamps.empty())
        FailVerify(L"VerifySignatureTimeStamps: Bad parameter - attrs is empty", 102,
                   L"SignedCms::SignerInfo - attrs.IsEmpty()");
    if (m_aSignature.empty())
        FailVerify(L"VerifySignatureTimeStamps: No signature data.", 122);
    if (!m_pTimeStampVerificationData)
        m_pTimeStampVerificationData.reset(new TimeStampVerificationData());
    TimeStampVerificationData& data = *m_pTimeStampVerificationData;
    data.SetVerificationTime(time);
    const ByteArray message = m_aSignature;
    WalkSignatureTimeStamps(timeStamps, [&](TimeStampVerificationData& result, const TimeStampAttribute&) {
        VerifySignatureTimeStamp(&result, message, verifier);
    });
    if (data.GetTimeStamp() && time)
        *time = data.GetTimeStamp()->GetGenTime();
}

void SignedCms::SignerInfo::WalkSignatureTimeStamps(
    const std::vector<TimeStampAttribute>& timeStamps,
    const std::function<void(TimeStampVerificationData&, const TimeStampAttribute&)>& verifyOne)
{
    if (!m_pTimeStampVerificationData)
        m_pTimeStampVerificationData.reset(new TimeStampVerificationData());
    TimeStampVerificationData& data = *m_pTimeStampVerificationData;
    // Oldest first by generation time; the walk goes from the newest.
    std::vector<const TimeStampAttribute*> order;
    for (const TimeStampAttribute& stamp : timeStamps)
        order.push_back(&stamp);
    std::stable_sort(order.begin(), order.end(), [](const TimeStampAttribute* a, const TimeStampAttribute* b) {
        return TimeStampAttribute::Compare(a, b) < 0;
    });
    enum Kind { kCrypt, kTsp, kOcsp };
    bool recorded = false;
    Kind kind = kCrypt;
    int code = 0;
    std::wstring text;
    const auto record = [&](Kind k, int c, const std::wstring& t) {
        recorded = true;
        kind = k;
        code = c;
        text = t;
    };
    for (auto stamp = order.rbegin(); stamp != order.rend(); ++stamp) {
        if ((*stamp)->GetTokenDer().empty())
            continue;
        data.SetTimeStamp(&(*stamp)->GetTimeStamp());
        try {
            verifyOne(data, **stamp);
            if (!recorded)
                break;
        } catch (const QelTsp2Lib::TspException& e) {
            record(kTsp, e.GetErrorNumber(), e.GetErrorMessage());
        } catch (const QelOcsp2Lib::OcspException& e) {
            record(kOcsp, e.GetErrorNumber(), e.GetErrorMessage());
        } catch (const CryptException& e) {
            record(kCrypt, e.GetErrorNumber(), e.GetErrorMessage());
        } catch (...) {
            record(kCrypt, 101, L"");
        }
    }
    if (recorded) {
        if (kind == kTsp)
            throw QelTsp2Lib::TspException(code, text);
        if (kind == kOcsp)
            throw TimeStampOcspException(code, text, L"");
        throw TimeStampException(0, code, text);
    }
}

void SignedCms::SignerInfo::VerifySignatureTimeStamp(TimeStampVerificationData* data, const ByteArray& message,
                                                     const VerifierCades& verifier)
{
    m_pLogger->Debug(L"VerifySignatureTimeStamp()");
    if (!data)
        FailVerify(L"VerifySignatureTimeStamp: Bad parameter - data == NULL", 102);
    if (m_pLogger->IsDebugEnabled())
        m_pLogger->DebugF(L"VerifySignatureTimeStamp(VerifyTime: %ls)",
                          FormatTime("%d.%m.%Y %H:%M:%S", data->GetVerificationTime(), false).c_str());
    if (!data->GetTimeStamp())
        FailVerify(L"VerifySignatureTimeStamp: Bad parameter - data->timestamp == NULL", 102,
                   L"VerifySignatureTimeStamp - data->timestamp == NULL");
    data->SetChain(nullptr);
    VerifierTimeStamp timeStampVerifier(data->GetTimeStamp());
    // The token is judged at the time this verification runs at.
    VerifierCades settings(verifier);
    if (data->GetVerificationTime())
        settings.SetVerifyTime(*data->GetVerificationTime());
    CryptTime genTime = 0;
    KeepingChain(*data, [&](X509Chain** chain) { timeStampVerifier.Verify(message, settings, &genTime, chain); });
}

void SignedCms::SignerInfo::VerifyTimeStamp(const TimeStampAttribute& attribute, const ByteArray& message,
                                            const VerifierCades& verifier, const CryptTime* time)
{
    m_pLogger->Debug(L"VerifyTimeStamp()");
    if (attribute.GetTokenDer().empty())
        FailVerify(L"VerifyTimeStamp: Bad parameter - attr.GetValue() is empty", 102,
                   L"SignedCms::SignerInfo - attr.GetValue().IsEmpty()");
    m_pTimeStampVerificationData.reset(new TimeStampVerificationData());
    TimeStampVerificationData& data = *m_pTimeStampVerificationData;
    data.SetVerificationTime(time);
    data.SetTimeStamp(&attribute.GetTimeStamp());
    VerifierTimeStamp timeStampVerifier(&attribute.GetTimeStamp());
    VerifierCades settings(verifier);
    if (time)
        settings.SetVerifyTime(*time);
    CryptTime genTime = 0;
    KeepingChain(data, [&](X509Chain** chain) { timeStampVerifier.Verify(message, settings, &genTime, chain); });
}

} // namespace QelCrypt2Lib
