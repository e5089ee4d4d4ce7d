// The two signed formats in which root certificates reach the card: the
// QELSIG1 signed file and the QELCMF package. Both are outside input: every
// length is checked against the bytes before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnel {
namespace Core {

using Bytes = std::vector<uint8_t>;

class SignedBlob {
public:
    // 0; 1 too short for its fields or not "QELSIG1"; 2 no data.
    int Parse(const Bytes& file);
    // 0 valid; 2 an argument missing; 4 another key identifier; 8 the key
    // text unreadable, 9 no public key; 3 the signature does not verify.
    int Verify(const std::string& keyIdentifier, const std::string& publicKeyPem);
    // Zeroes the header and frees signature and data.
    void Clear();

    const Bytes& Data() const { return data_; }

private:
    char header_[67] = {};
    Bytes signature_;
    Bytes data_;
};

// The parts of a QELCMF package without checking its signature: 0 (both
// set); 1 not "QELCMF" or shorter than its header; 2 a signature length
// other than 64, 128 or 256, or one that runs past the end.
int SplitCmfFile(const Bytes& package, Bytes* signature, Bytes* content);

// 0 valid (`content` receives the certificate); 1 not "QELCMF" or shorter
// than its header; 2 a signature length other than 64, 128 or 256, or one
// that runs past the end; 3 the signature does not verify.
int VerifyCmfFile(const Bytes& package, const std::string& publicKeyPem, Bytes* content);

// PEM text of a SubjectPublicKeyInfo given as one base64 line (the form of
// the settings); empty for empty input.
std::string PublicKeyPemFromBase64(const std::string& base64);

} // namespace Core
} // namespace Tarnel
