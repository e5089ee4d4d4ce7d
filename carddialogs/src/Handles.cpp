/*
 * Gives callers plain C++ handles for card dialogs and PIN entries whose toolkit objects live on
 * the GUI thread. Constructors create the matching implementation object there through
 * CreateOnGuiThread, and the handle owns it by unique_ptr. Methods forward to that object through
 * RunOnGuiThread or Call, so the caller's thread does not work on a window itself. Destructors
 * send the deletion the same way. A dialog is filled with text, entries or actions first, then
 * shown, and asked for its result afterwards.
 */
#include "carddialogs/Dialogs.h"

#include "DialogLog.h"
#include "Implementation/ActionDialog.h"
#include "Implementation/ChoiceDialog.h"
#include "Implementation/PinDialog.h"
#include "Implementation/PinEntries.h"
#include "Implementation/PinPadDialog.h"
#include "carddialogs/GUIThread.h"

namespace QelCardDialogs {

namespace {

// Window objects may only be deleted on the GUI thread. When that thread has
// ended, the toolkit has already deleted every window at its shutdown and
// only the plain objects are left to free; while it is ending, nothing may
// be touched and the object is left alone.
template <typename T>
void DestroyOnGuiThread(std::unique_ptr<T>& implementation) noexcept
{
    if (!implementation)
        return;
    GUIThread& gui = TheGUIThread();
    if (gui.IsGuiThread()) {
        implementation.reset();
        return;
    }
    try {
        // The lambda refers to the handle's own unique_ptr, so a completed call leaves it null and
        // the member's destructor has nothing left to delete.
        gui.Call([&]() { implementation.reset(); });
    } catch (const std::exception& e) {
        if (!gui.IsRunning()) {
            implementation.reset();
            return;
        }
        // Giving up ownership keeps the handle's unique_ptr from deleting the object on this
        // thread a moment later; the memory stays allocated.
        Detail::Log(Detail::LevelError, std::string("Card dialog object left undestroyed: ") + e.what());
        (void)implementation.release();
    }
}

// The cast is unchecked. It holds because the PinEntry subclasses below pass an
// Implementation::PinEntryNormal or an Implementation::PinEntryWithVerify. The pointer must not be
// null.
Implementation::PinEntry& AsPinEntry(const std::unique_ptr<Implementation::PinDlgEntry>& implementation)
{
    return static_cast<Implementation::PinEntry&>(*implementation);
}

} // namespace

Dialog::Dialog(std::unique_ptr<Implementation::Dialog> implementation)
    : implementation(std::move(implementation))
{
}

// The deletion has to happen in the destructor body: left to the unique_ptr member, it would run
// on whatever thread drops the handle.
Dialog::~Dialog()
{
    DestroyOnGuiThread(implementation);
}

void Dialog::SetMaxWidth(int width)
{
    TheGUIThread().RunOnGuiThread(&Implementation::Dialog::SetMaxWidth, implementation.get(), width);
}

void Dialog::SetMinWidth(int width)
{
    TheGUIThread().RunOnGuiThread(&Implementation::Dialog::SetMinWidth, implementation.get(), width);
}

void Dialog::SetText(const std::string& text)
{
    TheGUIThread().RunOnGuiThread(&Implementation::Dialog::SetText, implementation.get(), text);
}

void Dialog::SetTitle(const std::string& title)
{
    TheGUIThread().RunOnGuiThread(&Implementation::Dialog::SetTitle, implementation.get(), title);
}

void Dialog::Show(int argument)
{
    TheGUIThread().RunOnGuiThread(&Implementation::Dialog::Show, implementation.get(), argument);
}

void Dialog::ShowModal(int argument)
{
    TheGUIThread().RunOnGuiThread(&Implementation::Dialog::ShowModal, implementation.get(), argument);
}

// True only when the last modal run ended with OK. It is false before the first modal run, and
// Show does not change it.
bool Dialog::GetResult()
{
    return TheGUIThread().RunOnGuiThread(&Implementation::Dialog::GetResult, implementation.get());
}

PinPadDialog::PinPadDialog()
    : Dialog(TheGUIThread().CreateOnGuiThread<Implementation::PinPadDialog>())
{
}

// Just the pointer and the length are handed over, so the bytes must stay valid until the GUI
// thread has decoded them.
void PinPadDialog::SetImage(const unsigned char* bmp, std::size_t length)
{
    TheGUIThread().RunOnGuiThread(&Implementation::Dialog::SetImage, implementation.get(), bmp, length);
}

void PinPadDialog::Hide()
{
    TheGUIThread().RunOnGuiThread(&Implementation::Dialog::Hide, implementation.get());
}

ChoiceDialog::ChoiceDialog(std::vector<std::string> choices)
    : Dialog(TheGUIThread().CreateOnGuiThread<Implementation::ChoiceDialog>(std::move(choices)))
{
}

// The index counts from zero and is stored when the user confirms with OK or Enter. It is 0 until
// then, so GetResult has to be checked before relying on it.
unsigned int ChoiceDialog::GetSelection()
{
    return TheGUIThread().RunOnGuiThread(&Implementation::ChoiceDialog::GetSelection,
                                         static_cast<Implementation::ChoiceDialog*>(implementation.get()));
}

bool ChoiceDialog::GetResult()
{
    return Dialog::GetResult();
}

PinDialog::PinDialog()
    : Dialog(TheGUIThread().CreateOnGuiThread<Implementation::PinDialog>())
{
}

// The entry handle keeps ownership of its implementation; the dialog side receives a reference.
// Entries belong in before showing, because the text fields are looked up at that moment.
void PinDialog::AddEntry(PinDlgEntry& entry)
{
    Implementation::PinDlgEntry* entryImplementation = entry.implementation.get();
    TheGUIThread().RunOnGuiThread(
        [](Implementation::PinDialog* dialog, Implementation::PinDlgEntry* added) { dialog->AddEntry(*added); },
        static_cast<Implementation::PinDialog*>(implementation.get()), entryImplementation);
}

void PinDialog::AddKeypad(bool shuffle, bool largeKeys)
{
    TheGUIThread().RunOnGuiThread(&Implementation::PinDialog::AddKeypad,
                                  static_cast<Implementation::PinDialog*>(implementation.get()), shuffle, largeKeys);
}

ActionDialog::ActionDialog()
    : Dialog(TheGUIThread().CreateOnGuiThread<Implementation::ActionDialog>())
{
}

// The action later runs on the GUI thread inside the button's event handler, so the dialog does
// not respond until it returns.
void ActionDialog::AddAction(std::string label, std::function<void()> action, bool closeAfter)
{
    TheGUIThread().RunOnGuiThread(&Implementation::ActionDialog::AddAction,
                                  static_cast<Implementation::ActionDialog*>(implementation.get()), label, action,
                                  closeAfter);
}

PinDlgEntry::PinDlgEntry(std::unique_ptr<Implementation::PinDlgEntry> implementation)
    : implementation(std::move(implementation))
{
}

PinDlgEntry::~PinDlgEntry()
{
    DestroyOnGuiThread(implementation);
}

std::string PinEntry::GetPin()
{
    // The address alone crosses back from the GUI thread and the copy is made on the calling
    // thread, so the stored PIN must not change in between.
    const std::string* pin = TheGUIThread().Call([&]() { return &AsPinEntry(implementation).GetPin(); });
    return *pin;
}

bool PinEntry::HasPin()
{
    return TheGUIThread().Call([&]() { return AsPinEntry(implementation).HasPin(); });
}

void PinEntry::SetPinLengthRange(int minimum, int maximum)
{
    TheGUIThread().RunOnGuiThread(&Implementation::PinEntry::SetPinLengthRange, &AsPinEntry(implementation), minimum,
                                  maximum);
}

void PinEntry::SetFieldWidth(int value)
{
    TheGUIThread().RunOnGuiThread(&Implementation::PinEntry::SetFieldWidth, &AsPinEntry(implementation), value);
}

void PinEntry::SetCharacterFilter(std::function<bool(unsigned char)> filter)
{
    TheGUIThread().RunOnGuiThread(&Implementation::PinEntry::SetCharacterFilter, &AsPinEntry(implementation), filter);
}

void PinEntry::SetPinCheck(std::function<bool(const std::string&)> check)
{
    TheGUIThread().RunOnGuiThread(&Implementation::PinEntry::SetPinCheck, &AsPinEntry(implementation), check);
}

PinEntryNormal::PinEntryNormal(const std::string& label)
    : PinEntry(TheGUIThread().CreateOnGuiThread<Implementation::PinEntryNormal>(label, std::string()))
{
}

PinEntryWithVerify::PinEntryWithVerify(const std::string& label, TextFunction firstPrompt)
    : PinEntry(TheGUIThread().CreateOnGuiThread<Implementation::PinEntryWithVerify>(label, firstPrompt))
{
}

CheckmarkEntry::CheckmarkEntry(std::string label, bool initialState)
    : PinDlgEntry(TheGUIThread().CreateOnGuiThread<Implementation::CheckmarkEntry>(label, initialState))
{
}

// The unchecked cast relies on the constructor above, which creates an
// Implementation::CheckmarkEntry.
bool CheckmarkEntry::IsChecked()
{
    return TheGUIThread().Call(
        [&]() { return static_cast<Implementation::CheckmarkEntry&>(*implementation).IsChecked(); });
}

} // namespace QelCardDialogs
