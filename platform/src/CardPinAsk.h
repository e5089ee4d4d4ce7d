// How the card providers of the stand-ins (the smart-card key storage
// provider and the card CSPs) ask the user for a card PIN: the provider's
// own PIN window when a display exists (CardPinWindow.h; a test's installed
// prompt takes its place), else none, and then no card operation is made.
// The PIN set on the provider or key, and the login: CardUserPin.h.
#pragma once

#include <string>

#include "CardUserPin.h"

namespace qelwin {

enum class CardPinAnswer { Given, Cancelled, NoWindow };

// The PIN for the key named, asked of the installed prompt or the PIN
// window; `pin` is filled only with Given.
CardPinAnswer AskCardPin(const std::string& keyName, std::string& pin);

} // namespace qelwin
