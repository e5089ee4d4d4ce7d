/*
 * Decodes a time-stamp token into plain fields, exports it and checks it. Decode fills the fields
 * and stores the DER last, and the other operations refuse with 107 while that DER is empty.
 * Verify compares the fields with the request and the clock but does not look at the signature;
 * VerifySignature works from the stored DER and does not look at the request, so a full check
 * needs both. Failures leave as TspException codes.
 */
#include "tsp/TimeStampToken.h"

#include "tsp/TimeStampRequest.h"
#include "tsp/TspException.h"
#include "tsp/TspLibrary.h"
#include "tsp/TspText.h"

#include <common/DerBytes.h>
#include <common/DottedOid.h>
#include <common/HexString.h>
#include <common/QelCmsSignedData.h>
#include <common/QelHelpers.h>
#include <common/QelParam.h>
#include <common/QelTsResp.h>
#include <common/TimeStampSigner.h>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace QelTsp2Lib {

namespace {

struct CmsFree {
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
struct TstFree {
    void operator()(TS_TST_INFO* p) const { TS_TST_INFO_free(p); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
using TstPtr = std::unique_ptr<TS_TST_INFO, TstFree>;

CmsPtr ParseCms(const unsigned char* data, size_t size)
{
    // d2i advances the pointer it is given, so it works on a copy.
    const unsigned char* p = data;
    return CmsPtr(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(size)));
}

// The path a verification with the store took for the token's signer (the
// token's own certificates as the untrusted ones, as PKCS7_verify has it);
// null when there is none.
STACK_OF(X509)* VerifiedPath(X509_STORE* store, CMS_ContentInfo* token, X509* signer)
{
    // CMS_get1_certs and get1_chain both hand out their own references. The carried certificates
    // are released here, while the returned path belongs to the caller, who frees it with
    // sk_X509_pop_free.
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    STACK_OF(X509)* carried = CMS_get1_certs(token);
    STACK_OF(X509)* path = nullptr;
    if (context && X509_STORE_CTX_init(context, store, signer, carried) == 1 && X509_verify_cert(context) == 1)
        path = X509_STORE_CTX_get1_chain(context);
    X509_STORE_CTX_free(context);
    sk_X509_pop_free(carried, X509_free);
    return path;
}

// An INTEGER as unsigned big-endian bytes; false when longer than the room.
bool IntegerBytes(const ASN1_INTEGER* value, unsigned char* out, size_t& length)
{
    // An absent value is a success with length 0, which is how a token without a nonce passes.
    // Going through BIGNUM drops leading zero bytes, so 00 8F gives one byte, 8F. The value 0 also
    // gives length 0.
    length = 0;
    if (!value || ASN1_STRING_length(value) == 0)
        return true;
    BIGNUM* number = ASN1_INTEGER_to_BN(value, nullptr);
    if (!number)
        return false;
    const int n = BN_num_bytes(number);
    // 512 bytes still fit; 513 give false, and Decode turns that into 103.
    const bool fits = n <= static_cast<int>(TimeStampToken::kMaxIntegerBytes);
    if (fits)
        length = static_cast<size_t>(BN_bn2bin(number, out));
    BN_free(number);
    return fits;
}

// A CMS signer is named either by issuer and serial number or by subject key identifier, so both
// forms are tried. A certificate without a key identifier of its own cannot match the second form.
bool SignerMatches(CMS_SignerInfo* signer, X509* cert)
{
    ASN1_OCTET_STRING* keyId = nullptr;
    X509_NAME* issuer = nullptr;
    ASN1_INTEGER* serial = nullptr;
    if (CMS_SignerInfo_get0_signer_id(signer, &keyId, &issuer, &serial) != 1)
        return false;
    if (issuer && serial)
        return X509_NAME_cmp(issuer, X509_get_issuer_name(cert)) == 0 &&
               ASN1_INTEGER_cmp(serial, X509_get0_serialNumber(cert)) == 0;
    if (keyId) {
        const ASN1_OCTET_STRING* own = X509_get0_subject_key_id(cert);
        return own && ASN1_OCTET_STRING_cmp(own, keyId) == 0;
    }
    return false;
}

std::wstring HexOrNone(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        return L"None";
    return ToWide(QelCrypt2Lib::ToHexString(bytes.data(), bytes.size(), 0, nullptr), "UTF-8");
}

std::wstring DecimalOrNone(const unsigned char* bytes, size_t length)
{
    return length == 0 ? L"None" : ToWide(IntegerDecimal(bytes, length), "UTF-8");
}

} // namespace

TimeStampToken::TimeStampToken() : m_logger(TspLogDomain(), L"TimeStampToken")
{
    Clear();
}

// Runs the default constructor first, so the logger and the buffers are set up before the
// assignment copies the values.
TimeStampToken::TimeStampToken(const TimeStampToken& other) : TimeStampToken()
{
    *this = other;
}

// Copies everything except the logger. A new field has to be added here and in Clear, or copies
// and reused tokens would carry a stale value.
TimeStampToken& TimeStampToken::operator=(const TimeStampToken& other)
{
    if (this == &other)
        return *this;
    m_aDer = other.m_aDer;
    m_nVersion = other.m_nVersion;
    std::memcpy(m_serial, other.m_serial, sizeof m_serial);
    m_nSerialLength = other.m_nSerialLength;
    std::memcpy(m_nonce, other.m_nonce, sizeof m_nonce);
    m_nNonceLength = other.m_nNonceLength;
    m_szPolicy = other.m_szPolicy;
    m_tGenTime = other.m_tGenTime;
    m_szGenTime = other.m_szGenTime;
    m_imprint = other.m_imprint;
    m_tsaCertificate = other.m_tsaCertificate;
    return *this;
}

TimeStampToken::~TimeStampToken() = default;

TimeStampToken* TimeStampToken::Clone() const
{
    return new TimeStampToken(*this);
}

void TimeStampToken::Clear()
{
    m_aDer.clear();
    m_nVersion = 0;
    std::memset(m_serial, 0, sizeof m_serial);
    m_nSerialLength = 0;
    std::memset(m_nonce, 0, sizeof m_nonce);
    m_nNonceLength = 0;
    m_szPolicy.clear();
    m_tGenTime = 0;
    m_szGenTime.clear();
    m_imprint = {0, {}};
    m_tsaCertificate.Reset();
}

// The line goes to the log only; the exception carries just the code and the short message.
void TimeStampToken::Fail(const std::wstring& line, int code, const wchar_t* message) const
{
    if (!line.empty() && m_logger.IsErrorEnabled())
        m_logger.Error(line.c_str());
    ThrowTspException(code, message);
}

void TimeStampToken::Decode(const std::vector<unsigned char>& data)
{
    // An empty vector becomes a null pointer and so ends in 102, not in a parse error.
    Decode(data.empty() ? nullptr : data.data(), data.size());
}

void TimeStampToken::Decode(const unsigned char* data, size_t size)
{
    // Earlier values go first, so a failed decode cannot leave the previous token's DER behind.
    // For the same reason the input must not be this token's own GetDer(), which is emptied here.
    Clear();
    if (!data)
        ThrowTspException(102);
    CmsPtr cms = ParseCms(data, size);
    if (!cms)
        ThrowTspException(119);
    TstPtr tst(QEL_TS_GetTstInfo(cms.get()));
    if (!tst)
        ThrowTspException(114);
    ERR_clear_error();

    m_nVersion = TS_TST_INFO_get_version(tst.get());
    if (!IntegerBytes(TS_TST_INFO_get_serial(tst.get()), m_serial, m_nSerialLength) ||
        !IntegerBytes(TS_TST_INFO_get_nonce(tst.get()), m_nonce, m_nNonceLength))
        ThrowTspException(103);

    // A missing policy leaves the text empty, while one that is present but has no dotted form is
    // refused.
    if (const ASN1_OBJECT* policy = TS_TST_INFO_get_policy_id(tst.get())) {
        if (OBJ_length(policy) == 0)
            ThrowTspException(114);
        m_szPolicy = qelstd::DottedOid(policy);
        if (m_szPolicy.empty())
            ThrowTspException(114);
    }

    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(tst.get());
    if (!imprint)
        ThrowTspException(114);
    const ASN1_OCTET_STRING* hashed = TS_MSG_IMPRINT_get_msg(imprint);
    const std::string algorithm = qelstd::DottedOid(TS_MSG_IMPRINT_get_algo(imprint)->algorithm);
    if (algorithm.empty() || !hashed)
        ThrowTspException(114);
    // FromOid throws 112 for a digest outside the library's table, so such a token does not decode
    // at all.
    m_imprint.first = TspHash::FromOid(algorithm.c_str());
    m_imprint.second = qelstd::StringBytes(hashed);

    const ASN1_GENERALIZEDTIME* genTime = TS_TST_INFO_get_time(tst.get());
    if (!genTime || ASN1_STRING_length(genTime) == 0)
        ThrowTspException(114);
    m_szGenTime.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(genTime)),
                       static_cast<size_t>(ASN1_STRING_length(genTime)));
    // The fraction is cut from a copy only: 20240102030405.678Z has its dot at 14 and its Z at 18,
    // so four characters go and 20240102030405Z is converted. m_szGenTime keeps the text as the
    // token has it.
    std::string text = m_szGenTime;
    const size_t zulu = text.rfind('Z');
    if (zulu == std::string::npos)
        ThrowTspException(114);
    const size_t dot = text.find('.');
    if (dot != std::string::npos && dot < zulu)
        text.erase(dot, zulu - dot);
    m_tGenTime = qel_gentime_to_time(text.c_str());
    // Zero is refused along with negative results, so a time at or before the start of 1970 does
    // not decode.
    if (m_tGenTime <= 0)
        ThrowTspException(114);

