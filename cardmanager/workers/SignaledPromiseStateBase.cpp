/*
 * Connects valueSet to onValueSet: a direct call when emitted on the state's own thread, otherwise
 * queued for that thread's event loop.
 */
#include "workers/SignaledPromiseStateBase.h"

namespace detail {

SignaledPromiseStateBase::SignaledPromiseStateBase() : QObject(nullptr)
{
    connect(this, &SignaledPromiseStateBase::valueSet, this, &SignaledPromiseStateBase::onValueSet,
            Qt::AutoConnection);
}

} // namespace detail
