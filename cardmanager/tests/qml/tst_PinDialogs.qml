import QtQuick 2.9
import QtTest 1.2
import "QmlFind.js" as Find
import "qrc:/qml/QelPINDialogs/QelPINRules.js" as Rules

// The unblock, change and initialisation dialogs: which message Ok shows
// first, the "not equal" warnings, the focus moving on at the maximum
// length, what Ok stores; and the virtual keyboard's digits.
TestCase {
    id: testCase
    name: "PinDialogs"

    property var windows: []
    readonly property var pinRule: ({ min: 4, max: 8, regexp: "^[0-9]{4,8}$" })
    readonly property var pukRule: ({ min: 8, max: 12, regexp: "^[0-9]{8,12}$" })

    function create(document, properties) {
        var component = Qt.createComponent("qrc:/qml/QelPINDialogs/" + document)
        compare(component.status, Component.Ready, component.errorString())
        var dialog = createTemporaryObject(component, null, properties || {})
        verify(dialog)
        windows.push(dialog)
        return dialog
    }
    function cleanup() {
        for (var i = 0; i < windows.length; ++i)
            if (windows[i] && windows[i].errorBox)
                windows[i].errorBox.close()
        Find.closeAll(windows)
        windows = []
        wait(0)
    }
    function init() {
        dialogModel.pin = ""
        dialogModel.pin2 = ""
        dialogModel.result = false
    }

    function test_unblockErrorPriority_data() {
        return [
            { tag: "all good", first: "12345678", pin: "1234", again: "1234", key: "" },
            { tag: "short PUK before everything", first: "123", pin: "12", again: "99", key: "%3 has to be from %1 to %2 figures long." },
            { tag: "short new PIN before difference", first: "12345678", pin: "12", again: "99", key: "PIN has to be from %1 to %2 figures long." },
            { tag: "new PINs differ", first: "1234567x", pin: "1234", again: "1235", key: "PinsNotEqual" },
            { tag: "PUK against its rule", first: "1234567x", pin: "1234", again: "1234", key: "%1 does not conform to %1 policy", arg: "PUK" },
            { tag: "new PIN against its rule", first: "12345678", pin: "12a4", again: "12a4", key: "%1 does not conform to %1 policy", arg: "PIN" },
        ]
    }
    function test_unblockErrorPriority(data) {
        var error = Rules.unblockError(data.first, data.pin, data.again, pukRule, pinRule, false, "PUK")
        if (data.key === "") {
            compare(error, null)
            return
        }
        compare(error.key, data.key)
        if (data.arg)
            compare(error.args[0], data.arg)
    }

    function test_changeErrorPriority_data() {
        return [
            { tag: "short current PIN", first: "12", pin: "123", again: "99", key: "PIN has to be from %1 to %2 figures long." },
            { tag: "current PIN against its rule", first: "12a4", pin: "5678", again: "5678", key: "%1 does not conform to %1 policy" },
            { tag: "all good", first: "1234", pin: "5678", again: "5678", key: "" },
        ]
    }
    function test_changeErrorPriority(data) {
        var error = Rules.unblockError(data.first, data.pin, data.again, pinRule, pinRule, true, "current PIN")
        compare(error ? error.key : "", data.key)
        if (error && error.key === "%1 does not conform to %1 policy")
            compare(error.args[0], "current PIN")
    }

    function test_initializeErrorPriority_data() {
        return [
            { tag: "short PUK first", puk: "1234", puk2: "9", pin: "1", pin2: "2", key: "PUK has to be from %1 to %2 figures long." },
            { tag: "PUKs differ", puk: "12345678", puk2: "12345679", pin: "1", pin2: "2", key: "PuksNotEqual" },
            { tag: "short PIN", puk: "12345678", puk2: "12345678", pin: "1", pin2: "2", key: "PIN has to be from %1 to %2 figures long." },
            { tag: "PINs differ", puk: "1234567x", puk2: "1234567x", pin: "1234", pin2: "1235", key: "PinsNotEqual" },
            { tag: "PUK rule before PIN rule", puk: "1234567x", puk2: "1234567x", pin: "12a4", pin2: "12a4", key: "%1 does not conform to %1 policy", arg: "PUK" },
            { tag: "PIN rule", puk: "12345678", puk2: "12345678", pin: "12a4", pin2: "12a4", key: "%1 does not conform to %1 policy", arg: "PIN" },
            { tag: "all good", puk: "12345678", puk2: "12345678", pin: "1234", pin2: "1234", key: "" },
        ]
    }
    function test_initializeErrorPriority(data) {
        var error = Rules.initializeError(data.puk, data.puk2, data.pin, data.pin2, pukRule, pinRule, true)
        compare(error ? error.key : "", data.key)
        if (data.arg)
            compare(error.args[0], data.arg)
        // Without a PUK only the PIN pair counts.
        if (data.tag === "short PUK first" || data.tag === "PUKs differ")
            compare(Rules.initializeError("", "", "1234", "1234", pukRule, pinRule, false), null)
    }

    function test_unblockWarningAndErrorBox() {
        var dialog = create("QelPINUnlock.qml", { pukMinLength: 8, pinMaxLength: 8 })
        var warning = Find.item(dialog.contentItem, "warning")
        dialog.firstField.text = "12345678"
        dialog.newField.text = "1234"
        dialog.againField.text = "123"
        verify(!warning.visible)
        dialog.againField.text = "1235"
        verify(warning.visible)
        compare(warning.text, "The new PIN fields are not equal!")
        dialog.finish(true)
        verify(dialog.errorBox)
        compare(dialog.errorBox.messageText, "The new PIN fields are not equal!")
        compare(dialog.errorBox.imageType, "close")
        compare(dialog.errorBox.windowTitle, dialog.windowTitle)
        compare(dialogModel.result, false)
        dialog.errorBox.close()
        // Equal now: Ok stores the PUK and the new PIN and closes.
        var closed = 0
        dialog.closingClicked.connect(function() { closed++ })
        dialog.againField.text = "1234"
        verify(!warning.visible)
        dialog.finish(true)
        compare(closed, 1)
        compare(dialogModel.pin, "12345678")
        compare(dialogModel.pin2, "1234")
        compare(dialogModel.result, true)
        compare(dialog.newField.text, "")
    }

    function test_unblockErrorTexts() {
        var dialog = create("QelPINUnlock.qml", { pukMinLength: 8, pukMaxLength: 10, pinMaxLength: 8 })
        dialog.firstField.text = "123"
        dialog.finish(true)
        compare(dialog.errorBox.messageText, "PUK has to be from 8 to 10 figures long.")
        var change = create("QelPINChange.qml", { pinMinLength: 5, pinMaxLength: 8 })
        compare(change.windowTitle, "PIN change")
        change.firstField.text = "12345"
        change.newField.text = "123"
        change.finish(true)
        compare(change.errorBox.messageText, "The PIN has to be from 5 to 8 figures long.")
    }

    function test_focusMovesOnAtMaximumLength() {
        var dialog = create("QelPINChange.qml", { pinMaxLength: 6 })
        dialog.firstField.forceActiveFocus()
        dialog.firstField.text = "12345"
        verify(dialog.firstField.activeFocus)
        dialog.firstField.text = "123456"
        verify(dialog.newField.activeFocus)
        dialog.newField.text = "654321"
        verify(dialog.againField.activeFocus)
        dialog.againField.text = "654321"
        verify(Find.item(dialog.contentItem, "okButton").activeFocus)
    }

    function test_initializeWithPuk() {
        var dialog = create("QelPINInitialize.qml", { pukIsVisible: true, pukMinLength: 8 })
        compare(dialog.windowTitle, "PIN/PUK initialization")
        dialog.pukField.text = "12345678"
        dialog.pukAgainField.text = "12345679"
        verify(Find.item(dialog.contentItem, "pukWarning").visible)
        dialog.pinField.text = "1234"
        dialog.pinAgainField.text = "1234"
        dialog.finish(true)
        compare(dialog.errorBox.messageText, "The PUK fields are not equal!")
        dialog.errorBox.close()
        dialog.pukAgainField.text = "12345678"
        dialog.finish(true)
        compare(dialogModel.pin, "12345678")
        compare(dialogModel.pin2, "1234")
        compare(dialogModel.result, true)
    }

    function test_initializeTitles_data() {
        return [
            { tag: "PIN", properties: {}, title: "PIN initialization" },
            { tag: "repository", properties: { safeStorage: true }, title: "Initialization of the PIN for the protected repository" },
        ]
    }
    function test_initializeTitles(data) {
        var dialog = create("QelPINInitialize.qml", data.properties)
        compare(dialog.windowTitle, data.title)
        verify(!dialog.pukField.visible)
        dialog.pinField.text = "1234"
        dialog.pinAgainField.text = "1234"
        dialog.finish(true)
        compare(dialogModel.pin, "1234")
        compare(dialogModel.pin2, "")
    }

    function test_pinPadWindow() {
        var pad = create("QelPINPadWindow.qml", { windowText: "Enter the PIN on the reader's keypad." })
        compare(pad.windowTitle, "Enter PIN")
        compare(Find.item(pad.contentItem, "windowText").text, "Enter the PIN on the reader's keypad.")
        compare(Find.item(pad.contentItem, "okButton"), null)
    }

    function test_keyboardShuffleIsAPermutation() {
        for (var round = 0; round < 50; ++round) {
            var digits = Rules.keyboardDigits(true, Math.random)
            compare(digits.length, 10)
            compare(digits.slice().sort().join(""), "0123456789")
        }
        compare(Rules.keyboardDigits(false, Math.random).join(""), "1234567890")
    }

    function test_keyboardOrderWithInjectedRandom_data() {
        return [
            // Always the first position: each step swaps with the head.
            { tag: "zero", value: 0, order: "2345678901" },
            // Always the current position: nothing moves.
            { tag: "almost one", value: 0.999, order: "1234567890" },
            { tag: "half", value: 0.5, order: "1028374956" },
        ]
    }
    function test_keyboardOrderWithInjectedRandom(data) {
        var component = Qt.createComponent("qrc:/qml/QelPINDialogs/QelPINKeyboard.qml")
        var keyboard = createTemporaryObject(component, testCase, { randomized: true,
                                                                    randomSource: function() { return data.value } })
        compare(keyboard.digits.join(""), data.order)
        compare(keyboard.cells().join(","), data.order.slice(0, 9).split("").join(",") + ",," + data.order[9] + ",<<<")
    }

    function test_keyboardWritesIntoTheFocusedField() {
        var dialog = create("QelPINUnlock.qml", { forceVirtualKeyboard: true })
        var keyboard = Find.item(dialog.contentItem, "keyboard")
        verify(keyboard.visible)
        compare(keyboard.digits.join(""), "1234567890")
        verify(dialog.firstField.readOnly)
        dialog.newField.forceActiveFocus()
        keyboard.press(7)
        keyboard.press(0)
        compare(dialog.newField.text, "70")
        keyboard.undo()
        compare(dialog.newField.text, "7")
        compare(dialog.firstField.text, "")
    }
}
