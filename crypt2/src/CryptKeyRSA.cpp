/*
 * Performs raw RSA encryption and decryption on the key held by CryptKey and reports which key
 * parts are present. The public methods come in pairs: the ByteArray form checks the length and
 * calls the pointer form, which passes the operation to RunRsa. RunRsa does all the OpenSSL work
 * and turns each failure into an exception.
 */
#include "crypt2/CryptKeyRSA.h"

#include "Bytes.h"
#include "crypt2/CryptException.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <climits>
#include <vector>

namespace QelCrypt2Lib {

namespace {

bool IsRsa(EVP_PKEY* key)
{
    return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
}

// Any value other than 1 or 2 means no padding, and the input must then be exactly as long as the
// modulus, for example 256 bytes for a 2048-bit key.
int OpenSslPadding(int padding)
{
    switch (padding) {
    case 1:
        return RSA_PKCS1_PADDING;
    case 2:
        return RSA_PKCS1_OAEP_PADDING;
    default:
        return RSA_NO_PADDING;
    }
}

enum class RsaOp { PrivateDecrypt, PublicDecrypt, PublicEncrypt };

// Chooses the error text and code first, so that every later failure reports the operation that
// was asked for. A wrong or missing key is reported separately as 107.
ByteArray RunRsa(EVP_PKEY* key, RsaOp op, const unsigned char* data, size_t length, int padding)
{
    if (!IsRsa(key))
        ThrowCryptException(107, L"");
    const wchar_t* failure = op == RsaOp::PrivateDecrypt   ? L"CryptKeyRSA - RSA_private_decrypt error"
                             : op == RsaOp::PublicDecrypt ? L"CryptKeyRSA - RSA_public_decrypt error"
                                                          : L"CryptKeyRSA - RSA_public_encrypt error";
    // 189 is the encryption error, 190 the decryption error shared by both decrypt operations.
    const int code = op == RsaOp::PublicEncrypt ? 189 : 190;
    const int size = EVP_PKEY_get_size(key);
    if (size <= 0 || (!data && length > 0))
        ThrowCryptException(code, failure);
    // One modulus length is enough for any result; outLength enters as the capacity and comes back
    // as the bytes written.
    std::vector<unsigned char> out(static_cast<size_t>(size));
    size_t outLength = out.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    int ok = 0;
    if (ctx) {
        switch (op) {
        case RsaOp::PrivateDecrypt:
            // The order is fixed: the padding can be set only after init, and && stops at the
            // first failing step.
            ok = EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, OpenSslPadding(padding)) > 0 &&
                 EVP_PKEY_decrypt(ctx, out.data(), &outLength, data, length) == 1;
            break;
        case RsaOp::PublicDecrypt:
            // Decrypting with the public key is signature recovery in the EVP interface. OAEP is
            // not a signature padding, so padding 2 fails here with 190.
            ok = EVP_PKEY_verify_recover_init(ctx) == 1 &&
                 EVP_PKEY_CTX_set_rsa_padding(ctx, OpenSslPadding(padding)) > 0 &&
                 EVP_PKEY_verify_recover(ctx, out.data(), &outLength, data, length) == 1;
            break;
        case RsaOp::PublicEncrypt:
            ok = EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, OpenSslPadding(padding)) > 0 &&
                 EVP_PKEY_encrypt(ctx, out.data(), &outLength, data, length) == 1;
            break;
        }
        EVP_PKEY_CTX_free(ctx);
    }
    // Clears the thread's whole OpenSSL error queue, since the exception carries no detail from
    // it.
    ERR_clear_error();
    if (!ok)
        ThrowCryptException(code, failure);
    // Copies only outLength bytes; after unpadding the result is usually shorter than the buffer.
    return MakeBytes(out.data(), outLength);
}

// The length of `data` for the raw operations, refused with 102 and
// `tooLong` past INT_MAX.
size_t CheckedLength(const ByteArray& data, const wchar_t* tooLong)
{
    if (BytesSize(data) > static_cast<size_t>(INT_MAX))
        ThrowCryptException(102, tooLong);
    return BytesSize(data);
}

} // namespace

CryptKeyRSA::CryptKeyRSA(EVP_PKEY* key) : CryptKey(EVP_PKEY_RSA)
{
    if (IsRsa(key))
        m_key = UpRef(key);
}

CryptKeyRSA::~CryptKeyRSA()
{
    // The base destructor does not free the key, so the derived class has to.
    Free();
}

int CryptKeyRSA::GetKeyParts() const
{
    if (!IsRsa(m_key))
        return KeyNone;
    BIGNUM* n = nullptr;
    BIGNUM* d = nullptr;
    const bool hasN = EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 && n;
    const bool hasD = EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_RSA_D, &d) == 1 && d;
    BN_free(n);
    // The private exponent is wiped as it is freed; the modulus is public and needs no wiping.
    BN_clear_free(d);
    ERR_clear_error();
    if (hasN && hasD)
        return KeyRsaBoth;
    if (hasN)
        return KeyRsaPublic;
    if (hasD)
        return KeyRsaPrivate;
    return KeyNone;
}

ByteArray CryptKeyRSA::PrivateDecrypt(const unsigned char* data, size_t length, int padding)
{
    return RunRsa(m_key, RsaOp::PrivateDecrypt, data, length, padding);
}

ByteArray CryptKeyRSA::PrivateDecrypt(const ByteArray& data, int padding)
{
    // An oversized array throws 102 here, before RunRsa can report it as a decryption error.
    const size_t length = CheckedLength(data, L"CryptKeyRSA - aCipherData.GetSize() > INT_MAX");
    return PrivateDecrypt(BytesData(data), length, padding);
}

ByteArray CryptKeyRSA::PublicDecrypt(const unsigned char* data, size_t length, int padding)
{
    return RunRsa(m_key, RsaOp::PublicDecrypt, data, length, padding);
}

ByteArray CryptKeyRSA::PublicDecrypt(const ByteArray& data, int padding)
{
    const size_t length = CheckedLength(data, L"CryptKeyRSA - aCipherData.GetSize() > INT_MAX");
    return PublicDecrypt(BytesData(data), length, padding);
}

ByteArray CryptKeyRSA::PublicEncrypt(const unsigned char* data, size_t length, int padding)
{
    return RunRsa(m_key, RsaOp::PublicEncrypt, data, length, padding);
}

ByteArray CryptKeyRSA::PublicEncrypt(const ByteArray& data, int padding)
{
    const size_t length = CheckedLength(data, L"CryptKeyRSA - aPlainData.GetSize() > INT_MAX");
    return PublicEncrypt(BytesData(data), length, padding);
}

} // namespace QelCrypt2Lib
