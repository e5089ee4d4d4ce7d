/*
 * Puts the signer's messages and file choices before the user and opens files with the desktop's
 * program. The message functions differ only in the type they pass to Show, which adds the common
 * caption and returns the message box's answer. Narrow text is read in the current language's code
 * page, while wide text goes through unchanged. Failures to open a file are logged and returned as
 * signer error codes.
 */
#include "signer/TUtilUi.h"

#include "platform/LastError.h"
#include "platform/Prompts.h"
#include "platform/ShellExecute.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TUtil.h"

namespace {

// The types are MessageBox flags: the high hex digit picks the icon and the low one the buttons. A
// question is 0x20 with buttons 3, the same Yes, No and Cancel as in 0x33, so callers must expect
// Cancel from it too.
constexpr uint32_t kMbQuestion = 0x23;
constexpr uint32_t kMbError = 0x10;
constexpr uint32_t kMbInfo = 0x40;
constexpr uint32_t kMbInfoOkCancel = 0x41;
constexpr uint32_t kMbWarning = 0x30;
constexpr uint32_t kMbWarningYesNoCancel = 0x33;
constexpr uint32_t kCaptionId = 100;
// xdg-open's exit status when no program handles the file.
constexpr int kXdgNoTool = 3;
// xdg-open's exit status when a program was found but the action failed.
constexpr int kXdgActionFailed = 4;

int Show(const std::u16string& text, uint32_t type) {
    qelwin::MessageBoxRequest request;
    request.text = text;
    request.caption = TUtilUi::LoadResString(kCaptionId);
    request.type = type;
    return qelwin::ShowMessageBox(request);
}

// The text must be in the language's code page; a failed conversion gives an empty message, though
// the box still appears.
int Show(const std::string& text, uint32_t type) {
    return Show(TUtil::MultiByteToWide(text, TResource::GetInstance()->GetLanguageCodePage()), type);
}

} // namespace

int TUtilUi::MsgQuestion(const std::string& text) { return Show(text, kMbQuestion); }
int TUtilUi::MsgQuestion(const std::u16string& text) { return Show(text, kMbQuestion); }
int TUtilUi::MsgError(const std::string& text) { return Show(text, kMbError); }
int TUtilUi::MsgError(const std::u16string& text) { return Show(text, kMbError); }
// Stop and error messages share one type, so they look the same to the user.
int TUtilUi::MsgStop(const std::string& text) { return Show(text, kMbError); }
int TUtilUi::MsgStop(const std::u16string& text) { return Show(text, kMbError); }
int TUtilUi::MsgInfo(const std::string& text) { return Show(text, kMbInfo); }
int TUtilUi::MsgInfo(const std::u16string& text) { return Show(text, kMbInfo); }
int TUtilUi::MsgInfoOkCancel(const std::string& text) { return Show(text, kMbInfoOkCancel); }
int TUtilUi::MsgInfoOkCancel(const std::u16string& text) { return Show(text, kMbInfoOkCancel); }
int TUtilUi::MsgWarning(const std::string& text) { return Show(text, kMbWarning); }
int TUtilUi::MsgWarning(const std::u16string& text) { return Show(text, kMbWarning); }
int TUtilUi::MsgWarningYesNoCancel(const std::string& text) { return Show(text, kMbWarningYesNoCancel); }
int TUtilUi::MsgWarningYesNoCancel(const std::u16string& text) { return Show(text, kMbWarningYesNoCancel); }

// Only the caption has a text here, and any other id gives an empty string. The last error is kept
// across the call, so a message about a failure can be built without losing its code.
std::u16string TUtilUi::LoadResString(uint32_t id) {
    const uint32_t saved = qelwin::GetLastError();
    std::u16string text = id == kCaptionId ? u"QelSign" : u"";
    qelwin::SetLastError(saved);
    return text;
}

std::string TUtilUi::LoadResStringA(uint32_t id) {
    return TUtil::WideToMultiByte(LoadResString(id), TResource::GetInstance()->GetLanguageCodePage());
}

int TUtilUi::ShellExecute(const std::u16string& file, const std::u16string& verb) {
    const std::string path = TUtil::WideToMultiByte(file, 0);
    // Only the verb "open" reaches the desktop; any other verb gets -1 without an attempt and ends
    // as kErrorNoAssociation.
    const int status = verb == u"open" ? qelwin::ShellOpen(path) : -1;
    if (status == 0)
        return 0;
    TLog::Write(1, "ShellExecute(): '%s' %s, %s", path.c_str(), "failed", TUtil::GetLastErrorText().c_str());
    // For "open", statuses 3 and 4 become kErrorNoAssociation, and any other nonzero status
    // becomes kErrorFileProcessing.
    if (verb != u"open" || status == kXdgNoTool || status == kXdgActionFailed)
        return kErrorNoAssociation;
    return kErrorFileProcessing;
}

int TUtilUi::FileDialog(std::u16string& path, const std::u16string& filter, uint32_t filterIndex,
                        const std::u16string& defaultExtension, const std::u16string& title,
                        const std::u16string& initialFolder, bool open) {
    qelwin::FileChooserRequest request;
    request.filter = filter;
    request.filterIndex = filterIndex;
    request.defaultExtension = defaultExtension;
    request.title = title;
    request.initialFolder = initialFolder;
    request.open = open;
    // The folder must exist in both modes, but the file only when opening, since saving may name a
    // new one.
    request.flags = qelwin::OFN_ENABLESIZING | qelwin::OFN_EXPLORER | qelwin::OFN_PATHMUSTEXIST |
                    qelwin::OFN_HIDEREADONLY | (open ? qelwin::OFN_FILEMUSTEXIST : 0);
    std::u16string chosen;
    // A cancelled dialog and an empty choice both return 0 and leave path as the caller passed it.
    if (!qelwin::ShowFileChooser(request, chosen) || chosen.empty())
        return 0;
    path = chosen;
    return 1;
}
