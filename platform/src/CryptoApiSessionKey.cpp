/*
 * Creates, imports, exports and uses symmetric session keys behind CryptoAPI handles, with OpenSSL
 * doing the cipher and RSA work. A key comes from random bytes or from an RSA-wrapped blob; either
 * way it is checked against the provider type's algorithm list, then stored in the handle table.
 * Encryption and decryption look the handle up, lock its session and push the data through an
 * OpenSSL context that lives from call to call until a final call, a failure, a parameter change
 * or a switch of direction ends it. Block padding is added and checked here, not by OpenSSL.
 */
#include "platform/CryptoApiSessionKey.h"

#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "CryptoApiObjects.h"
#include "platform/CertContext.h"
#include "platform/LastError.h"
#include "platform/SecureWipe.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

// blockBytes steers more than the cipher call: it sets the IV's size, turns padding on and decides
// whether KP_IV applies to the key.
struct Cipher {
    ALG_ID algorithm;
    const char* name;     // OpenSSL's
    size_t blockBytes;    // 0 for a stream cipher
    size_t fixedKeyBytes; // 0 when the length follows the key's bits
};

// FetchedCipher finds its entry by a row's position in this array, so a Cipher passed around must
// be a reference to an element, never a copy.
constexpr Cipher kCiphers[] = {
    {CALG_DES, "DES-CBC", 8, 8},
    {CALG_3DES, "DES-EDE3-CBC", 8, 24},
    {CALG_RC2, "RC2-CBC", 8, 0},
    {CALG_RC4, "RC4", 0, 0},
};
constexpr DWORD kDefaultRc2EffectiveBits = 40;
constexpr DWORD kMaxRc2EffectiveBits = 1024;
// The BLOBHEADER takes 8 bytes and the ALG_ID of the wrapping algorithm 4, so the RSA block starts
// at offset 12.
constexpr size_t kSimpleBlobHeaderBytes = sizeof(BLOBHEADER) + sizeof(ALG_ID);

// The first call fetches every row once, and the list is deliberately kept for the life of the
// process, so the pointers stay valid even during static destruction. An entry is null when there
// is no legacy library context or the fetch failed; SessionCipher turns that into an unsupported
// algorithm.
const EVP_CIPHER* FetchedCipher(const Cipher& cipher) {
    static const auto* const fetched = [] {
        auto* all = new std::vector<const EVP_CIPHER*>();
        for (const Cipher& c : kCiphers)
            all->push_back(LegacyLibraryContext() ? EVP_CIPHER_fetch(LegacyLibraryContext(), c.name, nullptr)
                                                  : nullptr);
        return all;
    }();
    return (*fetched)[static_cast<size_t>(&cipher - kCiphers)];
}

// The session cipher of an algorithm that the provider type lists, with its
// row; null with NTE_BAD_ALGID otherwise.
const Cipher* SessionCipher(DWORD providerType, ALG_ID algorithm, const PROV_ENUMALGS_EX** row) {
    for (const Cipher& cipher : kCiphers) {
        if (cipher.algorithm != algorithm)
            continue;
        // Being listed is not enough: a cipher that OpenSSL could not supply is refused with the
        // same error, so later code can count on a non-null FetchedCipher.
        for (const PROV_ENUMALGS_EX& listed : ProviderAlgorithms(providerType))
            if (listed.aiAlgid == algorithm && FetchedCipher(cipher) != nullptr) {
                *row = &listed;
                return &cipher;
            }
    }
    SetLastError(static_cast<uint32_t>(NTE_BAD_ALGID));
    return nullptr;
}

// The key bytes of a key of `bits` (0: the default); 0 when the provider
// does not make keys of that length.
size_t KeyBytesForBits(const Cipher& cipher, const PROV_ENUMALGS_EX& row, DWORD bits) {
    if (bits == 0)
        bits = row.dwDefaultLen;
    if (bits < row.dwMinLen || bits > row.dwMaxLen || bits % 8 != 0)
        return 0;
    // For DES and triple DES the requested bits are only checked against the row. If the row
    // admits 56, a DES key of 56 bits still gets 8 bytes, while RC4 at 128 bits gets 16.
    return cipher.fixedKeyBytes != 0 ? cipher.fixedKeyBytes : bits / 8;
}

