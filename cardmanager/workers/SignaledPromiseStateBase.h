// The Qt half of the promise that a worker operation waits on: setting the
// value emits valueSet, which reaches onValueSet on the thread that created
// the state, so the continuation runs there whoever set the value.
#pragma once

#include <QObject>

namespace detail {

class SignaledPromiseStateBase : public QObject {
    Q_OBJECT
public:
    SignaledPromiseStateBase();

signals:
    void valueSet();

private slots:
    virtual void onValueSet() = 0;
};

} // namespace detail
