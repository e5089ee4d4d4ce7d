#include "core/ProofKeys.h"

#include <openssl/crypto.h>

#include <cstring>
#include <exception>
#include <string>

#include "common/QelException.h"
#include "core/AES.h"
#include "core/SymKey.h"

namespace Tarnel {
namespace Core {

namespace {

void Wipe(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void Assign(std::vector<uint8_t>& to, const std::vector<uint8_t>& from, size_t length)
{
    Wipe(to);
    if (from.size() == length)
        to = from;
}

} // namespace

ProofKeys::~ProofKeys()
{
    Wipe(tripleDes_);
    Wipe(esign37_);
    Wipe(other37_);
}

std::vector<uint8_t> ProofKeys::ReadKey(const char* name, size_t length) const
{
    std::string text = ReadString("Core", name, "");
    std::vector<uint8_t> key;
    if (text.size() == 2 * length) {
        long decoded = 0;
        unsigned char* bytes = OPENSSL_hexstr2buf(text.c_str(), &decoded);
        if (bytes != nullptr) {
            if (decoded == static_cast<long>(length))
                key.assign(bytes, bytes + decoded);
            OPENSSL_clear_free(bytes, static_cast<size_t>(decoded));
        }
    }
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
    return key;
}

void ProofKeys::Load(ModuleHandle module)
{
    ConfigBase::Load(module);
    std::vector<uint8_t> key = ReadKey(kTripleDesKey, kTripleDesKeyLength);
    Assign(tripleDes_, key, kTripleDesKeyLength);
    Wipe(key);
    key = ReadKey(kStarcos37EsignKey, kAesKeyLength);
    Assign(esign37_, key, kAesKeyLength);
    Wipe(key);
    key = ReadKey(kStarcos37Key, kAesKeyLength);
    Assign(other37_, key, kAesKeyLength);
    Wipe(key);
}

void ProofKeys::SetTripleDesKey(const std::vector<uint8_t>& key)
{
    Assign(tripleDes_, key, kTripleDesKeyLength);
}

void ProofKeys::SetStarcos37Keys(const std::vector<uint8_t>& esignKey, const std::vector<uint8_t>& otherKey)
{
    Assign(esign37_, esignKey, kAesKeyLength);
    Assign(other37_, otherKey, kAesKeyLength);
}

ProofKeys& GetProofKeys()
{
    static ProofKeys keys;
    return keys;
}

bool EncryptProofDigest(const std::vector<uint8_t>& key, const std::vector<uint8_t>& digest, bool aes,
                        std::vector<uint8_t>* cryptogram)
{
    if (cryptogram == nullptr)
        return false;
    Wipe(*cryptogram);
    try {
        if (aes) {
            if (key.size() != ProofKeys::kAesKeyLength)
                return false;
            AES cipher(AES::ModeCBC, key);
            *cryptogram = cipher.Encrypt(digest);
            return !cryptogram->empty();
        }
        if (key.size() != ProofKeys::kTripleDesKeyLength)
            return false;
        uint8_t tripleKey[24];
        std::memcpy(tripleKey, key.data(), 16);
        std::memcpy(tripleKey + 16, key.data(), 8);
        TripleDesKey cipher;
        const bool keyed = cipher.SetKey(tripleKey);
        OPENSSL_cleanse(tripleKey, sizeof(tripleKey));
        uint32_t length = 0;
        const auto inputLength = static_cast<uint32_t>(digest.size());
        if (!keyed || !cipher.CryptBlock(digest.data(), inputLength, nullptr, &length, true))
            return false;
        cryptogram->resize(length);
        if (cipher.CryptBlock(digest.data(), inputLength, cryptogram->data(), &length, true) &&
            length == cryptogram->size())
            return true;
    } catch (const qelstd::QelException&) {
    } catch (const std::exception&) {
    }
    Wipe(*cryptogram);
    return false;
}

} // namespace Core
} // namespace Tarnel
