// The texts of the minidriver's own dialogs, from the card dialogs' text
// file in the selected language, with their placeholders filled.
#pragma once

#include <cstdint>
#include <string>

namespace QelTarnelMinidriver {

// The question whether a remembered PIN may be used, by card type and card
// PIN number, and its title.
std::string AllowUseOfCachedPinText(uint32_t cardType, uint32_t cardPin);
std::string AllowUseOfCachedPinTitle();
std::string ChoosePinText(const std::string& label);
std::string CommercialCertText();
std::string CurrentPinText(const std::string& label);
std::string ESignPrefixText();
std::string MustEnterPinText(const std::string& label);
std::string NewPinText(const std::string& label);
std::string NoEsignSlotsText();
std::string NoEsignSlotsTitle();
std::string NumbersOnlyText();
std::string PinDlgTitle();
std::string PinExpiredText();
std::string PinExpiredTitle();
std::string PinInitTitle();
std::string PinInitUnfinishedText();
std::string PinPadSuffixText();
std::string PinPukInitText();
std::string PinPukInitFailedText(const std::string& label);
std::string QualifiedCertText();
std::string RememberPinText();
std::string RunTarnelMgrText();
std::string SelectKeyTypeText();
std::string UnblockPinText(const std::string& label);
std::string WrongPinBlockedText(const std::string& label);
std::string WrongPinRetryText(int32_t attempts, const std::string& label);

// The PIN-pad prompt: the eSign paragraph and a blank line when `esign`,
// then `text`, then the PIN-pad suffix.
std::string MakePinPadPrompt(bool esign, const std::string& text);
// The prompt of a PIN-pad operation type of the card core; empty for the
// types that show no text.
std::string PinPadPromptText(int promptType);

} // namespace QelTarnelMinidriver
