/*
 * Computes message digests through OpenSSL, or carries digests set from outside, and keeps each
 * value both bare and behind its DigestInfo header. Update feeds data, and GetValue or
 * GetDigestInfo finishes the computation when needed. SetValue skips the computation, and
 * CreateFromDigestInfo recovers algorithm and value from a finished DigestInfo. All of these end
 * in StoreValue, which marks the hash final; after that Update and Final do nothing. The algorithm
 * table drives sizes, headers and OpenSSL names.
 */
#include "core/Hash.h"

#include <cstring>

#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include "keys/OpenSslPtr.h"
#include "common/CoreExceptions.h"
#include "common/QelX509Ext.h"
#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {

namespace {

// One row per algorithm. The algorithm number is the row index, so rows must stay in the order of
// the Hash constants.
struct AlgorithmInfo {
    uint32_t valueLength;
    uint32_t prefixLength;
    // Sized for the longest header, 19 bytes; prefixLength tells how many count. Zero means that
    // the value stands alone without a header.
    uint8_t prefix[19];
    int nid;
    const char* name;
};

// The DER DigestInfo headers of RFC 8017, section 9.2.
const AlgorithmInfo kAlgorithms[] = {
    {16, 18, {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10}, NID_md4, "MD4"},
    {16, 18, {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10}, NID_md5, "MD5"},
    {20, 15, {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14}, NID_sha1, "SHA1"},
    {28, 19, {0x30, 0x2D, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1C}, NID_sha224, "SHA224"},
    {32, 19, {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20}, NID_sha256, "SHA256"},
    {48, 19, {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30}, NID_sha384, "SHA384"},
    {64, 19, {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40}, NID_sha512, "SHA512"},
    {36, 0, {}, NID_md5_sha1, "MD5-SHA1"},
};

// Numbers beyond the table give null, which the callers turn into an exception, 0 or null.
const AlgorithmInfo* InfoOf(uint32_t algorithm)
{
    return algorithm < sizeof kAlgorithms / sizeof kAlgorithms[0] ? &kAlgorithms[algorithm] : nullptr;
}

std::unique_ptr<Hash> NewHash(uint32_t algorithm)
{
    switch (algorithm) {
    case Hash::Md4: return std::make_unique<HashMd4>();
    case Hash::Md5: return std::make_unique<HashMd5>();
    case Hash::Sha1: return std::make_unique<HashSha1>();
    case Hash::Sha224: return std::make_unique<HashSha224>();
    case Hash::Sha256: return std::make_unique<HashSha256>();
    case Hash::Sha384: return std::make_unique<HashSha384>();
    case Hash::Sha512: return std::make_unique<HashSha512>();
    // Any number not listed ends here, so a new algorithm needs its own case.
    default: return std::make_unique<HashSsl3>();
    }
}

} // namespace

// Fixes both buffer sizes for the life of the object. For SHA-256 the DigestInfo buffer is 19 + 32
// = 51 bytes, with the header in place and zeros where the value will go.
Hash::Hash(uint32_t algorithm)
    : CoreObject(KindHash), algorithm_(algorithm), prefixLength_(0), final_(false)
{
    const AlgorithmInfo* info = InfoOf(algorithm);
    if (info == nullptr)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"Hash : unknown algorithm.");
    prefixLength_ = info->prefixLength;
    value_.assign(info->valueLength, 0);
    digestInfo_.assign(info->prefix, info->prefix + info->prefixLength);
    digestInfo_.resize(info->prefixLength + info->valueLength, 0);
}

Hash::~Hash() = default;

// Finishes the hash on first use, which closes it for further data. The pointer refers to the
// object's own buffer and must not outlive it.
const uint8_t* Hash::GetValue()
{
    if (!final_)
        Final();
    // Reached with no value by HashSsl3 when SetValue was never called, since its Final computes
    // nothing.
    if (!hasValue_)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"Hash : the hash has no value.");
    return value_.data();
}

const uint8_t* Hash::GetDigestInfo()
{
    // Called for its effect: it finishes the hash, which fills the DigestInfo, or throws.
    GetValue();
    return digestInfo_.data();
}

int Hash::GetOpenSslNid() const
{
    return OpenSslNidOf(algorithm_);
}

int Hash::OpenSslNidOf(uint32_t algorithm)
{
    const AlgorithmInfo* info = InfoOf(algorithm);
    return info != nullptr ? info->nid : 0;
}

const char* Hash::OpenSslNameOf(uint32_t algorithm)
{
    const AlgorithmInfo* info = InfoOf(algorithm);
    return info != nullptr ? info->name : nullptr;
}

// Reads as many bytes as the algorithm's value has, 20 for SHA-1, so the caller must supply at
// least that many. No length is passed to check against.
void Hash::SetValue(const uint8_t* value)
{
    if (value == nullptr)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"Hash::SetValue : value == NULL");
    StoreValue(value);
}

