// What a time-stamp token's signer must show before the token counts: a
// certificate for time stamping alone (its extended key usage one critical
// extension holding id-kp-timeStamping and nothing else), named by the
// token's signing-certificate attribute (ESS, version 1 or 2).
#pragma once

#include <openssl/cms.h>
#include <openssl/x509.h>

namespace qelstd {

enum class TimeStampSignerFault {
    None,
    Usage,              // not a certificate for time stamping alone
    SigningCertificate, // no signing-certificate attribute, or one naming another certificate
};

// The extended key usage is present once, critical, and holds timeStamping
// as its only purpose.
bool HasTimeStampingUsageOnly(const X509* certificate);

// Each signing-certificate attribute the signer carries (version 1, version
// 2, or both) names `certificate` first: the hash of its DER and, when the
// identifier has one, its issuer and serial number. False when the signer
// carries neither attribute, or one of them twice.
bool SigningCertificateNamed(CMS_SignerInfo* signer, const X509* certificate);

// The certificate among the token's own that its one signer identifies, with
// a reference the caller frees; null when the token has not exactly one
// signer or does not carry its certificate.
X509* TimeStampTokenSignerCertificate(CMS_ContentInfo* token);

// Both of the above for the one signer of a token and its certificate.
TimeStampSignerFault CheckTimeStampSigner(CMS_ContentInfo* token, const X509* certificate);

} // namespace qelstd
