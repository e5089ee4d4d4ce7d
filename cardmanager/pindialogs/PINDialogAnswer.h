// What a PIN window answered, handed from the GUI-side controller to the
// waiting worker thread: the semaphore is released once, when the window
// closes, when it could not be shown, or when the program quits.
#pragma once

#include <QSemaphore>
#include <QString>

struct PINDialogAnswer {
    QSemaphore done;
    QString pin;
    QString pin2;
    bool result = false;
    // The window could not be created.
    bool failed = false;

    // Overwrites and empties both texts.
    void wipe();
};

// Overwrites the characters of a text that nothing else shares, then
// empties it.
void wipeText(QString& text);
