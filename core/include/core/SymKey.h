// Symmetric keys of the card core: DES, triple DES and RC2 in CBC or ECB
// mode with the core's own block padding. The triple-DES key computes the
// proofs of the older card profiles. Key bytes never reach the log.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Key.h"

namespace Tarnel {
namespace Core {

class SymKey : public Key {
public:
    static constexpr uint32_t ModeCbc = 1;
    static constexpr uint32_t ModeEcb = 2;

    SymKey(uint32_t keyType, uint32_t keyLength, uint32_t blockLength);
    ~SymKey() override;

    // Fills the key with random bytes; false when the random source fails.
    virtual bool GenerateKey();

    // Copies key-length bytes; false when the key has no buffer.
    bool SetKey(const uint8_t* bytes);

    // Encrypts or decrypts whole blocks (see the source for the padding
    // rules). A null `output` returns the needed length. `iv` (null: zeros)
    // receives the chaining value after the last block in CBC mode.
    // `rc2EffectiveBits` is used by RC2 keys only.
    bool CryptBlock(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength, uint8_t* iv,
                    bool encrypt, bool final, int rc2EffectiveBits);

    uint32_t GetKeyLength() const { return static_cast<uint32_t>(key_.size()); }
    uint32_t GetBlockLength() const { return blockLength_; }
    uint32_t GetMode() const { return mode_; }
    void SetMode(uint32_t mode) { mode_ = mode; }

protected:
    uint8_t* KeyBytes() { return key_.data(); }

private:
    std::vector<uint8_t> key_;
    uint32_t mode_;
    uint32_t blockLength_;
};

// Triple DES (EDE, three keys), CBC, with an IV of its own that chains from
// one call to the next.
class TripleDesKey : public SymKey {
public:
    TripleDesKey();
    ~TripleDesKey() override;

    // Random parts with odd parity that are not weak DES keys.
    bool GenerateKey() override;
    // Encrypts with the key's own IV.
    bool CryptBlock(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength, bool final);

    const uint8_t* GetIv() const { return iv_; }

private:
    uint8_t iv_[8];
};

} // namespace Core
} // namespace Tarnel
