// The dialogs of container creation: the choice of the signature key's type
// and the notice that every qualified key slot is taken.
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverTexts.h"
#include "PinDialogSetup.h"
#include "carddialogs/Dialogs.h"
#include "common/QelLog.h"
#include "core/Reader.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {

// Asks the user which type a new signature key gets, and tells the user when no qualified slot is
// left. The choice feeds GetDefaultSignatureKeyType(); cancelling it throws, which ends the
// container creation.
uint32_t MinidriverContext::ChooseSignatureKeyType()
{
    using namespace QelTarnelMinidriver;
    QelCardDialogs::ChoiceDialog dialog({QualifiedCertText(), CommercialCertText()});
    dialog.SetMinWidth(300);
    dialog.SetMaxWidth(300);
    dialog.SetText(SelectKeyTypeText());
    dialog.SetTitle(SelectKeyTypeText());
    dialog.ShowModal();
    if (!dialog.GetResult())
        ThrowScardError(qelwin::SCARD_W_CANCELLED_BY_USER, "Key type choice dialog was cancelled");
    // The index follows the order of the texts given to the dialog: the first, qualified, gives 2
    // and the second gives 1. Reordering the texts would swap the key types.
    return dialog.GetSelection() == 0 ? 2 : 1;
}

void MinidriverContext::ShowNoEsignSlotsNotice()
{
    using namespace QelTarnelMinidriver;
    const std::string reader =
        m_readerCardPair.GetReader() != nullptr ? m_readerCardPair.GetReader()->GetName() : std::string();
    // A notice that fails is logged and dropped, so the caller can still throw its own error about
    // the occupied slots.
    try {
        ShowCardManagerNotice(NoEsignSlotsText(), NoEsignSlotsTitle(), reader);
    } catch (const std::exception& failure) {
        QelLog::LogError() << "The notice of occupied qualified key slots could not be shown: " << failure.what();
    }
}

} // namespace TarnelMinidriver
