import QtQuick 2.9
import QtQuick.Window 2.2
import QelColors 1.0
import "../QelText"

// The frame of every dialog: frameless, application-modal, a title row
// that drags the window, and a content area as high as its children.
Window {
    id: subWindow
    property string windowTitle: ""
    property color backgroundColor: QelColors.subWindowBgr
    default property alias windowContentAlias: content.data

    title: windowTitle
    width: 600
    height: frame.height
    flags: Qt.FramelessWindowHint | Qt.Dialog
    modality: Qt.ApplicationModal
    color: QelColors.subWindowFrame

    Rectangle {
        id: frame
        width: subWindow.width
        height: titleRow.height + contentArea.height + 2
        color: QelColors.subWindowFrame
        radius: 4
        border.color: "grey"
        border.width: 1

        Item {
            id: titleRow
            width: parent.width
            height: 46
            QelTextBold {
                anchors.verticalCenter: parent.verticalCenter
                x: 15
                width: parent.width - 30
                elide: Text.ElideRight
                text: subWindow.windowTitle
                font.pixelSize: 16
            }
            MouseArea {
                anchors.fill: parent
                property point start
                onPressed: start = Qt.point(mouse.x, mouse.y)
                onPositionChanged: {
                    subWindow.x += mouse.x - start.x
                    subWindow.y += mouse.y - start.y
                }
            }
        }
        Rectangle {
            id: contentArea
            x: 1
            y: titleRow.height
            width: parent.width - 2
            height: content.childrenRect.height
            color: subWindow.backgroundColor
            Item {
                id: content
                width: parent.width
                height: childrenRect.height
            }
        }
    }
}
