#pragma once
// Runs an action at the first event of one type on one window, then unbinds
// itself; it keeps itself alive until then.

#include <wx/window.h>

#include <functional>
#include <memory>

namespace QelCardDialogs::Implementation {

template <typename Event>
class WxSingleFireEvent : public std::enable_shared_from_this<WxSingleFireEvent<Event>> {
public:
    static void Bind(wxWindow* window, const wxEventTypeTag<Event>& type, std::function<void()> action)
    {
        std::shared_ptr<WxSingleFireEvent> handler(new WxSingleFireEvent(window, type, std::move(action)));
        handler->self = handler;
        window->Bind(type, &WxSingleFireEvent::OnEvent, handler.get());
    }

private:
    WxSingleFireEvent(wxWindow* window, const wxEventTypeTag<Event>& type, std::function<void()> action)
        : window(window)
        , type(type)
        , action(std::move(action))
    {
    }

    void OnEvent(Event& event)
    {
        event.Skip();
        std::shared_ptr<WxSingleFireEvent> keep = std::move(self);
        if (!keep)
            return;
        window->Unbind(type, &WxSingleFireEvent::OnEvent, this);
        action();
    }

    wxWindow* window;
    wxEventTypeTag<Event> type;
    std::function<void()> action;
    std::shared_ptr<WxSingleFireEvent> self;
};

} // namespace QelCardDialogs::Implementation
