// MSE, PERFORM SECURITY OPERATION, INTERNAL AUTHENTICATE, key generation,
// eSign slot termination and the mutual authentication.
#include "cardsim/Card.h"
#include "cardsim/CardKey.h"
#include "cardsim/Tlv.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace CardSim {

namespace {

// Has its own key in mse_, so that preparing a mutual authentication does not overwrite the 0xA4
// template that key lookups read.
constexpr uint8_t kAuthTemplate = 0x01; // MSE 81 A4 (mutual authentication)
// The eSign profiles' PIN in the MF: the same eSign PIN as the DF's references.
constexpr uint8_t kEsignHolderPinRef = 0x06;

// An empty vector also counts as all FF; ComponentOf therefore tests for empty as well as for
// this.
bool AllFF(const Bytes& bytes)
{
    for (uint8_t b : bytes)
        if (b != 0xFF)
            return false;
    return true;
}

// The first element of a key-component record; the zero padding that fills
// the record up to the file's record size follows it.
bool FirstElement(const Bytes& record, Tlv& element)
{
    if (record.size() < 2)
        return false;
    // Tag and first length byte make two header bytes; a long form adds its length bytes. For 92
    // 81 80 the header is 3 and the length 128. Indefinite lengths and those with more than two
    // length bytes are refused.
    size_t header = 2;
    size_t length = record[1];
    if (length & 0x80) {
        const size_t count = length & 0x7F;
        if (count == 0 || count > 2 || record.size() < 2 + count)
            return false;
        length = BigEndian(record.data() + 2, count);
        header += count;
    }
    // The subtraction cannot wrap, because the checks above ensure that the record holds the whole
    // header.
    if (record.size() - header < length)
        return false;
    // Anything but zeros after the element means the record is not a single padded component, so
    // it is rejected rather than partly read.
    for (size_t i = header + length; i < record.size(); ++i)
        if (record[i] != 0x00)
            return false;
    std::vector<Tlv> items;
    if (!ParseTlvs(record.data(), header + length, items, 1) || items.size() != 1)
        return false;
    element = items[0];
    return true;
}

// The value of a key-component record 9x 81 LL ..., or 9x with a BER length.
bool ComponentOf(const Bytes& record, uint8_t tag, Bytes& value)
{
    Tlv element;
    if (record.empty() || record[0] != tag || !FirstElement(record, element))
        return false;
    value = element.value;
    // Leading zeros carry no value in a big-endian number. A component that is all zeros ends up
    // empty and, like one filled with FF, counts as not present. The output may already be changed
    // when false is returned, so use it only on true.
    size_t zeros = 0;
    while (zeros < value.size() && value[zeros] == 0)
        ++zeros;
    value.erase(value.begin(), value.begin() + static_cast<long>(zeros));
    return !value.empty() && !AllFF(value);
}

Bytes Sha256(const Bytes& data)
{
    Bytes out(32);
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr);
    return out;
}

} // namespace

Card::Answer Card::Mse(const CommandApdu& c)
{
    // Answers success without touching the stored templates, so earlier MSE settings stay in
    // force.
    if (c.p1 == 0xF3)
        return Sw(0x9000);
    if (c.p2 != 0xB6 && c.p2 != 0xA4 && c.p2 != 0xAA && c.p2 != 0xB8)
        return Sw(0x6A86);
    std::vector<Tlv> items;
    if (!ParseTlvs(c.data, items, 16))
        return Sw(0x6A80);
    // The raw template is stored and parsed again on lookup. A new MSE for the same tag replaces
    // the old template as a whole: a key reference set earlier is not merged into one that names
    // just an algorithm.
    if (c.p1 == 0x81 && c.p2 == 0xA4)
        mse_[kAuthTemplate] = c.data;
    else if (c.p1 & 0x01)
        mse_[c.p2] = c.data;
    else
        return Sw(0x6A86);
    return Sw(0x9000);
}

// Finds the key reference, tag 84, in a stored template. When it returns false, scope and number
// keep the values they came in with, and ExportTemplate depends on that for its default.
bool Card::KeyRefOf(uint8_t templateTag, uint8_t& scope, uint8_t& number) const
{
    auto it = mse_.find(templateTag);
    if (it == mse_.end())
        return false;
    std::vector<Tlv> items;
    ParseTlvs(it->second, items, 16);
    const Tlv* ref = FindTlv(items, 0x84);
    if (!ref || ref->value.empty() || ref->value.size() > 3)
        return false;
    // A single byte is a bare key number and is taken as local to the current DF. Longer forms
    // carry the scope first: 84 03 80 32 00 gives scope 80 and number 32, and the third byte is
    // not used.
    scope = ref->value.size() == 1 ? 0x80 : ref->value[0];
    number = ref->value.size() == 1 ? ref->value[0] : ref->value[1];
    return true;
}

