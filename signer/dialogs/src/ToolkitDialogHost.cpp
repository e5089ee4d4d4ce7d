/*
 * Shows modal wxWidgets dialogs built from fixed layout tables and driven by a TDialogHandler. Run
 * finds the layout, starts the GUI thread if needed and shows a TemplateDialog on that thread. The
 * dialog creates its controls, lets the handler prepare them in OnInit and then reports clicks and
 * selections through OnCommand. The handler answers through the TDialogControls methods, naming
 * controls by template id, and finishes with End, whose code becomes the result of Run.
 */
#include "signer/dialogs/ToolkitDialogHost.h"

#include <map>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "carddialogs/CardDialogs.h"
#include "carddialogs/GUIThread.h"
#include "platform/TextConv.h"

namespace {

// Clickable is a static text that reports clicks like a button. Text and ReadOnlyLine are both
// read-only fields, the first with several lines.
enum class Kind { Button, Static, RightStatic, Clickable, Text, ReadOnlyLine, List, Group };

struct ControlTemplate {
    int id;
    Kind kind;
    // Dialog units follow the dialog's font, so positions become pixels only when the controls are
    // created.
    int x, y, width, height; // dialog units
    // UTF-8, converted as such in Add.
    const char* caption;
};

struct DialogTemplate {
    int width, height;
    std::vector<ControlTemplate> controls;
};

// The templates' layouts with their (Czech) captions; the dialogs label
// them in the current language when they open.
const DialogTemplate* FindTemplate(int id) {
    // Built once on first use and never changed, so the returned pointers stay valid. Template ids
    // and control ids are separate: 206 is a template and also a group box in template 204. There,
    // 220 and 223 occupy the same rectangle, so only one of them should be visible at a time.
    static const std::map<int, DialogTemplate> templates = {
        {201,
         {278, 145,
          {{202, Kind::Static, 7, 7, 264, 16, "Vyberte kryptografického poskytovatele."},
           {203, Kind::List, 7, 26, 264, 90, ""},
           {1, Kind::Button, 160, 124, 50, 14, "OK"},
           {2, Kind::Button, 221, 124, 50, 14, "Storno"}}}},
        {204,
         {385, 345,
          {{209, Kind::Static, 7, 7, 250, 8, "Zpráva k podpisu:"},
           {210, Kind::RightStatic, 260, 7, 118, 8, ""},
           {220, Kind::Text, 7, 18, 371, 110, ""},
           {223, Kind::List, 7, 18, 371, 110, ""},
           {233, Kind::Button, 7, 131, 70, 14, "Zobrazit soubor"},
           {235, Kind::Button, 84, 131, 130, 14, "Náhled"},
           {206, Kind::Group, 7, 148, 371, 28, "Hash"},
           {207, Kind::ReadOnlyLine, 12, 158, 361, 12, ""},
           {211, Kind::Static, 7, 180, 371, 8, ""},
           {219, Kind::Clickable, 7, 191, 340, 8, ""},
           {214, Kind::Button, 355, 189, 23, 12, "..."},
           {234, Kind::Static, 7, 204, 371, 18, ""},
           {212, Kind::Static, 7, 224, 371, 8, ""},
           {221, Kind::Clickable, 7, 235, 340, 8, ""},
           {215, Kind::Button, 355, 233, 23, 12, "..."},
           {213, Kind::Static, 7, 248, 371, 8, ""},
           {222, Kind::Clickable, 7, 259, 340, 8, ""},
           {216, Kind::Button, 355, 257, 23, 12, "..."},
           {236, Kind::Group, 7, 276, 371, 62, ""},
           {208, Kind::Static, 14, 290, 357, 10, ""},
           {6, Kind::Button, 150, 316, 50, 14, "&Ano"},
           {7, Kind::Button, 206, 316, 50, 14, "&Ne"},
           {2, Kind::Button, 262, 316, 50, 14, "&Storno"}}}},
        {206,
         {316, 102,
          {{229, Kind::List, 7, 7, 240, 88, ""},
           {232, Kind::Button, 254, 7, 55, 14, "&Přidat"},
           {230, Kind::Button, 254, 25, 55, 14, "&Zobrazit"},
           {231, Kind::Button, 254, 43, 55, 14, "&Odebrat"},
           {1, Kind::Button, 254, 81, 55, 14, "OK"}}}},
    };
    auto it = templates.find(id);
    return it == templates.end() ? nullptr : &it->second;
}

// Text that cannot be converted becomes an empty string, here and in Utf16, so callers have no
// error to handle.
wxString Text(const std::u16string& text) {
    return wxString(qelwin::Utf16ToWide(text).value_or(std::wstring()));
}

std::u16string Utf16(const wxString& text) {
    return qelwin::WideToUtf16(text.ToStdWstring()).value_or(std::u16string());
}

// The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255.
wxColour Colour(uint32_t colorref) {
    return wxColour(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

class TemplateDialog final : public wxDialog, public TDialogControls {
public:
    // The handler is held by reference and must outlive the dialog.
    TemplateDialog(wxWindow* parent, const DialogTemplate& layout, TDialogHandler& handler)
        : wxDialog(parent, wxID_ANY, wxEmptyString), handler_(handler) {
        // Sets the inner area, because the template's size does not count the window frame.
        SetClientSize(ConvertDialogToPixels(wxSize(layout.width, layout.height)));
        for (const ControlTemplate& control : layout.controls)
            Add(control);
        // The hook sees keys before the focused control does. Escape acts as a click on control 2,
        // the cancel button, and is reported even in template 206, which has no such control.
        // Other keys must be skipped or the controls would never get them.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE)
                Command(2, TDialogHandler::kClicked);
            else
                event.Skip();
        });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            // Closing the window does not end the dialog by itself: the handler gets the cancel
            // command and decides whether to call End.
            if (event.CanVeto())
                event.Veto();
            Command(2, TDialogHandler::kClicked);
        });
        // Runs after all controls exist, so the handler can fill, hide and move them by id.
        handler_.OnInit(*this);
        // The default button has the keyboard: Return presses it, and a list
        // gets no selection before the user makes one.
        if (defaultButton_ != nullptr)
            defaultButton_->SetFocus();
        // Comes last because OnInit may have changed the size with Shrink.
        CentreOnParent();
    }

    void SetTitle(const std::u16string& text) override { wxDialog::SetTitle(Text(text)); }
    // An id that the template does not have is ignored, as in the other setters.
    void SetText(int id, const std::u16string& text) override {
        if (wxWindow* window = Find(id)) {
            if (auto* edit = dynamic_cast<wxTextCtrl*>(window))
                edit->ChangeValue(Text(text));
            else
                window->SetLabel(Text(text));
        }
    }
    std::u16string GetText(int id) const override {
        wxWindow* window = Find(id);
        // The cast of a null pointer is null too, so an unknown id falls through to the empty
        // string.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(window))
            return Utf16(edit->GetValue());
        return window != nullptr ? Utf16(window->GetLabel()) : std::u16string();
    }
    void Show(int id, bool shown) override {
        if (wxWindow* window = Find(id))
            window->Show(shown);
    }
    bool IsShown(int id) const override {
        wxWindow* window = Find(id);
        // This is the control's own flag, so it is meaningful in OnInit, before the dialog itself
        // is on the screen.
        return window != nullptr && window->IsShown();
    }
    void Enable(int id, bool enabled) override {
        if (wxWindow* window = Find(id))
            window->Enable(enabled);
    }
    bool IsEnabled(int id) const override {
        wxWindow* window = Find(id);
        return window != nullptr && window->IsEnabled();
    }
    // `height` is in dialog units like the templates, so a handler can close the gap of a hidden
    // control with the numbers from the layout.
    void MoveUp(int id, int height) override {
        if (wxWindow* window = Find(id))
            window->Move(window->GetPosition() - wxPoint(0, ConvertDialogToPixels(wxSize(0, height)).GetHeight()));
    }
    // Takes the same units as MoveUp and leaves the width alone.
    void Shrink(int height) override {
        const wxSize size = GetClientSize();
        SetClientSize(size.GetWidth(), size.GetHeight() - ConvertDialogToPixels(wxSize(0, height)).GetHeight());
    }
    void SetColour(int id, uint32_t colour) override {
        if (wxWindow* window = Find(id))
            window->SetForegroundColour(Colour(colour));
    }
    void SetWeight(int id, int weight) override {
        if (wxWindow* window = Find(id)) {
            wxFont font = window->GetFont();
            // Reduces the numeric weight to two steps: 700 and above is bold, and 400, for
            // example, is normal.
            font.SetWeight(weight >= 700 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
            window->SetFont(font);
        }
    }
    void ListClear(int id) override {
        if (wxListBox* list = ListOf(id))
            list->Clear();
    }
    void ListAdd(int id, const std::u16string& text) override {
        if (wxListBox* list = ListOf(id))
            list->Append(Text(text));
    }
    size_t ListCount(int id) const override {
        wxListBox* list = ListOf(id);
        return list != nullptr ? list->GetCount() : 0;
    }
    int ListSelected(int id) const override {
        wxListBox* list = ListOf(id);
        // GetSelection also gives -1 when nothing is selected, so a missing list and an empty
        // selection look the same.
        return list != nullptr ? list->GetSelection() : -1;
    }
    void ListSelect(int id, int index) override {
        // The sign is tested before the cast, which would turn -1 into a huge index. SetSelection
        // sends no event, so the handler is not called back for its own selection.
        if (wxListBox* list = ListOf(id); list != nullptr && index >= 0 && static_cast<unsigned>(index) < list->GetCount())
            list->SetSelection(index);
    }
    void End(int code) override {
        // Deferred to the event loop, because End may be called in OnInit, before ShowModal has
        // started and when there is no modal loop to leave. It also lets the running event finish
        // first. A call that arrives when the dialog is no longer modal does nothing.
        CallAfter([this, code] {
            if (IsModal())
                EndModal(code);
        });
    }
    // The handle can be passed to Run as the owner of a further dialog, where it is cast back to a
    // window.
    qelwin::HWND Window() const override { return const_cast<TemplateDialog*>(this); }

private:
    // The controls get wxID_ANY, so template ids such as 1 or 2 never meet the toolkit's own ids;
    // controls_ alone links the two. The dialog is their parent and deletes them.
    void Add(const ControlTemplate& control) {
        const wxPoint at = ConvertDialogToPixels(wxPoint(control.x, control.y));
        const wxSize size = ConvertDialogToPixels(wxSize(control.width, control.height));
        const wxString caption = wxString::FromUTF8(control.caption);
        wxWindow* window = nullptr;
        switch (control.kind) {
        case Kind::Button: {
            auto* button = new wxButton(this, wxID_ANY, caption, at, size, 0, wxDefaultValidator, "button");
            // The id is captured by value, and the handler sees this id instead of the toolkit's.
            button->Bind(wxEVT_BUTTON, [this, id = control.id](wxCommandEvent&) { Command(id, TDialogHandler::kClicked); });
            // 1 and 6 are the confirming buttons, and no template has both, so there is at most
            // one default.
            if (control.id == 1 || control.id == 6) {
                button->SetDefault();
                defaultButton_ = button;
            }
            window = button;
            break;
        }
        case Kind::Static:
        case Kind::RightStatic:
        case Kind::Clickable: {
            auto* label = new wxStaticText(this, wxID_ANY, caption, at, size,
                                           (control.kind == Kind::RightStatic ? wxALIGN_RIGHT : 0) | wxST_NO_AUTORESIZE);
            if (control.kind == Kind::Clickable) {
                label->SetCursor(wxCursor(wxCURSOR_HAND));
                // A static text sends no command event, so the release of the mouse button stands
                // in for the click.
                label->Bind(wxEVT_LEFT_UP, [this, id = control.id](wxMouseEvent&) { Command(id, TDialogHandler::kClicked); });
            }
            window = label;
            break;
        }
        case Kind::Text:
        case Kind::ReadOnlyLine:
            window = new wxTextCtrl(this, wxID_ANY, caption, at, size,
                                    wxTE_READONLY | (control.kind == Kind::Text ? wxTE_MULTILINE : 0));
            break;
        case Kind::List: {
            auto* list = new wxListBox(this, wxID_ANY, at, size, 0, nullptr, wxLB_SINGLE | wxHSCROLL);
            list->Bind(wxEVT_LISTBOX, [this, id = control.id](wxCommandEvent&) { Command(id, TDialogHandler::kSelectionChange); });
            list->Bind(wxEVT_LISTBOX_DCLICK, [this, id = control.id](wxCommandEvent&) { Command(id, TDialogHandler::kDoubleClick); });
            window = list;
            break;
        }
        case Kind::Group:
            window = new wxStaticBox(this, wxID_ANY, caption, at, size);
            break;
        }
        // Ids must be unique within a template, since a second control with the same id would
        // replace the first here.
        controls_[control.id] = window;
    }
    void Command(int id, int notification) { handler_.OnCommand(*this, id, notification); }
    wxWindow* Find(int id) const {
        auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : it->second;
    }
    // Null for an unknown id and also for a control that is not a list, so list calls on either
    // have no effect.
    wxListBox* ListOf(int id) const { return dynamic_cast<wxListBox*>(Find(id)); }

    TDialogHandler& handler_;
    // The pointers are not owned; they stay valid as long as the dialog, which destroys its
    // children.
    std::map<int, wxWindow*> controls_;
    wxButton* defaultButton_ = nullptr;
};

} // namespace

