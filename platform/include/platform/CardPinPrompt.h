// A test's PIN prompt in place of the PIN window of the card CSPs of our
// CryptoAPI stand-in and of the smart-card key storage provider: asked when
// a card key deciphers, signs or takes a certificate and neither its context
// nor the key was given a PIN (a silent call never asks). Hosts never need
// it: without it the providers show their own PIN window.
#pragma once

#include <functional>
#include <string>

namespace qelwin {

// Fills `pin` for the key of `container`; false when the user cancelled.
using CardPinPrompt = std::function<bool(const std::string& container, std::string& pin)>;

// Replaces the prompt; an empty one removes it (the PIN window asks again).
void SetCardPinPrompt(CardPinPrompt prompt);

} // namespace qelwin
