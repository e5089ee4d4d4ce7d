/*
 * Defines the open and close events, each with a type number that Qt hands out once per run.
 */
#include "pindialogs/PINDialogEvents.h"

PINDialogEvent::PINDialogEvent(int dialogType, int pinKind)
    : QEvent(eventType()), dialogType_(dialogType), pinKind_(pinKind)
{
}

QEvent::Type PINDialogEvent::eventType()
{
    // Initialised once even when two threads arrive together, so poster and receiver compare the
    // same number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ClosePINDialogEvent::ClosePINDialogEvent() : QEvent(eventType()) {}

QEvent::Type ClosePINDialogEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
