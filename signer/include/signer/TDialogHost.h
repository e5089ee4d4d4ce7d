// The module's own modal dialogs (templates 201, 204 and 206) as a host
// shows them: the host makes the window of a template with its controls by
// id, hands the dialog's handler its controls on initialisation and on every
// command, and returns the code the handler ended it with. A program with a
// GUI (or a test) installs the host; without one no dialog can be shown.
#pragma once

#include <cstdint>
#include <string>

#include "platform/CryptUI.h"

// The dialog's window as its handler works on it. Lists are list boxes;
// positions and heights are dialog units.
class TDialogControls {
public:
    virtual ~TDialogControls() = default;
    virtual void SetTitle(const std::u16string& text) = 0;
    virtual void SetText(int id, const std::u16string& text) = 0;
    virtual std::u16string GetText(int id) const = 0;
    virtual void Show(int id, bool shown) = 0;
    virtual bool IsShown(int id) const = 0;
    virtual void Enable(int id, bool enabled) = 0;
    virtual bool IsEnabled(int id) const = 0;
    // Moves the control up by `height`; the dialog shrinks by `height`.
    virtual void MoveUp(int id, int height) = 0;
    virtual void Shrink(int height) = 0;
    // Text colour (0x00BBGGRR as COLORREF; none: the system's) and weight.
    virtual void SetColour(int id, uint32_t colour) = 0;
    virtual void SetWeight(int id, int weight) = 0;
    virtual void ListClear(int id) = 0;
    virtual void ListAdd(int id, const std::u16string& text) = 0;
    virtual size_t ListCount(int id) const = 0;
    // -1: none.
    virtual int ListSelected(int id) const = 0;
    virtual void ListSelect(int id, int index) = 0;
    virtual void End(int code) = 0;
    // The owner of the windows the dialog opens.
    virtual qelwin::HWND Window() const = 0;
};

class TDialogHandler {
public:
    virtual ~TDialogHandler() = default;
    virtual void OnInit(TDialogControls& dialog) = 0;
    // A button (IDOK 1, IDCANCEL 2 also for Escape and the close box, ...),
    // a click on a static, a list's selection change (kSelectionChange) or
    // double click (kDoubleClick).
    virtual void OnCommand(TDialogControls& dialog, int id, int notification) = 0;
    static constexpr int kClicked = 0;
    static constexpr int kSelectionChange = 1;
    static constexpr int kDoubleClick = 2;
};

class TDialogHost {
public:
    virtual ~TDialogHost() = default;
    // The code the handler ended the dialog with; -1 when it cannot be shown.
    virtual int Run(int templateId, qelwin::HWND owner, TDialogHandler& handler) = 0;
};

// The host for the whole process (null: none); returns the previous one.
TDialogHost* SetDialogHost(TDialogHost* host);
// -1 without a host.
int RunDialog(int templateId, qelwin::HWND owner, TDialogHandler& handler);
