/*
 * Encrypts and decrypts with triple DES or AES in ECB, CBC or CCM mode over one OpenSSL context.
 * Init comes first: it records the operation, picks the cipher from algorithm and mode, and loads
 * the key and parameters. Update then transforms data, and Final yields what is left: the last
 * block or, for CCM encryption, the tag. CCM fixes tag, nonce and message length at Init, so its
 * message goes through a single Update. Failures clear OpenSSL's error queue and throw.
 */
#include "crypt2/CryptCipher.h"

#include "crypt2/CryptException.h"

#include <openssl/err.h>

#include <climits>

namespace QelCrypt2Lib {
namespace {

// Clears the thread's OpenSSL error queue first, so that a later, unrelated call does not find
// stale entries.
[[noreturn]] void Fail(int code, const wchar_t* text)
{
    ERR_clear_error();
    ThrowCryptException(code, text);
}

const wchar_t* kUnknownOperation = L"CryptCipher - unknown cipher operation";

} // namespace

// A failed context allocation is not reported here; Init finds the null and throws 104.
CryptCipher::CryptCipher(int algorithm, int mode)
    : m_ctx(EVP_CIPHER_CTX_new()), m_algorithm(algorithm), m_mode(mode)
{
}

CryptCipher::~CryptCipher()
{
    EVP_CIPHER_CTX_free(m_ctx);
}

const EVP_CIPHER* CryptCipher::Cipher() const
{
    static const struct {
        int algorithm;
        const EVP_CIPHER* (*cipher[3])();
    } table[] = {
        {algDes3, {EVP_des_ede3_ecb, EVP_des_ede3_cbc, nullptr}},
        {algAes128, {EVP_aes_128_ecb, EVP_aes_128_cbc, EVP_aes_128_ccm}},
        {algAes192, {EVP_aes_192_ecb, EVP_aes_192_cbc, EVP_aes_192_ccm}},
        {algAes256, {EVP_aes_256_ecb, EVP_aes_256_cbc, EVP_aes_256_ccm}},
    };
    for (const auto& row : table) {
        // The mode less one is the column, so the range test must precede the lookup. Triple DES
        // with CCM reaches a null entry and ends in the exception below.
        if (row.algorithm == m_algorithm && m_mode >= modeEcb && m_mode <= modeCcm && row.cipher[m_mode - 1]) {
            const EVP_CIPHER* cipher = row.cipher[m_mode - 1]();
            if (cipher)
                return cipher;
        }
    }
    Fail(113, L"CryptCipher - unsupported algorithm or mode");
}

// A null iv becomes parameters without an IV, which ECB accepts and CBC refuses.
void CryptCipher::Init(int operation, const ByteArray& key, const ByteArray* iv, bool noPadding)
{
    const ParametersWithIV params(iv ? iv->data() : nullptr, iv ? iv->size() : 0);
    Init(operation, key, &params, noPadding);
}

void CryptCipher::Init(int operation, const ByteArray& key, const CipherParameters* params, bool noPadding)
{
    m_operation = operation;
    // No key is loaded for opNone, and Update and Final refuse to run until another Init.
    if (operation == opNone)
        return;
    if (!m_ctx)
        Fail(104, L"CryptCipher - pCtx=NULL");
    if (m_mode == modeEcb || m_mode == modeCbc) {
        // The cast also gives null for null params, so missing and wrong parameters end in the
        // same error.
        const auto* withIV = dynamic_cast<const ParametersWithIV*>(params);
        if (!withIV)
            Fail(102, L"CryptCipher - params argument is inappropriate");
        InitWithIV(key, *withIV);
    } else if (m_mode == modeCcm) {
        const auto* ccm = dynamic_cast<const CCMParameters*>(params);
        if (!ccm)
            Fail(102, L"CryptCipher - params argument is inappropriate");
        InitCcm(key, *ccm);
    } else {
        Fail(152, L"CryptCipher - unknown cipher mode");
    }
    // Set either way: the context may come from an Init without padding.
    EVP_CIPHER_CTX_set_padding(m_ctx, noPadding ? 0 : 1);
}

// Null arguments leave what the context already holds, which lets InitCcm set cipher and key in
// two steps.
void CryptCipher::InitContext(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv)
{
    if (m_operation == opEncrypt) {
        if (EVP_EncryptInit_ex(m_ctx, cipher, nullptr, key, iv) != 1)
            Fail(189, L"CryptCipher - cannot initialise encrypt");
    } else if (m_operation == opDecrypt) {
        if (EVP_DecryptInit_ex(m_ctx, cipher, nullptr, key, iv) != 1)
            Fail(190, L"CryptCipher - cannot initialise decrypt");
    } else {
        Fail(152, kUnknownOperation);
    }
}

void CryptCipher::InitWithIV(const ByteArray& key, const ParametersWithIV& params)
{
    if (key.empty())
        Fail(102, L"CryptCipher - cannot initialise cipher without key");
    if (m_mode == modeCbc && !params.GetIV())
        Fail(102, L"CryptCipher - cannot initialise CBC mode without IV");
    const EVP_CIPHER* cipher = Cipher();
    // OpenSSL gets a bare pointer and reads the cipher's full key length, so a shorter key would
    // be read past its end.
    if (key.size() != static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)))
        Fail(102, L"CryptCipher - key length does not fit the cipher");
    // A longer IV passes; only its first 16 bytes count for AES, 8 for triple DES.
    if (m_mode == modeCbc && params.GetLength() < static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher)))
        Fail(102, L"CryptCipher - IV length does not fit the cipher");
    InitContext(cipher, key.data(), m_mode == modeCbc ? params.GetIV() : nullptr);
}

