// The deployment's secure-messaging secrets: the static MAC and encryption
// keys of the Starcos 3.5 eSign and 3.7 cards (16 bytes each) and the
// terminal serial number SN.IFD (8 bytes). They must equal what the card
// issuer personalised; there is no built-in value. They are read from the
// [Core] section of Tarnel.ini as hexadecimal texts, or set by the host,
// and never logged.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ConfigBase.h"

namespace Tarnel {
namespace Core {

class SecureMessagingKeys : public ConfigBase {
public:
    static constexpr const char* kEsign35MacKey = "Esign35StaticMacKey";
    static constexpr const char* kEsign35EncKey = "Esign35StaticEncKey";
    static constexpr const char* kStarcos37MacKey = "Starcos37StaticMacKey";
    static constexpr const char* kStarcos37EncKey = "Starcos37StaticEncKey";
    static constexpr const char* kTerminalSerialNumber = "TerminalSerialNumber";

    ~SecureMessagingKeys() override;
    // A value that is not hexadecimal of the right length leaves its key empty.
    void Load(ModuleHandle module) override;

    void SetEsign35Keys(const std::vector<uint8_t>& macKey, const std::vector<uint8_t>& encKey);
    void SetStarcos37Keys(const std::vector<uint8_t>& macKey, const std::vector<uint8_t>& encKey);
    void SetTerminalSerialNumber(const std::vector<uint8_t>& serialNumber);

    const std::vector<uint8_t>& Esign35MacKey() const { return esign35Mac_; }
    const std::vector<uint8_t>& Esign35EncKey() const { return esign35Enc_; }
    const std::vector<uint8_t>& Starcos37MacKey() const { return starcos37Mac_; }
    const std::vector<uint8_t>& Starcos37EncKey() const { return starcos37Enc_; }
    const std::vector<uint8_t>& TerminalSerialNumber() const { return snIfd_; }

private:
    std::vector<uint8_t> ReadHex(const char* key, size_t length) const;

    std::vector<uint8_t> esign35Mac_;
    std::vector<uint8_t> esign35Enc_;
    std::vector<uint8_t> starcos37Mac_;
    std::vector<uint8_t> starcos37Enc_;
    std::vector<uint8_t> snIfd_;
};

// The process-wide keys.
SecureMessagingKeys& GetSecureMessagingKeys();

} // namespace Core
} // namespace Tarnel
