// The host's PIN prompt of the card CSPs of our CryptoAPI stand-in and of
// the smart-card key storage provider: asked when a card key deciphers,
// signs or takes a certificate and neither its context nor the key was
// given a PIN (a silent key storage call never asks).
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