// Blocks until the dialog has ended and returns the code given to End. An unknown template, a GUI
// that does not start or an exception gives -1.
int ToolkitDialogHost::Run(int templateId, qelwin::HWND owner, TDialogHandler& handler) {
    const DialogTemplate* layout = FindTemplate(templateId);
    if (layout == nullptr)
        return -1;
    {
        // The check and the start must be one step, or two threads could both initialize. The lock
        // ends before the dialog is shown, so other callers do not wait for the user.
        std::lock_guard<std::mutex> lock(startMutex_);
        if (!QelCardDialogs::IsInitialized()) {
            if (!QelCardDialogs::Initialize())
                return -1;
            // Set only when this host did the start, so that Stop leaves a GUI started elsewhere
            // running.
            started_ = true;
        }
    }
    // Capturing by reference works because Run waits for the result, so the locals outlive the
    // dialog. The active window is looked up inside, on the GUI thread.
    auto show = [&]() {
        wxWindow* parent = owner != nullptr ? static_cast<wxWindow*>(owner) : wxGetActiveWindow();
        TemplateDialog dialog(parent, *layout, handler);
        return dialog.ShowModal();
    };
    try {
        QelCardDialogs::GUIThread& thread = QelCardDialogs::TheGUIThread();
        // A handler that opens another dialog is already on the GUI thread, so that dialog is
        // shown directly.
        return thread.IsGuiThread() ? show() : thread.Call(show);
    } catch (...) {
        return -1;
    }
}

void ToolkitDialogHost::Stop() {
    std::lock_guard<std::mutex> lock(startMutex_);
    if (started_)
        QelCardDialogs::Shutdown();
    // Makes a second Stop do nothing, while a later Run may start the thread again.
    started_ = false;
}
