// The codec of one secure-messaging session (ISO/IEC 7816-4 data objects):
// wraps plain commands and checks and unwraps the card's secured answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Cipher.h"
#include "core/MAC.h"

namespace Tarnel {
namespace Core {

class TlvObject;

class SecureMessagingProvider {
public:
    // The parsed form of a plain command (ISO/IEC 7816-3 cases).
    struct PlainCommand {
        std::vector<uint8_t> header; // CLA INS P1 P2
        bool hasLc = false;
        uint16_t lc = 0;
        std::vector<uint8_t> data;
        bool hasLe = false;
        uint16_t le = 0;
        bool extended = false;
    };

    // Takes ownership of both; throws TarnelCoreException 100 when one is
    // missing. Turns the cipher's padding off and left-pads the counter with
    // zeros to the cipher's block size.
    SecureMessagingProvider(Cipher* cipher, MAC* mac, std::vector<uint8_t> ssc);
    ~SecureMessagingProvider();
    SecureMessagingProvider(const SecureMessagingProvider&) = delete;
    SecureMessagingProvider& operator=(const SecureMessagingProvider&) = delete;

    // Both advance the send sequence counter first, also when they then fail.
    std::vector<uint8_t> WrapCommand(const uint8_t* command, size_t length);
    std::vector<uint8_t> UnwrapResponse(const uint8_t* answer, size_t length);

    static PlainCommand ParseCommand(const uint8_t* command, size_t length);
    std::vector<uint8_t> BuildSecuredCommand(const PlainCommand& command);

    // Splits the answer into status word and data objects and checks their roles.
    // Returns the data objects of the body.
    static std::vector<TlvObject> CheckResponseDataObjects(const std::vector<uint8_t>& body);
    std::vector<uint8_t> ExtractResponse(const std::vector<uint8_t>& body, const std::vector<uint8_t>& statusWord);
    std::vector<uint8_t> ExtractResponseData(const TlvObject& object);

    static void IncrementSSC(std::vector<uint8_t>& ssc, size_t blockSize);
    static void Pad(std::vector<uint8_t>& data, size_t blockSize);
    static void StripISOPadding(std::vector<uint8_t>& data);

    const std::vector<uint8_t>& Ssc() const { return ssc_; }

private:
    std::vector<uint8_t> ssc_;
    std::unique_ptr<Cipher> cipher_;
    std::unique_ptr<MAC> mac_;
};

} // namespace Core
} // namespace Tarnel
