import QtQuick 2.9
import QelColors 1.0
import "../QelCommon"
import "../QelText"
import "QelPINRules.js" as Rules
import "../QelCommon/QelWindows.js" as Windows

// Unblocking the PIN with the PUK: the PUK (or, for a change, the current
// PIN) and the new PIN twice.
QelSubWindow {
    id: unlockWindow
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
    property string firstPinName: "PUK"
    // The first value is the current PIN (the change dialog).
    property bool firstIsPin: false
    // A value, not a binding to pinMinLength: the dialog sets both before
    // the window is complete, and a binding would then overwrite the card's
    // shorter minimum of the current PIN with the policy's for new PINs.
    property int oldPinMinLength: 4
    property alias firstField: firstRow.field
    property alias newField: newRow.field
    property alias againField: againRow.field
    // The error box Ok showed last.
    property var errorBox: null
    readonly property var pinRule: safeStorage
        ? { min: pinStorageMinLength, max: pinStorageMaxLength, regexp: safeStoragePinRegexp }
        : { min: pinMinLength, max: pinMaxLength, regexp: pinRegexp }
    readonly property var firstRule: firstIsPin ? { min: oldPinMinLength, max: pinRule.max, regexp: pinRule.regexp }
                                                : { min: pukMinLength, max: pukMaxLength, regexp: pukRegexp }
    readonly property bool pinsDiffer: newField.acceptable && againField.acceptable &&
                                       Rules.pairDiffers(newField.text, againField.text)
    signal closingClicked()

    function errorText(error) {
        var a = error.args
        switch (error.key) {
        case "%3 has to be from %1 to %2 figures long.":
            return qsTr("%3 has to be from %1 to %2 figures long.").arg(a[0]).arg(a[1]).arg(a[2])
        case "PIN has to be from %1 to %2 figures long.":
            return qsTr("PIN has to be from %1 to %2 figures long.").arg(a[0]).arg(a[1])
        case "PinsNotEqual":
            return qsTr("PinsNotEqual")
        }
        return qsTr("%1 does not conform to %1 policy").arg(a[0])
    }
    // The first field's label names the value; a catalogue text without a
    // place for the name is used as it is, except for the current PIN.
    function firstLabel(text) {
        if (text.indexOf("%1") >= 0)
            return text.arg(firstPinName)
        return firstIsPin ? firstPinName : text
    }
    function clearFields() {
        firstField.text = ""
        newField.text = ""
        againField.text = ""
    }
    function finish(confirmed) {
        if (confirmed) {
            var error = Rules.unblockError(firstField.text, newField.text, againField.text, firstRule, pinRule,
                                           firstIsPin, firstPinName)
            if (error) {
                showError(errorText(error))
                return
            }
            dialogModel.pin = firstField.text
            dialogModel.pin2 = newField.text
            dialogModel.result = true
        }
        clearFields()
        close()
        closingClicked()
    }
    function showError(text) {
        errorBox = Windows.open("qrc:/qml/QelCommon/QelMessage.qml", unlockWindow,
                                { imageType: "close", windowTitle: unlockWindow.windowTitle, messageText: text })
    }

    windowTitle: (safeStorage ? qsTr("QelSafeStorageUnblockPinDialog_title") : qsTr("QelUnblockPinDialog_title"))
                 + qelTr.emptyString
    width: 400
    visible: true
    Component.onCompleted: {
        requestActivate()
        firstField.forceActiveFocus()
    }

    Column {
        width: unlockWindow.width - 2
        focus: true
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                unlockWindow.finish(true)
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                unlockWindow.finish(false)
            }
        }
        Item { width: 1; height: 10 }
        QelPINRow {
            id: firstRow
            width: parent.width
            label: unlockWindow.firstLabel(qsTr("EnterFirstPin") + qelTr.emptyString)
            field.objectName: "firstField"
            field.regexp: unlockWindow.firstRule.regexp
            field.minLength: unlockWindow.firstRule.min
            field.maxLength: unlockWindow.firstRule.max
            field.forceVirtualKeyboard: unlockWindow.forceVirtualKeyboard
            field.onMoveFocus: newField.forceActiveFocus()
        }
        QelPINRow {
            id: newRow
            width: parent.width
            label: qsTr("EnterNewPin") + qelTr.emptyString
            field.objectName: "newField"
            field.regexp: unlockWindow.pinRule.regexp
            field.minLength: unlockWindow.pinRule.min
            field.maxLength: unlockWindow.pinRule.max
            field.forceVirtualKeyboard: unlockWindow.forceVirtualKeyboard
            field.onMoveFocus: againField.forceActiveFocus()
        }
        QelPINRow {
            id: againRow
            width: parent.width
            label: qsTr("EnterNewPinAgain") + qelTr.emptyString
            field.objectName: "againField"
            field.regexp: unlockWindow.pinRule.regexp
            field.minLength: unlockWindow.pinRule.min
            field.maxLength: unlockWindow.pinRule.max
            field.forceVirtualKeyboard: unlockWindow.forceVirtualKeyboard
            field.onMoveFocus: buttons.okButton.forceActiveFocus()
        }
        QelTextBold {
            objectName: "warning"
            x: 20
            width: parent.width - 40
            height: visible ? implicitHeight + 10 : 0
            visible: unlockWindow.pinsDiffer
            wrapMode: Text.Wrap
            color: QelColors.pinkButton
            font.pixelSize: 13
            text: qsTr("PinsNotEqual") + qelTr.emptyString
        }
        QelPINKeyboard {
            objectName: "keyboard"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: unlockWindow.forceVirtualKeyboard
            height: visible ? implicitHeight : 0
            fields: [firstField, newField, againField]
        }
        Item { width: 1; height: 10 }
        QelSeparator {}
        QelPINButtons {
            id: buttons
            width: parent.width
            stornoLabel: qsTr("Storno") + qelTr.emptyString
            okLabel: qsTr("Ok") + qelTr.emptyString
            onStorno: unlockWindow.finish(false)
            onOk: unlockWindow.finish(true)
        }
    }
}
