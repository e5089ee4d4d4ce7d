// One message digest together with its PKCS#1 v1.5 DigestInfo encoding.
// The digests are computed with OpenSSL; a digest computed elsewhere can be
// carried through SetValue. A failing OpenSSL call raises
// TarnelCoreException (103, or 110 when the algorithm is not available).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CoreObject.h"

struct evp_md_ctx_st;

namespace Tarnel {
namespace Core {

class Hash : public CoreObject {
public:
    // Algorithm identifiers.
    static constexpr uint32_t Md4 = 0;
    static constexpr uint32_t Md5 = 1;
    static constexpr uint32_t Sha1 = 2;
    static constexpr uint32_t Sha224 = 3;
    static constexpr uint32_t Sha256 = 4;
    static constexpr uint32_t Sha384 = 5;
    static constexpr uint32_t Sha512 = 6;
    static constexpr uint32_t Ssl3 = 7;

    ~Hash() override;

    // Feeds data; nothing once final.
    virtual void Update(const uint8_t* data, uint32_t length) = 0;
    // Computes the value once; nothing when already final.
    virtual void Final() = 0;

    // Both finish the hash first when it is still open. A hash that has no
    // value (an SSL3 hash never given one) throws TarnelCoreException (100):
    // there is nothing to sign.
    const uint8_t* GetValue();
    const uint8_t* GetDigestInfo();
    // Whether the value was computed or set.
    bool HasValue() const { return hasValue_; }

    uint32_t GetLength() const { return static_cast<uint32_t>(value_.size()); }
    uint32_t GetDigestInfoLength() const { return static_cast<uint32_t>(digestInfo_.size()); }
    uint32_t GetAlgorithm() const { return algorithm_; }
    bool IsFinal() const { return final_; }

    // OpenSSL's NID of the algorithm; 0 for an unknown identifier.
    int GetOpenSslNid() const;
    static int OpenSslNidOf(uint32_t algorithm);
    // The OpenSSL digest name of the algorithm ("SHA256", "MD5-SHA1", ...),
    // null for an unknown identifier.
    static const char* OpenSslNameOf(uint32_t algorithm);

    // Takes GetLength() bytes as the value and makes the hash final.
    void SetValue(const uint8_t* value);

    // A new hash of the algorithm whose DigestInfo `data` is, with the
    // value set from it; null when no algorithm matches.
    static std::unique_ptr<Hash> CreateFromDigestInfo(const uint8_t* data, uint32_t length);

protected:
    explicit Hash(uint32_t algorithm);
    // Writes the value behind the prefix and marks the hash final.
    void StoreValue(const uint8_t* value);
    // Marks the hash final without a value.
    void MarkFinal() { final_ = true; }

private:
    uint32_t algorithm_;
    uint32_t prefixLength_;
    std::vector<uint8_t> value_;
    std::vector<uint8_t> digestInfo_;
    bool final_;
    bool hasValue_ = false;
};

// The hashes that OpenSSL computes.
class OpenSslHash : public Hash {
public:
    ~OpenSslHash() override;
    void Update(const uint8_t* data, uint32_t length) override;
    void Final() override;

protected:
    explicit OpenSslHash(uint32_t algorithm);

private:
    void Start();

    evp_md_ctx_st* context_;
};

class HashMd4 : public OpenSslHash {
public:
    HashMd4();
};

class HashMd5 : public OpenSslHash {
public:
    HashMd5();
};

class HashSha1 : public OpenSslHash {
public:
    HashSha1();
    HashSha1(const uint8_t* data, uint32_t length);
};

class HashSha224 : public OpenSslHash {
public:
    HashSha224();
};

class HashSha256 : public OpenSslHash {
public:
    HashSha256();
};

class HashSha384 : public OpenSslHash {
public:
    HashSha384();
};

class HashSha512 : public OpenSslHash {
public:
    HashSha512();
};

// The 36-byte MD5 and SHA-1 value of SSL 3.0 client authentication. It is
// never computed here: its value comes only from SetValue, and it is its own
// DigestInfo.
class HashSsl3 : public Hash {
public:
    HashSsl3();
    void Update(const uint8_t* data, uint32_t length) override;
    void Final() override;
};

} // namespace Core
} // namespace Tarnel
