// Static texts of a dialog shown as links: dark blue, a hand cursor, and
// underlined while the mouse is over them. A click reaches the dialog as a
// hyperlink event (wxEVT_HYPERLINK) with the control's identifier. The state
// lives with the control and goes with it.
#pragma once

class wxStaticText;
class wxWindow;

// True once the control is a link (also when it already was).
bool ConvertStaticToHyperlink(wxStaticText* control);
// The same for the dialog's static text with that identifier; false when it
// has none.
bool ConvertDlgItemToHyperlink(wxWindow* dialog, int id);
// How many controls are links now, in the whole process.
int HyperlinkControlsAlive();