    // The certificates are references to be released on each way out, while the signer list still
    // belongs to the CMS object. A token without certificates still decodes; Verify then reports
    // the missing TSA certificate with 120.
    STACK_OF(X509)* certs = CMS_get1_certs(cms.get());
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (certs && sk_X509_num(certs) > 0 && signers && sk_CMS_SignerInfo_num(signers) > 0) {
        // Only the first signer is considered, and the first certificate that matches it is taken.
        CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
        X509* found = nullptr;
        for (int i = 0; signer && i < sk_X509_num(certs) && !found; ++i) {
            X509* cert = sk_X509_value(certs, i);
            if (!cert) {
                sk_X509_pop_free(certs, X509_free);
                ThrowTspException(114);
            }
            if (SignerMatches(signer, cert))
                found = cert;
        }
        // Catches the exception only to release the certificate stack, then passes it on
        // unchanged.
        try {
            if (!signer)
                ThrowTspException(114);
            m_tsaCertificate.ImportX509(found);
        } catch (...) {
            sk_X509_pop_free(certs, X509_free);
            throw;
        }
    }
    sk_X509_pop_free(certs, X509_free);
    // Set last, so after any failure above IsEmpty stays true and the token cannot be exported or
    // verified, even though some fields may already be filled.
    m_aDer.assign(data, data + size);
}

