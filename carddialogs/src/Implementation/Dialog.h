#pragma once
// The toolkit side of every card dialog: a top-level dialog window with a
// message, an optional picture left of it and a column for further controls.
// GUI thread only.

#include <climits>
#include <cstddef>
#include <exception>
#include <string>

#include <wx/dialog.h>
#include <wx/weakref.h>

class wxBoxSizer;
class wxStaticBitmap;
class wxStaticText;

namespace QelCardDialogs::Implementation {

class Dialog {
public:
    Dialog(bool closeBox, bool stayOnTop);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    virtual void PreShowCallback(int argument);

    void SetText(const std::string& message);
    void SetTitle(const std::string& title);
    void SetMinWidth(int width);
    void SetMaxWidth(int width);
    void SetImage(const unsigned char* bmp, std::size_t length);
    void Show(int argument);
    void Hide();
    // Throws what an action failed with during the run (see ReportFailure).
    bool ShowModal(int argument);
    bool GetResult() const;

    wxDialog* GetWindow() const { return dialog.get(); }

protected:
    // Ends a modal run with Cancel; ShowModal then rethrows the failure on
    // its caller's side instead of answering.
    void ReportFailure(std::exception_ptr failure);

    // Weak: the toolkit deletes windows still open when it shuts down.
    wxWeakRef<wxDialog> dialog;
    wxStaticText* text = nullptr;
    wxStaticBitmap* picture = nullptr;
    wxBoxSizer* column = nullptr;
    bool result = false;
    int minWidth = 300;
    int maxWidth = INT_MAX;

private:
    void PrepareShow(int argument);

    std::exception_ptr failure;
};

} // namespace QelCardDialogs::Implementation
