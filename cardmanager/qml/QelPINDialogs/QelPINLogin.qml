import QtQuick 2.9
import "../QelCommon"
import "../QelText"

// The PIN entry for a login (also a PUK or the protected repository's PIN).
QelSubWindow {
    id: loginWindow
    property bool forceVirtualKeyboard: false
    property int pinMinLength: 4
    property int pinMaxLength: 12
    property int pukMinLength: 4
    property int pukMaxLength: 12
    property int pinStorageMinLength: 4
    property int pinStorageMaxLength: 12
    property string pinRegexp: "^[0-9]{4,12}$"
    property string pukRegexp: "^[0-9]{4,12}$"
    property string safeStoragePinRegexp: "^[0-9]{4,12}$"
    property bool safeStorage: false
    property bool isPuk: false
    property string pinName: "PIN"
    signal closingClicked()

    function finish(confirmed) {
        if (confirmed) {
            if (!pinField.acceptable)
                return
            dialogModel.pin = pinField.text
            dialogModel.result = true
        }
        pinField.text = ""
        close()
        closingClicked()
    }

    windowTitle: (safeStorage ? qsTr("QelSafeStoragePinDialog_title")
                              : (isPuk ? qsTr("QelUnblockPinDialog_title") : qsTr("QelPinDialog_title")))
                 + qelTr.emptyString
    width: 400
    visible: true
    Component.onCompleted: {
        requestActivate()
        pinField.forceActiveFocus()
    }

    Column {
        width: loginWindow.width - 2
        focus: true
        // Enter and Return press Ok, Escape presses Storno, wherever the
        // focus is.
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                loginWindow.finish(true)
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                loginWindow.finish(false)
            }
        }
        Item {
            width: parent.width
            height: 70
            QelTextRegular {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - pinField.width - 50
                wrapMode: Text.Wrap
                text: qsTr("EnterPin").arg(loginWindow.pinName) + qelTr.emptyString
                font.pixelSize: 15
            }
            QelPINField {
                id: pinField
                objectName: "pinField"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                forceVirtualKeyboard: loginWindow.forceVirtualKeyboard
                regexp: loginWindow.safeStorage ? loginWindow.safeStoragePinRegexp
                                                : (loginWindow.isPuk ? loginWindow.pukRegexp : loginWindow.pinRegexp)
                minLength: loginWindow.safeStorage ? loginWindow.pinStorageMinLength
                                                   : (loginWindow.isPuk ? loginWindow.pukMinLength
                                                                        : loginWindow.pinMinLength)
                maxLength: loginWindow.safeStorage ? loginWindow.pinStorageMaxLength
                                                   : (loginWindow.isPuk ? loginWindow.pukMaxLength
                                                                        : loginWindow.pinMaxLength)
                onMoveFocus: okButton.forceActiveFocus()
            }
        }
        QelPINKeyboard {
            objectName: "keyboard"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: loginWindow.forceVirtualKeyboard
            height: visible ? implicitHeight : 0
            fields: [pinField]
        }
        Item { width: 1; height: loginWindow.forceVirtualKeyboard ? 10 : 0 }
        QelSeparator {}
        Item {
            width: parent.width
            height: 58
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                QelFlatButton {
                    objectName: "stornoButton"
                    label: qsTr("Storno") + qelTr.emptyString
                    onClicked: loginWindow.finish(false)
                }
                QelFlatButton {
                    id: okButton
                    activeFocusOnTab: true
                    objectName: "okButton"
                    label: qsTr("Ok") + qelTr.emptyString
                    recommended: true
                    disabled: !pinField.acceptable
                    onClicked: loginWindow.finish(true)
                }
            }
        }
    }
}