// Returns an empty vector both when no template is set and when it names no algorithm, so callers
// check the size before looking at bytes.
Bytes Card::AlgorithmOf(uint8_t templateTag) const
{
    auto it = mse_.find(templateTag);
    if (it == mse_.end())
        return {};
    std::vector<Tlv> items;
    ParseTlvs(it->second, items, 16);
    const Tlv* alg = FindTlv(items, 0x89);
    return alg ? alg->value : Bytes{};
}

// Puts the prefix in the high byte and the key number, after the profile's mapping, in the low
// byte. With prefix 0F and number 32 the result is 0F32 unless the map redirects 32.
uint16_t Card::FileId(uint8_t prefix, uint8_t number) const
{
    auto it = state_.profile.keyFileMap.find(number);
    uint8_t mapped = it == state_.profile.keyFileMap.end() ? number : it->second;
    return static_cast<uint16_t>(prefix << 8 | mapped);
}

// Returns 0 on success or the status word to send. The key text is set on success alone. For a
// card-wide key df is null, so callers must test it before use.
uint16_t Card::ResolveKey(uint8_t templateTag, const CommandApdu& c, bool secured, std::string& pem, CardFile*& df)
{
    uint8_t scope = 0;
    uint8_t number = 0;
    if (!KeyRefOf(templateTag, scope, number))
        return 0x6A88;
    df = nullptr;
    // Without the 80 bit the number refers to the card-wide keys. These belong to no DF, so this
    // branch returns before the life cycle, PIN and access rule checks below.
    if (!(scope & 0x80)) {
        auto it = state_.cardKeys.find(number);
        if (it == state_.cardKeys.end())
            return 0x6A88;
        pem = it->second;
        return 0;
    }
    df = currentDf_;
    CardFile* keyFile = df->Child(FileId(0x0F, number));
    if (!keyFile)
        return 0x6A88;
    // The rebuilt key is kept in keyPem, so the records are parsed once. While keyPem is filled,
    // later changes to the records have no effect on the key in use.
    if (keyFile->keyPem.empty() && keyFile->kind == FileKind::Records) {
        // Imported key: rebuild it from the component records.
        Bytes p, q, e, d;
        // Order does not matter between different tags; if a tag occurs twice, the later usable
        // record wins.
        for (const auto& record : keyFile->records) {
            Bytes value;
            if (ComponentOf(record, 0x92, value)) p = value;
            if (ComponentOf(record, 0x93, value)) q = value;
            if (ComponentOf(record, 0x97, value)) e = value;
            if (ComponentOf(record, 0x99, value)) d = value;
        }
        // A missing public exponent defaults to 65537.
        if (e.empty())
            e = {0x01, 0x00, 0x01};
        // Two primes make an RSA key and take precedence. A scalar on its own makes a P-384 key.
        // With neither, keyPem stays empty and the key is reported as not found.
        if (!p.empty() && !q.empty())
            keyFile->keyPem = CardKey::RsaFromPrimes(p, q, e);
        else if (!d.empty())
            keyFile->keyPem = CardKey::EcP384FromScalar(d);
    }
    if (keyFile->keyPem.empty())
        return 0x6A88;
    if (df->lcs == kLcsCreation)
        return 0x6985;
    // In the eSign DF one verified PIN out of the profile's references is enough. In other DFs the
    // access rules decide, and they also see whether the command came secured.
    if (df->fid == state_.profile.esignDf) {
        bool verified = false;
        for (uint8_t ref : state_.profile.esignPins)
            if (const PinObject* pin = FindPinFor(df, ref); pin && pin->verified)
                verified = true;
        if (!verified)
            return 0x6982;
    } else {
        bool matched = false;
        if (!RuleAllows(*df, 2, 0, c, secured, matched))
            return 0x6982;
    }
    pem = keyFile->keyPem;
    return 0;
}