void Hash::StoreValue(const uint8_t* value)
{
    std::memcpy(value_.data(), value, value_.size());
    // The value goes right behind the header, so both forms stay equal.
    std::memcpy(digestInfo_.data() + prefixLength_, value, value_.size());
    final_ = true;
    hasValue_ = true;
}

// Needs an exact total length and an exact header: 51 bytes for SHA-256, for example. Otherwise
// the result is null.
std::unique_ptr<Hash> Hash::CreateFromDigestInfo(const uint8_t* data, uint32_t length)
{
    if (data == nullptr)
        return nullptr;
    // Stops at Sha512 because the last table row has no header to recognise.
    for (uint32_t algorithm = Md4; algorithm <= Sha512; ++algorithm) {
        const AlgorithmInfo& info = kAlgorithms[algorithm];
        if (length != info.prefixLength + info.valueLength || std::memcmp(data, info.prefix, info.prefixLength) != 0)
            continue;
        std::unique_ptr<Hash> hash = NewHash(algorithm);
        hash->SetValue(data + info.prefixLength);
        return hash;
    }
    return nullptr;
}

OpenSslHash::OpenSslHash(uint32_t algorithm)
    : Hash(algorithm), context_(nullptr)
{
    CoreLogInfo(GetCoreLogTarget(), "Hash - OpenSSL");
}

OpenSslHash::~OpenSslHash()
{
    EVP_MD_CTX_free(context_);
}

// The digest is fetched on first use, so that a hash that only carries a
// value set from outside needs no provider (MD4 lives in the legacy one).
void OpenSslHash::Start()
{
    const char* name = OpenSslNameOf(GetAlgorithm());
    Ossl::Md md(QEL_EVP_MD_fetch(name));
    if (!md)
        throw TarnelCoreException(TarnelCoreException::NotSupported,
                                  GetAlgorithm() == Md4 ? L"Hash : MD4 needs OpenSSL's legacy provider, which could not be loaded."
                                                        : L"Hash : the digest is not available in OpenSSL.");
    // The context holds its own reference to the digest, so the fetched one may be released when
    // this method ends.
    Ossl::MdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md.get(), nullptr) != 1)
        throw TarnelCoreException(TarnelCoreException::InternalError, L"Hash : EVP_DigestInit_ex() failed.");
    // Stored only after a successful start; after a failure the pointer stays null and the next
    // call tries again.
    context_ = context.release();
}

// Data given after the hash is final is dropped silently. A null pointer is accepted together with
// length 0.
void OpenSslHash::Update(const uint8_t* data, uint32_t length)
{
    if (IsFinal())
        return;
    if (data == nullptr && length != 0)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"Hash::Update : data == NULL");
    if (context_ == nullptr)
        Start();
    if (length != 0 && EVP_DigestUpdate(context_, data, length) != 1)
        throw TarnelCoreException(TarnelCoreException::InternalError, L"Hash::Update : EVP_DigestUpdate() failed.");
}

void OpenSslHash::Final()
{
    if (IsFinal())
        return;
    // Without any earlier Update this yields the digest of the empty message.
    if (context_ == nullptr)
        Start();
    uint8_t value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The length must match the table, because StoreValue copies that many bytes from this buffer.
    if (EVP_DigestFinal_ex(context_, value, &length) != 1 || length != GetLength())
        throw TarnelCoreException(TarnelCoreException::InternalError, L"Hash::Final : EVP_DigestFinal_ex() failed.");
    EVP_MD_CTX_free(context_);
    // Must be null after the free, since the destructor frees it again.
    context_ = nullptr;
    StoreValue(value);
}

HashMd4::HashMd4() : OpenSslHash(Md4) {}
HashMd5::HashMd5() : OpenSslHash(Md5) {}
HashSha1::HashSha1() : OpenSslHash(Sha1) {}
HashSha1::HashSha1(const uint8_t* data, uint32_t length) : OpenSslHash(Sha1)
{
    // Leaves the hash open, so more data may follow.
    Update(data, length);
}
HashSha224::HashSha224() : OpenSslHash(Sha224) {}
HashSha256::HashSha256() : OpenSslHash(Sha256) {}
HashSha384::HashSha384() : OpenSslHash(Sha384) {}
HashSha512::HashSha512() : OpenSslHash(Sha512) {}

HashSsl3::HashSsl3() : Hash(Ssl3) {}

// Ignores its input; the 36-byte value can only come from SetValue.
void HashSsl3::Update(const uint8_t*, uint32_t)
{
}

void HashSsl3::Final()
{
    // Nothing to compute: the value is only what SetValue gave; without one
    // the hash stays without a value (GetValue refuses it).
    MarkFinal();
}

} // namespace Core
} // namespace Tarnel
