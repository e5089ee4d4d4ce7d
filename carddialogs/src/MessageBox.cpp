/*
 * Shows a message box on the GUI thread and returns the caller's own flag for the button that
 * closed it. MessageBox passes its arguments to ShowMessageBox through RunOnGuiThread; the style
 * is translated on the way in and the button id on the way out.
 */
#include "carddialogs/MessageBox.h"

#include "MessageBoxStyle.h"
#include "TestSeam.h"
#include "carddialogs/GUIThread.h"

#include <wx/msgdlg.h>

#include <map>

namespace QelCardDialogs {

namespace Detail {

namespace {

// One translation step: if any bit of mask is set, all of toolkitBits are added. So 0x4 alone
// matches the mask 0xC and yields 0xA, both buttons.
struct StyleEntry {
    int mask;
    long toolkitBits;
};

// Yes or No alone still asks for both buttons; the default-button flags of
// Yes and OK are the toolkit's own defaults.
constexpr StyleEntry StyleTable[] = {
    {0x1, 0x4},          {0x2, 0x10},    {0xC, 0xA},     {0x10, 0x80},   {0x20, 0x0},
    {0x40, 0x80000000L}, {0x80, 0x0},    {0x100, 0x100}, {0x200, 0x200}, {0x400, 0x400},
    {0x800, 0x800},      {0x1000, 0x1},  {0x2000, 0x8000},
};

// The table holds plain numbers, so these checks stop the build if the toolkit's constants ever
// differ from them.
static_assert(wxOK == 0x4 && wxCANCEL == 0x10 && wxYES_NO == 0xA && wxNO_DEFAULT == 0x80);
static_assert(wxCANCEL_DEFAULT == 0x80000000L && wxYES_DEFAULT == 0 && wxOK_DEFAULT == 0);
static_assert(wxICON_EXCLAMATION == 0x100 && wxICON_HAND == 0x200 && wxICON_QUESTION == 0x400);
static_assert(wxICON_INFORMATION == 0x800 && wxCENTRE == 0x1 && wxSTAY_ON_TOP == 0x8000);
static_assert(wxID_OK == 5100 && wxID_CANCEL == 5101 && wxID_YES == 5103 && wxID_NO == 5104);

} // namespace

long ToolkitMessageBoxStyle(int style)
{
    long toolkit = 0;
    // Rows add up independently: 0x1 with 0x100 gives 0x4 | 0x100 = 0x104. Bits without a row are
    // dropped.
    for (const StyleEntry& entry : StyleTable)
        if ((style & entry.mask) != 0)
            toolkit |= entry.toolkitBits;
    return toolkit;
}

int MessageBoxResult(int toolkitId)
{
    static const std::map<int, int> results = {
        {wxID_OK, MessageBoxFlags::Ok},
        {wxID_CANCEL, MessageBoxFlags::Cancel},
        {wxID_YES, MessageBoxFlags::Yes},
        {wxID_NO, MessageBoxFlags::No},
    };
    return results.at(toolkitId);
}

} // namespace Detail

// The GUI-thread half: returns the toolkit's id of the closing button.
int ShowMessageBox(const std::string& message, const std::string& caption, int style,
                   std::string extendedMessage)
{
    wxMessageDialog box(nullptr, wxString::FromUTF8(message), wxString::FromUTF8(caption),
                        Detail::ToolkitMessageBoxStyle(style));
    if (!extendedMessage.empty())
        box.SetExtendedMessage(wxString::FromUTF8(extendedMessage));
    // Has to come before ShowModal(), which returns only after the box is closed.
    Testing::NotifyShowing(box);
    return box.ShowModal();
}

int MessageBox(const std::string& message, const std::string& caption, int style, std::string extendedMessage)
{
    const int id = TheGUIThread().RunOnGuiThread(&ShowMessageBox, nullptr, message, caption, style, extendedMessage);
    return Detail::MessageBoxResult(id);
}

} // namespace QelCardDialogs
