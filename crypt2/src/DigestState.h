// The inner state of a SHA digest as OpenSSL lays it out in its SHA_CTX,
// SHA256_CTX and SHA512_CTX structures (the bytes that the EVP context of
// OpenSSL 1.0.2 exposed). OpenSSL 3 has no public way to read a provider
// digest's state, so the state is kept alongside the EVP digest.
#pragma once

#include <cstddef>
#include <vector>

namespace QelCrypt2Lib {

class DigestState {
public:
    explicit DigestState(int type);
    ~DigestState();
    DigestState(const DigestState&) = delete;
    DigestState& operator=(const DigestState&) = delete;

    void Update(const void* data, size_t length);
    std::vector<unsigned char> Bytes() const;

private:
    int m_type;
    void* m_ctx;
    size_t m_size;
};

} // namespace QelCrypt2Lib