Card::Answer Card::Pso(const CommandApdu& c, bool secured)
{
    // First half of a two-step signature: the hash is kept in hash_ until the next
    // ComputeSignature. The data must be exactly one non-empty element with tag 90.
    if (c.p1 == 0x90 && c.p2 == 0xA0) {
        std::vector<Tlv> items;
        if (!ParseTlvs(c.data, items, 4) || items.size() != 1 || items[0].tag != 0x90 || items[0].value.empty())
            return Sw(0x6A80);
        hash_ = items[0].value;
        return Sw(0x9000);
    }
    if (c.p1 == 0x9E && c.p2 == 0x9A)
        return ComputeSignature(c, secured);
    if (c.p1 == 0x80 && (c.p2 == 0x86 || c.p2 == 0xA6))
        return Decipher(c, secured);
    return Sw(0x6A86);
}

// Signs either the command data or, if there is none, the hash stored by Pso. That choice also
// selects the padding for RSA keys.
Card::Answer Card::ComputeSignature(const CommandApdu& c, bool secured)
{
    std::string pem;
    CardFile* df = nullptr;
    if (uint16_t sw = ResolveKey(0xB6, c, secured, pem, df))
        return Sw(sw);
    Bytes alg = AlgorithmOf(0xB6);
    Bytes input = c.data.empty() ? hash_ : c.data;
    bool storedHash = c.data.empty();
    // The stored hash serves one signature and is dropped even when the command brought its own
    // data. This comes after ResolveKey, so a refusal for a missing PIN leaves the hash in place
    // for a retry.
    hash_.clear();
    if (input.empty())
        return Sw(0x6985);
    // Done before signing, so the PIN state is used up even if the signature then fails. Each
    // reference in the list is reset, because ResolveKey would accept one that was left verified.
    if (df && df->fid == state_.profile.esignDf && state_.profile.esignSignatureConsumesPin)
        for (uint8_t ref : state_.profile.esignPins)
            if (PinObject* pin = FindPinFor(df, ref))
                pin->verified = false;
    if (CardKey::IsEc(pem))
        return {CardKey::SignEcdsa(pem, input), 0x9000};
    // Data sent with the command is padded as it stands; the algorithm reference is considered
    // only for a stored hash.
    if (!storedHash)
        return {CardKey::SignRaw(pem, input), 0x9000};
    if (alg.size() >= 2 && alg[0] == 0x13 && alg[1] == 0x33)
        return {CardKey::SignPss(pem, input), 0x9000};
    // SignDigestInfo throws on a length it cannot map to a digest, so such input is signed raw
    // instead. A 32-byte hash goes on to get a SHA-256 DigestInfo, while a 36-byte one stops here.
    if (CardKey::DigestForLength(input.size()).empty())
        return {CardKey::SignRaw(pem, input), 0x9000};
    return {CardKey::SignDigestInfo(pem, input), 0x9000};
}

Card::Answer Card::Decipher(const CommandApdu& c, bool secured)
{
    std::string pem;
    CardFile* df = nullptr;
    // A confidentiality template takes precedence; without one, the key set for authentication is
    // used.
    uint8_t tag = mse_.count(0xB8) ? 0xB8 : 0xA4;
    if (uint16_t sw = ResolveKey(tag, c, secured, pem, df))
        return Sw(sw);
    Answer answer;
    if (c.p2 == 0xA6) {
        std::vector<Tlv> items;
        if (!ParseTlvs(c.data, items, 2) || items.size() != 1 || items[0].tag != 0x9C)
            return Sw(0x6A80);
        try {
            answer.data = CardKey::Ecdh(pem, items[0].value);
        } catch (const std::runtime_error&) {
            return Sw(0x6A80); // not a point of the key's curve
        }
    } else {
        if (c.data.size() < 2)
            return Sw(0x6A80);
        // The first byte is an indicator, not part of the cryptogram: for a 2048-bit key, 257
        // bytes of data leave 256 to decrypt.
        Bytes cryptogram(c.data.begin() + 1, c.data.end());
        Bytes alg = AlgorithmOf(tag);
        bool oaep = alg.size() >= 2 && alg[0] == 0x11 && alg[1] == 0x32;
        try {
            answer.data = CardKey::Decrypt(pem, cryptogram, oaep);
        } catch (const std::runtime_error&) {
            return Sw(0x6A80); // wrong padding or cryptogram
        }
    }
    if (answer.data.size() > 512)
        return Sw(0x6A80);
    return answer;
}

