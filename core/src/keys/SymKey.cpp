/*
 * Encrypts and decrypts with DES, triple DES and RC2 through OpenSSL's EVP interface, adding and
 * removing the block padding itself. SymKey holds the key bytes, the mode and the block length;
 * CryptBlock builds a new cipher context on each call, so the chaining state between calls lives
 * in the caller's iv buffer. TripleDesKey supplies that buffer from its own iv_ and fixes the
 * direction to encryption. A key has to be set or generated before CryptBlock is called.
 */
#include "core/SymKey.h"

#include <cstring>
#include <new>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "keys/OpenSslPtr.h"
#include "common/QelX509Ext.h"
#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {

namespace {

// Any mode other than ModeCbc selects ECB, and an unknown key type gives null, which PrepareCipher
// turns into a failure.
const char* CipherName(uint32_t keyType, uint32_t mode)
{
    const bool cbc = mode == SymKey::ModeCbc;
    switch (keyType) {
    case Key::TypeDes: return cbc ? "DES-CBC" : "DES-ECB";
    case Key::TypeTripleDes: return cbc ? "DES-EDE3-CBC" : "DES-EDE3-ECB";
    case Key::TypeRc2: return cbc ? "RC2-CBC" : "RC2-ECB";
    default: return nullptr;
    }
}

size_t CipherKeyLength(uint32_t keyType)
{
    switch (keyType) {
    case Key::TypeDes: return 8;
    case Key::TypeTripleDes: return 24;
    case Key::TypeRc2: return 16;
    default: return 0;
    }
}

// The cipher context for the key, ready for whole blocks without padding;
// null when the key cannot be prepared.
Ossl::CipherCtx PrepareCipher(uint32_t keyType, uint32_t mode, const std::vector<uint8_t>& key, const uint8_t* iv,
                              bool encrypt, int rc2EffectiveBits)
{
    const char* name = CipherName(keyType, mode);
    const size_t keyLength = CipherKeyLength(keyType);
    // A longer key passes; the cipher then uses only its first keyLength bytes.
    if (name == nullptr || key.size() < keyLength)
        return nullptr;
    Ossl::Cipher cipher(QEL_EVP_CIPHER_fetch(name));
    Ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    // The first init sets only the cipher and the direction, since the RC2 key length and
    // effective bits have to be in place before the second init schedules the key.
    if (!cipher || !ctx || EVP_CipherInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1)
        return nullptr;
    if (keyType == Key::TypeRc2) {
        // params keeps a pointer to bits, so bits has to stay alive until set_params has run.
        size_t bits = static_cast<size_t>(rc2EffectiveBits);
        OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits), OSSL_PARAM_END};
        if (EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(keyLength)) != 1
            || EVP_CIPHER_CTX_set_params(ctx.get(), params) != 1)
            return nullptr;
    }
    // With padding off OpenSSL holds back no block on decryption, so CryptBlock gets every byte
    // from the update call and needs no final call.
    if (EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), mode == SymKey::ModeCbc ? iv : nullptr, encrypt ? 1 : 0,
                           nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return nullptr;
    return ctx;
}

