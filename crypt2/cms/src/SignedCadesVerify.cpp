// Verification of a signed CAdES message and of its signers: the checks of
// the CMS layer in the CAdES order, the ESS signing-certificate attribute
// against the signer's certificate, and the certificate chain, which is
// checked even after an earlier failure (that failure still wins).
#include "cms/SignedCades.h"

#include "cms/SignaturePolicyVerifier.h"
#include "crypt2/SignaturePolicy.h"
#include "crypt2/X509Store.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/InnerException.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509ChainPolicy.h"

#include <common/QelCadesAsn1.h>

#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace QelCrypt2Lib {

namespace {

// Selects the decoder in VerifySigningCert(): this OID means the version 1 attribute with its
// fixed SHA-1 hash, and any other value is decoded as version 2.
const char kSigningCertV1[] = "1.2.840.113549.1.9.16.2.12";
const char kTstInfo[] = "1.2.840.113549.1.9.16.1.4";

// Zero stands for "now". The clock is read at the call, so two calls in one verification can
// differ by a second or more.
CryptTime NowIfZero(CryptTime time)
{
    return time != 0 ? time : static_cast<CryptTime>(std::time(nullptr));
}

// What the check of one ESSCertID needs from either version.
struct CertId {
    // The hash and the issuer/serial are borrowed from the decoded attribute, so a CertId must not
    // be used after that structure is freed.
    const ASN1_OCTET_STRING* hash = nullptr;
    // Stays null when the attribute names no issuer and serial; the comparison with the
    // certificate then rests on the hash alone.
    const QEL_ESS_ISSUER_SERIAL* issuerSerial = nullptr;
    // Stays null when OpenSSL knows no digest for the named algorithm, which ends in error 113.
    const EVP_MD* md = nullptr;
};

} // namespace

// Shared entry check of Verify() and VerifyDigest(). A message without signers has to be refused
// here: the loops of both callers would otherwise run zero times and return normally, which reads
// as success. A missing message (115) is told apart from a message with no signers (138).
void SignedCades::StartVerification(const char* operation, const VerifierCades& verifier, const Logger& logger) const
{
    if (GetLogger().IsInfoEnabled())
        GetLogger().InfoF(L"%hs(VerifyOption:%d)", operation, verifier.GetVerifyOption());
    if (!GetCms()) {
        if (logger.IsErrorEnabled())
            logger.ErrorF(L"%hs: CMS not present - m_pCms is null", operation);
        ThrowCryptException(115, L"");
    }
    if (GetSignerCount() == 0) {
        if (logger.IsErrorEnabled())
            logger.ErrorF(L"%hs: Signer is not present.", operation);
        ThrowCryptException(138, L"");
    }
}

// Success is a normal return. The first signer that throws ends the loop, so the signers after it
// keep whatever state they had before.
void SignedCades::Verify(const VerifierCades& verifier, int type)
{
    StartVerification("Verify", verifier, *m_pCadesLogger);
    // The signers a derived message lists, each with the CAdES checks.
    for (unsigned i = 0; i < GetSignerCount(); ++i)
        GetSigner(i)->Verify(verifier, type);
}

// One hash serves all signers here, whereas Verify() lets each signer hash the content with its
// own algorithm.
void SignedCades::VerifyDigest(const VerifierCades& verifier, const ByteArray& hash, int type)
{
    StartVerification("VerifyDigest", verifier, *m_pCadesLogger);
    for (unsigned i = 0; i < GetSignerCount(); ++i)
        GetSigner(i)->VerifyDigest(verifier, hash, type);
}

// Null until verification data exist for this signer, so a caller has to test the result.
const X509Chain* SignedCades::SignerInfo::GetVerificationChain() const
{
    return GetVerificationData() ? GetVerificationData()->GetChain() : nullptr;
}

// The digest is computed before VerifyDigest() is entered, so an exception from DigestContent()
// leaves before the earlier result is cleared.
void SignedCades::SignerInfo::Verify(const VerifierCades& verifier, int type)
{
    m_pCadesLogger->Info(L"Verify()");
    VerifyDigest(verifier, DigestContent(), type);
}

ByteArray SignedCades::SignerInfo::DigestContent() const
{
    if (!GetCmsSigner()) {
        m_pCadesLogger->Error(L"Verify: Signer is not present.");
        ThrowCryptException(138, L"");
    }
    // Empty content is an error just for a detached message, where it means that nobody supplied
    // the data. An attached message may hold zero bytes: they are hashed like any other content,
    // and the digest is not empty, so VerifyDigest() accepts it as input.
    if (GetOwner()->IsDetached() && GetOwner()->GetContent().empty()) {
        m_pCadesLogger->Error(L"Verify: Signed content not set - m_aContent is empty");
        ThrowCryptException(121, L"");
    }
    CryptHash hash(CryptHash::GetHashTypeByNid(GetHashAlgorithm()));
    hash.Update(GetOwner()->GetContent());
    ByteArray digest;
    hash.Final(digest);
    return digest;
}

