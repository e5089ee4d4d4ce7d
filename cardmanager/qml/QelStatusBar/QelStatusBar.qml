import QtQuick 2.9
import QelColors 1.0
import "../QelText"
import "../QelCommon/QelStatusHover.js" as StatusHover

// The main window's status bar: the current status text, the language
// toggle, the maker's logo and the resize grip.
Rectangle {
    id: statusBar
    property var mainWindow
    property string text: ""
    color: QelColors.titleBarBackground
    height: 35

    QelTextRegular {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: rightSide.left
        elide: Text.ElideRight
        text: statusBar.text
        color: QelColors.titleBarButtonText
    }
    Row {
        id: rightSide
        anchors.right: parent.right
        anchors.rightMargin: 25
        anchors.verticalCenter: parent.verticalCenter
        spacing: 15
        QelLanguageToggle {
            objectName: "languageToggle"
            anchors.verticalCenter: parent.verticalCenter
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/images/logo_qel" + (logoMouse.pressed ? "-down" : (logoMouse.containsMouse ? "-over" : ""))
                    + ".png"
            MouseArea {
                id: logoMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: Qt.openUrlExternally(qsTr("URL_QEL") + qelTr.emptyString)
                onContainsMouseChanged: StatusHover.update(typeof aplikace !== "undefined" ? aplikace : null,
                                                           containsMouse, qsTr("go_to_qel_web") + qelTr.emptyString)
            }
        }
    }
    // The resize grip: each dimension changes only while it stays above
    // the window's minimum.
    Canvas {
        objectName: "resizeGrip"
        width: 15
        height: 15
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onPaint: {
            var ctx = getContext("2d")
            ctx.strokeStyle = "#DADADA"
            ctx.lineWidth = 1
            for (var i = 4; i <= 12; i += 4) {
                ctx.beginPath()
                ctx.moveTo(15 - i, 14)
                ctx.lineTo(14, 15 - i)
                ctx.stroke()
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SizeFDiagCursor
            property point start
            onPressed: start = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                var w = statusBar.mainWindow
                var newWidth = w.width + mouse.x - start.x
                var newHeight = w.height + mouse.y - start.y
                if (newWidth >= w.minimumWidth)
                    w.width = newWidth
                if (newHeight >= w.minimumHeight)
                    w.height = newHeight
            }
        }
    }
}