void CryptCipher::InitCcm(const ByteArray& key, const CCMParameters& params)
{
    if (key.empty())
        Fail(102, L"CryptCipher - cannot initialise cipher without key");
    if (!params.GetNonce() || params.GetNonceLength() == 0)
        Fail(102, L"CryptCipher - cannot initialise CCM mode without nonce");
    const EVP_CIPHER* cipher = Cipher();
    if (key.size() != static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)))
        Fail(102, L"CryptCipher - key length does not fit the cipher");
    // These bounds keep the casts to int in range. OpenSSL applies the finer ones below: an even
    // tag length from 4 to 16 and a nonce of 7 to 13 bytes.
    if (params.GetTagLength() > 16 || params.GetNonceLength() > 15 || params.GetMessageLength() > INT_MAX)
        Fail(152, L"CryptCipher - CCM mode: error setting tag length");
    m_tagLength = static_cast<int>(params.GetTagLength());
    // Only the cipher is set here, because tag and nonce lengths must be known before key and
    // nonce are loaded.
    InitContext(cipher, nullptr, nullptr);
    // OpenSSL copies the expected tag; when encrypting only the length counts.
    if (EVP_CIPHER_CTX_ctrl(m_ctx, EVP_CTRL_CCM_SET_TAG, m_tagLength,
                            const_cast<unsigned char*>(params.GetTag())) != 1)
        Fail(152, L"CryptCipher - CCM mode: error setting tag length");
    if (EVP_CIPHER_CTX_ctrl(m_ctx, EVP_CTRL_CCM_SET_IVLEN, static_cast<int>(params.GetNonceLength()), nullptr) != 1)
        Fail(152, L"CryptCipher - CCM mode: error setting nonce length");
    InitContext(nullptr, key.data(), params.GetNonce());
    int produced = 0;
    const int total = static_cast<int>(params.GetMessageLength());
    // Null input and output make this a declaration of the total length, which CCM mixes into its
    // first block. Update must later bring exactly that many bytes.
    const int ok = m_operation == opEncrypt ? EVP_EncryptUpdate(m_ctx, nullptr, &produced, nullptr, total)
                                            : EVP_DecryptUpdate(m_ctx, nullptr, &produced, nullptr, total);
    if (ok != 1)
        Fail(152, L"CryptCipher - CCM mode: error setting total message length");
}

int CryptCipher::Update(const ByteArray& input, ByteArray& output)
{
    if (input.size() > static_cast<size_t>(INT_MAX))
        Fail(102, L"CryptCipher - aInput.GetSize() > INT_MAX");
    return Update(input.data(), input.size(), output);
}