// Works in two stages. The first checks signature, content type, signing certificate and time
// stamps, and stores a failure instead of throwing it; the second checks the certificate chain and
// the signature policy. The result bits therefore also describe the chain when the signature
// itself has failed.
void SignedCades::SignerInfo::VerifyDigest(const VerifierCades& verifier, const ByteArray& hash, int type)
{
    if (m_pCadesLogger->IsInfoEnabled())
        m_pCadesLogger->InfoF(L"VerifyDigest(Signer:%ls VerifyOption:%d)",
                              GetSignerCertificate().GetSubjectString(kNamePrintFlags).c_str(),
                              verifier.GetVerifyOption());
    // The bits of an earlier run must go first, as the steps below just add the bits of the checks
    // that pass.
    ClearResult();
    CryptTime verifyTime = NowIfZero(verifier.GetVerifyTime());
    // Type 0 means the level of the signature itself. With m_nCadesLevel 3, for example, type
    // becomes 3 and the time stamps are checked; with an explicit 1 they are left out.
    if (type == 0)
        type = m_nCadesLevel;
    if (!GetCmsSigner()) {
        m_pCadesLogger->Error(L"VerifyDigest: Signer is not present.");
        ThrowCryptException(138, L"");
    }
    if (hash.empty()) {
        m_pCadesLogger->Error(L"VerifyDigest: Content hash is empty");
        ThrowCryptException(121, L"");
    }
    // The flag repeats the condition under which the time stamps are verified below; change both
    // together.
    RenewVerificationData(type > 2 && !GetTimeStamps().empty());
    // Still ahead of the try blocks: an exception from here, like those above, ends the call at
    // once without a chain check.
    X509* certificate = ResolveSignerCertificate(verifier, L"VerifyDigest: Signer's certificate not found.");
    const bool timeStampToken = GetOwner()->GetContentType() == kTstInfo;
    // Reset before the first stage, since that stage may fail before a policy is loaded. The
    // second stage tests this pointer and would otherwise apply the policy of an earlier run.
    m_pSignPolicy = nullptr;

    // The chain policy of this verification; a signature policy adds its
    // conditions to this copy, never to the caller's.
    X509ChainPolicy policy = verifier.GetChainPolicy() ? *verifier.GetChainPolicy() : X509ChainPolicy();
    // Lives in this frame, like the policy copy, so that it lasts until the chain check in the
    // second stage is over.
    X509MemoryStore policyTrust;
    InnerExceptionHolder pending;
    try {
        // Without a chain policy from the verifier a null is passed on, so a signature policy gets
        // no copy to extend; VerifyCertificate() below still receives the default one.
        VerifySignedParts(verifier, hash, certificate, timeStampToken, verifier.GetChainPolicy() ? &policy : nullptr,
                          &policyTrust);
        if (type > 2 && !GetTimeStamps().empty()) {
            verifyTime = NowIfZero(verifier.GetVerifyTime());
            // The time goes in by address. Whatever value is left there is the one used for the
            // chain and for the validity period of the signature policy.
            VerifySignatureTimeStamps(GetTimeStamps(), verifier, &verifyTime);
            SetResultBits(0x8);
        }
    } catch (...) {
        // The rest of the stage is skipped. If the content type check fails, for example, bit 0x1
        // has been set but 0x4, 0x10 and 0x8 have not, and the chain is still checked next.
        CaptureInnerException(pending);
    }
    try {
        if (timeStampToken)
            policy.SetPurpose(X509_PURPOSE_TIMESTAMP_SIGN);
        const int option = verifier.GetVerifyOption();
        // Other option values skip the chain check, and bit 0x2 stays unset.
        if (option == 1 || option == 2) {
            VerifyCertificate(certificate, option, &verifyTime, &policy);
            SetResultBits(0x2);
        }
        // Has to follow VerifyCertificate(), because the algorithm constraints read the
        // verification chain.
        if (m_pSignPolicy)
            VerifySignaturePolicy(verifier, verifyTime);
    } catch (...) {
        // With a failure pending from the first stage, that one is thrown here; otherwise the call
        // returns and the current exception goes on.
        RethrowInnerException(pending);
        throw;
    }
    // Reached when the second stage passed: a stored failure of the first must still reach the
    // caller.
    RethrowInnerException(pending);
}