// Judges the length of an unwrapped key, which is known in bytes. A fixed-size cipher needs its
// exact size; the others must fall within the row's range of bits.
bool ValidKeyBytes(const Cipher& cipher, const PROV_ENUMALGS_EX& row, size_t bytes) {
    if (cipher.fixedKeyBytes != 0)
        return bytes == cipher.fixedKeyBytes;
    return bytes <= row.dwMaxLen / 8 && bytes * 8 >= row.dwMinLen;
}

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Sets up RSA with PKCS #1 v1.5 padding for wrapping (`encrypt`) or unwrapping a session key.
// Returns null if any step fails, so callers test the context before use.
PkeyCtx KeyTransportContext(EVP_PKEY* exchangeKey, bool encrypt) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, exchangeKey, nullptr));
    if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return nullptr;
    return ctx;
}

} // namespace

// AddSessionKey fills in cipher, secret, bits and exportable before the handle exists, and nothing
// here changes them later. The mutex guards what does change: the IV, the effective bits and the
// chain.
struct SessionKey {
    const Cipher* cipher = nullptr;
    std::vector<uint8_t> secret;
    // The length reported by KP_KEYLEN. For a fixed-size cipher it need not equal eight times the
    // size of the secret.
    DWORD bits = 0;
    // The starting IV of each chain, blockBytes long and empty for a stream cipher. Running a
    // chain does not advance it.
    std::vector<uint8_t> iv;
    DWORD effectiveBits = kDefaultRc2EffectiveBits;
    bool exportable = false;
    std::mutex mutex;
    // The chain that calls without `final` continue, and its direction.
    EVP_CIPHER_CTX* chain = nullptr;
    bool chainEncrypts = false;

    ~SessionKey() {
        EndChain();
        SecureWipe(secret.data(), secret.size());
    }
    // May be called with no chain, as OpenSSL ignores a null context. The next Run then starts
    // again from the stored IV.
    void EndChain() {
        EVP_CIPHER_CTX_free(chain);
        chain = nullptr;
    }
    // The chain in the direction asked, started afresh when there is none or
    // it runs the other way.
    bool Chain(bool encrypt) {
        if (chain != nullptr && chainEncrypts == encrypt)
            return true;
        EndChain();
        chain = EVP_CIPHER_CTX_new();
        chainEncrypts = encrypt;
        const int enc = encrypt ? 1 : 0;
        // Selects the cipher without a key first, because the key length and RC2's effective bits
        // must be in place before the key is expanded.
        bool ok = chain != nullptr && EVP_CipherInit_ex2(chain, FetchedCipher(*cipher), nullptr, nullptr, enc,
                                                         nullptr) == 1;
        ok = ok && EVP_CIPHER_CTX_set_key_length(chain, static_cast<int>(secret.size())) == 1;
        if (ok && cipher->algorithm == CALG_RC2) {
            size_t effective = effectiveBits;
            // The parameter holds the address of `effective`, not its value, so the variable has
            // to outlive the set_params call.
            const OSSL_PARAM params[] = {OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &effective),
                                         OSSL_PARAM_END};
            ok = EVP_CIPHER_CTX_set_params(chain, params) == 1;
        }
        // Now the key and IV go in. OpenSSL's padding is off because CryptEncrypt and CryptDecrypt
        // handle it, and because Run needs as many bytes out as in.
        ok = ok &&
             EVP_CipherInit_ex2(chain, nullptr, secret.data(), iv.empty() ? nullptr : iv.data(), enc, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_padding(chain, 0) == 1;
        // A half-prepared context must not remain, or the next call in the same direction would
        // take it for a running chain.
        if (!ok)
            EndChain();
        return ok;
    }
    // Runs `size` bytes (whole blocks) through the chain in place.
    bool Run(bool encrypt, BYTE* data, size_t size) {
        if (!Chain(encrypt))
            return false;
        // EVP_CipherUpdate takes an int length, while a DWORD length can exceed that. A 3 GiB
        // buffer goes through in three pieces, and the context carries the chaining across them.
        constexpr size_t kPiece = size_t{1} << 30; // a whole number of blocks
        for (size_t done = 0; done < size;) {
            const size_t piece = std::min(kPiece, size - done);
            int written = 0;
            // A short count would mean that OpenSSL held back a partial block. On failure the data
            // may already be partly overwritten, and the caller has to end the chain.
            if (EVP_CipherUpdate(chain, data + done, &written, data + done, static_cast<int>(piece)) != 1 ||
                static_cast<size_t>(written) != piece)
                return false;
            done += piece;
        }
        return true;
    }
};

// Defined after SessionKey because delete needs the complete type to run the destructor that frees
// the chain and wipes the secret.
void SessionKeyFree::operator()(SessionKey* key) const { delete key; }

