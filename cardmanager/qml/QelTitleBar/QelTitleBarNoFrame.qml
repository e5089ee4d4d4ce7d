import QtQuick 2.9
import QtQuick.Window 2.2
import QelColors 1.0
import "../QelCommon/QelWindows.js" as Windows

// The main window's own title bar: logo (About), Settings, Diagnostics and
// the three window controls; dragging it moves the window.
Rectangle {
    id: titleBar
    property var mainWindow
    color: QelColors.titleBarBackground
    height: 46

    function openDocument(url) {
        Windows.open(url, titleBar)
    }

    MouseArea {
        anchors.fill: parent
        property point start
        onPressed: start = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            titleBar.mainWindow.x += mouse.x - start.x
            titleBar.mainWindow.y += mouse.y - start.y
        }
    }
    Row {
        height: parent.height
        QelTitleBarButton {
            width: 200
            height: parent.height
            mouseOverStatusBarText: qsTr("about_application") + qelTr.emptyString
            onClicked: titleBar.openDocument("qrc:/qml/QelCommon/QelDialogAbout.qml")
            Image {
                anchors.centerIn: parent
                source: "qrc:/images/logo_tarnel.png"
            }
        }
        QelTitleBarButton {
            width: 140
            height: parent.height
            label: qsTr("settings_label") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("open_settings") + qelTr.emptyString
            onClicked: titleBar.openDocument("qrc:/qml/QelCommon/QelDialogSettings.qml")
        }
        QelTitleBarButton {
            objectName: "diagnosticButton"
            width: 140
            height: parent.height
            visible: Qt.platform.os !== "osx"
            label: qsTr("diagnostic_label") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("run_diagnostic") + qelTr.emptyString
            onClicked: if (typeof cmanager !== "undefined") cmanager.runDiagnostic()
        }
    }
    Row {
        anchors.right: parent.right
        height: parent.height
        QelTitleBarButton {
            width: 50
            height: parent.height
            label: "\u2013"
            onClicked: titleBar.mainWindow.showMinimized()
        }
        QelTitleBarButton {
            width: 50
            height: parent.height
            label: titleBar.mainWindow && titleBar.mainWindow.visibility === Window.Maximized ? "\u2752" : "\u25A1"
            labelColor: "white"
            onClicked: {
                if (titleBar.mainWindow.visibility === Window.Maximized)
                    titleBar.mainWindow.showNormal()
                else
                    titleBar.mainWindow.showMaximized()
            }
        }
        QelTitleBarButton {
            width: 50
            height: parent.height
            label: "\u2715"
            onClicked: Qt.quit()
        }
    }
}
