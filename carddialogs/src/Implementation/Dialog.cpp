/*
 * Owns the toolkit window that the concrete card dialogs fill with controls, and runs it.
 * Subclasses add to the column sizer; Show and ShowModal both go through PrepareShow first, which
 * calls the subclass hook, wraps the message and sizes the window. A modal run ends in a stored
 * result, or in an exception if ReportFailure was called meanwhile.
 */
#include "Dialog.h"

#include "../DialogLog.h"
#include "../TestSeam.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

namespace QelCardDialogs::Implementation {

Dialog::Dialog(bool closeBox, bool stayOnTop)
{
    Detail::TraceScope trace(__FILE__, __LINE__, "QelCardDialogs::Implementation::Dialog::Dialog", Detail::LevelInfo);
    long style = wxCAPTION | wxSYSTEM_MENU;
    if (closeBox)
        style |= wxCLOSE_BOX;
    if (stayOnTop)
        style |= wxSTAY_ON_TOP;
    dialog = new wxDialog(nullptr, wxID_ANY, "Dialog", wxDefaultPosition, wxDefaultSize, style, "dialog");
    text = new wxStaticText(dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    picture = new wxStaticBitmap(dialog, wxID_ANY, wxBitmap(1, 1), wxDefaultPosition, wxDefaultSize, 0,
                                 "staticBitmap");
    picture->Hide();

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    dialog->SetSizer(row);
    column = new wxBoxSizer(wxVERTICAL);
    row->Add(picture, 0, wxEXPAND | wxALL, 5);
    row->Add(column, 1, wxEXPAND);
    column->Add(text, 0, wxEXPAND | wxALL, 5);
    // Closing the window (close box or a close request) ends a modal run
    // with Cancel, also in dialogs without a Cancel button.
    dialog->SetEscapeId(wxID_CANCEL);
    // Validation and data transfer reach controls nested in panels.
    dialog->SetExtraStyle(dialog->GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
}

// Deleting the window also deletes its child controls and sizers, so the raw pointers are not
// freed separately. If the toolkit has already deleted the window, the weak reference is null and
// the delete does nothing.
Dialog::~Dialog()
{
    delete dialog.get();
}

void Dialog::PreShowCallback(int)
{
}

void Dialog::SetText(const std::string& message)
{
    // As it is: an '&' of a key's name or a translation is no mnemonic.
    text->SetLabelText(wxString::FromUTF8(message));
}

void Dialog::SetTitle(const std::string& title)
{
    dialog->SetTitle(wxString::FromUTF8(title));
}

void Dialog::SetMinWidth(int width)
{
    minWidth = width;
}

void Dialog::SetMaxWidth(int width)
{
    maxWidth = width;
}

void Dialog::SetImage(const unsigned char* bmp, std::size_t length)
{
    wxMemoryInputStream stream(bmp, length);
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_BMP, 0);
    // Data that does not decode as BMP gives a one-pixel picture instead of an error.
    picture->SetBitmap(image.IsOk() ? wxBitmap(image) : wxBitmap(1, 1));
    picture->Show();
}

void Dialog::PrepareShow(int argument)
{
    PreShowCallback(argument);

    wxSizer* sizer = dialog->GetSizer();
    // The message is hidden while the other controls are measured, since its unwrapped line would
    // otherwise set the width.
    text->Hide();
    const int others = sizer->GetMinSize().GetWidth();
    // The 10 covers the 5-pixel border on each side of the text. With controls 420 wide, a minimum
    // of 300 and a maximum of 350, the text wraps at 340, while the window still becomes 420 wide
    // for the controls.
    const int wrapWidth = std::min(maxWidth, std::max(others, minWidth)) - 10;
    text->Wrap(wrapWidth);
    text->Show();

    const wxSize needed = sizer->GetMinSize();
    dialog->SetClientSize(std::max(needed.GetWidth(), minWidth), needed.GetHeight());
    dialog->Layout();

    dialog->Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        dialog->Centre(wxBOTH);
        dialog->Raise();
    });
    Testing::NotifyShowing(*dialog);
    Detail::Log(Detail::LevelInfo, "Showing dialog");
}

void Dialog::Show(int argument)
{
    PrepareShow(argument);
    // A window shown without waiting gets no initialisation event of its own.
    dialog->InitDialog();
    dialog->Show();
}

void Dialog::Hide()
{
    dialog->Hide();
}

bool Dialog::ShowModal(int argument)
{
    PrepareShow(argument);
    failure = nullptr;
    result = dialog->ShowModal() == wxID_OK;
    if (failure) {
        // The member is cleared before rethrowing, so the dialog does not keep the exception
        // alive.
        std::exception_ptr reported = failure;
        failure = nullptr;
        std::rethrow_exception(reported);
    }
    return result;
}

bool Dialog::GetResult() const
{
    return result;
}

// Nothing is thrown here, inside the toolkit's event handling: ShowModal picks the exception up
// once EndModal has made the modal loop return.
void Dialog::ReportFailure(std::exception_ptr reported)
{
    failure = reported;
    if (dialog->IsModal())
        dialog->EndModal(wxID_CANCEL);
}

} // namespace QelCardDialogs::Implementation