namespace {

// Takes the secret over by swapping, which leaves the caller's vector empty and no second copy to
// wipe. `bits` must already be resolved, since 0 is not replaced by a default here.
HCRYPTKEY AddSessionKey(const Cipher& cipher, std::vector<uint8_t>& secret, DWORD bits, DWORD flags) {
    auto session = std::unique_ptr<SessionKey, SessionKeyFree>(new SessionKey);
    session->cipher = &cipher;
    session->secret.swap(secret);
    session->bits = bits;
    // A block cipher starts with an all-zero IV until KP_IV is set; a stream cipher gets an empty
    // one.
    session->iv.assign(cipher.blockBytes, 0);
    session->exportable = (flags & CRYPT_EXPORTABLE) != 0;
    auto object = std::make_unique<KeyObject>();
    object->algorithm = cipher.algorithm;
    object->session = std::move(session);
    return KeyHandles().Add(std::move(object));
}

// The session key of a key handle for encryption or decryption; null with
// the last error set otherwise.
std::shared_ptr<KeyObject> CipherKey(HCRYPTKEY key, HCRYPTHASH hash, DWORD flags, const DWORD* dataLength) {
    // The returned shared pointer keeps the key and its session alive for the whole call, even if
    // the handle is dropped meanwhile.
    auto object = KeyHandles().Get(key);
    if (!object)
        return nullptr;
    // The first failing test decides the code: a key without a session reports NTE_BAD_KEY even if
    // the flags are wrong too. Hashing along with the cipher is not supported, so a hash handle is
    // refused.
    uint32_t code = 0;
    if (!object->session)
        code = static_cast<uint32_t>(NTE_BAD_KEY);
    else if (hash != 0)
        code = NTE_BAD_HASH;
    else if (flags != 0)
        code = static_cast<uint32_t>(NTE_BAD_FLAGS);
    else if (dataLength == nullptr)
        code = ERROR_INVALID_PARAMETER;
    if (code != 0) {
        SetLastError(code);
        return nullptr;
    }
    return object;
}

} // namespace

