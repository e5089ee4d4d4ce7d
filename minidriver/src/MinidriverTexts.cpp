/*
 * Builds dialog texts by looking up a key with Translate and, where a label or number belongs in
 * the text, filling the placeholders. Nothing is cached here, so each call looks its text up
 * again. PinPadPromptText combines these pieces into the prompt that the PIN-pad dialog shows for
 * an operation type.
 */
#include "MinidriverTexts.h"

#include "carddialogs/Texts.h"
#include "core/Placeholders.h"

namespace QelTarnelMinidriver {
namespace {

using QelCardDialogs::Translate;
using Tarnel::Core::SubstitutePlaceholders;

std::string WithLabel(const char* key, const std::string& label)
{
    return SubstitutePlaceholders(Translate(key), label);
}

} // namespace

// The card type matters only for card PIN 1: types 3 and 4 get the QelApp text and other types the
// SC30 one. Any other PIN number gets the Esign text, whatever the card type.
std::string AllowUseOfCachedPinText(uint32_t cardType, uint32_t cardPin)
{
    if (cardPin != 1)
        return Translate("AllowUseOfCachedPinEsign");
    return Translate(cardType == 3 || cardType == 4 ? "AllowUseOfCachedPinQelApp" : "AllowUseOfCachedPinSC30");
}

std::string AllowUseOfCachedPinTitle() { return Translate("AllowUseOfCachedPinTitle"); }
std::string ChoosePinText(const std::string& label) { return WithLabel("ChoosePin", label); }
std::string CommercialCertText() { return Translate("CommercialCert"); }
// Keys are spelled differently from the function names in places ("CurrentPIN" here, "NewPin"
// below), so copy a key exactly when changing one.
std::string CurrentPinText(const std::string& label) { return WithLabel("CurrentPIN", label); }
std::string ESignPrefixText() { return Translate("ESignPrefix"); }
std::string MustEnterPinText(const std::string& label) { return WithLabel("MustEnterPin", label); }
std::string NewPinText(const std::string& label) { return WithLabel("NewPin", label); }
std::string NoEsignSlotsText() { return Translate("NoEsignSlotsText"); }
std::string NoEsignSlotsTitle() { return Translate("NoEsignSlotsTitle"); }
std::string NumbersOnlyText() { return Translate("NumbersOnly"); }
std::string PinDlgTitle() { return Translate("PinDlgTitle"); }
std::string PinExpiredText() { return Translate("PINExpired"); }
std::string PinExpiredTitle() { return Translate("PINExpiredTitle"); }
std::string PinInitTitle() { return Translate("PinInitTitle"); }
std::string PinInitUnfinishedText() { return Translate("PinInitUnfinished"); }
std::string PinPadSuffixText() { return Translate("PinPadSuffix"); }
std::string PinPukInitText() { return Translate("PinPukInit"); }
std::string PinPukInitFailedText(const std::string& label) { return WithLabel("PinPukInitFailed", label); }
std::string QualifiedCertText() { return Translate("QualifiedCert"); }
std::string RememberPinText() { return Translate("RememberPIN"); }
std::string RunTarnelMgrText() { return Translate("RunTarnelMgr"); }
std::string SelectKeyTypeText() { return Translate("SelectKeyType"); }
std::string UnblockPinText(const std::string& label) { return WithLabel("UnblockPin", label); }
std::string WrongPinBlockedText(const std::string& label) { return WithLabel("WrongPinBlocked", label); }

std::string WrongPinRetryText(int32_t attempts, const std::string& label)
{
    // The attempts go in before the label, so the argument order has to agree with the
    // placeholders in the text.
    return SubstitutePlaceholders(Translate("WrongPinRetry"), attempts, label);
}

std::string MakePinPadPrompt(bool esign, const std::string& text)
{
    std::string prompt;
    if (esign)
        prompt = ESignPrefixText() + "\n\n";
    // No separator is added before the suffix, so any space or line break there must come from the
    // texts.
    return prompt + text + PinPadSuffixText();
}

// Types 0 and 2 ask for the same PIN and differ only in the eSign paragraph. Types 3, 4 and 6 nest
// two texts: for 3, "PUK" is put into the new-PIN text, and that result becomes the label of the
// enter-PIN text.
std::string PinPadPromptText(int promptType)
{
    const std::string pin = "PIN";
    switch (promptType) {
    case 0:
        return MakePinPadPrompt(false, QelCardDialogs::EnterPinText(pin));
    case 2:
        return MakePinPadPrompt(true, QelCardDialogs::EnterPinText(pin));
    case 3:
        return MakePinPadPrompt(false, QelCardDialogs::EnterPinText(NewPinText("PUK")));
    case 4:
        return MakePinPadPrompt(false, QelCardDialogs::EnterPinText(NewPinText(pin)));
    case 6:
        return MakePinPadPrompt(false, QelCardDialogs::EnterPinText(CurrentPinText(pin)));
    case 8:
        return MakePinPadPrompt(false, UnblockPinText(pin));
    default:
        // Returns before the suffix is added, so the string is really empty and the dialog's Show
        // skips SetText.
        return std::string();
    }
}

} // namespace QelTarnelMinidriver
