// Tests that answer the PIN windows: a thread that makes the library's
// requests as the worker thread does, and the windows found and answered
// on the GUI thread.
#pragma once

#include "QmlShell.h"

#include "pindialogs/PINDialogWrapper.h"

#include "common/QelException.h"

#include <QQuickItem>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// A thread of the test's own that runs requests one after another, as the
// worker thread does.
class RequestThread {
public:
    RequestThread() : context_(new QObject)
    {
        thread_.start();
        context_->moveToThread(&thread_);
    }
    ~RequestThread()
    {
        QMetaObject::invokeMethod(context_, &QObject::deleteLater);
        thread_.quit();
        thread_.wait();
    }
    void post(std::function<void()> work) { QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection); }
    QObject* context() const { return context_; }

private:
    QThread thread_;
    QObject* context_;
};

struct Outcome {
    QSemaphore done;
    std::atomic<int> result{-1};
    std::wstring pin;
    std::wstring newPin;
    std::string error;
};

// Show on the request thread; the outcome arrives in `outcome`.
inline void ShowOn(RequestThread& thread, PINDialogWrapper& wrapper, int mode, int pinKind, Outcome& outcome)
{
    thread.post([&wrapper, mode, pinKind, &outcome] {
        try {
            outcome.result = wrapper.Show(mode, pinKind) ? 1 : 0;
            outcome.pin = wrapper.GetPIN();
            outcome.newPin = wrapper.GetNewPIN();
        } catch (const qelstd::QelException& e) {
            outcome.error = QString::fromStdWString(e.GetErrorMessage()).toStdString();
        }
        outcome.done.release();
    });
}

inline QQuickWindow* WaitForPinWindow()
{
    QQuickWindow* found = nullptr;
    WaitFor([&found] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (quick && quick->isVisible() && quick->metaObject()->indexOfSignal("closingClicked()") >= 0) {
                found = quick;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Types the PIN into the window's field and presses Ok, or presses Storno.
inline void Answer(QQuickWindow* window, const QString& pin)
{
    if (!pin.isNull())
        ChildItem(window->contentItem(), QStringLiteral("pinField"))->setProperty("text", pin);
    QMetaObject::invokeMethod(window, "finish", Q_ARG(QVariant, !pin.isNull()));
}


// Runs `work` on the thread of `context`, answering each PIN window that opens
// meanwhile with the next of `pins` (a null text cancels); true when the
// work ended.
inline bool RunAnswering(QObject* context, const std::function<void()>& work, std::vector<QString> pins = {})
{
    QSemaphore done;
    QMetaObject::invokeMethod(context, [&work, &done] {
        work();
        done.release();
    }, Qt::QueuedConnection);
    size_t next = 0;
    return WaitFor([&] {
        if (done.available() > 0)
            return true;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (quick && quick->isVisible() && quick->metaObject()->indexOfSignal("closingClicked()") >= 0 &&
                next < pins.size() && !quick->property("answeredByTest").toBool()) {
                quick->setProperty("answeredByTest", true);
                Answer(quick, pins[next++]);
            }
        }
        return false;
    });
}

// Runs the event loop until `done`, answering each PIN window with `pin`.
inline bool WaitAnsweringPin(const std::function<bool()>& done, const QString& pin)
{
    return WaitFor([&] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (quick && quick->isVisible() && quick->metaObject()->indexOfSignal("closingClicked()") >= 0 &&
                !quick->property("answeredByTest").toBool()) {
                quick->setProperty("answeredByTest", true);
                Answer(quick, pin);
            }
        }
        return done();
    });
}

inline bool RunAnswering(RequestThread& thread, const std::function<void()>& work, std::vector<QString> pins = {})
{
    return RunAnswering(thread.context(), work, std::move(pins));
}
