#include "pindialogs/PINDialogAnswer.h"

#include "platform/SecureWipe.h"

void wipeText(QString& text)
{
    if (!text.isEmpty()) {
        // data() detaches: the characters overwritten are this text's own.
        QChar* characters = text.data();
        qelwin::SecureWipe(characters, static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

void PINDialogAnswer::wipe()
{
    wipeText(pin);
    wipeText(pin2);
}
