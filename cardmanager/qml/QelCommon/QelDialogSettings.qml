import QtQuick 2.9
import QtQuick.Controls 1.4
import "../QelText"
import "QelFileUrl.js" as FileUrl
import "QelWindows.js" as Windows

// The settings the card drivers and the card manager share: the PIN
// keyboard, the PIN cache, logging and updates. Read from the model when
// the window opens and handed back to it on Ok.
QelSubWindow {
    id: settingsWindow
    readonly property var initial: cmodel.getSettings()
    property bool useKeyboard: initial[0]
    property bool randomKeyboard: initial[1]
    property bool largeKeyboard: initial[2]
    property string normalValidity: String(initial[3])
    property string esignValidity: String(initial[4])
    property bool rememberNormal: initial[5]
    property bool rememberEsign: initial[6]
    property bool confirmNormal: initial[7]
    property bool confirmEsign: initial[8]
    property bool logging: initial[9]
    property string logPath: initial[10]
    readonly property bool updateEditable: initial[11]
    property bool updateEnabled: initial[11] && initial[12]
    readonly property bool loggingAtOpen: initial[9]
    property bool warningShown: false
    readonly property int esignMaximum: 30
    // The window Ok or the file button opened last.
    property var openedWindow: null

    function step(value, by, maximum) {
        var current = parseInt(value, 10)
        var next = (isNaN(current) ? 0 : current) + by
        if (next < 0 || (maximum >= 0 && next > maximum))
            return value
        return String(next)
    }
    function accept() {
        if (!loggingAtOpen && logging && !warningShown) {
            warningShown = true
            openedWindow = Windows.open("qrc:/qml/QelLogEnabledWarningDialogs/QelLogEnabledWarningWindow.qml",
                                        settingsWindow)
            return
        }
        cmodel.saveSettings(useKeyboard, randomKeyboard, largeKeyboard, parseInt(normalValidity, 10),
                            parseInt(esignValidity, 10), rememberNormal, rememberEsign, confirmNormal, confirmEsign,
                            logging, logPath, updateEditable ? updateEnabled : false)
        close()
    }
    function chooseLogPath() {
        var component = Qt.createComponent("qrc:/qml/QelCommon/QelDialogChooseFile.qml")
        openedWindow = component.createObject(settingsWindow, {
            title: qsTr("choose_log_path_dialog_title") + qelTr.emptyString, selectExisting: false,
            nameFilters: [qsTr("all_files") + qelTr.emptyString + " (*)"] })
        var dialog = openedWindow
        dialog.accepted.connect(function() {
            logPath = FileUrl.urlToPath(dialog.fileUrl.toString())
            dialog.destroy()
        })
        dialog.rejected.connect(function() { dialog.destroy() })
        dialog.open()
    }

    windowTitle: qsTr("settingsDialog_title") + qelTr.emptyString
    width: 520
    visible: true

    Column {
        width: settingsWindow.width - 2
        focus: true
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                settingsWindow.accept()
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                settingsWindow.close()
            }
        }
        Component.onCompleted: forceActiveFocus()
        ScrollView {
            width: parent.width
            height: 550
            horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
            Column {
                width: settingsWindow.width - 22
                padding: 15
                spacing: 8
                QelTextBold { text: qsTr("PIN") + qelTr.emptyString; font.pixelSize: 16 }
                QelSettingsCheck {
                    objectName: "useKeyboard"
                    label: qsTr("UseVirtualKeyboard") + qelTr.emptyString
                    checked: settingsWindow.useKeyboard
                    onToggled: settingsWindow.useKeyboard = checked
                }
                QelSettingsCheck {
                    objectName: "randomKeyboard"
                    label: qsTr("UseRandomButtonPlacement") + qelTr.emptyString
                    checked: settingsWindow.randomKeyboard
                    disabled: !settingsWindow.useKeyboard
                    onToggled: settingsWindow.randomKeyboard = checked
                }
                QelSettingsCheck {
                    objectName: "largeKeyboard"
                    label: qsTr("UseLargeVirtualKeyboard") + qelTr.emptyString
                    checked: settingsWindow.largeKeyboard
                    disabled: !settingsWindow.useKeyboard
                    onToggled: settingsWindow.largeKeyboard = checked
                }
                QelSeparator { width: parent.width - 30 }
                QelTextBold { text: qsTr("PIN CACHE") + qelTr.emptyString; font.pixelSize: 16 }
                QelTextRegular { text: qsTr("Validity period") + qelTr.emptyString; font.pixelSize: 14 }
                Row {
                    spacing: 30
                    QelSettingsNumber {
                        objectName: "normalValidity"
                        label: qsTr("Normal") + qelTr.emptyString
                        value: settingsWindow.normalValidity
                        maximum: -1
                        onEdited: settingsWindow.normalValidity = text
                        onStepped: settingsWindow.normalValidity = settingsWindow.step(settingsWindow.normalValidity, by, -1)
                    }
                    QelSettingsNumber {
                        objectName: "esignValidity"
                        label: qsTr("eSign") + qelTr.emptyString
                        value: settingsWindow.esignValidity
                        maximum: settingsWindow.esignMaximum
                        onEdited: settingsWindow.esignValidity = text
                        onStepped: settingsWindow.esignValidity = settingsWindow.step(settingsWindow.esignValidity, by,
                                                                                      settingsWindow.esignMaximum)
                    }
                }
                QelTextRegular { text: qsTr("Remember checked by default") + qelTr.emptyString; font.pixelSize: 14 }
                Row {
                    spacing: 30
                    QelSettingsCheck {
                        objectName: "rememberNormal"
                        label: qsTr("Normal") + qelTr.emptyString
                        checked: settingsWindow.rememberNormal
                        disabled: !(parseInt(settingsWindow.normalValidity, 10) > 0)
                        onToggled: settingsWindow.rememberNormal = checked
                    }
                    QelSettingsCheck {
                        objectName: "rememberEsign"
                        label: qsTr("eSign") + qelTr.emptyString
                        checked: settingsWindow.rememberEsign
                        disabled: !(parseInt(settingsWindow.esignValidity, 10) > 0)
                        onToggled: settingsWindow.rememberEsign = checked
                    }
                }
                QelTextRegular { text: qsTr("Confirm use of cached PIN") + qelTr.emptyString; font.pixelSize: 14 }
                Row {
                    spacing: 30
                    QelSettingsCheck {
                        objectName: "confirmNormal"
                        label: qsTr("Normal") + qelTr.emptyString
                        checked: settingsWindow.confirmNormal
                        disabled: !(parseInt(settingsWindow.normalValidity, 10) > 0)
                        onToggled: settingsWindow.confirmNormal = checked
                    }
                    QelSettingsCheck {
                        objectName: "confirmEsign"
                        label: qsTr("eSign") + qelTr.emptyString
                        checked: settingsWindow.confirmEsign
                        disabled: !(parseInt(settingsWindow.esignValidity, 10) > 0)
                        onToggled: settingsWindow.confirmEsign = checked
                    }
                }
                QelSeparator { width: parent.width - 30 }
                QelTextBold { text: qsTr("LOG") + qelTr.emptyString; font.pixelSize: 16 }
                QelSettingsCheck {
                    objectName: "logging"
                    label: qsTr("EnableLogging") + qelTr.emptyString
                    checked: settingsWindow.logging
                    onToggled: settingsWindow.logging = checked
                }
                QelTextRegular { text: qsTr("LogFilePath") + qelTr.emptyString; font.pixelSize: 14 }
                Row {
                    spacing: 8
                    QelTextField {
                        objectName: "logPath"
                        width: 380
                        height: 35
                        readOnly: !settingsWindow.logging
                        text: settingsWindow.logPath
                        onTextChanged: settingsWindow.logPath = text
                    }
                    QelRaisedButton {
                        objectName: "logPathButton"
                        label: qsTr("...") + qelTr.emptyString
                        disabled: !settingsWindow.logging
                        onClicked: settingsWindow.chooseLogPath()
                    }
                }
                Row {
                    spacing: 8
                    QelRaisedButton {
                        objectName: "logOpenDirButton"
                        label: qsTr("LogOpenDirBtn") + qelTr.emptyString
                        disabled: settingsWindow.logPath === ""
                        onClicked: cmodel.openLogDir(settingsWindow.logPath)
                    }
                    QelRaisedButton {
                        objectName: "logDeleteButton"
                        label: qsTr("LogDeleteBtn") + qelTr.emptyString
                        disabled: settingsWindow.logPath === ""
                        onClicked: cmodel.deleteLogFile(settingsWindow.logPath)
                    }
                    QelRaisedButton {
                        objectName: "logShowButton"
                        label: qsTr("LogShowBtn") + qelTr.emptyString
                        disabled: settingsWindow.logPath === ""
                        onClicked: cmodel.showLogFile(settingsWindow.logPath)
                    }
                }
                QelSeparator { width: parent.width - 30 }
                QelTextBold { text: qsTr("UPDATE") + qelTr.emptyString; font.pixelSize: 16 }
                QelSettingsCheck {
                    objectName: "updateEnabled"
                    label: qsTr("EnableUpdate") + qelTr.emptyString
                    checked: settingsWindow.updateEnabled
                    disabled: !settingsWindow.updateEditable
                    onToggled: settingsWindow.updateEnabled = checked
                }
            }
        }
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
                    onClicked: settingsWindow.close()
                }
                QelFlatButton {
                    objectName: "okButton"
                    label: qsTr("Ok") + qelTr.emptyString
                    recommended: true
                    onClicked: settingsWindow.accept()
                }
            }
        }
    }
}