BOOL CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key) {
    auto context = ProviderHandles().Get(provider);
    if (!context)
        return 0;
    if (key == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // RSA key pairs belong to the container and take another path; whatever remains must be a
    // session cipher.
    if (algorithm == AT_KEYEXCHANGE || algorithm == AT_SIGNATURE || algorithm == CALG_RSA_KEYX ||
        algorithm == CALG_RSA_SIGN)
        return GenerateContainerKey(*context, algorithm, flags, key);
    const PROV_ENUMALGS_EX* row = nullptr;
    const Cipher* cipher = SessionCipher(context->provider->type, algorithm, &row);
    if (cipher == nullptr)
        return 0;
    // The upper half of the flags carries the key length in bits: 0x00800001 asks for an
    // exportable 128-bit key, and 0 there means the row's default.
    const DWORD bits = flags >> 16;
    const size_t keyBytes = KeyBytesForBits(*cipher, *row, bits);
    // A length that the row does not allow is also reported as bad flags, because it arrived in
    // them.
    if ((flags & 0xFFFFu & ~CRYPT_EXPORTABLE) != 0 || keyBytes == 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    std::vector<uint8_t> secret(keyBytes);
    if (RAND_priv_bytes(secret.data(), static_cast<int>(secret.size())) != 1) {
        SecureWipe(secret.data(), secret.size());
        return FailWithLastError(NTE_FAIL);
    }
    *key = AddSessionKey(*cipher, secret, bits != 0 ? bits : row->dwDefaultLen, flags);
    return 1;
}

// Reads a header, the wrapping algorithm and an RSA block, and unwraps the key with the private
// key behind `exchangeKey`. `data` must hold dataLength bytes and `key` must be writable.
BOOL ImportSimpleBlob(const ProviderContext& context, const BYTE* data, DWORD dataLength, HCRYPTKEY exchangeKey,
                      DWORD flags, HCRYPTKEY* key) {
    if ((flags & ~CRYPT_EXPORTABLE) != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    BLOBHEADER header;
    ALG_ID wrapping = 0;
    if (dataLength < kSimpleBlobHeaderBytes)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    // Copied out rather than cast, as the caller's bytes need not be aligned for these types.
    std::memcpy(&header, data, sizeof header);
    std::memcpy(&wrapping, data + sizeof header, sizeof wrapping);
    if (header.bVersion != CUR_BLOB_VERSION)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    const PROV_ENUMALGS_EX* row = nullptr;
    const Cipher* cipher = SessionCipher(context.provider->type, header.aiKeyAlg, &row);
    if (cipher == nullptr)
        return 0;
    if (wrapping != CALG_RSA_KEYX)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_ALGID));
    auto exchange = KeyHandles().Get(exchangeKey);
    if (!exchange)
        return 0;
    // Only a container's key is private.
    if (!exchange->key || exchange->container.empty())
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    std::vector<uint8_t> wrapped(data + kSimpleBlobHeaderBytes, data + dataLength);
    // The RSA block must be exactly as long as the modulus: with a 1024-bit key that is 128 bytes,
    // making a blob of 140.
    if (wrapped.size() != static_cast<size_t>(EVP_PKEY_get_size(exchange->key.get())))
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    // CryptoAPI stores the RSA block least significant byte first, while OpenSSL expects the most
    // significant first.
    std::reverse(wrapped.begin(), wrapped.end());
    PkeyCtx ctx = KeyTransportContext(exchange->key.get(), false);
    std::vector<uint8_t> secret(wrapped.size());
    size_t secretBytes = secret.size();
    const bool unwrapped =
        ctx && EVP_PKEY_decrypt(ctx.get(), secret.data(), &secretBytes, wrapped.data(), wrapped.size()) == 1 &&
        ValidKeyBytes(*cipher, *row, secretBytes);
    if (!unwrapped) {
        SecureWipe(secret.data(), secret.size());
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    }
    // Shrinking the vector keeps its allocation, and later wipes cover only its size, so the tail
    // has to be cleared before the resize.
    SecureWipe(secret.data() + secretBytes, secret.size() - secretBytes);
    secret.resize(secretBytes);
    // A fixed-size key reports the row's default, as one generated without a length does;
    // otherwise 16 bytes give 128 bits.
    const DWORD bits = cipher->fixedKeyBytes != 0 ? row->dwDefaultLen : static_cast<DWORD>(secretBytes * 8);
    *key = AddSessionKey(*cipher, secret, bits, flags);
    return 1;
}

// Wraps the session key for the holder of `exchangeKey`. The public half is enough here, so unlike
// an import this does not ask for a container's key.
BOOL ExportSimpleBlob(const KeyObject& key, HCRYPTKEY exchangeKey, DWORD flags, BYTE* data, DWORD* dataLength) {
    auto exchange = KeyHandles().Get(exchangeKey);
    if (!exchange)
        return 0;
    if (!key.session || !exchange->key)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    if (flags != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    if (dataLength == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    SessionKey& session = *key.session;
    std::lock_guard<std::mutex> lock(session.mutex);
    if (!session.exportable)
        return FailWithLastError(NTE_BAD_KEY_STATE);
    const size_t size = kSimpleBlobHeaderBytes + static_cast<size_t>(EVP_PKEY_get_size(exchange->key.get()));
    // Size queries and short buffers are answered before any RSA work; the size depends only on
    // the exchange key.
    if (data == nullptr || *dataLength < size)
        return DeliverBytes(nullptr, size, data, dataLength);
    std::vector<uint8_t> blob(size);
    // The header names the session key's own algorithm; the ALG_ID after it names the one that
    // wraps it.
    const BLOBHEADER header{SIMPLEBLOB, CUR_BLOB_VERSION, 0, key.algorithm};
    const ALG_ID wrapping = CALG_RSA_KEYX;
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, &wrapping, sizeof wrapping);
    PkeyCtx ctx = KeyTransportContext(exchange->key.get(), true);
    size_t wrappedBytes = size - kSimpleBlobHeaderBytes;
    if (!ctx || EVP_PKEY_encrypt(ctx.get(), blob.data() + kSimpleBlobHeaderBytes, &wrappedBytes,
                                 session.secret.data(), session.secret.size()) != 1 ||
        wrappedBytes != size - kSimpleBlobHeaderBytes)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    // Only the RSA block is reversed, into CryptoAPI's byte order; the 12 header bytes stay as
    // they are.
    std::reverse(blob.begin() + kSimpleBlobHeaderBytes, blob.end());
    return DeliverBytes(blob.data(), blob.size(), data, dataLength);
}

// The key must have a session. A parameter that does not fit its cipher, such as KP_IV on RC4,
// breaks out to the same NTE_BAD_TYPE as an unknown one.
BOOL GetSessionKeyParam(const KeyObject& key, DWORD param, BYTE* data, DWORD* dataLength) {
    SessionKey& session = *key.session;
    std::lock_guard<std::mutex> lock(session.mutex);
    switch (param) {
    case KP_ALGID: return DeliverBytes(&key.algorithm, sizeof(ALG_ID), data, dataLength);
    case KP_KEYLEN: return DeliverBytes(&session.bits, sizeof(DWORD), data, dataLength);
    case KP_IV:
        if (session.cipher->blockBytes == 0)
            break;
        // This is the IV that chains start from, not the state of one in progress.
        return DeliverBytes(session.iv.data(), session.iv.size(), data, dataLength);
    case KP_EFFECTIVE_KEYLEN:
        if (session.cipher->algorithm != CALG_RC2)
            break;
        return DeliverBytes(&session.effectiveBits, sizeof(DWORD), data, dataLength);
    default: break;
    }
    return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
}

// No length comes with `data`, so the caller must supply enough: a full block for KP_IV, a DWORD
// for KP_EFFECTIVE_KEYLEN.
BOOL SetSessionKeyParam(const KeyObject& key, DWORD param, const BYTE* data) {
    SessionKey& session = *key.session;
    std::lock_guard<std::mutex> lock(session.mutex);
    const bool applies = (param == KP_IV && session.cipher->blockBytes != 0) ||
                         (param == KP_EFFECTIVE_KEYLEN && session.cipher->algorithm == CALG_RC2);
    if (!applies)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
    if (data == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (param == KP_IV) {
        std::memcpy(session.iv.data(), data, session.iv.size());
    } else {
        DWORD bits = 0;
        std::memcpy(&bits, data, sizeof bits);
        if (bits == 0 || bits > kMaxRc2EffectiveBits)
            return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
        session.effectiveBits = bits;
    }
    // A running chain was keyed with the old values, so it is dropped and the next call starts
    // with the new ones. A refused change returns earlier and leaves the chain running.
    session.EndChain();
    return 1;
}

BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLength,
                  DWORD bufferLength) {
    auto object = CipherKey(key, hash, flags, dataLength);
    if (!object)
        return 0;
    SessionKey& session = *object->session;
    std::lock_guard<std::mutex> lock(session.mutex);
    const size_t block = session.cipher->blockBytes;
    const size_t length = *dataLength;
    size_t needed = length;
    // The final call always adds padding. With 8-byte blocks, 13 bytes grow to 16 with three bytes
    // of 3, and 16 grow to 24 with eight bytes of 8.
    if (block != 0 && final)
        needed = (length / block + 1) * block;
    else if (block != 0 && length % block != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    // Padding can push a length near the top of the DWORD range past it: 0xFFFFFFF8 would become
    // 0x100000000.
    if (needed > UINT32_MAX)
        return FailWithLastError(NTE_BAD_LEN);
    // A size query succeeds and a short buffer fails, both reporting the size needed. Neither has
    // touched the chain or the data, so the caller can repeat the call.
    if (data == nullptr || bufferLength < needed) {
        *dataLength = static_cast<DWORD>(needed);
        return data == nullptr ? 1 : FailWithLastError(ERROR_MORE_DATA);
    }
    // Each padding byte holds the number of padding bytes. Without padding the two lengths are
    // equal and nothing is written.
    std::fill(data + length, data + needed, static_cast<BYTE>(needed - length));
    const bool ok = session.Run(true, data, needed);
    // After the final part the next message starts from the stored IV again; after a failure the
    // chain's state cannot be relied on.
    if (final || !ok)
        session.EndChain();
    if (!ok)
        return FailWithLastError(NTE_FAIL);
    *dataLength = static_cast<DWORD>(needed);
    return 1;
}

BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLength) {
    auto object = CipherKey(key, hash, flags, dataLength);
    if (!object)
        return 0;
    if (data == nullptr && *dataLength != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    SessionKey& session = *object->session;
    std::lock_guard<std::mutex> lock(session.mutex);
    const size_t block = session.cipher->blockBytes;
    const size_t length = *dataLength;
    // Padded data has at least one block, so an empty final call is refused for block ciphers.
    // That also keeps the read of the last byte below within the buffer.
    if (block != 0 && (length % block != 0 || (final && length == 0)))
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    const bool ok = session.Run(false, data, length);
    if (final || !ok)
        session.EndChain();
    if (!ok)
        return FailWithLastError(NTE_FAIL);
    size_t plain = length;
    // Only the last part of a block cipher's message carries padding; earlier parts and RC4 data
    // keep their full length.
    if (block != 0 && final) {
        const size_t pad = data[length - 1];
        bool padded = pad >= 1 && pad <= block;
        // All of the last `pad` bytes must agree: 16 bytes ending in 3, 3, 3 leave 13. As pad is
        // at most one block and length at least one, the index stays in range.
        for (size_t i = 0; padded && i < pad; ++i)
            padded = data[length - 1 - i] == pad;
        // By now the buffer holds the decrypted bytes and the chain has ended, but *dataLength
        // still has the caller's value.
        if (!padded)
            return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
        plain = length - pad;
    }
    *dataLength = static_cast<DWORD>(plain);
    return 1;
}

} // namespace qelwin
