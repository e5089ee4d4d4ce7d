// The small modal window with a message and a turning busy symbol shown
// while a card operation runs on the worker thread. BusyIndicator owns the
// window on the GUI thread; each worker holds an IBusyIndicator, which
// forwards its calls through queued signals.
#pragma once

#include <QObject>
#include <QString>

class QQmlEngine;
class QQuickWindow;

class BusyIndicator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged)

public:
    // Created on first use and moved to the application's thread.
    static BusyIndicator* instance();
    void setEngine(QQmlEngine* engine) { engine_ = engine; }
    QString windowTitle() const { return tr("Operation in progress"); }
    // Null before the first setMessage or show.
    QQuickWindow* window() const { return window_; }
    // Deletes the window and its context; at shutdown.
    void releaseWindow();

public slots:
    void setMessage(QString message);
    void show();
    void hide();

signals:
    void windowTitleChanged();

private:
    BusyIndicator() = default;
    void createWindow();

    QQuickWindow* window_ = nullptr;
    QQmlEngine* engine_ = nullptr;
};

class IBusyIndicator : public QObject {
    Q_OBJECT
public:
    explicit IBusyIndicator(QObject* parent = nullptr);
    void show() { emit showCalled(); }
    void hide() { emit hideCalled(); }
    void setMessage(const QString& message) { emit setMessageCalled(message); }

signals:
    void showCalled();
    void hideCalled();
    void setMessageCalled(QString message);
};
