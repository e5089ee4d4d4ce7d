// The two faces of the progress window: the toolkit's window and the
// recorder used without a display.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace QelMaintenance {

class DialogView {
public:
    virtual ~DialogView() = default;
    virtual int Run(std::atomic<bool>* shown) = 0;
    virtual void SetTitle(const std::wstring& text) = 0;
    virtual void SetText(int control, const std::wstring& text) = 0;
    virtual void EnableOk() = 0;
    virtual void End(int result) = 0;
};

// The toolkit's window; nothing when no display can be opened.
std::unique_ptr<DialogView> MakeWindowView();
std::unique_ptr<DialogView> MakeRecorderView();

} // namespace QelMaintenance