// A bit is set after its check has returned, so the bits show how far the sequence came before an
// exception.
void SignedCades::SignerInfo::VerifySignedParts(const VerifierCades& verifier, const ByteArray& hash, X509* certificate,
                                                bool timeStampToken, X509ChainPolicy* policy,
                                                X509MemoryStore* policyTrust)
{
    VerifySignature(GetCmsSigner(), hash.data(), static_cast<unsigned>(hash.size()));
    SetResultBits(0x1);
    VerifyContentType(GetContentType());
    SetResultBits(0x4);
    VerifySigningCert(m_SigningCertificateAttr, certificate);
    SetResultBits(0x10);
    // A time-stamp token is exempt from the signature policy, even if it carries the attribute.
    if (m_bHasSignPolicy && verifier.GetSignaturePolicyCheck() && !timeStampToken) {
        m_pSignPolicy = LoadSignaturePolicy(verifier, policy, policyTrust);
        GetOwnVerificationData().SetSignaturePolicy(m_pSignPolicy);
    }
}

// A policy set on the verifier takes precedence, and the provider is asked just when there is
// none. Either way its OID must equal the one the signer signed. The policy's conditions are
// written into chainPolicy here, before the chain is built, since they could not influence it
// later.
const SignaturePolicy* SignedCades::SignerInfo::LoadSignaturePolicy(const VerifierCades& verifier,
                                                                     X509ChainPolicy* chainPolicy,
                                                                     X509MemoryStore* trustStore)
{
    const SignaturePolicyAttribute* attribute = GetSignaturePolicy();
    if (!attribute) {
        m_pCadesLogger->Error(L"LoadSignaturePolicy: Signature policy attribute is not set");
        ThrowCryptException(154, L"GetSignaturePolicy() = NULL");
    }
    const SignaturePolicy* policy = verifier.GetSignaturePolicy();
    if (!policy && verifier.GetSignaturePolicyProvider())
        policy = verifier.GetSignaturePolicyProvider()->GetSignaturePolicy(attribute->GetPolicyId());
    if (!policy) {
        m_pCadesLogger->Error(L"LoadSignaturePolicy: Signature policy not set");
        ThrowCryptException(153, L"pSignPolicy = NULL");
    }
    if (policy->GetOID() != attribute->GetPolicyId()) {
        m_pCadesLogger->Error(L"LoadSignaturePolicy: Signature policy OID mismatch");
        ThrowCryptException(176, L"");
    }
    SignaturePolicyVerifier policyVerifier(this, policy, nullptr);
    policyVerifier.LoadChainConditionExtension(chainPolicy, trustStore);
    policyVerifier.LoadRevocationConditionExtension(chainPolicy);
    policyVerifier.LoadTimestampConditionExtension(chainPolicy);
    return policy;
}

// Requires m_pSignPolicy to be set, which the caller tests. The checks run in sequence and the
// first exception skips the rest.
void SignedCades::SignerInfo::VerifySignaturePolicy(const VerifierCades& verifier, CryptTime time) const
{
    SignaturePolicyVerifier policyVerifier(this, m_pSignPolicy, verifier.GetValidationParameter());
    policyVerifier.VerifyFormat(*m_pSignPolicy);
    policyVerifier.VerifyTimeValidity(time);
    policyVerifier.VerifySignerRules(*m_pCades);
    policyVerifier.VerifyVerifierRules();
    policyVerifier.VerifyAlgorithmConstraints(GetVerificationChain());
    policyVerifier.VerifyCommitmentRules();
}

