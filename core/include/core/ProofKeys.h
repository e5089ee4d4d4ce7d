// The deployment's key-origin proof keys: the 16-byte two-key triple-DES key
// of the Starcos 3.0 and 3.5 profiles and the two 32-byte AES-256 keys of the
// Starcos 3.7 profile (one for eSign keys, one for all other keys). The party
// that checks proofs holds the same values. There is no built-in value: they
// are read from the [Core] section of Tarnel.ini as hexadecimal texts, or set
// by the host, and never logged. A missing key makes the proof fail.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ConfigBase.h"

namespace Tarnel {
namespace Core {

class ProofKeys : public ConfigBase {
public:
    static constexpr const char* kTripleDesKey = "ProofKeyStarcos3x";
    static constexpr const char* kStarcos37EsignKey = "ProofKeyStarcos37Esign";
    static constexpr const char* kStarcos37Key = "ProofKeyStarcos37";
    static constexpr size_t kTripleDesKeyLength = 16;
    static constexpr size_t kAesKeyLength = 32;

    ~ProofKeys() override;
    // A value that is not hexadecimal of the right length leaves its key empty.
    void Load(ModuleHandle module) override;

    // A key of another length clears the key.
    void SetTripleDesKey(const std::vector<uint8_t>& key);
    void SetStarcos37Keys(const std::vector<uint8_t>& esignKey, const std::vector<uint8_t>& otherKey);

    // Empty when not configured.
    const std::vector<uint8_t>& TripleDesKey() const { return tripleDes_; }
    const std::vector<uint8_t>& Starcos37Key(bool esign) const { return esign ? esign37_ : other37_; }

private:
    std::vector<uint8_t> ReadKey(const char* name, size_t length) const;

    std::vector<uint8_t> tripleDes_;
    std::vector<uint8_t> esign37_;
    std::vector<uint8_t> other37_;
};

// The process-wide keys.
ProofKeys& GetProofKeys();

// The proof cryptogram of a 32-byte digest, CBC with a zero IV: AES-256 under
// a 32-byte key (48 bytes out), or triple-DES EDE under a 16-byte two-key
// key used as K1 || K2 || K1 (40 bytes out), padded to whole blocks with
// bytes holding the pad length. False on any failure (a key of another
// length, a cipher error); never throws.
bool EncryptProofDigest(const std::vector<uint8_t>& key, const std::vector<uint8_t>& digest, bool aes,
                        std::vector<uint8_t>* cryptogram);

} // namespace Core
} // namespace Tarnel
