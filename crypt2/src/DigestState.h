// A SHA digest computed in OpenSSL's SHA_CTX, SHA256_CTX and SHA512_CTX
// structures, whose bytes are the inner state that the EVP context of
// OpenSSL 1.0.2 exposed. OpenSSL 3 has no public way to read a provider
// digest's state, so this is the one computation of a CryptHash: the state
// it exports is the state of the digest it finishes.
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

    // False when the type is unknown or there was no memory.
    bool Valid() const { return m_ctx != nullptr; }
    void Update(const void* data, size_t length);
    // Writes the digest (at most 64 bytes) and returns its length; 0 when
    // the state is not valid. The state is wiped afterwards.
    unsigned int Final(unsigned char* out);
    std::vector<unsigned char> Bytes() const;

private:
    int m_type;
    void* m_ctx;
    size_t m_size;
};

} // namespace QelCrypt2Lib
