#include "CardTestSupport.h"

#include "cardsim/Tlv.h"

namespace CardSim::Testing {

void SmClient::Increment()
{
    for (size_t i = ssc_.size(); i-- > 0;)
        if (++ssc_[i] != 0)
            break;
}

bool SmClient::Authenticate(Card& card)
{
    if (Send(card, "00A4000C023F00").sw != 0x9000)
        return false;
    Answer sn = Send(card, "00B0820000");
    Answer challenge = Send(card, "0084000010");
    if (sn.sw != 0x9000 || sn.data.size() < 8 || challenge.data.size() != 16)
        return false;
    Bytes snIcc(sn.data.end() - 8, sn.data.end());
    Bytes rndIfd = SmCrypto::Random(16);
    Bytes kIfd = SmCrypto::Random(32);
    Bytes e = SmCrypto::AesCbc(kEncKey, Concat({rndIfd, kSnIfd, challenge.data, snIcc, kIfd}), true);
    Bytes m = SmCrypto::Cmac(kMacKey, e);
    Answer answer = Send(card, "0082000060" + ToHex(e) + ToHex(m) + "00");
    if (answer.sw != 0x9000 || answer.data.size() != 96)
        return false;
    Bytes eIcc(answer.data.begin(), answer.data.begin() + 80);
    if (SmCrypto::Cmac(kMacKey, eIcc) != Bytes(answer.data.begin() + 80, answer.data.end()))
        return false;
    Bytes r = SmCrypto::AesCbc(kEncKey, eIcc, false);
    if (Bytes(r.begin(), r.begin() + 16) != challenge.data || Bytes(r.begin() + 24, r.begin() + 40) != rndIfd)
        return false;
    Bytes k(32);
    for (size_t i = 0; i < 32; ++i)
        k[i] = kIfd[i] ^ r[48 + i];
    kEnc_ = SmCrypto::Sha1(Concat({k, {0, 0, 0, 1}}));
    kMac_ = SmCrypto::Sha1(Concat({k, {0, 0, 0, 2}}));
    kEnc_.resize(16);
    kMac_.resize(16);
    ssc_ = Concat({Bytes(challenge.data.begin() + 8, challenge.data.end()), Bytes(rndIfd.begin() + 8, rndIfd.end())});
    return true;
}

Answer SmClient::Transmit(Card& card, const CommandApdu& plain, bool corruptMac)
{
    Increment();
    Bytes header{static_cast<uint8_t>(plain.cla | 0x0C), plain.ins, plain.p1, plain.p2};
    Bytes objects;
    if (!plain.data.empty()) {
        Bytes crypt = SmCrypto::AesCbc(kEnc_, SmCrypto::Pad(plain.data), true);
        objects = (plain.ins & 1) ? EncodeTlv(0x85, crypt) : EncodeTlv(0x87, Concat({{0x01}, crypt}));
    }
    if (plain.hasLe)
        Append(objects, plain.extended ? Bytes{0x97, 0x02, static_cast<uint8_t>(plain.le >> 8), static_cast<uint8_t>(plain.le)}
                                       : Bytes{0x97, 0x01, static_cast<uint8_t>(plain.le)});
    Bytes input = SmCrypto::Pad(Concat({ssc_, header}));
    if (!objects.empty())
        input = SmCrypto::Pad(Concat({input, objects}));
    Bytes mac = SmCrypto::Cmac(kMac_, input);
    if (corruptMac)
        mac[15] ^= 0x01;
    Append(objects, EncodeTlv(0x8E, mac));
    CommandApdu secured;
    secured.cla = header[0];
    secured.ins = plain.ins;
    secured.p1 = plain.p1;
    secured.p2 = plain.p2;
    secured.data = objects;
    secured.hasLe = true;
    secured.le = 0;
    secured.extended = plain.extended;
    Bytes raw = card.Transmit(secured.Encode());
    Increment();
    Answer answer;
    if (raw.size() < 2)
        return answer;
    uint16_t sw = static_cast<uint16_t>(raw[raw.size() - 2] << 8 | raw.back());
    std::vector<Tlv> items;
    if (!ParseTlvs(raw.data(), raw.size() - 2, items) || items.size() < 2 || items.back().tag != 0x8E) {
        answer.sw = sw; // a plain answer
        answer.data = {0xFF};
        return answer;
    }
    Bytes macInput = ssc_;
    for (size_t i = 0; i + 1 < items.size(); ++i)
        Append(macInput, items[i].encoded);
    if (SmCrypto::Cmac(kMac_, SmCrypto::Pad(macInput)) != items.back().value)
        return answer;
    answer.sw = sw;
    if (items[0].tag == 0x87)
        SmCrypto::StripPad(SmCrypto::AesCbc(kEnc_, Bytes(items[0].value.begin() + 1, items[0].value.end()), false), answer.data);
    return answer;
}

} // namespace CardSim::Testing
