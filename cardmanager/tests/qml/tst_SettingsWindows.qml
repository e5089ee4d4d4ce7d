import QtQuick 2.9
import QtTest 1.2
import "QmlFind.js" as Find
import "qrc:/qml/QelCommon/QelFileUrl.js" as FileUrl

// The Settings, About and audit-log windows over the card model double.
TestCase {
    id: testCase
    name: "SettingsWindows"

    property var model: null
    property var windows: []

    function init() {
        model = createTemporaryObject(Qt.createComponent(testSupport.doubleUrl("CardModelDouble.qml")), testCase)
        testSupport.setContextObject("cmodel", model)
    }
    function cleanup() {
        // Windows made by a test go before the double.
        Find.closeAll(windows)
        windows = []
        wait(0)
    }
    function create(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        var window = createTemporaryObject(component, null, properties || {})
        verify(window)
        windows.push(window)
        return window
    }
    function settingsWindow() { return create("qrc:/qml/QelCommon/QelDialogSettings.qml") }
    function saved() {
        for (var i = 0; i < model.calls.length; ++i)
            if (model.calls[i].indexOf("saveSettings:") === 0)
                return JSON.parse(model.calls[i].substring("saveSettings:".length))
        return null
    }

    function test_okSavesTheControls() {
        var window = settingsWindow()
        compare(window.windowTitle, "Settings")
        compare(window.width, 520)
        window.accept()
        compare(saved(), [true, false, false, 5, 0, true, false, false, true, false, "", false])
        verify(!window.visible)
    }

    function test_enablingLoggingWarnsFirst() {
        var window = settingsWindow()
        Find.item(window.contentItem, "logging").toggled(true)
        window.logging = true
        window.accept()
        compare(saved(), null)
        verify(window.openedWindow)
        compare(window.openedWindow.windowTitle, "Logging")
        windows.push(window.openedWindow)
        window.openedWindow.close()
        window.accept()
        compare(saved()[9], true)
    }

    function test_updateFollowsEditable_data() {
        return [
            { tag: "editable, on", editable: true, enabled: true, expected: true },
            { tag: "not editable, on", editable: false, enabled: true, expected: false },
        ]
    }
    function test_updateFollowsEditable(data) {
        var settings = model.settings.slice()
        settings[11] = data.editable
        settings[12] = data.enabled
        model.settings = settings
        var window = settingsWindow()
        var box = Find.item(window.contentItem, "updateEnabled")
        compare(box.disabled, !data.editable)
        compare(box.checked, data.expected)
        window.updateEnabled = true
        window.accept()
        compare(saved()[11], data.expected)
    }

    function test_validityStepsWithinItsLimits() {
        var window = settingsWindow()
        compare(window.step("30", 1, 30), "30")
        compare(window.step("29", 1, 30), "30")
        compare(window.step("0", -1, 30), "0")
        compare(window.step("1000", 1, -1), "1001")
        compare(window.step("", 1, 30), "1")
        // Through the buttons: the eSign validity stops at 30.
        var esign = Find.item(window.contentItem, "esignValidity")
        window.esignValidity = "29"
        esign.stepped(1)
        esign.stepped(1)
        compare(window.esignValidity, "30")
        window.esignValidity = "0"
        esign.stepped(-1)
        compare(window.esignValidity, "0")
        // The cache options of a validity of 0 cannot be changed.
        verify(Find.item(window.contentItem, "rememberEsign").disabled)
        verify(!Find.item(window.contentItem, "rememberNormal").disabled)
    }

    function test_keyboardOptionsNeedTheKeyboard() {
        var window = settingsWindow()
        verify(!Find.item(window.contentItem, "randomKeyboard").disabled)
        window.useKeyboard = false
        verify(Find.item(window.contentItem, "randomKeyboard").disabled)
        verify(Find.item(window.contentItem, "largeKeyboard").disabled)
    }

    function test_logButtonsNeedAPath() {
        var window = settingsWindow()
        var show = Find.item(window.contentItem, "logShowButton")
        verify(show.disabled)
        window.logPath = "/var/log/tarnel.log"
        verify(!show.disabled)
        show.clicked()
        verify(model.calls.indexOf("showLogFile:/var/log/tarnel.log") >= 0)
    }

    function test_fileUrlBecomesAPath() {
        compare(FileUrl.urlToPath("file:///home/jana/tarnel.log"), "/home/jana/tarnel.log")
        compare(FileUrl.urlToPath("/already/a/path"), "/already/a/path")
    }

    function test_aboutShowsTheVersion() {
        var about = create("qrc:/qml/QelCommon/QelDialogAbout.qml")
        compare(about.windowTitle, "About the application")
        compare(Find.item(about.contentItem, "name").text, "Tarnel")
    }

    function test_auditLogCopiesToTheClipboard() {
        var window = create("qrc:/qml/QelAuditLogDialogs/QelAuditLogWindow.qml",
                            { textContent: model.auditLog.auditLogString })
        compare(window.windowTitle, "Audit log of the card")
        compare(window.width, 800)
        compare(Find.item(window.contentItem, "content").text, model.auditLog.auditLogString)
        Find.item(window.contentItem, "copyButton").clicked()
        compare(model.clipboard.text, model.auditLog.auditLogString)
        Find.item(window.contentItem, "closeButton").clicked()
        verify(!window.visible)
    }
}
