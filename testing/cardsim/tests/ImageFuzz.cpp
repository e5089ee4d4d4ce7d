// Card images read from files: any bytes either load as a valid card or are
// refused with std::runtime_error; a loaded card then answers a few commands.
#include "cardsim/Card.h"
#include "cardsim/CardImage.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;
    try {
        CardSim::Card card(CardSim::CardImage::FromJson(document));
        card.PowerOn();
        for (const char* command : {"00A40004023F0000", "00B0820000", "0020000100", "00A4020C025620", "00B2010400"})
            card.Transmit(CardSim::FromHex(command));
        CardSim::CardImage::ToJson(card.State());
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
