import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Window 2.2
import QelColors 1.0
import "QelTitleBar"
import "QelStatusBar"
import "QelMain"

ApplicationWindow {
    id: aplikace
    // The status text: a control's hover text while there is one, else the
    // chosen section's text, else the program's.
    property string defaultStatusBarText: twoColumnView.statusText !== "" ? twoColumnView.statusText
                                                                          : qsTr("statusBar_text") + qelTr.emptyString
    property string hoverStatusBarText: ""
    property string statusBarText: hoverStatusBarText !== "" ? hoverStatusBarText : defaultStatusBarText

    title: qsTr("ApplicationTitle") + qelTr.emptyString
    color: "transparent"
    width: 1150
    height: 600
    minimumWidth: 1150
    minimumHeight: 600
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint
    // Shown as soon as the program loads it; the reader choice and the
    // update check come over it.
    visible: true

    Shortcut {
        sequence: "F5"
        onActivated: {
            console.log("F5 pressed - cmanager.reload()")
            if (typeof cmanager !== "undefined")
                cmanager.reload()
        }
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.margins: 2
        radius: 4
        color: QelColors.titleBarBackground

        Column {
            anchors.fill: parent
            QelTitleBarNoFrame {
                width: parent.width
                mainWindow: aplikace
            }
            QelTwoColumnView {
                id: twoColumnView
                objectName: "twoColumnView"
                width: parent.width
                height: parent.height - 46 - 35
            }
            QelStatusBar {
                objectName: "statusBar"
                width: parent.width
                mainWindow: aplikace
                text: aplikace.statusBarText
            }
        }
    }
}