int CryptCipher::Update(const unsigned char* input, size_t length, ByteArray& output)
{
    // The margin of 64 leaves room for the two extra blocks, at most 32 bytes, within int.
    if (length > static_cast<size_t>(INT_MAX) - 64)
        Fail(102, L"CryptCipher - aInput.GetSize() > INT_MAX");
    if (m_operation != opEncrypt && m_operation != opDecrypt)
        Fail(152, kUnknownOperation);
    const EVP_CIPHER* cipher = Cipher();
    // For 20 bytes under AES-CBC encryption the buffer is 52 bytes; 16 are produced and 4 wait for
    // Final.
    const size_t block = static_cast<size_t>(EVP_CIPHER_get_block_size(cipher));
    // Room for the block OpenSSL may hold back from an earlier update.
    output.resize(length + 2 * block);
    // An empty array may have a null data pointer, which OpenSSL can take for a special call
    // instead of empty input.
    static const unsigned char none = 0;
    const unsigned char* in = input ? input : &none;
    int produced = 0;
    if (m_operation == opEncrypt) {
        if (EVP_EncryptUpdate(m_ctx, output.data(), &produced, in, static_cast<int>(length)) != 1)
            Fail(189, L"CryptCipher - cannot update encrypted block");
    } else if (EVP_DecryptUpdate(m_ctx, output.data(), &produced, in, static_cast<int>(length)) != 1) {
        // In CCM mode the tag is checked during this update, so a wrong tag ends here and not in
        // Final.
        Fail(190, L"CryptCipher - cannot update decrypted block");
    }
    output.resize(static_cast<size_t>(produced));
    return produced;
}

// Replaces the contents of output, so the caller must have stored the result of Update elsewhere.
int CryptCipher::Final(ByteArray& output)
{
    if (m_operation != opEncrypt && m_operation != opDecrypt)
        Fail(152, kUnknownOperation);
    int produced = 0;
    if (m_mode == modeCcm) {
        if (m_operation == opDecrypt) {
            output.clear();
            return 0;
        }
        // CCM holds no data back; this buffer merely gives the call somewhere to write.
        unsigned char rest[EVP_MAX_BLOCK_LENGTH];
        if (EVP_EncryptFinal_ex(m_ctx, rest, &produced) != 1)
            Fail(189, L"CryptCipher - error during encrypt finalization");
        output.resize(static_cast<size_t>(m_tagLength));
        if (m_tagLength > 0 && EVP_CIPHER_CTX_ctrl(m_ctx, EVP_CTRL_CCM_GET_TAG, m_tagLength, output.data()) != 1)
            Fail(189, L"CryptCipher - CCM mode: error while getting tag");
        return m_tagLength;
    }
    const EVP_CIPHER* cipher = Cipher();
    // One block is enough. With padding, 4 waiting bytes under AES get 12 more and come out as 16;
    // without padding, a partial block makes the call fail.
    output.resize(static_cast<size_t>(EVP_CIPHER_get_block_size(cipher)));
    if (m_operation == opEncrypt) {
        if (EVP_EncryptFinal_ex(m_ctx, output.data(), &produced) != 1)
            Fail(189, L"CryptCipher - error during encrypt finalization");
    } else if (EVP_DecryptFinal_ex(m_ctx, output.data(), &produced) != 1) {
        Fail(190, L"CryptCipher - error during decrypt finalization");
    }
    output.resize(static_cast<size_t>(produced));
    return produced;
}

// Uses a context of its own, so a running operation is not disturbed. OpenSSL draws the key for
// the chosen cipher, including the parity bits of triple DES.
void CryptCipher::GenerateKey(ByteArray& output) const
{
    const EVP_CIPHER* cipher = Cipher();
    output.resize(static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_rand_key(ctx, output.data()) == 1;
    // Freed before the check, since Fail throws.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        output.clear();
        Fail(101, L"CryptCipher - failed to generate a random key");
    }
}

} // namespace QelCrypt2Lib
