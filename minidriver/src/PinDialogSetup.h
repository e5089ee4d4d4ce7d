// What the minidriver's PIN dialogs take from the card's PIN policy: the
// character classes of a PIN, the on-screen keypad and the entries' rules.
#pragma once

#include <cstdint>
#include <string>

namespace QelCardDialogs {
class PinDialog;
class PinEntry;
} // namespace QelCardDialogs

namespace Tarnel {
namespace Core {
struct CardInfo;
struct PinPolicy;
} // namespace Core
} // namespace Tarnel

namespace TarnelMinidriver {

// Bit 0 digit, bit 1 upper-case letter, bit 2 lower-case letter, bit 3
// punctuation or space, bit 4 any other byte.
uint8_t CharClass(uint8_t byte);
bool IsCharAllowed(uint8_t byte, uint8_t allowedMask);
// Every class of the mask occurs in the PIN (an empty mask always passes).
bool HasRequiredCharClasses(const std::string& pin, uint8_t requiredMask);

// Width 300 and, unless a checked policy demands more than digits, the
// configured on-screen keypad.
void ConfigurePinDialog(QelCardDialogs::PinDialog& dialog, const Tarnel::Core::CardInfo& info, bool checkPinPolicy,
                        bool checkPukPolicy);
// The policy's character filter and required classes on the entry.
void ApplyPinPolicy(QelCardDialogs::PinEntry& entry, const Tarnel::Core::PinPolicy& policy);

// A notice of width 300 whose one action starts the card manager on the
// reader (empty: no reader); throws when the dialog cannot be shown.
void ShowCardManagerNotice(const std::string& text, const std::string& title, const std::string& reader);

} // namespace TarnelMinidriver
