// Setting the PIN and the PUK of a card that left the factory without them,
// before its first authentication.
#include <algorithm>

#include "CardScopes.h"
#include "ConfigMd.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverTexts.h"
#include "PinDialogSetup.h"
#include "carddialogs/Dialogs.h"
#include "carddialogs/MessageBox.h"
#include "common/QelLog.h"
#include "core/CardInfo.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;
namespace dlg = QelCardDialogs;
using namespace QelTarnelMinidriver;

constexpr int32_t kNteSilentContext = w::hr(0x80090022);
// This is the plain Win32 number of ERROR_NOT_READY, handed on as it stands, while the
// silent-context code above goes through w::hr because it is an HRESULT.
constexpr int32_t kErrorNotReady = 21;
// The card core's operation number of setting a code for the first time.
constexpr uint32_t kSetUp = 3;

const char* YesNo(bool value)
{
    return value ? "true" : "false";
}

std::string EntryLabel(const char* name)
{
    return std::string(name) + " (" + NumbersOnlyText() + ")";
}

// A verified entry for a new code with the card's length range and policy.
std::unique_ptr<dlg::PinEntryWithVerify> NewCodeEntry(const char* name, uint32_t minimum, uint32_t maximum,
                                                      const Tarnel::Core::CardInfo& info, int policyIndex)
{
    auto entry = std::make_unique<dlg::PinEntryWithVerify>(EntryLabel(name), &ChoosePinText);
    entry->SetFieldWidth(150);
    entry->SetPinLengthRange(static_cast<int>(minimum), static_cast<int>(maximum));
    // The card's policy counts only when the card info marks it valid; otherwise the length range
    // is the entry's only limit set here. The callers pass index 1 for the PIN and 2 for the PUK,
    // the same numbers InitAuthCode takes.
    if (info.pinPolicyValid)
        ApplyPinPolicy(*entry, info.pinPolicy[policyIndex]);
    return entry;
}

// Holds the typed codes between the dialog and the card. The destructor writes zeros over both
// strings, and it also runs when an exception leaves CheckPinPukInitialized. Both strings stay
// empty when the reader collects the codes itself.
struct NewCodes {
    std::string puk;
    std::string pin;
    ~NewCodes()
    {
        std::fill(puk.begin(), puk.end(), '\0');
        std::fill(pin.begin(), pin.end(), '\0');
    }
};

} // namespace

// Reads the card's state, returns at once if both codes are set, and otherwise collects the new
// codes and writes them to the card. Anything that prevents this ends in an exception, so a normal
// return means both codes were already set or the card accepted the setup calls.
void MinidriverContext::CheckPinPukInitialized()
{
    // The card info is copied out by value because the pointer is fetched inside the scope, while
    // the values are needed later, when the dialog is built and shown with that scope already
    // ended.
    Tarnel::Core::CardInfo info;
    {
        OpenScope scope = OpenCard(m_readerCardPair);
        const Tarnel::Core::CardInfo* current = m_readerCardPair.GetCardInfo(false);
        if (current == nullptr)
            ThrowScardError(w::SCARD_W_CARD_NOT_AUTHENTICATED, "Card info is NULL");
        info = *current;
    }
    // Only the value 1 counts as initialized; any other state leads into the setup below.
    const bool pinSet = info.authCodeInitialized[1] == 1;
    const bool pukSet = info.authCodeInitialized[2] == 1;
    if (pinSet && pukSet) {
        QelLog::LogDebug() << "PIN and PUK are initialized, moving on";
        return;
    }
    QelLog::LogWarning() << "PIN or PUK not initialized: PIN: " << YesNo(pinSet) << ", PUK: " << YesNo(pukSet);
    // A silent context must not show windows, so setup stops here before any dialog is built.
    if (IsSilent())
        ThrowScardError(kNteSilentContext, "Context is silent or silence is unknown");
    if (!GetConfigMd().initPinPuk)
        ThrowScardError(kErrorNotReady, "Card initialization is disabled in config");

    // A pending PIN operation means an earlier setup got past the PUK, so only the PIN is asked
    // for. With the PUK unset and nothing pending, both codes are requested.
    bool needPuk = info.pinOperationPending[1] == 0 && !pukSet;
    NewCodes codes;
    // The dialog is skipped only if the reader takes both codes. InitAuthCode then receives empty
    // strings with length 0.
    const bool readerEntersCodes = m_readerCardPair.NeedsIngenicoPinPad(1, kSetUp) &&
                                   m_readerCardPair.NeedsIngenicoPinPad(2, kSetUp);
    if (!readerEntersCodes) {
        // The stricter of the two minimums applies: with 6 and 5, the entry asks for at least 6
        // digits.
        const uint32_t newPinMinimum = std::max(info.effectiveMinPinLength, info.minPinLength);
        dlg::PinDialog dialog;
        dialog.SetTitle(PinInitTitle());
        // Declared outside the branch so that the entry still exists when the dialog runs and its
        // text is read; it stays null when no PUK is needed.
        std::unique_ptr<dlg::PinEntryWithVerify> pukEntry;
        if (needPuk) {
            QelLog::LogInfo() << "Getting PUK and PIN";
            ConfigurePinDialog(dialog, info, true, true);
            dialog.SetText(PinPukInitText());
            pukEntry = NewCodeEntry("PUK", info.minPukLength, info.maxPukLength, info, 2);
            dialog.AddEntry(*pukEntry);
        } else {
            QelLog::LogWarning() << "Unfinished PIN init";
            ConfigurePinDialog(dialog, info, true, false);
            dialog.SetText(PinInitUnfinishedText());
        }
        std::unique_ptr<dlg::PinEntryWithVerify> pinEntry =
            NewCodeEntry("PIN", newPinMinimum, info.maxPinLength, info, 1);
        dialog.AddEntry(*pinEntry);
        dialog.ShowModal();
        if (!dialog.GetResult() || !pinEntry->HasPin() || (pukEntry && !pukEntry->HasPin()))
            ThrowScardError(w::SCARD_W_CANCELLED_BY_USER, "Dialog did not succeed");
        codes.pin = pinEntry->GetPin();
        if (pukEntry)
            codes.puk = pukEntry->GetPin();
    }

    // Tells the handler below which code to name in the message box.
    bool settingPuk = false;
    try {
        OpenScope scope = OpenCard(m_readerCardPair);
        if (needPuk) {
            settingPuk = true;
            // The PUK goes first. If the PIN then fails, a later call that finds the PUK set takes
            // the unfinished branch and asks for the PIN alone.
            RaiseCoreResult(m_readerCardPair.InitAuthCode(2, reinterpret_cast<const uint8_t*>(codes.puk.data()),
                                                          static_cast<uint32_t>(codes.puk.size())),
                            &m_readerCardPair, "Failed to init PUK");
            settingPuk = false;
            needPuk = false;
        }
        RaiseCoreResult(m_readerCardPair.InitAuthCode(1, reinterpret_cast<const uint8_t*>(codes.pin.data()),
                                                      static_cast<uint32_t>(codes.pin.size())),
                        &m_readerCardPair, "Failed to init PIN");
    } catch (...) {
        // A failure to show the message is only logged, so that the throw below still passes on
        // the original error and not the one from the message box.
        try {
            dlg::MessageBox(PinPukInitFailedText(settingPuk ? "PUK" : "PIN"), PinInitTitle(),
                            dlg::IconError | dlg::Ok);
        } catch (const std::exception& shown) {
            QelLog::LogError() << "The initialisation failure could not be shown: " << shown.what();
        }
        throw;
    }
}

} // namespace TarnelMinidriver
