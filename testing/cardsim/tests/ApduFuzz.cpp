// Feeds arbitrary bytes to the card: the command parser, the TLV parser and
// every command handler, plain and (after a mutual authentication with the
// test keys) secured. The input is split into commands by a leading length
// byte each.
#include "cardsim/Card.h"
#include "cardsim/CardImage.h"
#include "cardsim/ImageGenerator.h"
#include "cardsim/Tlv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The image is made and read once; each input gets a copy of it.
    static const CardSim::CardState pristine = [] {
        CardSim::ImageOptions options;
        options.type = 4;
        options.state = "fresh";
        options.smMacKey = CardSim::Bytes(16, 0x11);
        options.smEncKey = CardSim::Bytes(16, 0x22);
        return CardSim::CardImage::FromJson(CardSim::CardImage::ToJson(CardSim::GenerateImage(options)));
    }();
    CardSim::CommandApdu parsed;
    CardSim::ParseCommandApdu(data, size, parsed);
    std::vector<CardSim::Tlv> tlvs;
    CardSim::ParseTlvs(data, size, tlvs);

    CardSim::CardState state;
    state.profile = pristine.profile;
    state.mf = pristine.mf->Clone();
    state.cardKeys = pristine.cardKeys;
    CardSim::Card card(std::move(state));
    card.PowerOn();
    size_t pos = 0;
    while (pos < size) {
        size_t length = data[pos++];
        length = std::min(length, size - pos);
        card.Transmit(CardSim::Bytes(data + pos, data + pos + length));
        pos += length;
    }
    return 0;
}
