#include "cardsim/SmSession.h"

#include "cardsim/Tlv.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace CardSim {
namespace SmCrypto {

Bytes AesCbc(const Bytes& key, const Bytes& data, bool encrypt)
{
    if (key.size() != 16 || data.size() % 16 != 0)
        throw std::invalid_argument("AES-128-CBC needs a 16-byte key and whole blocks");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    unsigned char iv[16] = {};
    Bytes out(data.size() + 16);
    int size = 0;
    int last = 0;
    if (!ctx || !EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0)
        || !EVP_CIPHER_CTX_set_padding(ctx.get(), 0)
        || !EVP_CipherUpdate(ctx.get(), out.data(), &size, data.data(), static_cast<int>(data.size()))
        || !EVP_CipherFinal_ex(ctx.get(), out.data() + size, &last))
        throw std::runtime_error("AES-128-CBC failed");
    out.resize(static_cast<size_t>(size + last));
    return out;
}

Bytes Cmac(const Bytes& key, const Bytes& data)
{
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "CMAC", nullptr), EVP_MAC_free);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr, EVP_MAC_CTX_free);
    char cipher[] = "AES-128-CBC";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0), OSSL_PARAM_construct_end()};
    Bytes out(16);
    size_t size = 0;
    if (!ctx || key.size() != 16 || !EVP_MAC_init(ctx.get(), key.data(), key.size(), params)
        || !EVP_MAC_update(ctx.get(), data.data(), data.size())
        || !EVP_MAC_final(ctx.get(), out.data(), &size, out.size()) || size != 16)
        throw std::runtime_error("AES-CMAC failed");
    return out;
}

Bytes Sha1(const Bytes& data)
{
    Bytes out(20);
    unsigned int size = 0;
    if (!EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha1(), nullptr))
        throw std::runtime_error("SHA-1 failed");
    return out;
}

Bytes Pad(const Bytes& data)
{
    Bytes out = data;
    out.push_back(0x80);
    while (out.size() % 16)
        out.push_back(0x00);
    return out;
}

bool StripPad(const Bytes& data, Bytes& out)
{
    size_t end = data.size();
    while (end > 0 && data[end - 1] == 0x00)
        --end;
    if (end == 0 || data[end - 1] != 0x80)
        return false;
    out.assign(data.begin(), data.begin() + static_cast<long>(end - 1));
    return true;
}

Bytes Random(size_t count)
{
    Bytes out(count);
    if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random numbers");
    return out;
}

} // namespace SmCrypto

SmSession::SmSession(Bytes kEnc, Bytes kMac, Bytes ssc)
    : kEnc_(std::move(kEnc)), kMac_(std::move(kMac)), ssc_(std::move(ssc))
{
}

void SmSession::Increment()
{
    for (size_t i = ssc_.size(); i-- > 0;)
        if (++ssc_[i] != 0)
            break;
}

uint16_t SmSession::Unwrap(const CommandApdu& secured, CommandApdu& plain)
{
    Increment();
    std::vector<Tlv> objects;
    if (!ParseTlvs(secured.data, objects, 8))
        return 0x6987;
    const Tlv* dataObject = nullptr;
    const Tlv* leObject = nullptr;
    const Tlv* macObject = nullptr;
    for (const auto& object : objects) {
        if (object.tag == 0x87 || object.tag == 0x85) {
            if (dataObject || leObject || macObject)
                return 0x6987;
            dataObject = &object;
        } else if (object.tag == 0x97) {
            if (leObject || macObject)
                return 0x6987;
            leObject = &object;
        } else if (object.tag == 0x8E) {
            if (macObject)
                return 0x6987;
            macObject = &object;
        } else {
            return 0x6987;
        }
    }
    if (!macObject)
        return 0x6987;
    Bytes input = SmCrypto::Pad(Concat({ssc_, secured.Header()}));
    if (dataObject || leObject) {
        if (dataObject)
            Append(input, dataObject->encoded);
        if (leObject)
            Append(input, leObject->encoded);
        input = SmCrypto::Pad(input);
    }
    if (SmCrypto::Cmac(kMac_, input) != macObject->value)
        return 0x6988;
    plain = CommandApdu{};
    plain.cla = static_cast<uint8_t>(secured.cla & ~0x0C);
    plain.ins = secured.ins;
    plain.p1 = secured.p1;
    plain.p2 = secured.p2;
    plain.extended = secured.extended;
    if (dataObject) {
        Bytes cryptogram = dataObject->value;
        if (dataObject->tag == 0x87) {
            if (cryptogram.empty() || cryptogram[0] != 0x01)
                return 0x6987;
            cryptogram.erase(cryptogram.begin());
        }
        if (cryptogram.empty() || cryptogram.size() % 16)
            return 0x6987;
        if (!SmCrypto::StripPad(SmCrypto::AesCbc(kEnc_, cryptogram, false), plain.data))
            return 0x6987;
    }
    if (leObject) {
        if (leObject->value.size() == 1) {
            plain.le = leObject->value[0];
        } else if (leObject->value.size() == 2) {
            plain.le = BigEndian(leObject->value.data(), 2);
            plain.extended = true;
        } else {
            return 0x6987;
        }
        plain.hasLe = true;
    }
    return 0;
}

Bytes SmSession::Wrap(const Bytes& data, uint16_t sw, bool corruptMac)
{
    Increment();
    Bytes body;
    if (!data.empty()) {
        Bytes value{0x01};
        Append(value, SmCrypto::AesCbc(kEnc_, SmCrypto::Pad(data), true));
        Append(body, EncodeTlv(0x87, value));
    }
    Bytes status{static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw)};
    Append(body, EncodeTlv(0x99, status));
    Bytes mac = SmCrypto::Cmac(kMac_, SmCrypto::Pad(Concat({ssc_, body})));
    if (corruptMac)
        mac[0] ^= 0xFF;
    Append(body, EncodeTlv(0x8E, mac));
    Append(body, status);
    return body;
}

} // namespace CardSim
