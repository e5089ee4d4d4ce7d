/*
 * Encrypts and decrypts whole buffers with AES or RC4 through OpenSSL's EVP interface. The AES and
 * RC4 constructors fetch a cipher and hand it to CryptCipher, which keeps it with copies of the
 * key and IV. Encrypt and Decrypt both lead to Perform, which sets up a new context for each call,
 * so no cipher state passes from one call to the next. Failures are thrown as PDFException.
 */
#include "pdfcore/CryptCipher.h"

#include "pdfcore/PDFException.h"

#include "common/QelX509Ext.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

namespace QelPDFCoreLib {
namespace {

constexpr int32_t kCipherError = 17;

[[noreturn]] void Fail(const wchar_t* text, const wchar_t* cls = L"CryptCipher", const wchar_t* method = L"Perform",
                       int32_t code = kCipherError)
{
    throw PDFException(text, code, cls, method);
}

EVP_CIPHER* AesCipher(int keyBits, int mode)
{
    static const char* const kModes[] = {"CBC", "ECB", "CFB", "OFB"};
    // Must come before the table lookup below, since mode is used as an index into its four names.
    if (mode < 0 || mode > 3)
        Fail(L"Invalid value of OperationMode", L"AES", L"GetCipherEVP", PDFErr::InvalidArgument);
    if (keyBits != 128 && keyBits != 192 && keyBits != 256)
        Fail(L"Unsupported key bit length", L"AES", L"GetCipherEVP");
    // 256 bits with mode 0 gives "AES-256-CBC".
    const std::string name = "AES-" + std::to_string(keyBits) + "-" + kModes[mode];
    EVP_CIPHER* cipher = QEL_EVP_CIPHER_fetch(name.c_str());
    if (cipher == nullptr)
        Fail(L"Unsupported key bit length", L"AES", L"GetCipherEVP");
    return cipher;
}

EVP_CIPHER* Rc4Cipher()
{
    EVP_CIPHER* cipher = QEL_EVP_CIPHER_fetch("RC4");
    if (cipher == nullptr)
        Fail(L"Error initializing cipher", L"RC4", L"Constructor");
    return cipher;
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

CryptCipher::CryptCipher(EVP_CIPHER* cipher, bool fixedKeyLength, const PDFBytes& key, const PDFBytes& iv)
    : m_pCipher(cipher), m_bFixedKeyLength(fixedKeyLength), m_aKey(key), m_aIv(iv)
{
}

CryptCipher::~CryptCipher()
{
    // OPENSSL_cleanse is used because a plain memset just before the memory is released may be
    // optimized away.
    OPENSSL_cleanse(m_aKey.data(), m_aKey.size());
    EVP_CIPHER_free(m_pCipher);
}

PDFBytes CryptCipher::Encrypt(const unsigned char* data, size_t length)
{
    return Perform(data, length, false);
}

PDFBytes CryptCipher::Decrypt(const unsigned char* data, size_t length)
{
    return Perform(data, length, true);
}

PDFBytes CryptCipher::Perform(const unsigned char* data, size_t length, bool decrypt)
{
    // EVP lengths are int. The margin of 32 keeps both the cast of length and the sum of written
    // and last within range.
    if (length > static_cast<size_t>(INT32_MAX - 32))
        Fail(L"Error encrypting or decrypting data");
    // One spare AES block for padding, which EVP applies by default in CBC and ECB: 16 bytes
    // encrypt to 32, and 5 bytes to 16.
    PDFBytes out(length + 16);
    // Held by a smart pointer because each Fail below leaves by an exception.
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        Fail(L"Error initializing cipher");
    const int encrypt = decrypt ? 0 : 1;
    const unsigned char* iv = m_aIv.empty() ? nullptr : m_aIv.data();
    // A variable key length takes three steps: select the cipher, set the length, then load the
    // key. Loading the key first would use the cipher's default length, 16 bytes for RC4, even if
    // the key has 5.
    if (!m_bFixedKeyLength) {
        if (EVP_CipherInit_ex(context.get(), m_pCipher, nullptr, nullptr, nullptr, encrypt) != 1)
            Fail(L"Error initializing cipher");
        if (EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(m_aKey.size())) != 1)
            Fail(L"Error setting key length");
        if (EVP_CipherInit_ex(context.get(), nullptr, nullptr, m_aKey.data(), iv, encrypt) != 1)
            Fail(L"Error initializing cipher");
    } else if (EVP_CipherInit_ex(context.get(), m_pCipher, nullptr, m_aKey.data(), iv, encrypt) != 1) {
        Fail(L"Error initializing cipher");
    }
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out.data(), &written, data, static_cast<int>(length)) != 1)
        Fail(L"Error encrypting or decrypting data");
    int last = 0;
    // Writes the last padded block when encrypting. When decrypting in a padded mode it checks and
    // strips the padding, so a wrong key or damaged data usually shows up here.
    if (EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1)
        Fail(L"Error finalizing cipher");
    out.resize(static_cast<size_t>(written + last));
    return out;
}

AES::AES(int keyBits, int mode, const PDFBytes& key, const PDFBytes& iv)
    : CryptCipher(AesCipher(keyBits, mode), true, key, iv)
{
    // EVP gets the key as a bare pointer and reads as many bytes as the cipher needs, so the size
    // must match: 16 bytes for 128 bits. The base is already constructed here, so its destructor
    // still wipes the key and frees the cipher when this throws.
    if (key.size() * 8 != static_cast<size_t>(keyBits))
        Fail(L"Unsupported key bit length", L"AES", L"GetCipherEVP");
}

// The empty IV makes Perform pass a null pointer, as RC4 takes none.
RC4::RC4(const PDFBytes& key) : CryptCipher(Rc4Cipher(), false, key, PDFBytes()) {}

} // namespace QelPDFCoreLib