// The key is resolved before the data is looked at, so a missing key or PIN is reported even for
// an empty command. The challenge is signed without hashing or adding a DigestInfo.
Card::Answer Card::InternalAuthenticate(const CommandApdu& c, bool secured)
{
    std::string pem;
    CardFile* df = nullptr;
    if (uint16_t sw = ResolveKey(0xA4, c, secured, pem, df))
        return Sw(sw);
    if (c.data.empty())
        return Sw(0x6700);
    if (CardKey::IsEc(pem))
        return {CardKey::SignEcdsa(pem, c.data), 0x9000};
    return {CardKey::SignRaw(pem, c.data), 0x9000};
}

// Rewrites the life cycle byte, tag 8A, in the record that describes a key slot. Generate and
// Terminate call it last. A slot with no record, or one that cannot be parsed, is silently left
// alone.
void Card::SetSlotState(CardFile& esignDf, uint8_t number, uint8_t lcs)
{
    auto it = state_.profile.slotRecords.find(number);
    CardFile* descriptions = esignDf.Child(0x0013);
    if (it == state_.profile.slotRecords.end() || !descriptions || it->second == 0 || it->second > descriptions->records.size())
        return;
    // The profile counts records from 1, and 0 was refused above, so the index cannot wrap.
    Bytes& record = descriptions->records[it->second - 1];
    std::vector<Tlv> items;
    if (!ParseTlvs(record, items, 32))
        return;
    Bytes rebuilt;
    // Other elements are copied in their original encoding to keep their bytes and order. A record
    // without an 8A element does not gain one.
    for (const auto& item : items)
        Append(rebuilt, item.tag == 0x8A ? Bytes{0x8A, 0x01, lcs} : item.encoded);
    record = rebuilt;
}

// Wraps a fresh RSA public key in a signed structure: the card's serial number and the key, then a
// signature made with a card-wide key. The signature covers the B6 and 7F49 elements, but not the
// C0 element placed after them.
Bytes Card::ExportTemplate(const PublicKeyParts& pub)
{
    // The serial is the last 8 bytes of the file. If the file is absent or shorter, the serial
    // stays empty and the template is still built.
    Bytes serial;
    if (const CardFile* sn = state_.mf->ChildBySfi(2); sn && sn->data.size() >= 8)
        serial.assign(sn->data.end() - 8, sn->data.end());
    Bytes signedPart = Concat({EncodeTlv(0xB6, EncodeTlv(0x83, serial)),
                               EncodeTlv(0x7F49, Concat({EncodeTlv(0x81, pub.modulus), EncodeTlv(0x82, pub.exponent)}))});
    uint8_t scope = 0;
    uint8_t number = state_.profile.exportKey;
    // The result is ignored on purpose: without a usable reference, number keeps the profile's
    // export key and scope stays 0.
    KeyRefOf(0xA4, scope, number);
    auto key = state_.cardKeys.find(number);
    // A key-pair directory names the export key by its own reference
    // (84 03 80 32 00); the simulated card has one export key for all.
    if (key == state_.cardKeys.end() && (scope & 0x80))
        key = state_.cardKeys.find(state_.profile.exportKey);
    if (key == state_.cardKeys.end())
        throw std::runtime_error("no card key for the key-export template");
    Bytes signature = CardKey::SignDigestInfo(key->second, Sha256(signedPart));
    return EncodeTlv(0xA8, Concat({signedPart, {0xC0, 0x01, 0x00}, EncodeTlv(0x9E, signature)}));
}

Bytes Card::PublicKeyContent(const PublicKeyParts& parts)
{
    if (parts.ec)
        return Concat({EncodeTlv(0x86, parts.point), {0xC1, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22}});
    if (state_.profile.exportTemplate)
        return ExportTemplate(parts);
    // Both lengths are written in the two-byte form even when a shorter one would do. A 256-byte
    // modulus starts 81 82 01 00 and a 3-byte exponent 82 82 00 03, which makes 4 + 256 + 4 + 3 =
    // 267 bytes.
    return Concat({{0x81, 0x82}, ToBigEndian(static_cast<uint32_t>(parts.modulus.size()), 2), parts.modulus,
                   {0x82, 0x82}, ToBigEndian(static_cast<uint32_t>(parts.exponent.size()), 2), parts.exponent});
}

