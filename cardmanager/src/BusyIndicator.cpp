/*
 * Keeps one shared progress window and lets other objects drive it through signals. An
 * IBusyIndicator connects its signals to the single BusyIndicator, whose slots create the window
 * on first need and reuse it until releaseWindow.
 */
#include "cardmanager/BusyIndicator.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

BusyIndicator* BusyIndicator::instance()
{
    static BusyIndicator* const indicator = [] {
        auto* created = new BusyIndicator;
        // The first call may come from a worker thread, but the slots have to run in the
        // application's thread, where windows live.
        if (QCoreApplication::instance())
            created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return indicator;
}

void BusyIndicator::createWindow()
{
    // Without an engine the request is dropped; the next show or setMessage tries again.
    if (!engine_)
        return;
    auto* context = new QQmlContext(engine_->rootContext());
    context->setContextProperty(QStringLiteral("busyIndicator"), this);
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/QelCommon/QelProgressWindow.qml")));
    if (!component.isReady())
        qWarning("%s", qPrintable(component.errorString()));
    QObject* object = component.create(context);
    window_ = qobject_cast<QQuickWindow*>(object);
    if (!window_) {
        delete object;
        delete context;
        return;
    }
    QQmlEngine::setObjectOwnership(window_, QQmlEngine::CppOwnership);
    // Deleting the window deletes the context.
    context->setParent(window_);
}

// Creates the window if needed but does not show it, so the text can be set before show.
void BusyIndicator::setMessage(QString message)
{
    if (!window_)
        createWindow();
    if (window_)
        window_->setProperty("messageText", message);
}

void BusyIndicator::show()
{
    if (!window_)
        createWindow();
    if (window_)
        window_->show();
}

void BusyIndicator::hide()
{
    if (window_)
        window_->hide();
}

void BusyIndicator::releaseWindow()
{
    delete window_;
    window_ = nullptr;
}

IBusyIndicator::IBusyIndicator(QObject* parent) : QObject(parent)
{
    BusyIndicator* indicator = BusyIndicator::instance();
    // A signal emitted in another thread is queued to the indicator's thread.
    connect(this, &IBusyIndicator::showCalled, indicator, &BusyIndicator::show);
    connect(this, &IBusyIndicator::hideCalled, indicator, &BusyIndicator::hide);
    connect(this, &IBusyIndicator::setMessageCalled, indicator, &BusyIndicator::setMessage);
}