std::vector<unsigned char> TimeStampToken::Export(bool withoutAttributeCertificates) const
{
    if (m_aDer.empty())
        ThrowTspException(107);
    // The plain export returns the very bytes that were decoded; only the stripped form is encoded
    // anew.
    if (!withoutAttributeCertificates)
        return m_aDer;
    CmsPtr cms = ParseCms(m_aDer.data(), m_aDer.size());
    if (!cms)
        ThrowTspException(119);
    CmsPtr stripped(QEL_CMS_SignedData_RemoveAttributeCertificates(cms.get()));
    if (!stripped)
        ThrowTspException(113);
    const int length = i2d_CMS_ContentInfo(stripped.get(), nullptr);
    std::vector<unsigned char> out(length > 0 ? static_cast<size_t>(length) : 0);
    unsigned char* p = out.data();
    if (length <= 0 || i2d_CMS_ContentInfo(stripped.get(), &p) != length)
        ThrowTspException(113);
    return out;
}

// The checks run in a fixed order, and the first that fails decides the code: 108 hash, 109 nonce,
// 110 policy, 111 time, 120 certificate.
void TimeStampToken::Verify(const TimeStampRequest& request) const
{
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"Verify");
    if (m_aDer.empty())
        Fail(L"Verify: No token present.", 107);
    if (request.HashAlg != m_imprint.first || request.MessageImprint != m_imprint.second)
        Fail(L"Verify: Hash not correct (req:" + HexOrNone(request.MessageImprint) + L" resp:" +
                 HexOrNone(m_imprint.second) + L").",
             108);
    // The lengths are compared first, which bounds the memcmp. Two absent nonces match, but a
    // token with a nonce fails when the request had none.
    if (request.NonceLength != m_nNonceLength || std::memcmp(request.Nonce, m_nonce, m_nNonceLength) != 0)
        Fail(L"Verify: Nonce not correct (req:" + DecimalOrNone(request.Nonce, request.NonceLength) + L" resp:" +
                 DecimalOrNone(m_nonce, m_nNonceLength) + L").",
             109);
    // A request without a policy accepts whatever policy the TSA chose.
    if (!request.PolicyId.empty() && request.PolicyId != m_szPolicy)
        Fail(L"Verify: Policy not correct (req:" + ToWide(request.PolicyId) + L" resp:" + ToWide(m_szPolicy) + L").",
             110);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const double difference = static_cast<double>(m_tGenTime - now);
    // The limit holds in both directions and is inclusive: 300 seconds early or late passes, 301
    // fails. It suits only tokens just received, not stored ones.
    if (difference < -300.0 || difference > 300.0)
        Fail(L"Verify: Time difference is over 5 minutes (tokentime(UTC):" + TimeText(m_tGenTime) +
                 L" systime(UTC):" + TimeText(now) + L").",
             111);
    if (!m_tsaCertificate.GetX509() || m_tsaCertificate.GetSubjectStringX500(0x01010008).empty())
        Fail(L"Verify: TSA certificate not present.", 120);
}