// Makes a key pair for the slot named in the B6 template: the private half goes into the 0F file
// object and the public half into the 0E file's contents. The key type and size come from the
// files and the algorithm reference, as the command carries no data.
Card::Answer Card::Generate(const CommandApdu& c, bool secured)
{
    if (!c.data.empty())
        return Sw(0x6700);
    uint8_t scope = 0;
    uint8_t number = 0;
    if (!KeyRefOf(0xB6, scope, number) || !(scope & 0x80))
        return Sw(0x6A88);
    CardFile* df = currentDf_;
    CardFile* priv = df->Child(FileId(0x0F, number));
    CardFile* pub = df->Child(FileId(0x0E, number));
    if (!priv || !pub || pub->kind != FileKind::Transparent)
        return Sw(0x6A88);
    // The access rule is checked neither in the eSign DF nor while a DF is still being created.
    if (df->fid != state_.profile.esignDf && df->lcs != kLcsCreation) {
        bool matched = false;
        if (!RuleAllows(*df, 2, 0, c, secured, matched))
            return Sw(0x6982);
    }
    Bytes alg = AlgorithmOf(0xB6);
    bool ec = pub->fdb == 0x21 || (alg.size() == 2 && alg[0] == 0x43 && alg[1] == 0x10);
    std::string pem;
    if (ec) {
        pem = CardKey::GenerateEcP384();
    } else {
        // Testing for more than 5 first keeps the unsigned subtraction below from wrapping.
        if (priv->kind != FileKind::Records || priv->maxRecordSize <= 5)
            return Sw(0x6A80);
        // The record size implies the key size: less 5 bytes of overhead it holds one prime, half
        // a modulus. A record of 133 bytes gives 2 * 128 * 8 = 2048 bits.
        size_t bits = 2 * (priv->maxRecordSize - 5) * 8;
        if (bits != 1024 && bits != 2048 && bits != 3072 && bits != 4096)
            return Sw(0x6A80);
        pem = CardKey::GenerateRsa(static_cast<int>(bits));
    }
    // The content is built and measured before anything is written, so a file that is too small,
    // or an exception, leaves the old key pair untouched.
    Bytes content = PublicKeyContent(CardKey::PublicOf(pem));
    if (content.size() > pub->data.size())
        return Sw(0x6A84);
    // The file keeps its size; clearing it first removes the tail of a longer previous key.
    std::fill(pub->data.begin(), pub->data.end(), 0x00);
    std::copy(content.begin(), content.end(), pub->data.begin());
    priv->keyPem = pem;
    if (df->fid == state_.profile.esignDf)
        SetSlotState(*df, number, kLcsOperational);
    return Sw(0x9000);
}

Card::Answer Card::Terminate(const CommandApdu& c, bool secured)
{
    (void)secured;
    std::vector<Tlv> outer;
    std::vector<Tlv> inner;
    // The reference comes nested inside a B6 element in the command itself, so an earlier MSE
    // plays no part here.
    if (!ParseTlvs(c.data, outer, 2) || outer.size() != 1 || outer[0].tag != 0xB6 || !ParseTlvs(outer[0].value, inner, 4))
        return Sw(0x6A80);
    const Tlv* ref = FindTlv(inner, 0x84);
    if (!ref || ref->value.size() != 3)
        return Sw(0x6A80);
    CardFile* df = currentDf_;
    if (df->fid != state_.profile.esignDf)
        return Sw(0x6985);
    // The holder's eSign PIN verified under any of its references: the MF's
    // (the one the drivers verify before they delete a key) or the DF's.
    const PinObject* holder = FindPinFor(df, kEsignHolderPinRef);
    bool verified = holder != nullptr && holder->verified;
    for (uint8_t pinRef : state_.profile.esignPins)
        if (const PinObject* pin = FindPinFor(df, pinRef); pin && pin->verified)
            verified = true;
    if (!verified)
        return Sw(0x6982);
    // The middle byte of the three is the key number, as in KeyRefOf.
    uint8_t number = ref->value[1];
    CardFile* priv = df->Child(FileId(0x0F, number));
    CardFile* pub = df->Child(FileId(0x0E, number));
    if (!priv)
        return Sw(0x6A88);
    // The private half must exist, but the public file is optional. It is filled with zeros and
    // not shortened, so Generate can later fit a new key in it.
    priv->keyPem.clear();
    if (pub)
        std::fill(pub->data.begin(), pub->data.end(), 0x00);
    SetSlotState(*df, number, 0x0C);
    return Sw(0x9000);
}

