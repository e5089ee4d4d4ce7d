// The host's card PIN prompt as the card CSPs and the card key storage
// provider of the stand-ins ask it.
#pragma once

#include <string>

namespace qelwin {

enum class CardPinAnswer { NoPrompt, Given, Cancelled };

// Asks the installed prompt for the PIN of the key of `container`; `pin` is
// filled only with Given.
CardPinAnswer AskCardPin(const std::string& container, std::string& pin);

} // namespace qelwin
