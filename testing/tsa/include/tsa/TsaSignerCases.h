// Tokens of the test TSA server whose signer every time-stamp verifier must
// judge as `openssl ts -verify` does: the TSA's own (its certificate named
// in a version 2 or a version 1 signing-certificate attribute, and the same
// TSTInfo signed again by that certificate), and forgeries signed by
// certificates of the same trusted root that are not for time stamping alone,
// or whose signing-certificate attribute names another certificate (the
// twin's in a version 2 attribute beside a version 1 naming the TSA, or the
// TSA's with its issuer given as a URI), and tokens whose attribute names,
// after the TSA, the root or certificates off its path.
#pragma once

#include <string>
#include <vector>

namespace QelTesting {

enum class TsaSignerVerdict {
    Sound,
    NotForTimeStamping,       // refused for the signer's extended key usage
    OtherSigningCertificate,  // refused for the signing-certificate attribute
    // Refused for a further certificate the attribute names that is not on
    // the path verified (the root's twin, another root's, the TSA's again);
    // taken by a verifier that verifies no path.
    OtherPathCertificate,
};

struct TsaSignerCase {
    const char* name;
    const char* path; // the server's variant
    TsaSignerVerdict verdict;
};

const std::vector<TsaSignerCase>& TsaSignerCases();

// The token the server on 127.0.0.1:`port` answers on `path` for a SHA-256
// imprint, asked for without a nonce and with the certificate. Throws
// std::runtime_error when no token came.
std::vector<unsigned char> FetchTimeStampToken(int port, const std::string& path,
                                               const std::vector<unsigned char>& sha256);

// The exit status of `openssl ts -verify` on the token for the imprint,
// with the test PKI's root trusted: 0 verified, 1 refused.
int OpensslVerifyToken(const std::vector<unsigned char>& token, const std::vector<unsigned char>& sha256);

} // namespace QelTesting
