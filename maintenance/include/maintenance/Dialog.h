// The loader's progress window: title, heading, the current step, an
// error-detail line and an OK button that stays disabled until the work
// has ended. It runs modally on a thread of its own; the other operations
// may be called from any thread while it runs and only pass the change to
// it. With a display it is a window of the toolkit; without one a
// recorder writes each change to the log ("Dialog" channel) and presses OK
// itself once it is enabled.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace QelMaintenance {

class DialogView;

class Dialog {
public:
    static constexpr int kOkButton = 1002;
    static constexpr int kHeading = 1003;
    static constexpr int kStatus = 1004;
    static constexpr int kErrorDetail = 1005;

    // `shown` is set once the window is on screen.
    explicit Dialog(std::atomic<bool>* shown);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Shows it and returns its result: 1002 for OK, else the one given to
    // End. On the dialog's thread.
    int DoModal();

    // Title and heading in the language (0 Czech, 1 Slovak, 2 English).
    void SetLanguage(int language);
    // The error-detail line: text 9 of the language and `text`.
    void SetErrorDetail(const std::wstring& text);
    void SetStatus(const std::wstring& text);
    void EnableOk();
    void End(int result);

private:
    std::atomic<bool>* m_shown;
    std::atomic<int> m_language{0};
    std::unique_ptr<DialogView> m_view;
};

} // namespace QelMaintenance