// Keeps the challenge for MutualAuthenticate, which accepts only one of 16 bytes. That is the
// default length; a fault setting of 0 or more overrides both it and the requested length.
Card::Answer Card::GetChallenge(const CommandApdu& c)
{
    size_t count = c.hasLe && c.le ? c.le : 16;
    if (faults_.challengeLength >= 0)
        count = static_cast<size_t>(faults_.challengeLength);
    challenge_ = SmCrypto::Random(count);
    return {challenge_, 0x9000};
}

// Checks the terminal's cryptogram, answers with the card's own and opens a secure messaging
// session. GetChallenge must have run before it.
Card::Answer Card::MutualAuthenticate(const CommandApdu& c)
{
    const CardProfile& profile = state_.profile;
    Bytes rndIcc = challenge_;
    // Cleared before the first check, so a challenge serves one attempt and a failed one needs a
    // new GetChallenge.
    challenge_.clear();
    if (profile.smMacKey.size() != 16 || profile.smEncKey.size() != 16 || rndIcc.size() != 16)
        return Sw(0x6985);
    if (c.data.size() != 96)
        return Sw(0x6700);
    Bytes eIfd(c.data.begin(), c.data.begin() + 80);
    Bytes mIfd(c.data.begin() + 80, c.data.end());
    // The MAC over the first 80 bytes is checked before anything is decrypted.
    Bytes expected = SmCrypto::Cmac(profile.smMacKey, eIfd);
    if (CRYPTO_memcmp(expected.data(), mIfd.data(), 16) != 0)
        return Sw(0x6300);
    // The plaintext is laid out as 16 + 8 + 16 + 8 + 32 = 80 bytes: terminal random, terminal
    // serial, card random, card serial and terminal key share.
    Bytes s = SmCrypto::AesCbc(profile.smEncKey, eIfd, false);
    Bytes rndIfd(s.begin(), s.begin() + 16);
    Bytes snIfd(s.begin() + 16, s.begin() + 24);
    Bytes rndIccBack(s.begin() + 24, s.begin() + 40);
    Bytes snIccBack(s.begin() + 40, s.begin() + 48);
    Bytes kIfd(s.begin() + 48, s.end());
    Bytes snIcc;
    if (const CardFile* sn = state_.mf->ChildBySfi(2); sn && sn->data.size() >= 8)
        snIcc.assign(sn->data.end() - 8, sn->data.end());
    // The echoed challenge ties the message to this exchange. An empty serial in the profile means
    // that the terminal's serial is not compared.
    if (rndIccBack != rndIcc || snIccBack != snIcc || (!profile.snIfd.empty() && snIfd != profile.snIfd))
        return Sw(0x6300);
    Bytes kIcc = SmCrypto::Random(32);
    // Same layout as the terminal's message but with the card's values first, so the two
    // plaintexts differ in order.
    Bytes r = Concat({rndIcc, snIcc, rndIfd, snIfd, kIcc});
    Bytes eIcc = SmCrypto::AesCbc(profile.smEncKey, r, true);
    Bytes mIcc = SmCrypto::Cmac(profile.smMacKey, eIcc);
    Bytes k(32);
    for (size_t i = 0; i < 32; ++i)
        k[i] = kIfd[i] ^ kIcc[i];
    // Both keys come from the same shared secret, and the trailing counter, 1 or 2, is what makes
    // them differ. SHA-1 gives 20 bytes, of which the first 16 are kept.
    Bytes kEnc = SmCrypto::Sha1(Concat({k, {0, 0, 0, 1}}));
    Bytes kMac = SmCrypto::Sha1(Concat({k, {0, 0, 0, 2}}));
    kEnc.resize(16);
    kMac.resize(16);
    // The starting counter joins the last 8 bytes of each random number, card first. Both sides
    // must use this order or the first secured message fails.
    Bytes ssc = Concat({Bytes(rndIcc.begin() + 8, rndIcc.end()), Bytes(rndIfd.begin() + 8, rndIfd.end())});
    // The session is replaced only here, after the checks, so a failed attempt leaves an existing
    // one in place.
    sm_ = std::make_unique<SmSession>(kEnc, kMac, ssc);
    return {Concat({eIcc, mIcc}), 0x9000};
}

} // namespace CardSim
