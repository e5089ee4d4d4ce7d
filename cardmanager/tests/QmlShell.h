// The pieces of the main window that the shell's windows need, for tests:
// an application, the resources, a QML engine with "qelTr", the QML types
// and the common dialog and busy indicator bound to the engine.
#pragma once

#include "ProgramDataFixture.h"

#include "cardmanager/BusyIndicator.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/QelTranslator.h"
#include "cardmanager/QmlTypes.h"
#include "cardmanager/Resources.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

inline QGuiApplication& GuiApp()
{
    static int argc = 1;
    static char name[] = "cardmanager_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        auto* created = new QGuiApplication(argc, argv);
        initCardManagerResources();
        registerQmlTypes();
        return created;
    }();
    return *app;
}

// Runs the event loop until `done` holds (or a generous guard runs out).
inline bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Top-level windows that have `property` set to `value`.
inline QList<QQuickWindow*> WindowsWith(const char* property, const QVariant& value)
{
    QList<QQuickWindow*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->property(property) == value)
            found.append(quick);
    }
    return found;
}

// Items made by a Repeater are visual children only.
inline QQuickItem* ChildItem(QQuickItem* parent, const QString& name)
{
    for (QQuickItem* child : parent->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = ChildItem(child, name))
            return found;
    }
    return nullptr;
}

inline void Click(QQuickWindow* window, QQuickItem* item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

class QmlShellFixture : public ProgramDataFixture {
protected:
    void SetUp() override
    {
        ProgramDataFixture::SetUp();
        GuiApp();
        engine_ = new QQmlEngine;
        translator_ = new QelTranslator;
        engine_->rootContext()->setContextProperty(QStringLiteral("qelTr"), translator_);
        CommonDialog::instance()->init(engine_, translator_);
        BusyIndicator::instance()->setEngine(engine_);
        translator_->setFolderAndLanguage(QStringLiteral("en"), QStringLiteral(":/i18n"));
    }
    void TearDown() override
    {
        BusyIndicator::instance()->releaseWindow();
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (qobject_cast<QQuickWindow*>(window))
                delete window;
        delete engine_;
        delete translator_;
        ProgramDataFixture::TearDown();
    }

    QQmlEngine* engine_ = nullptr;
    QelTranslator* translator_ = nullptr;
};
