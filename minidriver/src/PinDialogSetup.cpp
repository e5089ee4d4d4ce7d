#include "PinDialogSetup.h"

#include <cctype>

#include "ConfigMd.h"
#include "MinidriverTexts.h"
#include "carddialogs/Dialogs.h"
#include "common/QelLog.h"
#include "core/CardInfo.h"
#include "platform/CardManagerLauncher.h"

namespace TarnelMinidriver {
namespace {

// The policy lets the PIN hold more than digits and asks for it.
bool DemandsNonDigits(const Tarnel::Core::CardInfo& info, int index)
{
    const Tarnel::Core::PinPolicy& policy = info.pinPolicy[index];
    return info.pinPolicyValid && (policy.flags & 0x01) != 0 && policy.requiredClasses > 1;
}

} // namespace

uint8_t CharClass(uint8_t byte)
{
    if (std::isdigit(byte))
        return 0x01;
    if (std::isupper(byte))
        return 0x02;
    if (std::islower(byte))
        return 0x04;
    if (std::ispunct(byte) || byte == ' ')
        return 0x08;
    return 0x10;
}

bool IsCharAllowed(uint8_t byte, uint8_t allowedMask)
{
    return (CharClass(byte) & allowedMask) != 0;
}

bool HasRequiredCharClasses(const std::string& pin, uint8_t requiredMask)
{
    uint8_t present = 0;
    for (unsigned char byte : pin)
        present |= CharClass(byte);
    return (present & requiredMask) == requiredMask;
}

void ConfigurePinDialog(QelCardDialogs::PinDialog& dialog, const Tarnel::Core::CardInfo& info, bool checkPinPolicy,
                        bool checkPukPolicy)
{
    dialog.SetMinWidth(300);
    dialog.SetMaxWidth(300);
    if ((checkPinPolicy && DemandsNonDigits(info, 1)) || (checkPukPolicy && DemandsNonDigits(info, 2)))
        return;
    const ConfigMd& config = GetConfigMd();
    if (config.keyboardType == 1 || config.keyboardType == 2)
        dialog.AddKeypad(config.keyboardType == 2, config.keyboardSizeLarge);
}

void ApplyPinPolicy(QelCardDialogs::PinEntry& entry, const Tarnel::Core::PinPolicy& policy)
{
    if ((policy.flags & 0x01) == 0)
        return;
    const uint8_t allowed = policy.allowedClasses;
    if (allowed != 0x01)
        entry.SetCharacterFilter([allowed](unsigned char byte) { return IsCharAllowed(byte, allowed); });
    const uint8_t required = policy.requiredClasses;
    if (required != 0)
        entry.SetPinCheck([required](const std::string& pin) { return HasRequiredCharClasses(pin, required); });
}

void ShowCardManagerNotice(const std::string& text, const std::string& title, const std::string& reader)
{
    QelCardDialogs::ActionDialog dialog;
    dialog.SetMinWidth(300);
    dialog.SetMaxWidth(300);
    dialog.SetText(text);
    dialog.SetTitle(title);
    dialog.AddAction(
        QelTarnelMinidriver::RunTarnelMgrText(),
        [reader] {
            if (!qelwin::StartCertDelWizard(reader))
                QelLog::LogWarning() << "The card manager could not be started";
        },
        true);
    dialog.ShowModal();
}

} // namespace TarnelMinidriver
