import QtQuick 2.9

// Changing the PIN: the unblock dialog with the current PIN first.
QelPINUnlock {
    windowTitle: (safeStorage ? qsTr("QelSafeStorageChangePinDialog_title") : qsTr("QelChangePinDialog_title"))
                 + qelTr.emptyString
    firstPinName: qsTr("OldPin") + qelTr.emptyString
    firstIsPin: true
}
