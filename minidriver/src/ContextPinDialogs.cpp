// The minidriver's own PIN dialogs: the PIN dialog with its remember box,
// the consent to a remembered PIN, the retry question after a wrong PIN and
// the notice of an expired PIN.
#include <algorithm>

#include "CardScopes.h"
#include "ConfigMd.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverTexts.h"
#include "PinDialogSetup.h"
#include "VirtualFileSystem.h"
#include "carddialogs/CancelPause.h"
#include "carddialogs/Dialogs.h"
#include "carddialogs/MessageBox.h"
#include "carddialogs/PinRequestText.h"
#include "common/QelLog.h"
#include "core/CardInfo.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;
namespace dlg = QelCardDialogs;
using namespace QelTarnelMinidriver;

void Wipe(std::string& text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// After the user cancels the PIN dialog, or refuses a remembered PIN in the
// consent box, the process gets no such box for a while, so that a caller
// cannot put it up again and again until the user gives in.
enum class Box { Pin, Consent };

dlg::CancelPause& Pause(Box box)
{
    static auto* pauses = new dlg::CancelPause[2]; // a caller may still ask while the process ends
    return pauses[box == Box::Pin ? 0 : 1];
}

} // namespace

MinidriverContext::EnteredPin::~EnteredPin()
{
    Wipe(pin);
}

void MinidriverContext::GetCachedPinWithConsent(uint32_t role, EnteredPin& entered)
{
    const std::string label = role == w::ROLE_ADMIN ? "PUK" : "PIN";
    const bool esign = role == 3 || role == 4;
    ConfigMd& config = GetConfigMd();
    const ConfigMd::PinCacheSettings& settings = esign ? config.esignPinCache : config.pinCache;

    std::optional<std::vector<uint8_t>> remembered = FileSystem().GetPin(role, 0);
    if (remembered && settings.GetConfirmCacheUse()) {
        QelLog::LogInfo() << "We have PIN in cache and should check with the user whether it's OK to use it";
        std::fill(remembered->begin(), remembered->end(), 0);
        if (Pause(Box::Consent).Pausing())
            ThrowScardError(w::SCARD_W_CANCELLED_BY_USER, "The remembered PIN was refused a moment ago");
        const int answer = dlg::MessageBox(
            AllowUseOfCachedPinText(m_readerCardPair.GetCardType(), CardPinFromMinidriverPinId(role)),
            AllowUseOfCachedPinTitle(), dlg::StayOnTop | dlg::IconQuestion | dlg::YesDefault | dlg::Yes | dlg::No);
        if (answer != dlg::Yes) {
            Pause(Box::Consent).Cancelled();
            ThrowScardError(w::SCARD_W_CANCELLED_BY_USER, "User did not confirm PIN cache use");
        }
        // The answer may come a little after the PIN's time ran out.
        remembered = FileSystem().GetPin(role, 15);
    }
    if (remembered) {
        QelLog::LogInfo() << "Cached PIN OK, using it";
        entered.pin.assign(remembered->begin(), remembered->end());
        std::fill(remembered->begin(), remembered->end(), 0);
        entered.fromCache = true;
        return;
    }

    if (Pause(Box::Pin).Pausing())
        ThrowScardError(w::SCARD_W_CANCELLED_BY_USER, "The PIN dialog was cancelled a moment ago");
    QelLog::LogInfo() << "PIN not cached, showing dialog";
    Tarnel::Core::CardInfo info;
    {
        OpenScope scope = OpenCard(m_readerCardPair);
        const Tarnel::Core::CardInfo* current = m_readerCardPair.GetCardInfo(false);
        if (current == nullptr)
            ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "Failed to get CardInfo");
        info = *current;
    }
    dlg::PinDialog dialog;
    ConfigurePinDialog(dialog, info, role != w::ROLE_ADMIN, role == w::ROLE_ADMIN);
    // The caller's words on what the PIN is for ("PIN Context String") on
    // the key's line, and the program that asks on a line of its own.
    dialog.SetText(dlg::PinRequestText(MustEnterPinText(label), w::WideToUtf8Lossy(pinContext_), dlg::AskingProgram()));
    dialog.SetTitle(PinDlgTitle());

    dlg::PinEntryNormal entry(label);
    entry.SetFieldWidth(150);
    const bool puk = role == w::ROLE_ADMIN;
    uint32_t minimum = puk ? info.minPukLength : info.minPinLength;
    uint32_t maximum = puk ? info.maxPukLength : info.maxPinLength;
    if (info.pinPolicyValid) {
        const Tarnel::Core::PinPolicy& policy = info.pinPolicy[puk ? 2 : 1];
        minimum = std::max<uint32_t>(minimum, policy.minLength);
        maximum = std::min<uint32_t>(maximum, policy.maxLength);
        ApplyPinPolicy(entry, policy);
    }
    entry.SetPinLengthRange(static_cast<int>(minimum), static_cast<int>(maximum));
    dialog.AddEntry(entry);

    std::unique_ptr<dlg::CheckmarkEntry> rememberBox;
    if (!puk && settings.GetValidity() > 0) {
        const uint32_t choice = FileSystem().GetRememberedChoice(esign);
        const bool ticked = choice == 1 || (choice == 0 && settings.GetRememberCheckedByDefault());
        rememberBox = std::make_unique<dlg::CheckmarkEntry>(RememberPinText(), ticked);
        dialog.AddEntry(*rememberBox);
    }
    dialog.ShowModal();
    if (!dialog.GetResult()) {
        Pause(Box::Pin).Cancelled();
        ThrowScardError(w::SCARD_W_CANCELLED_BY_USER, "User cancelled the PIN dialog");
    }
    entered.pin = entry.GetPin();
    if (rememberBox) {
        entered.remember = rememberBox->IsChecked();
        FileSystem().SetRememberedChoice(esign, entered.remember);
    }
}

bool MinidriverContext::AskRetryAfterWrongPin(uint32_t role, w::DWORD attemptsRemaining)
{
    const std::string label = role == w::ROLE_ADMIN ? "PUK" : "PIN";
    try {
        if (attemptsRemaining > 0)
            return dlg::MessageBox(WrongPinRetryText(static_cast<int32_t>(attemptsRemaining), label), PinDlgTitle(),
                                   dlg::StayOnTop | dlg::IconWarning | dlg::Yes | dlg::No) == dlg::Yes;
        dlg::MessageBox(WrongPinBlockedText(label), PinDlgTitle(), dlg::StayOnTop | dlg::IconError | dlg::Ok);
    } catch (const std::exception& failure) {
        // The card's answer goes to the caller all the same.
        QelLog::LogError() << "The wrong-PIN message could not be shown: " << failure.what();
    }
    return false;
}

void MinidriverContext::ShowPinExpiredDialog()
{
    try {
        ShowCardManagerNotice(PinExpiredText(), PinExpiredTitle(), std::string());
    } catch (const std::exception& failure) {
        QelLog::LogError() << "The PIN-expired notice could not be shown: " << failure.what();
    }
}

} // namespace TarnelMinidriver
