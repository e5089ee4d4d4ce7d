/*
 * Builds the byte strings that describe a key pair to a card: file control parameters, access rule
 * records, key descriptions and key contents. The layout's card type, key length and flags for
 * curve keys, import and signature-only use select the bytes. Each function computes its result
 * from its arguments alone, so call order does not matter. Many file sizes are written out as
 * constants, however, and must agree with what the record functions return. Key data goes in only
 * for imported keys; without it the private key functions return filler records.
 */
#include "core/KeyPairTemplates.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/RsaPrivateKeyData.h"
#include "core/TlvElement.h"

namespace Tarnel {
namespace Core {
namespace KeyPairTemplates {

namespace {

constexpr uint32_t kCardTypeStarcos30 = 1;
constexpr uint32_t kCardTypeStarcos35 = 2;
constexpr uint32_t kCardTypeStarcos35eSign = 3;
constexpr uint32_t kCardTypeStarcos37 = 4;
constexpr uint32_t kEcCoordinateLength = 48;

// Bytes written as hexadecimal text; blanks are ignored.
Bytes Hex(const char* text)
{
    // Digits are paired across blanks, so grouping is free. A single digit left at the end is
    // dropped.
    Bytes out;
    std::string digits;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ' ')
            continue;
        digits.push_back(*c);
        if (digits.size() == 2) {
            out.push_back(static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// High byte first: 256 becomes 01 00. Bits above the lower sixteen are lost.
Bytes Be16(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

bool Is37(const Layout& layout)
{
    return layout.cardType == kCardTypeStarcos37;
}

bool IsEsign35(const Layout& layout)
{
    return layout.cardType == kCardTypeStarcos35eSign;
}

// Five signature algorithm references each: S5 for PKCS#1, T5 for PSS, E5
// for ECDSA, over SHA-1, SHA-224, SHA-256, SHA-384 and SHA-512.
Bytes S5()
{
    // Five entries of 7 bytes each add 35 bytes to a template; T5 and E5 have the same size. The
    // file sizes below count on this.
    return Hex("B6058903132310 B6058903132360 B6058903132330 B6058903132340 B6058903132350");
}
Bytes T5()
{
    return Hex("B6058903133310 B6058903133360 B6058903133330 B6058903133340 B6058903133350");
}
Bytes E5()
{
    return Hex("B6058903133510 B6058903133560 B6058903133530 B6058903133540 B6058903133550");
}

// Differs between an imported and a card-generated key; it is written into the key descriptions.
uint8_t LifeCycle(const Layout& layout)
{
    return layout.import ? 0x05 : 0x03;
}

// The opposite choice to an import: 1 when the card generates the key, 0 when the key is brought
// in.
uint8_t Generated(const Layout& layout)
{
    return layout.import ? 0x00 : 0x01;
}

// 93 04 .. 0E 01, the RSA public description head of 3.5 and 3.5 eSign (22 bytes).
Bytes RsaPublicHead35(const Layout& layout)
{
    return Cat({Hex("93 04 01 00 0E 01 D0 06 81 82"), Be16(layout.keyLength), Hex("84 00 8A 01"),
                {LifeCycle(layout)}, Hex("A1 03 8B 01 02")});
}

// 94 06 .. 0F 01 0E 01, the RSA private description head (29 bytes).
Bytes RsaPrivateHead(const Layout& layout)
{
    // The length byte 08 after D0 covers the eight bytes from 81 to 92 00, so the key length must
    // keep its two-byte form.
    return Cat({Hex("94 06 01 00 0F 01 0E 01 D0 08 81 82"), Be16(layout.keyLength), Hex("84 00 92 00 8A 01"),
                {LifeCycle(layout)}, Hex("92 01"), {Generated(layout)}, Hex("A1 03 8B 01 02")});
}

// The length is computed, so the content may vary, for example when the deciphering entries are
// left out.
Bytes Template7B(const Bytes& content)
{
    return TlvElement(0x7B, content).Encode();
}

// Fixed templates that take no notice of signatureOnly. The records have 40 and 58 bytes;
// KeyDescriptionFcp states 3A (58) as record size and 62 (98) as their sum.
std::vector<Bytes> Descriptions30(const Layout& layout)
{
    const Bytes publicKey = Cat({Hex("93 04 02 00 0E 01 D0 06 81 82"), Be16(layout.keyLength),
                                 Hex("84 00 A1 03 8B 01 02 7B 13 80 01 00 B8 07 89 02 11 30 8A 01 81"
                                     " B6 05 89 03 13 23 10")});
    const Bytes privateKey = Cat({RsaPrivateHead(layout),
                                  Hex("7B 1B 80 01 00 B6 03 89 01 41 B6 05 89 03 13 23 10 B8 04 89 02 11 30"
                                      " A4 04 89 02 23 13")});
    return {publicKey, privateKey};
}

// Public description first, private second. With deciphering they have 71 and 92 bytes, which are
// the 5C (92) and A3 (163) in KeyDescriptionFcp. Signature-only records are shorter and fit the
// same file.
std::vector<Bytes> Descriptions35(const Layout& layout)
{
    const bool decipher = !layout.signatureOnly;
    const Bytes publicContent = decipher ? Cat({Hex("80 01 00 B8 07 89 02 11 30 8A 01 81"), S5()})
                                         : Cat({Hex("80 01 00"), S5()});
    const Bytes privateContent = Cat({Hex("80 01 00 B6 06 95 01 40 89 01 41"), S5(),
                                      decipher ? Hex("B8 04 89 02 11 31") : Bytes{},
                                      Hex("A4 07 95 01 40 89 02 23 13")});
    return {Cat({RsaPublicHead35(layout), Template7B(publicContent)}),
            Cat({RsaPrivateHead(layout), Template7B(privateContent)})};
}

// Like the 3.5 descriptions, but with PSS added and two deciphering entries in the private
// template. With deciphering the records have 85 and 133 bytes. KeyDescriptionFcp measures them,
// so changes here need no new constants there.
std::vector<Bytes> DescriptionsEsign35(const Layout& layout)
{
    const bool decipher = !layout.signatureOnly;
    // Only the SHA-256 and SHA-512 entries of T5; the private template below takes all five.
    const Bytes pss = Hex("B6 05 89 03 13 33 30 B6 05 89 03 13 33 50");
    const Bytes publicContent = decipher ? Cat({Hex("80 01 00 B8 07 89 02 11 30 8A 01 81"), S5(), pss})
                                         : Cat({Hex("80 01 00"), S5(), pss});
    // Encodes to the same start as the 3.5 private template: 80 01 00 B6 06 95 01 40 89 01 41.
    std::vector<TlvElement> children{
        TlvElement(0x80, Bytes{0x00}),
        TlvElement(0xB6, {TlvElement(0x95, Bytes{0x40}), TlvElement(0x89, Bytes{0x41})}),
    };
    Bytes privateContent;
    for (const TlvElement& child : children) {
        const Bytes encoded = child.Encode();
        privateContent.insert(privateContent.end(), encoded.begin(), encoded.end());
    }
    privateContent = Cat({privateContent, S5(), T5()});
    // Kept apart from the first children because the S5 and T5 entries go between them.
    std::vector<TlvElement> tail;
    if (decipher) {
        tail.emplace_back(0xB8, std::vector<TlvElement>{TlvElement(0x89, Hex("11 31"))});
        tail.emplace_back(0xB8, std::vector<TlvElement>{TlvElement(0x89, Hex("11 32"))});
    }
    tail.emplace_back(0xA4, std::vector<TlvElement>{TlvElement(0x95, Bytes{0x40}), TlvElement(0x89, Hex("23 13"))});
    for (const TlvElement& child : tail) {
        const Bytes encoded = child.Encode();
        privateContent.insert(privateContent.end(), encoded.begin(), encoded.end());
    }
    return {Cat({RsaPublicHead35(layout), Template7B(publicContent)}),
            Cat({RsaPrivateHead(layout), Template7B(privateContent)})};
}

// RSA gets a single private description, while a curve key gets a public and a private one.
// KeyDescriptionFcp must state the same number of records.
std::vector<Bytes> Descriptions37(const Layout& layout)
{
    const bool decipher = !layout.signatureOnly;
    if (!layout.ellipticCurve) {
        // With deciphering this is 99 bytes; the 29-byte head and 2 bytes of tag and length bring
        // the record to 130, the 82 in KeyDescriptionFcp.
        const Bytes content = Cat({Hex("80 01 00 B6 06 95 01 40 89 01 41 B6 04 89 02 13 23"), S5(), T5(),
                                   decipher ? Hex("B8 04 89 02 11 31 B8 04 89 02 11 32") : Bytes{}});
        return {Cat({RsaPrivateHead(layout), Template7B(content)})};
    }
    // The curve is fixed to code 1 and not taken from the layout, so the reference is EA 04.
    const CardCurveEntry* curve = FindCardCurve(1);
    const Bytes reference = Be16(curve != nullptr ? curve->cardReference : 0);
    const Bytes publicKey = Cat({Hex("93 06 01 00 0E 01"), reference, Hex("D8 02 86 00 8A 01"), {LifeCycle(layout)},
                                 Hex("7B 09 80 01 00 B6 04 89 02 43 10")});
    // The curve records have 26 and 84 bytes with deciphering, matching 54 (84) and 6E (110) in
    // KeyDescriptionFcp.
    const Bytes content = Cat({Hex("80 01 00 B6 07 95 01 40 89 02 43 10 B6 04 89 02 13 35"), E5(),
                               decipher ? Hex("B8 04 89 02 32 31") : Bytes{}});
    const Bytes privateKey = Cat({Hex("94 06 01 00 0F 01"), reference, Hex("D8 02 99 00 8A 01"), {LifeCycle(layout)},
                                  Hex("92 01"), {Generated(layout)}, Hex("A1 03 8B 01 02"), Template7B(content)});
    return {publicKey, privateKey};
}

// One RSA component record of the private-key file.
Bytes RsaComponent(const Layout& layout, uint8_t tag, const uint8_t* part, uint32_t partLength)
{
    // Each prime-related value has half the modulus length: 128 bytes for a 256-byte key.
    const uint32_t half = layout.keyLength / 2;
    Bytes record;
    if (Is37(layout)) {
        if (part == nullptr) {
            // Without a key the record is filled with FF at full length, to be the right size
            // before real values exist.
            record = TlvElement(tag, Bytes(half, 0xFF)).Encode();
            return record;
        }
        record = TlvElement(tag, part, part + partLength).Encode();
    } else if (part == nullptr) {
        if (layout.cardType == kCardTypeStarcos30) {
            // On a 3.0 card the placeholder is an empty element, which the padding below extends
            // with zeros to the record size.
            record = {tag, 0x81, 0x00};
        } else {
            record = {tag, 0x81, static_cast<uint8_t>(half)};
            record.insert(record.end(), half, 0xFF);
            return record;
        }
    } else {
        record = {tag, 0x81, static_cast<uint8_t>(partLength)};
        record.insert(record.end(), part, part + partLength);
    }
    // Zero padded to the record size of the file; a longer part is left
    // whole for the card to refuse.
    if (record.size() < half + 5)
        record.resize(half + 5, 0x00);
    return record;
}

} // namespace

// Returns a pointer into a static table, or null for an unknown code.
const CardCurveEntry* FindCardCurve(uint32_t code)
{
    static const CardCurveEntry kCurves[] = {
        {1, 0xEA04, {0x2B, 0x81, 0x04, 0x00, 0x22}}, // secp384r1
    };
    for (const CardCurveEntry& entry : kCurves) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

Bytes DirectoryFcp(uint16_t directoryId)
{
    // The directory id appears twice, once under 83 and once under 84, and both must be the same.
    return Cat({Hex("62 13 82 01 38 83 02"), Be16(directoryId), Hex("84 02"), Be16(directoryId),
                Hex("8A 01 03 A1 03 8B 01 01")});
}

// The sizes are the largest that RuleRecords produces for the card type. For 3.0 and 3.5 these are
// four records, the longest 62 bytes (3E), with a sum of 5 + 62 + 5 + 5 = 77 (4D). Import and
// signature-only layouts have a shorter key rule and use the same values.
Bytes RuleFileFcp(const Layout& layout)
{
    switch (layout.cardType) {
    case kCardTypeStarcos30:
        return Hex("62 12 82 05 14 41 00 3E 04 83 02 00 30 85 02 00 4D 8A 01 05");
    case kCardTypeStarcos35:
        return Hex("62 12 82 05 04 41 00 3E 04 83 02 00 30 85 02 00 4D 8A 01 05");
    case kCardTypeStarcos35eSign:
        return Hex("62 12 82 05 04 41 00 3E 05 83 02 00 30 85 02 00 52 8A 01 05");
    // Takes 3.7 and any number without a case of its own, so a new card type needs a case here and
    // in the other switches.
    default:
        return layout.ellipticCurve ? Hex("62 12 82 05 04 41 00 23 04 83 02 00 30 85 02 00 6A 8A 01 05")
                                    : Hex("62 12 82 05 04 41 00 23 05 83 02 00 30 85 02 00 6F 8A 01 05");
    }
}

// The second record holds the key rule, assembled from parts: generation unless the key is
// imported, deciphering unless it is signature-only, and signing. Changing the length or number of
// records means changing RuleFileFcp as well.
std::vector<Bytes> RuleRecords(const Layout& layout)
{
    const Bytes generation = Hex("87 03 46 00 00 90 00");
    Bytes keyRule = layout.import ? Bytes{} : generation;
    if (Is37(layout)) {
        // These 19 bytes end three of the records, giving 22, 27 and 22 bytes. With the 35-byte
        // key rule the sum is 106, the 6A in RuleFileFcp.
        const Bytes condition = Hex("AF 11 A4 08 95 01 80 83 03 00 21 00 B4 05 83 03 00 16 00");
        if (!layout.signatureOnly)
            keyRule = Cat({keyRule, layout.ellipticCurve ? Hex("87 03 2A 80 A6 A4 07 95 01 08 83 02 00 06")
                                                         : Hex("87 03 2A 80 86 A4 07 95 01 08 83 02 00 06")});
        keyRule = Cat({keyRule, Hex("87 03 2A 9E 9A A4 07 95 01 08 83 02 00 06")});
        std::vector<Bytes> records{Cat({Hex("80 01 43"), condition}), keyRule,
                                   Cat({Hex("80 01 01 90 00 80 01 40"), condition}),
                                   Cat({Hex("80 01 40"), condition})};
        // The fifth record adds 5 bytes, which explains 05 and 6F (111) for RSA. The layouts that
        // have it are also those whose KeyDescriptionFcp ends in 8B 01 05.
        if (!layout.ellipticCurve)
            records.push_back(Hex("80 01 01 90 00"));
        return records;
    }
    // Goes into each condition of the key rule below, so they all name the same reference.
    const uint8_t pin = IsEsign35(layout) ? 0x06 : 0x01;
    if (!layout.signatureOnly)
        keyRule = Cat({keyRule, Hex("87 03 2A 80 86 A4 07 95 01 08 83 02 00"), {pin}, Hex("87 03 2A 86 80 90 00")});
    keyRule = Cat({keyRule, Hex("87 03 2A 9E 9A A4 07 95 01 08 83 02 00"), {pin},
                   Hex("86 02 88 00 A4 07 95 01 08 83 02 00"), {pin}, Hex("87 03 2A 00 A8 90 00")});
    std::vector<Bytes> records{layout.cardType == kCardTypeStarcos30 ? Hex("80 01 C3 90 00") : Hex("80 01 43 90 00"),
                               keyRule, Hex("80 01 41 90 00"), Hex("80 01 40 90 00")};
    if (IsEsign35(layout))
        records.push_back(Hex("80 01 01 90 00"));
    return records;
}

// KeyDescriptionFcp expects the records of the same layout, in particular for 3.5 eSign, where it
// measures them.
std::vector<Bytes> KeyDescriptionRecords(const Layout& layout)
{
    switch (layout.cardType) {
    case kCardTypeStarcos30:
        return Descriptions30(layout);
    case kCardTypeStarcos35:
        return Descriptions35(layout);
    case kCardTypeStarcos35eSign:
        return DescriptionsEsign35(layout);
    default:
        return Descriptions37(layout);
    }
}

Bytes KeyDescriptionFcp(const Layout& layout, const std::vector<Bytes>& records)
{
    switch (layout.cardType) {
    case kCardTypeStarcos30:
        return Hex("62 12 82 05 14 41 00 3A 02 83 02 00 13 85 02 00 62 8A 01 05");
    case kCardTypeStarcos35:
        return Hex("62 12 82 05 04 41 00 5C 02 83 02 00 13 85 02 00 A3 8A 01 05");
    case kCardTypeStarcos35eSign: {
        // Computed rather than fixed: records of 85 and 133 bytes give a record size of 133 and a
        // total of 218. The longest must stay below 256, as it is written in a single byte.
        size_t longest = 0;
        size_t sum = 0;
        for (const Bytes& record : records) {
            longest = std::max(longest, record.size());
            sum += record.size();
        }
        return Cat({Hex("62 17 82 05 04 41 00"), {static_cast<uint8_t>(longest)}, Hex("02 83 02 00 13 85 02"),
                    Be16(static_cast<uint32_t>(sum)), Hex("8A 01 05 A1 03 8B 01 05")});
    }
    default:
        return layout.ellipticCurve
                   ? Hex("62 12 82 05 04 41 00 54 02 83 02 00 13 85 02 00 6E 8A 01 05")
                   : Hex("62 17 82 05 04 41 00 82 01 83 02 00 13 85 02 00 82 8A 01 05 A1 03 8B 01 05");
    }
}

Bytes PublicKeyFcp(const Layout& layout)
{
    // The room RsaPublicKeyContent needs with a 3-byte exponent: 8 bytes of tags and lengths, so
    // 256 + 3 + 8 = 267 for a 256-byte key.
    uint32_t size = layout.keyLength + 3 + 8;
    if (IsEsign35(layout))
        size = layout.keyLength + 3 + (layout.import ? 9 : 292);
    else if (Is37(layout))
        size = layout.ellipticCurve ? 2 * kEcCoordinateLength + 5 + 4 : layout.keyLength + 3 + 9;
    const uint8_t descriptor = layout.ellipticCurve ? 0x21 : 0x01;
    return Cat({Hex("62 13 80 02"), Be16(size), Hex("82 01"), {descriptor}, Hex("83 02 0E 01 8A 01 05 A1 03 8B 01 03")});
}

Bytes RsaPublicKeyContent(const RsaPrivateKeyData& key)
{
    const uint8_t* modulus = key.GetModulus();
    const uint8_t* exponent = key.GetPublicExponent();
    // Both lengths are written in two bytes even when small, so the overhead is always 8 bytes.
    return Cat({Hex("81 82"), Be16(key.GetModulusLength()), Bytes(modulus, modulus + key.GetModulusLength()),
                Hex("82 82"), Be16(key.GetPublicExponentLength()),
                Bytes(exponent, exponent + key.GetPublicExponentLength())});
}

Bytes EcPublicKeyContent(const uint8_t* point, uint32_t length, const CardCurveEntry& curve)
{
    const std::vector<TlvElement> children{TlvElement(0x86, point, point + length), TlvElement(0xC1, curve.oid)};
    // The outer element only joins the two children; its value is returned, not its own tag and
    // length.
    return TlvElement(0x30, children).GetValue();
}

Bytes PrivateKeyFcp(const Layout& layout)
{
    if (Is37(layout) && layout.ellipticCurve)
        return Hex("62 17 82 05 24 41 00 36 01 83 02 0F 01 85 02 00 36 8A 01 05 A1 03 8B 01 04");
    const uint32_t recordSize = layout.keyLength / 2 + 5;
    // Five component records and a last one of 6 bytes, as RsaPrivateKeyRecords returns them. A
    // 256-byte key gives 5 * 133 + 6 = 671.
    const uint32_t fileSize = 5 * recordSize + 3 + 3;
    const Bytes head = layout.cardType == kCardTypeStarcos30 ? Hex("62 17 82 05 14 41") : Hex("62 17 82 05 24 41");
    // Other cards get a zero and a one-byte size, 3.7 the full two-byte value: a 512-byte key has
    // records of 261 bytes, written 01 05.
    const Bytes size = Is37(layout) ? Be16(recordSize) : Bytes{0x00, static_cast<uint8_t>(recordSize)};
    return Cat({head, size, Hex("06 83 02 0F 01 85 02"), Be16(fileSize), Hex("8A 01 05 A1 03 8B 01 04")});
}

// Six records in a fixed order, P, Q, QInv, DP, DQ and the public exponent. A null key gives
// placeholders of the kind RsaComponent chooses for the card. The parts point into the key, which
// must stay alive during the call.
std::vector<Bytes> RsaPrivateKeyRecords(const Layout& layout, const RsaPrivateKeyData* key)
{
    struct Part {
        uint8_t tag;
        const uint8_t* bytes;
        uint32_t length;
    };
    const Part parts[] = {
        {0x92, key ? key->GetP() : nullptr, key ? key->GetPLength() : 0},
        {0x93, key ? key->GetQ() : nullptr, key ? key->GetQLength() : 0},
        {0x94, key ? key->GetQInv() : nullptr, key ? key->GetQInvLength() : 0},
        {0x95, key ? key->GetDP() : nullptr, key ? key->GetDPLength() : 0},
        {0x96, key ? key->GetDQ() : nullptr, key ? key->GetDQLength() : 0},
    };
    std::vector<Bytes> records;
    for (const Part& part : parts)
        records.push_back(RsaComponent(layout, part.tag, part.bytes, part.length));
    if (key == nullptr || Is37(layout)) {
        // Placeholders and 3.7 cards use the fixed exponent 65537.
        records.push_back(Hex("97 81 03 01 00 01"));
    } else {
        const uint32_t length = std::min<uint32_t>(key->GetPublicExponentLength(), 3);
        Bytes exponent{0x97, 0x81, static_cast<uint8_t>(length)};
        exponent.insert(exponent.end(), key->GetPublicExponent(), key->GetPublicExponent() + length);
        // Pads to the fixed 6 bytes: the exponent 3 becomes 97 81 01 03 00 00.
        exponent.resize(6, 0x00);
        records.push_back(exponent);
    }
    return records;
}

Bytes EcPrivateKeyRecord(const uint8_t* value, uint32_t length)
{
    // The second byte is the length, 48, so exactly that many bytes must follow.
    Bytes record{0x99, 0x30};
    if (value == nullptr) {
        record.insert(record.end(), kEcCoordinateLength, 0xFF);
        return record;
    }
    const uint32_t taken = std::min(length, kEcCoordinateLength);
    // Aligns the value to the right: 47 bytes get one zero in front. Of a longer value only the
    // last 48 bytes are kept, so a leading zero byte drops out.
    record.insert(record.end(), kEcCoordinateLength - taken, 0x00);
    record.insert(record.end(), value + (length - taken), value + length);
    return record;
}

Bytes GenerationKeyTemplate(const Layout& layout)
{
    // The added 89 02 43 10 also occurs in both curve key descriptions built by Descriptions37 and
    // must stay the same there.
    if (Is37(layout) && layout.ellipticCurve)
        return Hex("84 03 80 01 00 89 02 43 10");
    return Hex("84 03 80 01 00");
}

// Depends on the card type alone, not on the key kind; types without a case get 0.
uint8_t GenerationP1(uint32_t cardType)
{
    switch (cardType) {
    case kCardTypeStarcos35eSign:
        return 0x02;
    case kCardTypeStarcos37:
        return 0xC4;
    default:
        return 0x00;
    }
}

} // namespace KeyPairTemplates
} // namespace Core
} // namespace Tarnel
