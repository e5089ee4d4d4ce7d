/*
 * Lets a test thread find the dialog that its own process now shows, read it and answer it, for wx
 * modal dialogs and GTK message boxes alike. Widgets are touched only through OnGui, on the GUI
 * thread, while polling and sleeping stay on the caller's thread. A ShownDialog is a snapshot with
 * a raw window pointer, which the answering functions use again, so the dialog must still be open
 * when they are called. They then wait for it to go, so that the next WaitForDialog does not find
 * the same one.
 */
#include "testsupport/ModuleDialogs.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <thread>

#include "testsupport/Xvfb.h"

namespace TestSupport {
namespace {

// Runs `fn` on the thread that serves the toolkit's main context (the card
// dialogs' GUI thread), also inside modal runs, and waits for its result.
template <typename F>
auto OnGui(F fn) -> decltype(fn())
{
    using Result = decltype(fn());
    std::packaged_task<Result()> task(std::move(fn));
    std::future<Result> result = task.get_future();
    // Only a pointer to the task is passed, so this frame has to last until the callback has run,
    // which is why the function blocks. An exception from fn is kept in the future and reaches the
    // caller, not GLib.
    g_idle_add(
        [](gpointer data) -> gboolean {
            (*static_cast<std::packaged_task<Result()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        &task);
    // On the GUI thread itself this would wait for a callback that only the same thread can run,
    // so callers must be on another thread.
    return result.get();
}

// Breadth first and without root: for children A and B, where A holds C, the order is A, B, C.
// Describe takes its first text, and EnterPins and Choose their indexes, from this order.
std::vector<wxWindow*> Descendants(wxWindow* root)
{
    std::vector<wxWindow*> found;
    std::deque<wxWindow*> pending(root->GetChildren().begin(), root->GetChildren().end());
    while (!pending.empty()) {
        wxWindow* window = pending.front();
        pending.pop_front();
        found.push_back(window);
        pending.insert(pending.end(), window->GetChildren().begin(), window->GetChildren().end());
    }
    return found;
}

template <typename T>
std::vector<T*> DescendantsOf(wxWindow* root)
{
    std::vector<T*> typed;
    for (wxWindow* window : Descendants(root))
        if (auto* each = dynamic_cast<T*>(window))
            typed.push_back(each);
    return typed;
}

wxDialog* ModalDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsShown() && dialog->IsModal())
            return dialog;
    return nullptr;
}

GtkWidget* MessageBoxWidget()
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each != nullptr && found == nullptr; each = each->next) {
        auto* widget = static_cast<GtkWidget*>(each->data);
        if (GTK_IS_MESSAGE_DIALOG(widget) && gtk_widget_get_visible(widget))
            found = widget;
    }
    // The caller owns the list but not the widgets in it.
    g_list_free(windows);
    return found;
}

ShownDialog Describe(wxDialog* dialog)
{
    ShownDialog shown;
    shown.window = dialog;
    shown.title = dialog->GetTitle().utf8_string();
    // The first visible text is the dialog's main text and later ones are captions: labels A, B, C
    // give text A and captions B, C.
    bool first = true;
    for (wxWindow* window : Descendants(dialog)) {
        if (!window->IsShown())
            continue;
        if (auto* text = dynamic_cast<wxStaticText*>(window)) {
            // Wrapped lines read as one text.
            wxString label = text->GetLabel();
            label.Replace("\n", " ");
            (first ? shown.text : shown.captions.emplace_back()) = label.utf8_string();
            first = false;
        } else if (auto* box = dynamic_cast<wxCheckBox*>(window)) {
            shown.checkBoxes.push_back(box->GetLabel().utf8_string());
        } else if (auto* radio = dynamic_cast<wxRadioButton*>(window)) {
            shown.choices.push_back(radio->GetLabel().utf8_string());
        } else if (auto* button = dynamic_cast<wxButton*>(window)) {
            shown.buttons.push_back(button->GetLabel().utf8_string());
            if (!button->IsEnabled())
                shown.disabledButtons.push_back(shown.buttons.back());
        } else if (dynamic_cast<wxTextCtrl*>(window) != nullptr) {
            ++shown.fields;
        }
    }
    // Fields outweigh radio buttons: a dialog with one field and two choices is a PinDialog. With
    // neither it is an ActionDialog.
    shown.kind = shown.fields > 0             ? ShownDialog::PinDialog
                 : !shown.choices.empty()     ? ShownDialog::ChoiceDialog
                                              : ShownDialog::ActionDialog;
    const wxRect rect = dialog->GetScreenRect();
    shown.x = rect.x;
    shown.y = rect.y;
    shown.width = rect.width;
    shown.height = rect.height;
    return shown;
}

ShownDialog Describe(GtkWidget* widget)
{
    ShownDialog shown;
    shown.kind = ShownDialog::MessageBox;
    shown.window = widget;
    const char* title = gtk_window_get_title(GTK_WINDOW(widget));
    shown.title = title != nullptr ? title : "";
    gchar* text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    shown.text = text != nullptr ? text : "";
    g_free(text);
    // Buttons are found by response code, not by label, so the names do not depend on the language
    // shown. Answer maps the same names back.
    const std::pair<GtkResponseType, const char*> buttons[] = {
        {GTK_RESPONSE_YES, "Yes"}, {GTK_RESPONSE_NO, "No"}, {GTK_RESPONSE_OK, "OK"}, {GTK_RESPONSE_CANCEL, "Cancel"}};
    for (const auto& [response, name] : buttons)
        if (gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), response) != nullptr)
            shown.buttons.push_back(name);
    gdk_window_get_origin(gtk_widget_get_window(widget), &shown.x, &shown.y);
    shown.width = gtk_widget_get_allocated_width(widget);
    shown.height = gtk_widget_get_allocated_height(widget);
    return shown;
}

