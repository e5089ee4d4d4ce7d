import QtQuick 2.9
import QtTest 1.2
import "QmlFind.js" as Find
import "qrc:/qml/QelCommon/QelFileUrl.js" as FileUrl

// The Settings, About and audit-log windows over the program's card model
// (no card), its settings in a Tarnel.ini of the test's own.
TestCase {
    id: testCase
    name: "SettingsWindows"

    property var model: null
    property var windows: []
    readonly property string ini: "[Minidriver]\nKeyboardType=1\nKeyboardSize=1\nPinCacheValidity=5\n" +
                                  "PinCacheValidityEsign=0\nRememberPinCheckedByDefault=1\n" +
                                  "RememberEsignPinCheckedByDefault=0\nConfirmCacheUse=0\nConfirmEsignCacheUse=1\n" +
                                  "LogLevel=0\n"

    function init() {
        testSupport.writeIni(ini)
        model = testSupport.useProgramModel()
    }
    function cleanup() {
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
    // The settings as the model reads them back from Tarnel.ini.
    function stored() { return model.getSettings() }

    function test_okSavesTheControls() {
        var window = settingsWindow()
        compare(window.windowTitle, "Settings")
        compare(window.width, 520)
        compare(window.normalValidity, "5")
        verify(window.useKeyboard && !window.randomKeyboard && window.confirmEsign && !window.confirmNormal)
        window.normalValidity = "7"
        window.randomKeyboard = true
        window.accept()
        compare(stored(), [true, true, false, 7, 0, true, false, false, true, false, "", false, false])
        verify(testSupport.readIni().indexOf("PinCacheValidity=7") >= 0)
        verify(testSupport.readIni().indexOf("KeyboardType=2") >= 0)
        verify(!window.visible)
    }

    function test_enablingLoggingWarnsFirst() {
        var window = settingsWindow()
        Find.item(window.contentItem, "logging").toggled(true)
        window.logging = true
        window.accept()
        compare(testSupport.readIni(), ini)
        verify(window.openedWindow)
        compare(window.openedWindow.windowTitle, "Logging")
        windows.push(window.openedWindow)
        window.openedWindow.close()
        window.accept()
        compare(stored()[9], true)
        verify(testSupport.readIni().indexOf("LogLevelPkcs11=4") >= 0)
    }

    function test_updateFollowsEditable_data() {
        return [
            { tag: "editable, on", editable: true, enabled: true, expected: true },
            { tag: "not editable, on", editable: false, enabled: true, expected: false },
        ]
    }
    function test_updateFollowsEditable(data) {
        testSupport.writeIni(ini + "[Update]\nEditable=" + (data.editable ? 1 : 0) + "\nEnabled=" +
                             (data.enabled ? 1 : 0) + "\n")
        var window = settingsWindow()
        var box = Find.item(window.contentItem, "updateEnabled")
        compare(box.disabled, !data.editable)
        compare(box.checked, data.expected)
        window.updateEnabled = false
        window.accept()
        // Only an editable setting is written.
        compare(stored()[12], !data.editable && data.enabled)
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
        window.logPath = "/nonexistent/tarnel.log"
        verify(!show.disabled)
        show.clicked()
        tryVerify(function() { return testSupport.closeMessages("Failed to locate log file.") === 1 }, 5000)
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
        var records = "2024-03-12 10:15:02 PIN verified\n2024-03-13 08:01:44 PIN verification failed\n"
        var window = create("qrc:/qml/QelAuditLogDialogs/QelAuditLogWindow.qml", { textContent: records })
        compare(window.windowTitle, "Audit log of the card")
        compare(window.width, 800)
        compare(Find.item(window.contentItem, "content").text, records)
        Find.item(window.contentItem, "copyButton").clicked()
        compare(model.clipboard.text, records)
        Find.item(window.contentItem, "closeButton").clicked()
        verify(!window.visible)
    }
}
