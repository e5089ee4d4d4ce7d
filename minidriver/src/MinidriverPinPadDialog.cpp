/*
 * Shows one PIN-pad prompt at a time: Show builds a fresh dialog and Hide destroys it.
 */
#include "MinidriverPinPadDialog.h"

#include "MinidriverTexts.h"
#include "ReaderPicture.h"
#include "carddialogs/Dialogs.h"

namespace QelTarnelMinidriver {

MinidirverPinPadDialog::MinidirverPinPadDialog() = default;

// Defined here, where PinPadDialog is a complete type, as unique_ptr needs to delete it.
MinidirverPinPadDialog::~MinidirverPinPadDialog() = default;

void MinidirverPinPadDialog::Show(int promptType, int, Tarnel::Core::HWND showArgument)
{
    // Destroys an earlier dialog before the new one is built; assignment alone would let both
    // exist briefly.
    dialog_.reset();
    dialog_ = std::make_unique<QelCardDialogs::PinPadDialog>();
    const std::vector<uint8_t>& picture = ReaderPicture();
    dialog_->SetImage(picture.data(), picture.size());
    const std::string text = PinPadPromptText(promptType);
    if (!text.empty())
        dialog_->SetText(text);
    dialog_->SetMaxWidth(450);
    dialog_->Show(static_cast<int>(reinterpret_cast<intptr_t>(showArgument)));
}

void MinidirverPinPadDialog::Hide()
{
    // Makes Hide harmless before a Show or when called twice.
    if (!dialog_)
        return;
    dialog_->Hide();
    dialog_.reset();
}

MinidirverPinPadDialog& ThePinPadDialog()
{
    static MinidirverPinPadDialog dialog;
    return dialog;
}

} // namespace QelTarnelMinidriver
