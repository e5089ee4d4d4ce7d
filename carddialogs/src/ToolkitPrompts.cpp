/*
 * Answers the platform layer's requests for message boxes, file choosers and certificate windows
 * with toolkit dialogs. A prompt needs GuiReady, which tries to start the GUI at most once. The
 * request is then put into the toolkit's terms and shown. An exception while a dialog is prepared
 * or shown becomes the method's failure value.
 */
#include "carddialogs/ToolkitPrompts.h"

#include "TestSeam.h"
#include "carddialogs/CardDialogs.h"
#include "carddialogs/CertificateDialogs.h"
#include "carddialogs/GUIThread.h"
#include "carddialogs/MessageBox.h"
#include "carddialogs/PromptStyle.h"
#include "platform/TextConv.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

namespace QelCardDialogs {

namespace {

std::wstring Wide(const std::u16string& text)
{
    return qelwin::Utf16ToWide(text).value_or(std::wstring());
}

bool ShowChooser(const qelwin::FileChooserRequest& request, std::u16string& path)
{
    const std::string wildcard = Detail::ChooserWildcard(request.filter);
    long style = wxFD_SAVE;
    if (request.open)
        style = wxFD_OPEN | ((request.flags & qelwin::OFN_FILEMUSTEXIST) != 0 ? wxFD_FILE_MUST_EXIST : 0);
    const wxString title = request.title.empty() ? wxString(wxFileSelectorPromptStr) : wxString(Wide(request.title));
    const wxString patterns =
        wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wxString::FromUTF8(wildcard);
    wxFileDialog dialog(nullptr, title, wxString(Wide(request.initialFolder)), wxEmptyString, patterns, style);
    // The request counts filters from 1 and the toolkit from 0. With three filters, 2 selects
    // index 1, while 0 and 4 leave the toolkit's default.
    if (request.filterIndex > 0 && request.filterIndex <= Detail::ChooserFilterCount(request.filter))
        dialog.SetFilterIndex(static_cast<int>(request.filterIndex - 1));
    // Has to come before ShowModal, which returns only when the dialog is closed.
    Testing::NotifyShowing(dialog);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxString chosen = dialog.GetPath();
    if (chosen.empty())
        return false;
    // A name typed without an extension gets the default one.
    if (!request.open && !request.defaultExtension.empty() && !wxFileName(chosen).HasExt())
        chosen += "." + wxString(Wide(request.defaultExtension));
    path = qelwin::WideToUtf16(chosen.ToStdWstring()).value_or(std::u16string());
    return !path.empty();
}

} // namespace

// If the GUI already runs through someone else, `started` stays false and Stop will leave it
// running. A failed start is remembered and not repeated for each prompt.
bool ToolkitPrompts::GuiReady()
{
    std::lock_guard<std::mutex> lock(startMutex);
    if (IsInitialized())
        return true;
    if (tried)
        return false;
    tried = true;
    started = Initialize();
    return started;
}

void ToolkitPrompts::Stop()
{
    std::lock_guard<std::mutex> lock(startMutex);
    // Marks the one attempt as used, so a prompt after Stop does not start the GUI again.
    tried = true;
    if (started)
        Shutdown();
    started = false;
}

int ToolkitPrompts::MessageBox(const qelwin::MessageBoxRequest& request)
{
    // Style 0 means a button set the toolkit box does not offer, such as type 2. It is refused
    // before the GUI is started for nothing.
    const int style = Detail::PromptBoxStyle(request.type);
    if (style == 0 || !GuiReady())
        return 0;
    try {
        return Detail::PromptBoxResult(QelCardDialogs::MessageBox(Detail::PromptText(request.text), Detail::PromptText(request.caption), style));
    } catch (...) {
        return 0;
    }
}

bool ToolkitPrompts::ChooseFile(const qelwin::FileChooserRequest& request, std::u16string& path)
{
    if (!GuiReady())
        return false;
    try {
        std::u16string chosen;
        // The chooser writes to a local, so the caller's path stays untouched on cancel or
        // failure.
        if (!TheGUIThread().Call([&]() { return ShowChooser(request, chosen); }))
            return false;
        path = chosen;
        return true;
    } catch (...) {
        return false;
    }
}

int ToolkitPrompts::ChooseCertificate(const qelwin::CertificateChooserRequest& request)
{
    if (!GuiReady())
        return -1;
    try {
        std::vector<CertificateRow> rows;
        for (const qelwin::CertificateChooserRequest::Row& row : request.rows) {
            const qelwin::CertBytes& der = row.certificate.Encoded();
            rows.push_back({std::vector<unsigned char>(der.begin(), der.end()), Wide(row.friendlyName)});
        }
        return QelCardDialogs::ChooseCertificate(rows, Wide(request.title), Wide(request.displayText),
                                                 request.preselected, nullptr);
    } catch (...) {
        return -1;
    }
}

int ToolkitPrompts::ViewCertificate(qelwin::HWND owner, const qelwin::CertContext& certificate)
{
    if (!GuiReady())
        return kNotShown;
    // This context is owned here, which is why exceptions are caught below: the release after the
    // try block must run on both paths.
    qelwin::PCCERT_CONTEXT context = qelwin::ContextOfCertificate(certificate, nullptr);
    if (context == nullptr)
        return kNotShown;
    bool shown = false;
    try {
        shown = QelCardDialogs::ViewCertificate(context, owner);
    } catch (...) {
        shown = false;
    }
    qelwin::CertFreeCertificateContext(context);
    return shown ? kShown : kNotShown;
}

} // namespace QelCardDialogs
