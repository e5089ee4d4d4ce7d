// The small window the start-up update shows while it downloads: a caption,
// one line of text and a 0-100 gauge, without a close box, refusing to be
// closed. It lives on the card dialogs' GUI thread; the main thread steers
// it through the toolkit's event queue. One per process.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace QelREVOduroruVodu {

class ProgressDialog {
public:
    ProgressDialog() = default;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // Starts the GUI thread and asks it for the window; false when the
    // toolkit cannot start (no display).
    bool Start();
    // Set by the GUI thread once the window shows, cleared by Close.
    bool IsReady() const { return m_ready.load(); }
    // Looks every 10 ms until the window is ready, for at most `limit`.
    bool WaitReady(std::chrono::milliseconds limit);
    void ResetProgressRange();
    void SetCaption(const std::wstring& caption);
    // "Downloading upgrade files.", unless it is the text already.
    void SetDownloadingText();
    // A position of the 0-100 range; nothing while the window is not ready.
    void SetPosition(int position);
    // Clears the ready flag and ends the window.
    void Close();
    // Ends the GUI thread once the window has gone.
    void WaitEnd();

    // The gauge's place on the screen (x, y, width, height), all 0 while
    // there is no window; for the screenshots of the tests.
    void GaugeArea(int area[4]) const;

    class Window;

private:
    friend class Window;
    std::atomic<Window*> m_window{nullptr};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_closing{false};
    bool m_started = false;
    std::wstring m_text;
};

ProgressDialog& TheProgressDialog();

} // namespace QelREVOduroruVodu
