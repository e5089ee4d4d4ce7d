// The card's side of a secure-messaging session: AES-128-CBC and AES-CMAC
// with the session keys agreed by mutual authentication, and a 16-byte send
// sequence counter that rises before each command check and each answer.
#pragma once
#include "cardsim/CommandApdu.h"

namespace CardSim {

namespace SmCrypto {
Bytes AesCbc(const Bytes& key, const Bytes& data, bool encrypt); // zero IV, no padding
Bytes Cmac(const Bytes& key, const Bytes& data);                 // AES-CMAC, 16 bytes
Bytes Sha1(const Bytes& data);
Bytes Pad(const Bytes& data);                                    // 80 00.. to 16
bool StripPad(const Bytes& data, Bytes& out);
Bytes Random(size_t count);
} // namespace SmCrypto

class SmSession {
public:
    SmSession(Bytes kEnc, Bytes kMac, Bytes ssc);

    // Checks and decrypts a secured command (CLA with bits 0C). Returns 0 and
    // the plain command, or the status word to answer in plain form
    // (6988 wrong or missing checksum, 6987 malformed data objects).
    uint16_t Unwrap(const CommandApdu& secured, CommandApdu& plain);
    // Builds the secured answer for data and status word.
    Bytes Wrap(const Bytes& data, uint16_t sw, bool corruptMac = false);

    const Bytes& Ssc() const { return ssc_; }

private:
    void Increment();
    Bytes kEnc_;
    Bytes kMac_;
    Bytes ssc_;
};

} // namespace CardSim
