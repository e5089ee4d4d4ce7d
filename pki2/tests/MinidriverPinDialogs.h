// Calls on the card of the minidriver tests whose PIN the minidriver asks
// for at its own dialog, which the test answers with the user PIN (not
// remembered), one after the other or with several calls at once.
#pragma once

#include "MinidriverCardSteps.h"

#include <testsupport/ModuleDialogs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace MinidriverTest {

inline bool Ready(const std::future<void>& call)
{
    return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Waits until `done`, for at most a minute.
inline void WaitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Answers the minidriver's PIN dialogs until `done`, for at most two minutes.
inline void AnswerPinDialogsUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done() && std::chrono::steady_clock::now() < end) {
        const TestSupport::ShownDialog dialog = TestSupport::ShownDialogNow();
        if (dialog.kind == TestSupport::ShownDialog::PinDialog) {
            TestSupport::EnterPins(dialog, {"123456"}, {false});
            TestSupport::WaitGone(dialog);
        } else if (dialog.kind != TestSupport::ShownDialog::None) {
            ADD_FAILURE() << "an unexpected window: " << dialog.title << ": " << dialog.text;
            TestSupport::Cancel(dialog);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(done()) << "the calls did not end";
}

// Runs `call` on a thread of its own while the PIN dialogs it brings are answered.
inline void WithPinDialogsAnswered(const std::function<void()>& call)
{
    std::future<void> running = std::async(std::launch::async, call);
    AnswerPinDialogsUntil([&running] { return Ready(running); });
    running.get();
}

// Runs the calls on threads of their own, the PIN dialogs answered only
// once every call asked for the PIN. A provider's call reads the
// minidriver's container map before the minidriver asks, so all have read
// the same map by then. The next call starts when a PIN dialog is up, the
// card idle meanwhile (a PIN the minidriver still remembers from another
// test asks nothing: the calls then run one after the other).
inline void AtOnce(const std::vector<std::function<void()>>& calls)
{
    std::vector<std::future<void>> running;
    for (const std::function<void()>& call : calls) {
        const size_t asked = MinidriverPinRequests();
        running.push_back(std::async(std::launch::async, call));
        WaitUntil([&] {
            return Ready(running.back()) ||
                   (MinidriverPinRequests() > asked &&
                    TestSupport::ShownDialogNow().kind == TestSupport::ShownDialog::PinDialog);
        });
    }
    AnswerPinDialogsUntil([&running] {
        return std::all_of(running.begin(), running.end(), [](const std::future<void>& call) { return Ready(call); });
    });
    for (std::future<void>& call : running)
        call.get();
}

} // namespace MinidriverTest
