// Helpers of the in-process card tests.
#pragma once
#include "cardsim/Card.h"
#include "cardsim/CardImage.h"
#include "cardsim/ImageGenerator.h"
#include "cardsim/SmSession.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace CardSim::Testing {

inline const Bytes kMacKey = FromHex("2B7E151628AED2A6ABF7158809CF4F3C");
inline const Bytes kEncKey = FromHex("000102030405060708090A0B0C0D0E0F");
inline const Bytes kSnIfd = FromHex("5445535449464430");

// A fresh card of the profile in the state; images are made once per run.
inline std::unique_ptr<Card> MakeCard(int type, const std::string& state)
{
    static std::map<std::string, nlohmann::json> cache;
    std::string key = std::to_string(type) + state;
    if (!cache.count(key)) {
        ImageOptions options;
        options.type = type;
        options.state = state;
        options.smMacKey = kMacKey;
        options.smEncKey = kEncKey;
        options.snIfd = kSnIfd;
        cache[key] = CardImage::ToJson(GenerateImage(options));
    }
    auto card = std::make_unique<Card>(CardImage::FromJson(cache[key]));
    card->PowerOn();
    return card;
}

struct Answer {
    Bytes data;
    uint16_t sw = 0;
};

inline Answer Send(Card& card, const std::string& hex)
{
    Bytes raw = card.Transmit(FromHex(hex));
    Answer answer;
    if (raw.size() >= 2) {
        answer.sw = static_cast<uint16_t>(raw[raw.size() - 2] << 8 | raw.back());
        answer.data.assign(raw.begin(), raw.end() - 2);
    }
    return answer;
}

// Sends and expects the status word; returns the data.
inline Bytes Expect(Card& card, const std::string& hex, uint16_t sw, const std::string& why = "")
{
    Answer answer = Send(card, hex);
    EXPECT_EQ(answer.sw, sw) << "command " << hex << " answered " << ToHex(answer.data) << " " << why;
    return answer.data;
}

// The terminal's side of mutual authentication and secure messaging, written
// from the protocol description, for driving the card in tests.
class SmClient {
public:
    // Runs the authentication; false when the card refuses.
    bool Authenticate(Card& card);
    // Wraps, sends, checks and unwraps; sw 0 when the answer was not a valid secured answer.
    Answer Transmit(Card& card, const CommandApdu& plain, bool corruptMac = false);
    Answer Transmit(Card& card, const std::string& hex, bool corruptMac = false)
    {
        CommandApdu c;
        EXPECT_TRUE(ParseCommandApdu(FromHex(hex), c));
        return Transmit(card, c, corruptMac);
    }

private:
    void Increment();
    Bytes kEnc_, kMac_, ssc_;
};

} // namespace CardSim::Testing