void TimeStampToken::VerifySignature(const std::vector<TspCertificate>* caCertificates) const
{
    if (m_aDer.empty())
        ThrowTspException(107);
    // Both parsers below, PKCS7 and CMS, read this same stripped copy. It has to outlive param,
    // which only points into it.
    std::vector<unsigned char> der = Export(true);
    if (der.empty())
        ThrowTspException(119);
    // The stack borrows the callers' certificates without taking references, so it is released
    // with sk_X509_free; sk_X509_pop_free would free certificates owned by the vector.
    STACK_OF(X509)* stack = sk_X509_new_null();
    if (caCertificates) {
        for (const TspCertificate& ca : *caCertificates) {
            if (!ca.GetX509()) {
                sk_X509_free(stack);
                Fail(L"CA certificate is NULL.", 101, L"pX509=NULL");
            }
            sk_X509_push(stack, ca.GetX509());
        }
    }
    QEL_Param param{der.data(), static_cast<uint32_t>(der.size()), QEL_PARAM_DER | QEL_PARAM_MEMORY};
    PKCS7* pkcs7 = nullptr;
    X509_STORE* store = nullptr;
    bool verified = false;
    const char* failure = nullptr;
    // A single-pass loop: each failure sets its text and breaks out to the shared clean-up below.
    do {
        pkcs7 = QEL_Param_Pkcs7Open(&param, QEL_PARAM_READ);
        if (!pkcs7) {
            failure = "Error QEL_Param_Pkcs7Open";
            break;
        }
        // Without CA certificates, and an empty vector counts as none, the signature is checked
        // but no chain is built. With at least one, PKCS7_NOVERIFY is dropped and the chain must
        // end in the store.
        int flags = PKCS7_BINARY | PKCS7_NOVERIFY | PKCS7_NOCRL;
        if (stack && sk_X509_num(stack) > 0) {
            flags = PKCS7_BINARY | PKCS7_NOCRL;
            store = X509_STORE_new();
            if (!store) {
                failure = "Error X509_STORE_new";
                break;
            }
            for (int i = 0; i < sk_X509_num(stack) && !failure; ++i) {
                X509* cert = sk_X509_value(stack, i);
                if (!cert) {
                    failure = "Error sk_X509_value";
                } else if (X509_STORE_add_cert(store, cert) != 1) {
                    failure = "X509_STORE_add_cert";
                } else if (m_logger.IsDebugEnabled()) {
                    char subject[512];
                    X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
                    m_logger.DebugF(L"certificate CA: SN=%li '%ls'", ASN1_INTEGER_get(X509_get0_serialNumber(cert)),
                                    ToWide(subject).c_str());
                }
            }
            if (failure)
                break;
            // The purpose is set on the store, so it also applies when VerifiedPath builds its
            // path from the same store.
            if (X509_STORE_set_purpose(store, X509_PURPOSE_TIMESTAMP_SIGN) != 1) {
                failure = "X509_STORE_set_purpose";
                break;
            }
        }
        // The null data argument means the signed content is taken from inside the token.
        if (PKCS7_verify(pkcs7, nullptr, store, nullptr, nullptr, flags) != 1) {
            failure = "PKCS7_verify";
            break;
        }
        // The signature alone does not make a time stamp: its signer must be
        // a certificate for time stamping alone that the token names, with
        // every further certificate it names on the path verified (when the
        // CA certificates gave one).
        const CmsPtr token = ParseCms(der.data(), der.size());
        X509* signer = token ? qelstd::TimeStampTokenSignerCertificate(token.get()) : nullptr;
        STACK_OF(X509)* path = signer && store ? VerifiedPath(store, token.get(), signer) : nullptr;
        // A signer that cannot be found, or a missing path although a store was given, counts as a
        // signing certificate fault. Without a store the path is null and the check runs on the
        // signer alone.
        const qelstd::TimeStampSignerFault fault =
            !signer || (store && !path) ? qelstd::TimeStampSignerFault::SigningCertificate
                                        : qelstd::CheckTimeStampSigner(token.get(), signer, path);
        // Released before the fault is examined, so the breaks below leak nothing.
        sk_X509_pop_free(path, X509_free);
        X509_free(signer);
        if (fault == qelstd::TimeStampSignerFault::Usage) {
            failure = "TSA certificate is not for time stamping alone";
            break;
        }
        if (fault == qelstd::TimeStampSignerFault::SigningCertificate) {
            failure = "signing certificate attribute does not name the TSA certificate";
            break;
        }
        verified = true;
    } while (false);
    // Has to come before ERR_clear_error, which would empty the OpenSSL error queue that this line
    // is to log.
    if (failure)
        m_logger.ErrorWithOpenSslErrors(failure);
    ERR_clear_error();
    X509_STORE_free(store);
    sk_X509_free(stack);
    if (pkcs7)
        QEL_Param_Pkcs7Close(&param, QEL_PARAM_READ, pkcs7);
    // Failures inside the loop all become 122; which step failed is told only by the log.
    if (!verified)
        ThrowTspException(122);
}

} // namespace QelTsp2Lib
