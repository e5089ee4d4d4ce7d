// Without a display the progress window is a record in the log: each change
// is one line, and OK is pressed as soon as it is enabled, as a user would.
#include "DialogView.h"

#include "maintenance/Dialog.h"
#include "maintenance/Logger.h"

#include <condition_variable>
#include <mutex>

namespace QelMaintenance {
namespace {

class DialogRecorder : public DialogView {
public:
    DialogRecorder() : m_log(L"Dialog") {}

    int Run(std::atomic<bool>* shown) override
    {
        m_log.Info(L"Dialog shown. (title: Aktualizace, 1003: Aktualizace probíhá..., 1002: disabled)");
        if (shown != nullptr)
            *shown = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ended; });
        m_log.Info(L"Dialog ended. (result: %d)", m_result);
        return m_result;
    }
    void SetTitle(const std::wstring& text) override { m_log.Info(L"Dialog title: %ls", text.c_str()); }
    void SetText(int control, const std::wstring& text) override
    {
        m_log.Info(L"Dialog control %d: %ls", control, text.c_str());
    }
    void EnableOk() override
    {
        m_log.Info(L"Dialog control %d enabled", Dialog::kOkButton);
        End(Dialog::kOkButton);
    }
    void End(int result) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_ended)
                return;
            m_ended = true;
            m_result = result;
        }
        m_changed.notify_all();
    }

private:
    Logger m_log;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    int m_result = 0;
};

} // namespace

std::unique_ptr<DialogView> MakeRecorderView()
{
    return std::make_unique<DialogRecorder>();
}

} // namespace QelMaintenance
