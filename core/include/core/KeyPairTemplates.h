// The bytes of a key-pair directory in the data directory of a card: the
// control parameters of the directory and its four files (access rules
// 0030, key descriptions 0013, public key 0E01, private key 0F01), their
// records and the public-key content written on import. Each profile has
// its own variant; the card type and the kind of key decide it.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Core {

class RsaPrivateKeyData;

namespace KeyPairTemplates {

using Bytes = std::vector<uint8_t>;

// What decides the layout of a key-pair directory.
struct Layout {
    uint32_t cardType = 0;      // 1 Starcos 3.0, 2 3.5, 3 3.5 eSign, 4 3.7
    bool ellipticCurve = false; // 3.7 only
    bool import = false;        // key material given: no generation on the card
    bool signatureOnly = false; // flags 0x10 and 0x40 both set: no deciphering
    uint32_t keyLength = 0;     // modulus length in bytes; 96 for the curve
};

// A curve the card knows: its code, the card's reference written into the
// key descriptions, and the DER content of its object identifier.
struct CardCurveEntry {
    uint32_t code;
    uint32_t cardReference;
    Bytes oid;
};

// The card curve table; null for a code the card does not know.
const CardCurveEntry* FindCardCurve(uint32_t code);

// CREATE FILE P1 = 38 of the directory `directoryId`, in life cycle 03.
Bytes DirectoryFcp(uint16_t directoryId);

Bytes RuleFileFcp(const Layout& layout);
std::vector<Bytes> RuleRecords(const Layout& layout);

std::vector<Bytes> KeyDescriptionRecords(const Layout& layout);
// The 3.5 eSign template is sized from the records.
Bytes KeyDescriptionFcp(const Layout& layout, const std::vector<Bytes>& records);

// Public-key file 0E01 (transparent).
Bytes PublicKeyFcp(const Layout& layout);
// 81 82 LH LL modulus 82 82 EH EL exponent.
Bytes RsaPublicKeyContent(const RsaPrivateKeyData& key);
// 86 L X||Y followed by C1 L of the curve's object identifier.
Bytes EcPublicKeyContent(const uint8_t* point, uint32_t length, const CardCurveEntry& curve);

// Private-key file 0F01 (records).
Bytes PrivateKeyFcp(const Layout& layout);
// RSA component records P, Q, QInv, DP, DQ and the exponent record: the
// placeholders of on-card generation (key null) or the imported parts.
std::vector<Bytes> RsaPrivateKeyRecords(const Layout& layout, const RsaPrivateKeyData* key);
// The one record 99 30 of the curve: the private value right-aligned in
// 48 bytes, or 48 bytes FF for generation (value null).
Bytes EcPrivateKeyRecord(const uint8_t* value, uint32_t length);

// The data of MANAGE SECURITY ENVIRONMENT before GENERATE ASYMMETRIC KEY
// PAIR (P2 = B6), and the P1 of the generation.
Bytes GenerationKeyTemplate(const Layout& layout);
uint8_t GenerationP1(uint32_t cardType);

} // namespace KeyPairTemplates
} // namespace Core
} // namespace Tarnel
