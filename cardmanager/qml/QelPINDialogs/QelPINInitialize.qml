import QtQuick 2.9
import QelColors 1.0
import "../QelCommon"
import "../QelText"
import "QelPINRules.js" as Rules
import "../QelCommon/QelWindows.js" as Windows

// Setting a new PIN, and with it a new PUK when `pukIsVisible`.
QelSubWindow {
    id: initWindow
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
    property bool pukIsVisible: false
    property alias pukField: pukRow.field
    property alias pukAgainField: pukAgainRow.field
    property alias pinField: pinRow.field
    property alias pinAgainField: pinAgainRow.field
    // The error box Ok showed last.
    property var errorBox: null
    readonly property var pinRule: safeStorage
        ? { min: pinStorageMinLength, max: pinStorageMaxLength, regexp: safeStoragePinRegexp }
        : { min: pinMinLength, max: pinMaxLength, regexp: pinRegexp }
    readonly property var pukRule: ({ min: pukMinLength, max: pukMaxLength, regexp: pukRegexp })
    readonly property bool puksDiffer: pukIsVisible && Rules.pairDiffers(pukField.text, pukAgainField.text)
    readonly property bool pinsDiffer: Rules.pairDiffers(pinField.text, pinAgainField.text)
    signal closingClicked()

    function errorText(error) {
        var a = error.args
        switch (error.key) {
        case "PUK has to be from %1 to %2 figures long.":
            return qsTr("PUK has to be from %1 to %2 figures long.").arg(a[0]).arg(a[1])
        case "PuksNotEqual":
            return qsTr("PuksNotEqual")
        case "PIN has to be from %1 to %2 figures long.":
            return qsTr("PIN has to be from %1 to %2 figures long.").arg(a[0]).arg(a[1])
        case "PinsNotEqual":
            return qsTr("PinsNotEqual")
        }
        return qsTr("%1 does not conform to %1 policy").arg(a[0])
    }
    function clearFields() {
        pukField.text = ""
        pukAgainField.text = ""
        pinField.text = ""
        pinAgainField.text = ""
    }
    function finish(confirmed) {
        if (confirmed) {
            var error = Rules.initializeError(pukField.text, pukAgainField.text, pinField.text, pinAgainField.text,
                                              pukRule, pinRule, pukIsVisible)
            if (error) {
                errorBox = Windows.open("qrc:/qml/QelCommon/QelMessage.qml", initWindow,
                                        { imageType: "close", windowTitle: initWindow.windowTitle,
                                          messageText: errorText(error) })
                return
            }
            if (pukIsVisible) {
                dialogModel.pin = pukField.text
                dialogModel.pin2 = pinField.text
            } else {
                dialogModel.pin = pinField.text
            }
            dialogModel.result = true
        }
        clearFields()
        close()
        closingClicked()
    }

    windowTitle: (pukIsVisible ? qsTr("QelInitPinAndPukDialog_title")
                               : (safeStorage ? qsTr("QelSafeStorageInitPinDialog_title") : qsTr("QelInitPinDialog_title")))
                 + qelTr.emptyString
    width: 400
    visible: true
    Component.onCompleted: {
        requestActivate()
        if (pukIsVisible)
            pukField.forceActiveFocus()
        else
            pinField.forceActiveFocus()
    }

    Column {
        width: initWindow.width - 2
        focus: true
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                initWindow.finish(true)
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                initWindow.finish(false)
            }
        }
        Item { width: 1; height: 10 }
        QelPINRow {
            id: pukRow
            width: parent.width
            visible: initWindow.pukIsVisible
            height: visible ? 50 : 0
            label: qsTr("EnterPuk") + qelTr.emptyString
            field.objectName: "pukField"
            field.regexp: initWindow.pukRule.regexp
            field.minLength: initWindow.pukRule.min
            field.maxLength: initWindow.pukRule.max
            field.forceVirtualKeyboard: initWindow.forceVirtualKeyboard
            field.onMoveFocus: pukAgainRow.field.forceActiveFocus()
        }
        QelPINRow {
            id: pukAgainRow
            width: parent.width
            visible: initWindow.pukIsVisible
            height: visible ? 50 : 0
            label: qsTr("EnterPukAgain") + qelTr.emptyString
            field.objectName: "pukAgainField"
            field.regexp: initWindow.pukRule.regexp
            field.minLength: initWindow.pukRule.min
            field.maxLength: initWindow.pukRule.max
            field.forceVirtualKeyboard: initWindow.forceVirtualKeyboard
            field.onMoveFocus: pinRow.field.forceActiveFocus()
        }
        QelTextBold {
            objectName: "pukWarning"
            x: 20
            width: parent.width - 40
            height: visible ? implicitHeight + 10 : 0
            visible: initWindow.puksDiffer
            color: QelColors.pinkButton
            font.pixelSize: 13
            text: qsTr("PuksNotEqual") + qelTr.emptyString
        }
        QelPINRow {
            id: pinRow
            width: parent.width
            label: qsTr("EnterPin") + qelTr.emptyString
            field.objectName: "pinField"
            field.regexp: initWindow.pinRule.regexp
            field.minLength: initWindow.pinRule.min
            field.maxLength: initWindow.pinRule.max
            field.forceVirtualKeyboard: initWindow.forceVirtualKeyboard
            field.onMoveFocus: pinAgainRow.field.forceActiveFocus()
        }
        QelPINRow {
            id: pinAgainRow
            width: parent.width
            label: qsTr("EnterPinAgain") + qelTr.emptyString
            field.objectName: "pinAgainField"
            field.regexp: initWindow.pinRule.regexp
            field.minLength: initWindow.pinRule.min
            field.maxLength: initWindow.pinRule.max
            field.forceVirtualKeyboard: initWindow.forceVirtualKeyboard
            field.onMoveFocus: buttons.okButton.forceActiveFocus()
        }
        QelTextBold {
            objectName: "pinWarning"
            x: 20
            width: parent.width - 40
            height: visible ? implicitHeight + 10 : 0
            visible: initWindow.pinsDiffer
            color: QelColors.pinkButton
            font.pixelSize: 13
            text: qsTr("PinsNotEqual") + qelTr.emptyString
        }
        QelPINKeyboard {
            objectName: "keyboard"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: initWindow.forceVirtualKeyboard
            height: visible ? implicitHeight : 0
            fields: initWindow.pukIsVisible ? [pukRow.field, pukAgainRow.field, pinRow.field, pinAgainRow.field]
                                            : [pinRow.field, pinAgainRow.field]
        }
        Item { width: 1; height: 10 }
        QelSeparator {}
        QelPINButtons {
            id: buttons
            width: parent.width
            stornoLabel: qsTr("Storno") + qelTr.emptyString
            okLabel: qsTr("Ok") + qelTr.emptyString
            onStorno: initWindow.finish(false)
            onOk: initWindow.finish(true)
        }
    }
}
