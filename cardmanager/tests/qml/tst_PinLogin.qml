import QtQuick 2.9
import QtTest 1.2

// The PIN login dialog: acceptance of the field, the focus moving on at the
// maximum length, and what Ok and Storno leave in the dialog model.
TestCase {
    name: "PinLogin"

    function findItem(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findItem(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function createLogin(properties) {
        var component = Qt.createComponent("qrc:/qml/QelPINDialogs/QelPINLogin.qml")
        compare(component.status, Component.Ready, component.errorString())
        var login = component.createObject(null, properties)
        verify(login)
        return login
    }

    function init() {
        dialogModel.pin = ""
        dialogModel.result = false
    }

    function test_acceptable_data() {
        return [
            { tag: "too short", text: "123", acceptable: false },
            { tag: "shortest", text: "1234", acceptable: true },
            { tag: "longest", text: "12345678", acceptable: true },
            { tag: "letters", text: "12ab56", acceptable: false },
        ]
    }
    function test_acceptable(data) {
        var login = createLogin({ pinMaxLength: 8 })
        var field = findItem(login.contentItem, "pinField")
        var ok = findItem(login.contentItem, "okButton")
        field.text = data.text
        compare(field.acceptable, data.acceptable)
        compare(ok.disabled, !data.acceptable)
        login.destroy()
    }

    function test_focusMovesOnAtMaximumLength() {
        var login = createLogin({ pinMaxLength: 6 })
        var field = findItem(login.contentItem, "pinField")
        var ok = findItem(login.contentItem, "okButton")
        field.forceActiveFocus()
        field.text = "12345"
        verify(!ok.activeFocus)
        field.text = "123456"
        verify(!field.focus)
        verify(ok.activeFocus)
        login.destroy()
    }

    function test_okStoresThePin() {
        var login = createLogin({})
        var closed = 0
        login.closingClicked.connect(function() { closed++ })
        var field = findItem(login.contentItem, "pinField")
        field.text = "12"
        login.finish(true)
        compare(closed, 0)
        compare(dialogModel.result, false)
        field.text = "4321"
        login.finish(true)
        compare(closed, 1)
        compare(dialogModel.pin, "4321")
        compare(dialogModel.result, true)
        // The field is cleared when the dialog closes.
        compare(field.text, "")
        login.destroy()
    }

    function test_stornoLeavesNoResult() {
        var login = createLogin({})
        var closed = 0
        login.closingClicked.connect(function() { closed++ })
        findItem(login.contentItem, "pinField").text = "4321"
        login.finish(false)
        compare(closed, 1)
        compare(dialogModel.pin, "")
        compare(dialogModel.result, false)
        login.destroy()
    }

    function test_titles_data() {
        return [
            { tag: "PIN", properties: {}, title: "Enter PIN" },
            { tag: "PUK", properties: { isPuk: true }, title: "" },
            { tag: "repository", properties: { safeStorage: true, isPuk: true }, title: "" },
        ]
    }
    function test_titles(data) {
        var login = createLogin(data.properties)
        if (data.title !== "")
            compare(login.windowTitle, data.title)
        else
            verify(login.windowTitle !== "Enter PIN" && login.windowTitle !== "")
        login.destroy()
    }
}
