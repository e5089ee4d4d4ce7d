/*
 * Holds the secure messaging keys and the terminal serial number in one object for the process,
 * filled from the configuration by Load or directly by the setters. Both ways go through Assign,
 * which wipes the old value first, and the destructor wipes what is left.
 */
#include "core/SecureMessagingKeys.h"

#include "base/Wipe.h"
#include <openssl/crypto.h>

#include <cctype>
#include <string>

namespace Tarnel {
namespace Core {

namespace {

// The wipe comes first because the assignment may reallocate and free the old buffer with the key
// still in it.
void Assign(std::vector<uint8_t>& to, const std::vector<uint8_t>& from)
{
    Wipe(to);
    to = from;
}
} // namespace

SecureMessagingKeys::~SecureMessagingKeys()
{
    Wipe(esign35Mac_);
    Wipe(esign35Enc_);
    Wipe(starcos37Mac_);
    Wipe(starcos37Enc_);
    Wipe(snIfd_);
}

// Takes an entry only when it has exactly two hex digits per byte: 32 digits for length 16. A
// missing entry or a wrong length gives an empty vector.
std::vector<uint8_t> SecureMessagingKeys::ReadHex(const char* key, size_t length) const
{
    std::string text = ReadString("Core", key, "");
    std::vector<uint8_t> bytes;
    if (text.size() == 2 * length) {
        for (size_t i = 0; i < text.size(); i += 2) {
            // std::stoul would also accept a blank or a sign in front, as in "+5", so both
            // characters are checked first.
            if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                Wipe(bytes);
                break;
            }
            bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        }
    }
    OPENSSL_cleanse(&text[0], text.size());
    return bytes;
}

void SecureMessagingKeys::Load(ModuleHandle module)
{
    ConfigBase::Load(module);
    // An absent entry replaces a key set earlier with an empty one.
    Assign(esign35Mac_, ReadHex(kEsign35MacKey, 16));
    Assign(esign35Enc_, ReadHex(kEsign35EncKey, 16));
    Assign(starcos37Mac_, ReadHex(kStarcos37MacKey, 16));
    Assign(starcos37Enc_, ReadHex(kStarcos37EncKey, 16));
    Assign(snIfd_, ReadHex(kTerminalSerialNumber, 8));
}

void SecureMessagingKeys::SetEsign35Keys(const std::vector<uint8_t>& macKey, const std::vector<uint8_t>& encKey)
{
    Assign(esign35Mac_, macKey);
    Assign(esign35Enc_, encKey);
}

void SecureMessagingKeys::SetStarcos37Keys(const std::vector<uint8_t>& macKey, const std::vector<uint8_t>& encKey)
{
    Assign(starcos37Mac_, macKey);
    Assign(starcos37Enc_, encKey);
}

void SecureMessagingKeys::SetTerminalSerialNumber(const std::vector<uint8_t>& serialNumber)
{
    Assign(snIfd_, serialNumber);
}

SecureMessagingKeys& GetSecureMessagingKeys()
{
    static SecureMessagingKeys keys;
    return keys;
}

} // namespace Core
} // namespace Tarnel
