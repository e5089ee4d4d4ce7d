// Answers every PIN dialog of the library with the PIN on its keypad, from
// a thread of its own, while it lives: for tests whose requests log in to a
// token (each deletion on a token does) on a private X server.
#pragma once

#include "DialogTestSupport.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace PKI2Test {

class PinTypist {
public:
    // How many characters the dialog's field holds.
    using FieldLength = std::function<size_t(wxModalWindow*)>;

    explicit PinTypist(std::string pin, FieldLength length = [](wxModalWindow* dialog) {
        return FieldValue(dialog).length();
    })
        : m_pin(std::move(pin)), m_length(std::move(length)), m_thread([this] { Run(); })
    {
    }
    ~PinTypist()
    {
        m_stop = true;
        m_thread.join();
    }
    PinTypist(const PinTypist&) = delete;
    PinTypist& operator=(const PinTypist&) = delete;

    int Answered() const { return m_answered; }

private:
    void Run()
    {
        while (!m_stop) {
            wxModalWindow* dialog = OnGui(ShownDialog);
            if (dialog == nullptr || OnGui([&] { return dialog->GetTitle(); }) != "Enter PIN") {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            for (const char digit : m_pin) {
                wxWindow* button = OnGui([&] { return Labelled(dialog, "button", wxString(1, digit)); });
                if (button == nullptr)
                    break;
                const size_t before = m_length(dialog);
                ClickOn(button);
                WaitUntil([&] { return m_length(dialog) != before; });
            }
            // Counted as it is given: the request may end before this
            // thread sees the dialog go.
            ++m_answered;
            ClickOn(OnGui([&] { return Labelled(dialog, "button", "OK"); }));
            WaitUntil([] { return OnGui(ShownDialog) == nullptr; });
        }
    }

    std::string m_pin;
    FieldLength m_length;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

} // namespace PKI2Test
