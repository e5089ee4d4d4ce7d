// The GUI-thread controller of the notice shown while a PIN is typed on the
// reader's PIN pad.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

class QQmlEngine;


class QelPINPadWindow : public QObject {
    Q_OBJECT
public:
    explicit QelPINPadWindow(QQmlEngine* engine);
    ~QelPINPadWindow() override;

    // The title and text of a request; false (and nothing set) for a
    // combination without texts.
    static bool textsFor(int dialogType, int pinKind, QString* title, QString* text);
    QQuickWindow* window() const { return window_; }

signals:
    void CloseNow();

protected:
    bool event(QEvent* e) override;

private:
    void Open(int dialogType, int pinKind);

    QQmlEngine* engine_;
    int dialogType_ = 0;
    QPointer<QQuickWindow> window_;
};