void SignedCades::SignerInfo::VerifySigningCert(const SigningCertificateAttribute& attribute,
                                                X509* signerCertificate) const
{
    m_pCadesLogger->Debug(L"VerifySigningCert()");
    // The code after each call relies on this not returning: later lines use the checked pointers
    // without testing them again.
    const auto fail = [&](const wchar_t* line, int code, const wchar_t* text = L"") {
        m_pCadesLogger->Error(line);
        ThrowCryptException(code, text);
    };
    if (!signerCertificate)
        fail(L"VerifySigningCert: Bad parameter - pSignerCert is null", 102,
             L"SignedCades::SignerInfo - pSignerCert=NULL");
    // A missing attribute and an empty value are treated alike and both give error 134.
    const ByteArray value = attribute.GetAttribute() ? attribute.GetValue() : ByteArray();
    if (value.empty())
        fail(L"VerifySigningCert: attr.GetValue() is empty", 134);
    const unsigned char* in = value.data();
    CertId id;
    // Declared at function level, not inside the branches, because id points into the decoded
    // structure until the last comparison.
    std::unique_ptr<QEL_ESS_SIGNING_CERT, decltype(&QEL_ESS_SIGNING_CERT_free)> v1(nullptr,
                                                                                  QEL_ESS_SIGNING_CERT_free);
    std::unique_ptr<QEL_ESS_SIGNING_CERT_V2, decltype(&QEL_ESS_SIGNING_CERT_V2_free)> v2(
        nullptr, QEL_ESS_SIGNING_CERT_V2_free);
    if (attribute.GetOid() == kSigningCertV1) {
        v1.reset(d2i_QEL_ESS_SIGNING_CERT(nullptr, &in, static_cast<long>(value.size())));
        if (!v1) {
            // Removes the decoder's entries from OpenSSL's thread-wide error queue, where a later
            // operation could mistake them for its own.
            ERR_clear_error();
            fail(L"VerifySigningCert: Decode signing certificate attribute error.", 109);
        }
        if (!v1->cert_ids)
            fail(L"VerifySigningCert: pEssSignCert->cert_ids is null.", 101,
                 L"SignedCades::SignerInfo - pEssCertIds=NULL");
        // Just the first entry is compared, as it is the one that identifies the signer's
        // certificate. With an empty list id.hash stays null and the check below throws 113.
        if (sk_QEL_ESS_CERT_ID_num(v1->cert_ids) > 0) {
            const QEL_ESS_CERT_ID* first = sk_QEL_ESS_CERT_ID_value(v1->cert_ids, 0);
            id.hash = first->hash;
            id.issuerSerial = first->issuer_serial;
            id.md = EVP_sha1();
        }
    } else {
        v2.reset(d2i_QEL_ESS_SIGNING_CERT_V2(nullptr, &in, static_cast<long>(value.size())));
        if (!v2) {
            ERR_clear_error();
            fail(L"VerifySigningCert: Decode signing certificate V2 attribute error.", 109);
        }
        if (!v2->cert_ids)
            fail(L"VerifySigningCert: pEssCertIdsV2->certs is null.", 101,
                 L"SignedCades::SignerInfo - pEssCertIdsV2=NULL");
        if (sk_QEL_ESS_CERT_ID_V2_num(v2->cert_ids) > 0) {
            const QEL_ESS_CERT_ID_V2* first = sk_QEL_ESS_CERT_ID_V2_value(v2->cert_ids, 0);
            id.hash = first->hash;
            id.issuerSerial = first->issuer_serial;
            // Version 2 may omit the algorithm, and SHA-256 is then the default. An algorithm
            // unknown to OpenSSL leaves id.md null.
            if (first->hash_alg) {
                const ASN1_OBJECT* object = nullptr;
                X509_ALGOR_get0(&object, nullptr, nullptr, first->hash_alg);
                id.md = EVP_get_digestbyname(OBJ_nid2sn(OBJ_obj2nid(object)));
            } else {
                id.md = EVP_sha256();
            }
        }
    }
    if (!id.hash)
        fail(L"VerifySigningCert: Unsupported hash algorithm.", 113);
    if (id.issuerSerial) {
        // Each directory name in the list must equal the certificate's issuer; names of other
        // kinds are passed over. With no directory name at all, the serial number and the hash
        // decide.
        for (int i = 0; i < sk_GENERAL_NAME_num(id.issuerSerial->issuer); ++i) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(id.issuerSerial->issuer, i);
            if (name->type == GEN_DIRNAME && X509_NAME_cmp(name->d.directoryName, X509_get_issuer_name(signerCertificate)) != 0)
                fail(L"VerifySigningCert: Certificate issuer does not match the signing certificate.", 144);
        }
        if (ASN1_INTEGER_cmp(id.issuerSerial->serial, X509_get0_serialNumber(signerCertificate)) != 0)
            fail(L"VerifySigningCert: Certificate serial number does not match the signing certificate.", 144);
    }
    if (!id.md)
        fail(L"VerifySigningCert: Unsupported hash algorithm.", 113);
    // Tells a malformed attribute from a wrong certificate: a 20-byte value declared as SHA-256,
    // which needs 32, gives 101, while a full-length value that differs gives 144 below.
    if (EVP_MD_get_size(id.md) != ASN1_STRING_length(id.hash))
        fail(L"VerifySigningCert: Certificate hash size incorrect.", 101, L"nHashSize=pHash->length()");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!X509_digest(signerCertificate, id.md, digest, &length))
        fail(L"VerifySigningCert: Failed to compute certificate hash.", 116);
    if (length != static_cast<unsigned>(ASN1_STRING_length(id.hash)) ||
        std::memcmp(digest, ASN1_STRING_get0_data(id.hash), length) != 0)
        fail(L"VerifySigningCert: Certificate hash does not match the signing certificate.", 144);
}

} // namespace QelCrypt2Lib
