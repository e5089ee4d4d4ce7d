// The host's PIN prompt of the card CSPs of our CryptoAPI stand-in: asked
// when a card key deciphers or signs and its context was given no PIN.
#pragma once

#include <functional>
#include <string>

namespace qelwin {

// Fills `pin` for the key of `container`; false when the user cancelled.
using CardPinPrompt = std::function<bool(const std::string& container, std::string& pin)>;

// Replaces the prompt; an empty one removes it (the key is then used
// without logging in).
void SetCardPinPrompt(CardPinPrompt prompt);

} // namespace qelwin
