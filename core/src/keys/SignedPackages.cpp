/*
 * Splits two signed container formats into signature and payload and checks the RSA signature over
 * the payload. SignedBlob works in two steps: Parse fills the members that Verify then reads,
 * while the CMF path does both in one call through VerifyCmfFile. Results are integers where 0
 * means success and the other values tell the failures apart. Public keys come in as PEM text,
 * which PublicKeyPemFromBase64 can build.
 */
#include "core/SignedPackages.h"

#include <cstring>
#include <utility>

#include "core/Hash.h"
#include "core/RsaPublicKey.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr size_t kSig1Magic = 7;
constexpr size_t kSig1KeyIdOffset = 27;
constexpr size_t kSig1KeyIdLength = 40;
constexpr size_t kSig1LengthOffset = 67;
constexpr size_t kSig1SignatureOffset = 71;
constexpr size_t kCmfHeader = 10;

// Assembling the value byte by byte makes it independent of host byte order and alignment: 00 01
// 00 00 gives 256. The caller must have checked that four bytes are there.
uint32_t LittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

// The members change only after every check has passed, so a refused file leaves the previous
// content in place.
int SignedBlob::Parse(const Bytes& file)
{
    if (file.size() < kSig1SignatureOffset || std::memcmp(file.data(), "QELSIG1", kSig1Magic) != 0)
        return 1;
    const uint32_t signatureLength = LittleEndian32(file.data() + kSig1LengthOffset);
    // Subtracting from the size, known to be at least 71 here, cannot wrap. A length of 256 puts
    // the data at offset 327; a file of exactly 327 bytes has no data and yields 2.
    if (signatureLength > file.size() - kSig1SignatureOffset)
        return 1;
    const size_t dataOffset = kSig1SignatureOffset + signatureLength;
    if (dataOffset == file.size())
        return 2;
    std::memcpy(header_, file.data(), sizeof(header_));
    signature_.assign(file.begin() + kSig1SignatureOffset, file.begin() + static_cast<long>(dataOffset));
    data_.assign(file.begin() + static_cast<long>(dataOffset), file.end());
    return 0;
}

int SignedBlob::Verify(const std::string& keyIdentifier, const std::string& publicKeyPem)
{
    if (keyIdentifier.empty() || publicKeyPem.empty() || data_.empty())
        return 2;
    if (keyIdentifier.size() != kSig1KeyIdLength ||
        std::memcmp(header_ + kSig1KeyIdOffset, keyIdentifier.data(), kSig1KeyIdLength) != 0)
        return 4;
    RsaPublicKey key;
    if (key.LoadFromPem(publicKeyPem.c_str()) != 0)
        return 8;
    if (key.GetModulusLength() == 0)
        return 9;
    HashSha256 hash;
    hash.Update(data_.data(), static_cast<uint32_t>(data_.size()));
    hash.Final();
    if (hash.GetLength() != 32)
        return 6;
    return key.Verify(&hash, signature_.data(), static_cast<uint32_t>(signature_.size()), 0) == 0 ? 0 : 3;
}

void SignedBlob::Clear()
{
    std::memset(header_, 0, sizeof(header_));
    signature_.clear();
    data_.clear();
}

int SplitCmfFile(const Bytes& package, Bytes* signature, Bytes* content)
{
    if (package.size() < kCmfHeader || std::memcmp(package.data(), "QELCMF", 6) != 0)
        return 1;
    const uint32_t signatureLength = LittleEndian32(package.data() + 6);
    // 64, 128 and 256 bytes are the signature sizes of 512, 1024 and 2048 bit RSA keys. With 128
    // the content starts at offset 138.
    if (signatureLength != 64 && signatureLength != 128 && signatureLength != 256)
        return 2;
    if (signatureLength > package.size() - kCmfHeader)
        return 2;
    const size_t contentOffset = kCmfHeader + signatureLength;
    if (signature != nullptr)
        signature->assign(package.begin() + kCmfHeader, package.begin() + static_cast<long>(contentOffset));
    if (content != nullptr)
        content->assign(package.begin() + static_cast<long>(contentOffset), package.end());
    return 0;
}

int VerifyCmfFile(const Bytes& package, const std::string& publicKeyPem, Bytes* content)
{
    Bytes signature;
    Bytes signedContent;
    const int split = SplitCmfFile(package, &signature, &signedContent);
    if (split != 0)
        return split;
    HashSha1 hash(signedContent.data(), static_cast<uint32_t>(signedContent.size()));
    RsaPublicKey key;
    if (publicKeyPem.empty() || key.LoadFromPem(publicKeyPem.c_str()) != 0 ||
        key.Verify(&hash, signature.data(), static_cast<uint32_t>(signature.size()), 0) != 0)
        return 3;
    // The content is handed out only after the signature matched; on 3 the caller's buffer is
    // untouched.
    if (content != nullptr)
        *content = std::move(signedContent);
    return 0;
}

std::string PublicKeyPemFromBase64(const std::string& base64)
{
    if (base64.empty())
        return "";
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    for (size_t i = 0; i < base64.size(); i += 64)
        pem += base64.substr(i, 64) + "\n";
    pem += "-----END PUBLIC KEY-----\n";
    return pem;
}

} // namespace Core
} // namespace Tarnel