bool StillShown(const ShownDialog& dialog)
{
    // The kind decides which toolkit's windows are searched. Another dialog found in this one's
    // place also counts as gone.
    return OnGui([&dialog] {
        if (dialog.kind == ShownDialog::MessageBox)
            return MessageBoxWidget() == dialog.window;
        return ModalDialog() == dialog.window;
    });
}

void Press(wxDialog* dialog, int id)
{
    for (wxButton* button : DescendantsOf<wxButton>(dialog))
        if (button->GetId() == id) {
            wxCommandEvent click(wxEVT_BUTTON, id);
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
            return;
        }
    // With no button of this id the modal run ends with the id as its result, so a dialog without
    // a Cancel button can still be cancelled.
    dialog->EndModal(id);
}

} // namespace

ShownDialog ShownDialogNow()
{
    // Finding and describing happen in one run on the GUI thread, so the dialog cannot close in
    // between. A wx dialog comes before a message box if both are up.
    ShownDialog shown = OnGui([] {
        if (wxDialog* dialog = ModalDialog())
            return Describe(dialog);
        if (GtkWidget* box = MessageBoxWidget())
            return Describe(box);
        return ShownDialog();
    });
    // A window counts once it has its place on the screen.
    return shown.kind != ShownDialog::None && shown.width > 1 ? shown : ShownDialog();
}

ShownDialog WaitForDialog()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        ShownDialog shown = ShownDialogNow();
        if (shown.kind != ShownDialog::None)
            return shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Time ran out: the kind is None, and there is no window to act on.
    return ShownDialog();
}

bool WaitGone(const ShownDialog& dialog)
{
    // 1000 rounds of 20 ms make about 20 s, plus the time OnGui takes.
    for (int i = 0; i < 1000; ++i) {
        if (!StillShown(dialog))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void EnterPins(const ShownDialog& dialog, const std::vector<std::string>& values, const std::vector<bool>& checks)
{
    // Extra values are dropped and extra fields left as they are: two values for three fields fill
    // the first two. ChangeValue, unlike SetValue, sends no text event.
    OnGui([&] {
        auto* window = static_cast<wxDialog*>(dialog.window);
        std::vector<wxTextCtrl*> fields = DescendantsOf<wxTextCtrl>(window);
        for (size_t i = 0; i < values.size() && i < fields.size(); ++i)
            fields[i]->ChangeValue(wxString::FromUTF8(values[i]));
        std::vector<wxCheckBox*> boxes = DescendantsOf<wxCheckBox>(window);
        for (size_t i = 0; i < checks.size() && i < boxes.size(); ++i)
            boxes[i]->SetValue(checks[i]);
        Press(window, wxID_OK);
    });
    WaitGone(dialog);
}

void Choose(const ShownDialog& dialog, int index)
{
    OnGui([&] {
        auto* window = static_cast<wxDialog*>(dialog.window);
        std::vector<wxRadioButton*> radios = DescendantsOf<wxRadioButton>(window);
        // An index out of range, -1 for instance, leaves the selection as it was, and OK is still
        // pressed.
        if (index >= 0 && static_cast<size_t>(index) < radios.size())
            radios[static_cast<size_t>(index)]->SetValue(true);
        Press(window, wxID_OK);
    });
    WaitGone(dialog);
}

void Click(const ShownDialog& dialog, const std::string& caption)
{
    OnGui([&] {
        // The caption must equal the label as Describe recorded it. Without a match nothing is
        // pressed, and WaitGone runs to its limit if the dialog stays open.
        for (wxButton* button : DescendantsOf<wxButton>(static_cast<wxDialog*>(dialog.window)))
            if (button->GetLabel().utf8_string() == caption) {
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
                return;
            }
    });
    WaitGone(dialog);
}

void Cancel(const ShownDialog& dialog)
{
    // The window of a message box is a GtkWidget and must not be cast to wxDialog. Answer does its
    // own waiting.
    if (dialog.kind == ShownDialog::MessageBox) {
        Answer(dialog, "Cancel");
        return;
    }
    OnGui([&] { Press(static_cast<wxDialog*>(dialog.window), wxID_CANCEL); });
    WaitGone(dialog);
}

void Answer(const ShownDialog& dialog, const std::string& button)
{
    // Any other name is answered as Cancel.
    const GtkResponseType response = button == "Yes"  ? GTK_RESPONSE_YES
                                     : button == "No" ? GTK_RESPONSE_NO
                                     : button == "OK" ? GTK_RESPONSE_OK
                                                      : GTK_RESPONSE_CANCEL;
    OnGui([&] { gtk_dialog_response(GTK_DIALOG(static_cast<GtkWidget*>(dialog.window)), response); });
    WaitGone(dialog);
}

bool Screenshot(const ShownDialog& dialog, const std::string& path)
{
    // At most 50 tries with 200 ms after each, about 10 s. The measured area leaves out 2 pixels
    // on each side: a dialog of 300 by 100 at 10, 20 is measured from 12, 22 over 296 by 96.
    for (int i = 0; i < 50; ++i) {
        if (TestSupport::SaveScreenshot(path) &&
            TestSupport::MeanBrightness(path, dialog.x + 2, dialog.y + 2, dialog.width - 4, dialog.height - 4) > 0.5)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

} // namespace TestSupport