// The weak and semi-weak DES keys (with odd parity).
const uint8_t kWeakDesKeys[16][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E}, {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1},
    {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE}, {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
    {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1}, {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
    {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1}, {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
    {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE}, {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
    {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E}, {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
    {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE}, {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1},
};

bool IsWeakDesKey(const uint8_t* part)
{
    for (const auto& weak : kWeakDesKeys)
        if (std::memcmp(weak, part, 8) == 0)
            return true;
    return false;
}

void SetOddParity(uint8_t* part)
{
    // The low bit is dropped and recomputed so that each byte has an odd number of ones: 0x06 has
    // two and becomes 0x07, while 0x03 is cut to 0x02, has one and stays 0x02.
    for (int i = 0; i < 8; ++i) {
        uint8_t byte = part[i] & 0xFE;
        int ones = 0;
        for (uint8_t b = byte; b != 0; b >>= 1)
            ones += b & 1;
        part[i] = static_cast<uint8_t>(byte | (ones % 2 == 0 ? 1 : 0));
    }
}

} // namespace

SymKey::SymKey(uint32_t keyType, uint32_t keyLength, uint32_t blockLength)
    : Key(keyType), key_(keyLength, 0), mode_(ModeEcb), blockLength_(blockLength)
{
    SetAttributeFlag(4, true);
    SetAttributeFlag(5, true);
}

SymKey::~SymKey()
{
    // OPENSSL_cleanse is not optimised away, unlike a memset on memory that is about to be freed.
    OPENSSL_cleanse(key_.data(), key_.size());
}

bool SymKey::GenerateKey()
{
    if (key_.empty())
        return false;
    return RAND_bytes(key_.data(), static_cast<int>(key_.size())) == 1;
}

// Reads exactly as many bytes as the key length given to the constructor, so the caller's buffer
// must be at least that long.
bool SymKey::SetKey(const uint8_t* bytes)
{
    if (key_.empty() || bytes == nullptr)
        return false;
    std::memcpy(key_.data(), bytes, key_.size());
    return true;
}

bool SymKey::CryptBlock(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength, uint8_t* iv,
                        bool encrypt, bool final, int rc2EffectiveBits)
{
    CoreLogTarget& log = GetCoreLogTarget();
    if (outputLength == nullptr) {
        CoreLogError(log, "SymKey::CryptBlock: neplatny parametr dstlen=null");
        return false;
    }
    const uint32_t block = blockLength_;
    if (block == 0) {
        CoreLogError(log, "SymKey::CryptBlock: neplatny parametr");
        return false;
    }
    // A full last block still gets padding, so there is something to remove after decryption: with
    // block 8, 13 bytes get 3 and need 16, while 16 bytes get 8 and need 24.
    const uint32_t padding = encrypt && final ? block - inputLength % block : 0;
    // 64 bits keep the sum from wrapping near the uint32_t limit, so the capacity check below
    // compares the true size.
    const uint64_t needed = static_cast<uint64_t>(inputLength) + padding;
    // Size query. For decryption the answer is an upper bound, as the padding length is known only
    // after decrypting.
    if (output == nullptr) {
        *outputLength = static_cast<uint32_t>(needed);
        return true;
    }
    if (input == nullptr && inputLength != 0) {
        CoreLogError(log, "SymKey::CryptBlock: neplatny parametr");
        return false;
    }
    // Decryption works on whole blocks only: a partial last block would
    // leave bytes of the output unwritten.
    if (!encrypt && (*outputLength % block != 0 || inputLength % block != 0)) {
        CoreLogError(log, "SymKey::CryptBlock: neplatny parametr");
        return false;
    }
    if (encrypt && !final && inputLength % block != 0) {
        CoreLogError(log, "SymKey::CryptBlock: nesifrujeme posledni blok a mame neplatnou delku vstpu %d",
                     static_cast<int>(inputLength));
        return false;
    }
    if (*outputLength < needed) {
        CoreLogError(log, "SymKey::CryptBlock: nedostatecny buffer %ld < %ld", static_cast<long>(*outputLength),
                     static_cast<long>(needed));
        return false;
    }

    // Working on a copy keeps the caller's iv unchanged until the call has succeeded. A non-null
    // iv must hold a whole block.
    std::vector<uint8_t> chaining(block, 0);
    if (iv != nullptr)
        std::memcpy(chaining.data(), iv, block);
    Ossl::CipherCtx ctx = PrepareCipher(GetKeyType(), mode_, key_, chaining.data(), encrypt, rc2EffectiveBits);
    if (!ctx) {
        ERR_clear_error();
        CoreLogError(log, "SymKey::CryptBlock: chyba pripravy klice typu 0x%X", GetKeyType());
        return false;
    }

    std::vector<uint8_t> source;
    std::vector<uint8_t> result;
    try {
        // The copy lets input and output overlap, and it keeps the last ciphertext block for the
        // iv update when decrypting.
        source.assign(input, input + inputLength);
        if (padding != 0)
            source.insert(source.end(), padding, static_cast<uint8_t>(padding));
        result.assign(source.size() + block, 0);
    } catch (const std::bad_alloc&) {
        CoreLogError(log, "SymKey::CryptBlock: chyba alokace crypt_in/crypt_out=null");
        *outputLength = 0;
        return false;
    }
    int processed = 0;
    if (!source.empty()
        && (EVP_CipherUpdate(ctx.get(), result.data(), &processed, source.data(), static_cast<int>(source.size())) != 1
            || static_cast<size_t>(processed) != source.size())) {
        ERR_clear_error();
        CoreLogError(log, "SymKey::CryptBlock: chyba pripravy klice typu 0x%X", GetKeyType());
        OPENSSL_cleanse(result.data(), result.size());
        return false;
    }
    result.resize(source.size());

    uint32_t produced = static_cast<uint32_t>(result.size());
    if (!encrypt && final && produced > 0) {
        const uint8_t value = result[produced - 1];
        bool ok = true;
        if (value > block || value > inputLength) {
            CoreLogError(log, "SymKey::CryptBlock: chybna velikost paddingu");
            ok = false;
        } else {
            // The last byte gives the padding length and each of the padding bytes must repeat it:
            // 16 bytes ending in 03 03 03 leave 13.
            for (uint32_t i = produced - value; i < produced; ++i)
                if (result[i] != value)
                    ok = false;
            if (!ok)
                CoreLogError(log, "SymKey::CryptBlock: chybny padding");
        }
        if (!ok) {
            OPENSSL_cleanse(result.data(), result.size());
            *outputLength = 0;
            return false;
        }
        produced -= value;
    }
    std::memcpy(output, result.data(), produced);
    *outputLength = produced;

    if (mode_ == ModeCbc && iv != nullptr && !source.empty()) {
        // The chaining value is the last ciphertext block.
        const std::vector<uint8_t>& ciphertext = encrypt ? result : source;
        // 24 bytes in blocks of 8 give offset 16. Storing that block in iv lets the next call
        // continue the chain, so a message split over several calls, with final set on the last,
        // encrypts as it would in one.
        std::memcpy(iv, ciphertext.data() + source.size() - block, block);
    }
    OPENSSL_cleanse(result.data(), result.size());
    OPENSSL_cleanse(source.data(), source.size());
    return true;
}

TripleDesKey::TripleDesKey() : SymKey(TypeTripleDes, 24, 8), iv_{}
{
    SetMode(ModeCbc);
}

TripleDesKey::~TripleDesKey() = default;

bool TripleDesKey::GenerateKey()
{
    uint8_t key[24];
    for (int part = 0; part < 3; ++part) {
        uint8_t* bytes = key + 8 * part;
        // Parity is set before the lookup because the table holds keys with odd parity; a weak
        // part is drawn again.
        do {
            if (RAND_bytes(bytes, 8) != 1) {
                OPENSSL_cleanse(key, sizeof key);
                return false;
            }
            SetOddParity(bytes);
        } while (IsWeakDesKey(bytes));
    }
    const bool stored = SetKey(key);
    OPENSSL_cleanse(key, sizeof key);
    return stored;
}

bool TripleDesKey::CryptBlock(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength,
                              bool final)
{
    return SymKey::CryptBlock(input, inputLength, output, outputLength, iv_, true, final, 0);
}

} // namespace Core
} // namespace Tarnel
