// What a time-stamp token's signer must show before the token counts: a
// certificate for time stamping alone (its extended key usage one critical
// extension holding id-kp-timeStamping and nothing else), named by the
// token's signing-certificate attribute (ESS, version 1 or 2), whose further
// certificate identifiers name certificates of the path it was verified by.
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
// identifier has one, its issuer and serial number. Each further identifier
// names, in the same way, a certificate of `path` other than the signer's
// (the signer named again is out of order), the certificate path the
// caller verified the signer's certificate by (the signer's first, up to the
// trusted root); a caller that verifies no path gives none, and the further
// identifiers are then not its to check. False when the signer carries
// neither attribute, or one of them twice.
bool SigningCertificateNamed(CMS_SignerInfo* signer, const X509* certificate, const STACK_OF(X509)* path);

// The certificate among the token's own that its one signer identifies, with
// a reference the caller frees; null when the token has not exactly one
// signer or does not carry its certificate.
X509* TimeStampTokenSignerCertificate(CMS_ContentInfo* token);

// Both of the above for the one signer of a token, its certificate and the
// path it was verified by (null when none was).
TimeStampSignerFault CheckTimeStampSigner(CMS_ContentInfo* token, const X509* certificate,
                                          const STACK_OF(X509)* path);

} // namespace qelstd
